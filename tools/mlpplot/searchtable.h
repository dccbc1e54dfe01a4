// The search table of an mlptrain log as mlpplot reads it, and its reader.
#ifndef MLPTRAIN_TOOLS_MLPPLOT_SEARCHTABLE_H
#define MLPTRAIN_TOOLS_MLPPLOT_SEARCHTABLE_H

#include <string>
#include <utility>
#include <vector>

// What mlpplot reads of the table that a search of mlptrain (--hidden and
// --decay lists, with --cv or --validation) prints: a header
// ("  Hidden        Decay         CV Error               SD"), a row for
// each combination, best first, the chosen one marked '*', then
// "Chosen: --hidden H --decay D, ..." or, for a search cut short,
// "Partial: N of M combinations scored". The columns are found by their
// names: Hidden, Decay, the score (the first of "CV Error", "CV Loss",
// "Validation Error", "Validation Loss") and, with --cv, its "SD" across
// the folds; the others ("Class Error", ...) are passed over. The rows of
// combinations that --cv cut short, as they could no longer win, come
// last, "N of K folds" in place of their SD, and the line
// "Cut short: N of M combinations, ..." before Chosen: or Partial:.

struct SearchRow {
    long long hidden = 0;
    double decay = 0.0;
    std::string decayText;  // as the table gives it
    double score = 0.0;
    double spread = 0.0;  // the SD column's; NaN without one
    // A row cut short: the mean of foldsHad of its folds is its score.
    long long foldsHad = 0, folds = 0;
    bool cutShort() const { return foldsHad > 0; }
};

struct SearchTable {
    long line = 0;           // the header's
    std::string scoreName;   // "CV Error", ...
    bool hasSpread = false;  // an SD column
    std::vector<SearchRow> rows;  // in the table's order
    int picked = -1;              // the row marked '*'; -1 for none
    std::string partial;          // "3 of 4 combinations scored" for a search cut short
};

// "--hidden 2 --decay 0.01", as the command line gives a combination.
std::string combination(long long hidden, const std::string& decay);

// Takes a log's lines in order and keeps the last table; throws Failure,
// with the line and its text, for a table it cannot read.
class SearchTableReader {
public:
    explicit SearchTableReader(std::string name) : name_(std::move(name)) {}

    // Whether the line is one of a table's (its header, a row, or the line
    // that follows it).
    bool add(const std::string& line, long number);
    // Ends the last table, as at the end of the log.
    void finish();

    int tables() const { return tables_; }
    const SearchTable& last() const { return last_; }

private:
    enum class State { Outside, Rows, After };

    void begin(const std::string& line, long number);
    void addRow(const std::string& line, long number);
    void end();
    bool addAfter(const std::string& line, long number);
    void checkCutShort(const std::string& line, long number) const;
    void checkChosen(const std::string& line, long number) const;
    [[noreturn]] void refuse(long number, const std::string& problem) const;

    std::string name_;
    State state_ = State::Outside;
    int tables_ = 0;
    SearchTable last_;
    std::string header_;  // the last table's
    // The columns of the table being read; -1 for one it lacks.
    size_t columns_ = 0;
    int hiddenColumn_ = -1, decayColumn_ = -1, scoreColumn_ = -1, spreadColumn_ = -1;
};

#endif
