#ifndef MLPTRAIN_TOOLS_TABLEPATTERNS_H
#define MLPTRAIN_TOOLS_TABLEPATTERNS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "csv.h"

// The patterns a table holds: one a data row, the inputs from the columns
// chosen, in the table's order, and the target from one column.

// Which columns make the patterns, as a user names them: COL is a header
// name or a 1-based column number (a name that two columns have is refused:
// their numbers tell them apart).
struct ColumnChoice {
    std::string target;               // COL; empty: the last column
    std::vector<std::string> ignore;  // COLs left out, such as a row name or an id
    bool keepFirst = false;           // a first column of row names stays an input
    bool dropMissing = false;         // rows with a missing value in a column used are left out
};

struct TablePatterns {
    std::vector<std::vector<double>> inputs;  // of each pattern
    std::vector<double> targets;              // of each pattern
    std::vector<std::string> classes;         // class k's name at k; empty when the target holds numbers
};

// Takes the patterns of a table read from path (readCsvTable, which names
// path in messages). A target column with a number in it holds numbers,
// every cell of it; one without holds class names, numbered 0, 1, ... in
// order of first appearance. Refuses (false, report.problem says why) a
// table of one data row (training needs more), a column the choice names
// that is not there or is ambiguous, an ignored target, a choice that
// leaves no input column, a cell used that is not a number (in a class
// target, one that is missing), and with dropMissing fewer than two rows
// left. The notes say what was done: a first column taken as row names (a
// header cell empty over values that all differ, as R writes them) and left
// out, the rows dropped, the classes.
bool takePatterns(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                  TablePatterns& patterns, CsvReport& report);

// The patterns in one shuffle of the seed (the same on every machine), the
// first testCount of them in test and the others in train.
void splitPatterns(const TablePatterns& all, std::size_t testCount, std::uint64_t seed, TablePatterns& train,
                   TablePatterns& test);

// Maps every input column of the parts to [0, 1] by the extremes that it
// has in reference (InputScaling); a constant column becomes 0.
void scaleInputs(const TablePatterns& reference, const std::vector<TablePatterns*>& parts);

#endif
