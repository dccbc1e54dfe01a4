// A table's patterns for the programs: the columns chosen, the targets and
// classes, the inputs encoded; the table options.
#ifndef MLPTRAIN_TOOLS_TABLEPATTERNS_H
#define MLPTRAIN_TOOLS_TABLEPATTERNS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv.h"
#include "data/dataset.h"
#include "data/inputcolumns.h"
#include "options.h"

// The patterns a table holds: one a data row, the inputs from the columns
// chosen, in the table's order, and the target from one column.

// Which columns make the patterns, as a user names them: COL is a header
// name or a 1-based column number (a name that two columns have is refused:
// their numbers tell them apart).
struct ColumnChoice {
    std::string target;               // COL; empty: the last column
    // The target columns after the first, a regression of several targets
    // (each a column of numbers), beside those of a target given as
    // "COL,COL,...": its items, unless a column has the whole text for its
    // name. Empty: one target.
    std::vector<std::string> moreTargets;
    std::vector<std::string> ignore;  // COLs left out, such as a row name or an id
    // --weights COL: the column of the rows' weights, not an input; empty:
    // every row weighs 1. A table with known columns (a test table) that
    // lacks it weighs every row 1.
    std::string weights;
    bool keepFirst = false;           // a first column of row names stays an input
    bool dropMissing = false;         // rows with a missing value in a column used are left out
    bool noTarget = false;            // every column not ignored is an input; the targets are 0
    // Set: a class-name target takes these numbers (class k's name at k), as
    // a test table takes the training table's; a name not among them is
    // refused at its line.
    std::optional<std::vector<std::string>> knownClasses;
    bool oneRow = false;              // a table of one data row is taken (for predictions)
    Imputation imputation = Imputation::None;          // --impute: how the fitted columns fill missing cells
    UnknownLevel unknownLevel = UnknownLevel::Refuse;  // --unknown-level: a known word column's unseen level
    // Unset: the input columns are fitted to this table's rows. Set: they
    // are these (a training table's, a network's), the table's cells
    // encoded by them. A table with a header row is paired with named ones
    // by name: their columns in any order, other columns left out (the
    // ignored, the row names), a missing one refused. Otherwise they pair
    // by position with the columns chosen as without them; a count that
    // differs is refused, unless all are plain columns of numbers (a data
    // file's, plainColumns; none at all too), whose inputs are then as many
    // as the table gives.
    std::optional<std::vector<InputColumn>> knownColumns;
    // With known columns paired by name: the training table's target, which
    // is then the target (--target aside), and a table without a column of
    // that name lacks its target.
    std::string trainingTarget;
};

struct TablePatterns {
    std::vector<std::vector<double>> inputs;  // of each pattern
    std::vector<double> targets;              // of each pattern
    // With several targets: each pattern's targets after the first, and
    // the names of those target columns; empty for one target.
    std::vector<std::vector<double>> moreTargets;
    std::vector<std::string> moreTargetNames;
    std::vector<std::string> classes;         // class k's name at k; empty when the target holds numbers
    std::vector<long> lines;                  // the line of each pattern's row, for messages
    std::vector<double> weights;              // --weights' of each pattern; empty: none
    std::string target;                       // the target column's name; empty without one
    std::vector<std::string> inputNames;      // the input columns' names; empty without a header row
    std::vector<InputColumn> columns;         // the input columns, fitted or known, in the inputs' order
};

// Columns of numbers without names, as many as a data file's inputs: known
// columns that pair by position and take a number from every cell.
std::vector<InputColumn> plainColumns(std::size_t count);

// Takes the patterns of a table read from path (readCsvTable, which names
// path in messages). The inputs are the input columns' (fitInputColumn's
// rules: a column of words gives a 0/1 input per level), fitted or known.
// A target column with a number in it holds numbers,
// every cell of it; one without holds class names, numbered 0, 1, ... in
// byte order of the names, or as knownClasses numbers them (a target
// column is then read as names, even one of numbers). Under noTarget the
// choice's target is not looked at. Refuses (false, report.problem says
// why) a table of one data row without oneRow (training needs more), a
// column the choice names that is not there or is ambiguous, an ignored
// target, a choice that leaves no input column, a known column missing, of
// another count or taken as the target, a column that cannot be fitted, a
// cell the columns refuse (in a class target, one that is missing), a class
// name not among knownClasses, and with dropMissing no row left, or one
// without oneRow. The weights column: one taken as the target, a cell that
// is not a finite number from 0 up, and in a table without known columns
// weights that are all 0.
// The notes say what was done: a first column taken as row names (a
// header cell empty over values that all differ, as R writes them) and left
// out, the rows dropped, the columns of words fitted and the inputs they
// give, the missing cells filled, the cells of an unseen level given 0s
// (a warning), the classes (not when they were known).
bool takePatterns(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                  TablePatterns& patterns, CsvReport& report);

// The column of the table that the choice takes as the target (npos under
// noTarget); throws a Failure, as takePatterns refuses it, for a column that
// is not there or is ambiguous.
std::size_t targetColumn(const std::string& path, const CsvTable& table, const ColumnChoice& choice);

// How many columns of the table the choice's inputs and target are: those
// neither ignored nor row names. Throws a Failure, as takePatterns refuses
// it, for a column the choice names that is not there or is ambiguous.
std::size_t usedColumnCount(const std::string& path, const CsvTable& table, const ColumnChoice& choice);

// Whether the table's first column holds row names, as R's write.csv writes
// them: a header cell empty over values that all differ.
bool holdsRowNames(const CsvTable& table);

// The patterns in one shuffle of the seed (the same on every machine), the
// first testCount of them in test and the others in train.
void splitPatterns(const TablePatterns& all, std::size_t testCount, std::uint64_t seed, TablePatterns& train,
                   TablePatterns& test);

// The indices 0..n-1 in the shuffle that splitPatterns takes for the seed.
std::vector<std::size_t> shuffledOrder(std::size_t n, std::uint64_t seed);

// The items of a comma-separated list, empty ones kept: "a,,b" gives three.
std::vector<std::string> commaList(const std::string& list);

// The patterns as a dataset, in order, with their weights.
void toDataset(const TablePatterns& patterns, Dataset& data);

// Maps every input column of the parts to [0, 1] by the extremes that it
// has in reference (InputScaling); a constant column becomes 0.
void scaleInputs(const TablePatterns& reference, const std::vector<TablePatterns*>& parts);

// What the command line of a program that reads tables asks of them.
struct TableRequest {
    CsvSettings csv;
    ColumnChoice columns;
    bool forced = false;  // --csv: every file is a table, whatever its name
};

// Whether a table is paired with the choice's known columns by name: it has
// a header row, and they have names.
bool pairsByName(const CsvTable& table, const ColumnChoice& choice);

// --unknown-level refuse|zero, for the programs that take a table by known
// columns.
Option unknownLevelOption(ColumnChoice& choice);

// The options shared by the programs that read tables, each writing into
// request: --header, --no-header, --delimiter C, --target COL,
// --ignore COL[,COL...], --keep-first, --drop-missing and, with csvOption,
// --csv.
std::vector<Option> tableOptions(TableRequest& request, bool csvOption);

// Whether an option that only a table reads was given (--csv aside).
bool tableOptionGiven(const TableRequest& request);

// Whether the file at path is to be read as a table: --csv, or a name
// ending in .csv or .tsv (either case).
bool isTablePath(const TableRequest& request, const std::string& path);

// Why a table's target y is not a class number below classes, as a data
// file's targets are refused: "target 2.5 is not a class number", "target
// 7 is not a class number below 3" (y in its shortest exact form); empty
// when it is one.
std::string classNumberProblem(double y, int classes);

// The column of the table that COL names (a header name or a 1-based
// number, as the options take it); a Failure (failure.h) for a name that no
// column or two columns have.
std::size_t columnNamed(const std::string& path, const CsvTable& table, const std::string& col);

// Reads the table at path and takes its patterns as choice says, printing
// every note on stderr after "PROGRAM: " as mlpdata does; throws a Failure
// (failure.h) with the problem when the table or its patterns are refused.
TablePatterns loadTablePatterns(const std::string& program, const std::string& path, const CsvSettings& settings,
                                const ColumnChoice& choice);

#endif
