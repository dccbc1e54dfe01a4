// What mlpplot reads of an mlptrain log: each run's progress values and
// result lines, and a search table.
#ifndef MLPTRAIN_TOOLS_MLPPLOT_PLOTLOG_H
#define MLPTRAIN_TOOLS_MLPPLOT_PLOTLOG_H

#include <string>
#include <vector>

#include "mlpplot/searchtable.h"

// What mlpplot reads of a log of mlptrain: the progress lines
// ("Iteration=%4lld Value=%20.10lg", with --validation followed by
// " Validation=%20.10lg"), cut into runs by the "Run K (seed S)" lines of
// --runs and by the result lines that end each run, and each run's
// "Train Error:" (a classifier's "Train Loss:"), and after it, with
// --validation, "Validation Error:" ("Validation Loss:") and with --summary
// "Best Iteration:"; and the table of a search (searchtable.h). Every other
// line is passed over.

struct Point {
    unsigned long long iteration;
    double value;
};

// The value of a run's result line: the training error of the weights it
// ended with.
struct ResultValue {
    std::string label;  // "Train Error" or "Train Loss"; empty: the log holds none
    double value = 0.0;
};

// A run's lowest validation error. The result line's, of the weights the
// run kept, counts the last iteration too, which prints no progress line;
// without it, the lowest progress value, whether a log axis can show it or
// not, the earliest of equal ones.
struct BestValidation {
    bool given = false;     // the run has validation values
    bool reported = false;  // the value is the result line's
    bool placed = false;    // its iteration is known: the progress line's, or "Best Iteration:"
    Point point{};
};

struct Run {
    std::string name;               // "run 2 (seed 8)"; empty for the one run of a log without runs
    std::vector<Point> train;       // the values a log axis can show
    std::vector<Point> validation;  // likewise
    ResultValue result;
    BestValidation best;
};

struct PlotLog {
    std::vector<Run> runs;  // those with a value to draw, in the log's order
    long leftOut = 0;       // values that are not positive finite numbers
    bool hasValidation() const;
    SearchTable search;     // the last of the log's search tables; no rows: none
    int searchTables = 0;
    bool drawsSearch() const { return !search.rows.empty(); }
};

// Whether a value can be drawn on the chart's logarithmic scale.
bool drawable(double value);

// The log at path, or standard input for "-"; `name` is how messages call
// it. Its search table is what is drawn, unless `progress` asks for the
// progress lines, or it holds none. Throws Failure for a log that cannot
// be read, a binary file, a malformed search table, and a log without a
// value to draw: a progress value, or the search table's score.
PlotLog readPlotLog(const std::string& path, const std::string& name, bool progress);

#endif
