// The columns chosen, the targets read as numbers or class names, the inputs
// fitted and encoded; the table options and the seeded split.
#include "tablepatterns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "problems/classifierproblem.h"
#include "failure.h"
#include "data/inputscaling.h"
#include "data/numbers.h"
#include "data/quoting.h"

namespace {

// --- the columns ------------------------------------------------------------

struct Columns {
    // Indices from 0 into table.names and a row's fields. Their order is the order of the
    // network's input columns: the table's order from chooseColumns, the known columns' order from
    // columnsByName.
    std::vector<size_t> inputs;
    size_t target;                       // npos: none
    // The second and later targets in the order they were named; empty when there is one target or
    // none.
    std::vector<size_t> moreTargets;
    size_t weights = std::string::npos;  // --weights' column; npos: none
};

std::string columnList(const CsvTable& table)
{
    std::string list;
    for (const std::string& name : table.names)
        list += (list.empty() ? "" : ", ") + quoted(name);
    return list;
}

// "2 and 4", "2, 4 and 5": the 1-based numbers of the columns.
std::string columnNumbers(const std::vector<size_t>& columns)
{
    std::string list;
    // The separator goes before each number but the first. Indices 1, 3 and 4 add "2", then ", 4",
    // then " and 5", the last because k + 1 equals the count.
    for (size_t k = 0; k < columns.size(); k++)
        list += (k == 0 ? "" : k + 1 == columns.size() ? " and " : ", ") + std::to_string(columns[k] + 1);
    return list;
}

// The column that a 1-based number names, or npos when col is not one.
size_t numberedColumn(const CsvTable& table, const std::string& col)
{
    // Digits alone are let through, because strtoul would also accept a sign, leading blanks or
    // trailing letters and read "3x" as 3.
    if (col.empty() || col.find_first_not_of("0123456789") != std::string::npos)
        return std::string::npos;
    const unsigned long number = std::strtoul(col.c_str(), nullptr, 10);
    // "3" gives index 2. Number 0 and numbers above the column count give npos, and so do too many
    // digits, for which strtoul returns its largest value.
    return number >= 1 && number <= table.names.size() ? number - 1 : std::string::npos;
}

// Names are compared byte for byte. The result can hold several columns, since a header may repeat
// a name; callers decide whether that is an error.
std::vector<size_t> namedColumns(const CsvTable& table, const std::string& name)
{
    std::vector<size_t> named;
    for (size_t c = 0; c < table.names.size(); c++)
        if (table.names[c] == name)
            named.push_back(c);
    return named;
}

// An empty list passes: a name that matches nothing is left to the caller, which has its own
// message or another reading for it.
void refuseSeveral(const std::string& path, const std::string& col, const std::vector<size_t>& named)
{
    if (named.size() > 1) {
        throw Failure{placeIn(path, 1) + quoted(col) + " names columns " + columnNumbers(named) +
                      "; give the number of the one meant"};
    }
}

// A name that is also the number of another column is refused: taking
// either reading would silently choose against half the users.
size_t resolveColumn(const CsvTable& table, const std::string& col, const std::string& path)
{
    // The text is read both ways before either is chosen, so that a conflict can be seen. Without
    // a header the number is the sole reading.
    const size_t numbered = numberedColumn(table, col);
    if (table.hasHeader) {
        const std::vector<size_t> named = namedColumns(table, col);
        // Comes before the number is considered: with two columns named "2", the text "2" is
        // refused and does not fall back to the second column.
        refuseSeveral(path, col, named);
        // With the header a,3,b the text "3" names column 2 and is the number of column 3, so it
        // is refused. If column 3 itself is named "3", both readings agree and it is taken.
        if (named.size() == 1 && numbered != std::string::npos && numbered != named[0]) {
            const std::string byName = std::to_string(named[0] + 1);
            const std::string byNumber = std::to_string(numbered + 1);
            throw Failure{placeIn(path, 1) + quoted(col) + " names column " + byName + " and is the number of column " +
                          byNumber + "; give " + byName + " for column " + byName + " or the name of column " +
                          byNumber};
        }
        if (named.size() == 1)
            return named[0];
    }
    if (numbered != std::string::npos)
        return numbered;
    const std::string where = table.hasHeader ? placeIn(path, 1) : placeIn(path, 0);
    throw Failure{where + "no column " + quoted(col) + "; the columns are " + columnList(table)};
}

// The COLs of the targets: --target's text, or its comma-separated items
// when no column has the whole text for its name; then the choice's more.
std::vector<std::string> targetCols(const CsvTable& table, const ColumnChoice& choice)
{
    // The result has at least one item, so callers may read the first without a test. When no
    // target was given that item is "", which chooseTarget does not look up and moreTargetColumns
    // skips.
    std::vector<std::string> cols = {choice.target};
    // A header name that contains a comma wins over the split, so a column named "a,b" can still
    // be chosen; otherwise "a,b" means the two columns a and b.
    if (choice.target.find(',') != std::string::npos && namedColumns(table, choice.target).empty())
        cols = commaList(choice.target);
    cols.insert(cols.end(), choice.moreTargets.begin(), choice.moreTargets.end());
    return cols;
}

// Finds the first target alone; moreTargetColumns finds the rest. A choice without a target takes
// precedence over a target that is also named.
size_t chooseTarget(const std::string& path, const CsvTable& table, const ColumnChoice& choice)
{
    if (choice.noTarget)
        return std::string::npos;
    if (!choice.target.empty())
        return resolveColumn(table, targetCols(table, choice)[0], path);
    // The last column is the default. This relies on the table having at least one column.
    return table.names.size() - 1;
}

std::string noInputColumn(const CsvTable& table, const Columns& columns)
{
    if (columns.target == std::string::npos)
        return "the table leaves no input column: every column is ignored";
    return "the table leaves no input column: every column but the target " + quoted(table.names[columns.target]) +
           " is ignored";
}

// Accepts the same two readings as resolveColumn, but answers instead of throwing, so that
// weightsColumn can tell an absent column from one to resolve.
bool hasColumn(const CsvTable& table, const std::string& col)
{
    return (table.hasHeader && !namedColumns(table, col).empty()) || numberedColumn(table, col) != std::string::npos;
}

// The column of the rows' weights; npos without --weights, and for a table
// with known columns that lacks it.
size_t weightsColumn(const std::string& path, const CsvTable& table, const ColumnChoice& choice)
{
    // A table for a trained network may lack the weights, and readWeights then says so in a note.
    // A table to be fitted may not: there resolveColumn throws for a column it cannot find.
    if (choice.weights.empty() || (choice.knownColumns && !hasColumn(table, choice.weights)))
        return std::string::npos;
    return resolveColumn(table, choice.weights, path);
}

// The columns ignored, taken as row names or holding the weights, beside a
// target (npos: none).
std::vector<bool> leftOut(const std::string& path, const CsvTable& table, const ColumnChoice& choice, size_t target,
                          std::vector<std::string>& notes)
{
    // An entry is true when the column is kept out of the inputs. The target's own entry stays
    // false, and chooseColumns excludes it separately.
    std::vector<bool> left(table.names.size(), false);
    const size_t weights = weightsColumn(path, table, choice);
    // Weights that fall on the target are not marked here, so that readWeights can refuse them
    // with a message of its own.
    if (weights != std::string::npos && weights != target)
        left[weights] = true;
    for (const std::string& col : choice.ignore) {
        // The same rule as for --target applies, so an ambiguous name is refused here too.
        // Ignoring a column twice just sets its flag again.
        const size_t c = resolveColumn(table, col, path);
        if (c == target)
            throw Failure{placeIn(path, table.hasHeader ? 1 : 0) + "the target column " + quoted(table.names[c]) +
                          " cannot be ignored"};
        left[c] = true;
    }
    // The cheap tests come first, since holdsRowNames may read the first cell of every row. A
    // first column that is the target stays, even if it looks like row names.
    if (!choice.keepFirst && target != 0 && holdsRowNames(table)) {
        left[0] = true;
        notes.push_back(placeIn(path, 0) +
                        "the first column, without a name and with a different value in every row, is taken as "
                        "row names and left out (--keep-first keeps it)");
    }
    return left;
}

// The columns of the targets after the first; a column named twice among
// the targets, or ignored, is refused.
std::vector<size_t> moreTargetColumns(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                                      size_t target, const std::vector<bool>& left)
{
    std::vector<size_t> columns;
    // Starting with the first target makes "--target a,a" fail as a repeat on its second item.
    std::vector<size_t> seen = {target};
    const std::vector<std::string> cols = targetCols(table, choice);
    // The first item is skipped because it is already resolved as target. begin() + 1 is valid
    // since targetCols returns at least one item.
    for (auto col = cols.begin() + 1; col != cols.end(); ++col) {
        const size_t c = resolveColumn(table, *col, path);
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
            throw Failure{placeIn(path, table.hasHeader ? 1 : 0) + "--target names the column " +
                          quoted(table.names[c]) + " twice"};
        // left also marks the weights column and a first column taken as row names, so neither can
        // serve as a further target.
        if (left[c])
            throw Failure{placeIn(path, table.hasHeader ? 1 : 0) + "the target column " + quoted(table.names[c]) +
                          " cannot be ignored"};
        seen.push_back(c);
        columns.push_back(c);
    }
    return columns;
}

// The order of the steps matters: leftOut needs the target to refuse ignoring it,
// moreTargetColumns needs leftOut's flags, and the inputs are whatever remains after all of them.
Columns chooseColumns(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                      std::vector<std::string>& notes)
{
    Columns columns;
    columns.target = chooseTarget(path, table, choice);
    columns.weights = weightsColumn(path, table, choice);
    const std::vector<bool> left = leftOut(path, table, choice, columns.target, notes);
    if (!choice.noTarget)
        columns.moreTargets = moreTargetColumns(path, table, choice, columns.target, left);
    // Ascending order keeps the inputs in table order. Of five columns with the target at 4 and
    // column 0 ignored, the inputs are 1, 2 and 3.
    for (size_t c = 0; c < table.names.size(); c++)
        if (c != columns.target && !left[c] &&
            std::find(columns.moreTargets.begin(), columns.moreTargets.end(), c) == columns.moreTargets.end())
            columns.inputs.push_back(c);
    if (columns.inputs.empty())
        throw Failure{placeIn(path, 0) + noInputColumn(table, columns)};
    return columns;
}

}  // namespace

// One known column with a name is enough to pair by name. Known columns without any names, as
// fitted on a table without a header, leave pairing by position.
bool pairsByName(const CsvTable& table, const ColumnChoice& choice)
{
    return choice.knownColumns && table.hasHeader &&
           std::any_of(choice.knownColumns->begin(), choice.knownColumns->end(),
                       [](const InputColumn& column) { return !column.name.empty(); });
}

namespace {

// The column of a name; missing says what a table without it lacks.
size_t columnNamed(const std::string& path, const CsvTable& table, const std::string& name,
                   const std::string& missing)
{
    // Names alone count here, unlike in resolveColumn: a training column called "2" must be found
    // under that name and is not taken to be the second column.
    const std::vector<size_t> named = namedColumns(table, name);
    refuseSeveral(path, name, named);
    if (named.empty())
        throw Failure{placeIn(path, 1) + missing};
    return named[0];
}

// The table may hold the network's columns in any order and others besides, which are not used.
// For a network on a and b, a table with the columns b, x, a, y gives the inputs 2 and 0.
Columns columnsByName(const std::string& path, const CsvTable& table, const ColumnChoice& choice)
{
    Columns columns;
    const std::string& target = choice.trainingTarget;
    // Without a recorded training target the usual rule applies: the target given, or else the
    // last column.
    if (choice.noTarget || target.empty()) {
        columns.target = chooseTarget(path, table, choice);
    } else {
        columns.target = columnNamed(path, table, target,
                                     "the target column is missing: no column " + quoted(target) +
                                         ", the training table's target; the columns are " + columnList(table));
    }
    if (!choice.noTarget)
        for (const std::string& name : choice.moreTargets)
            columns.moreTargets.push_back(columnNamed(path, table, name,
                                                      "the target column is missing: no column " + quoted(name) +
                                                          ", a target of the training table; the columns are " +
                                                          columnList(table)));
    for (const InputColumn& known : *choice.knownColumns)
        columns.inputs.push_back(
            columnNamed(path, table, known.name, "no column " + quoted(known.name) + ", which the network was trained on"));
    // A target given by the user, or the last column taken by default, can turn out to be one the
    // network reads. Without a target the value is npos, which matches no input.
    if (std::find(columns.inputs.begin(), columns.inputs.end(), columns.target) != columns.inputs.end())
        throw Failure{placeIn(path, 1) + "the target column " + quoted(table.names[columns.target]) +
                      " is an input column of the network"};
    columns.weights = weightsColumn(path, table, choice);
    return columns;
}

using Rows = std::vector<const CsvRow*>;

// The rows are pointers into table.rows, so the table must outlive them and its rows must not be
// added to or moved meanwhile.
Rows allRows(const CsvTable& table)
{
    Rows rows;
    rows.reserve(table.rows.size());
    for (const CsvRow& row : table.rows)
        rows.push_back(&row);
    return rows;
}

// The columns whose missing cells leave their row out: the target, and the
// inputs that no fill fills (every input without --impute).
std::vector<size_t> unfilledColumns(const Columns& columns, const ColumnChoice& choice)
{
    std::vector<size_t> used;
    for (size_t j = 0; j < columns.inputs.size(); j++) {
        // For known columns each one's own flag decides; for a table being fitted the one
        // imputation setting covers every input. The bound on j is needed because rows are dropped
        // before pairedByPosition compares the counts, so there may be more inputs than known
        // columns.
        const bool filled = choice.knownColumns ? j < choice.knownColumns->size() && (*choice.knownColumns)[j].filled
                                                : choice.imputation != Imputation::None;
        if (!filled)
            used.push_back(columns.inputs[j]);
    }
    // Targets and weights are listed whatever the imputation is, since filling applies to inputs
    // alone.
    if (columns.target != std::string::npos)
        used.push_back(columns.target);
    used.insert(used.end(), columns.moreTargets.begin(), columns.moreTargets.end());
    if (columns.weights != std::string::npos)
        used.push_back(columns.weights);
    return used;
}

// The rows without a missing value in a column used that nothing fills; the
// note says how many were left out.
Rows rowsWithoutMissing(const std::string& path, const CsvTable& table, const Columns& columns,
                        const ColumnChoice& choice, std::vector<std::string>& notes)
{
    const std::vector<size_t> used = unfilledColumns(columns, choice);
    Rows kept;
    // A missing cell in a column that is ignored or filled does not cost the row. The kept rows
    // stay in table order.
    for (const CsvRow& row : table.rows)
        if (std::none_of(used.begin(), used.end(), [&](size_t c) { return isMissingCell(row.fields[c]); }))
            kept.push_back(&row);
    const size_t dropped = table.rows.size() - kept.size();
    // The note is made even when nothing was dropped, and then says "0 rows".
    notes.push_back(placeIn(path, 0) + std::to_string(dropped) + (dropped == 1 ? " row" : " rows") +
                    " with a missing value left out");
    return kept;
}

// --- the patterns -----------------------------------------------------------

// Why the cell in column c cannot be used: it is empty, or it holds what
// `problem` says (a missing value gets the hint at --drop-missing).
std::string unusableCell(const std::string& path, const CsvTable& table, const CsvRow& row, size_t c,
                         const char* problem)
{
    const std::string cell = trimmedCell(row.fields[c]);
    const std::string what = cell.empty() ? "is empty" : "holds " + quoted(cell) + ", " + problem;
    const char* hint = isMissingCell(cell) ? " (--drop-missing leaves out the rows with a missing value)" : "";
    return placeIn(path, row.line) + "column " + quoted(table.names[c]) + " " + what + hint;
}

const char* const kNotANumber = "which is not a number";

// A word among numbers (NA, say) is an error in the data, not a class.
std::vector<double> numberTargets(const std::string& path, const CsvTable& table, const Rows& rows, size_t target)
{
    std::vector<double> targets(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const CsvRow& row = *rows[i];
        const std::string cell = trimmedCell(row.fields[target]);
        // An empty cell gets unusableCell's message with its hint at --drop-missing; a word gets
        // the one below, which explains that the column was taken as numbers.
        if (cell.empty())
            throw Failure{unusableCell(path, table, row, target, kNotANumber)};
        if (!readCellNumber(cell, targets[i]))
            throw Failure{placeIn(path, row.line) + "column " + quoted(table.names[target]) + ": " + quoted(cell) +
                          " is not a number (the column holds numbers)"};
    }
    return targets;
}

// No message lists more of the training classes than this.
constexpr size_t kClassesListed = 10;

// The names of the rows' classes in byte order, the numbers they take: the
// same for a table whatever the order of its rows, as the Python module
// numbers them.
std::vector<std::string> sortedClasses(const Rows& rows, size_t target)
{
    // The set both sorts and removes repeats, so rows of b, a, b give a, b. Cells are not trimmed
    // here: " a" and "a" are two classes.
    std::set<std::string> names;
    for (const CsvRow* row : rows)
        names.insert(row->fields[target]);
    return {names.begin(), names.end()};
}

// The class names of the rows, numbered as `known` numbers them or, when
// nothing is known, 0, 1, ... in byte order into classes. A missing value
// is an error among class names.
std::vector<double> classTargets(const std::string& path, const CsvTable& table, const Rows& rows, size_t target,
                                 const std::optional<std::vector<std::string>>& known,
                                 std::vector<std::string>& classes)
{
    // Checked before the names are gathered, since otherwise a missing value such as NA would
    // become a class of its own.
    for (const CsvRow* row : rows)
        if (isMissingCell(row->fields[target]))
            throw Failure{unusableCell(path, table, *row, target, "a missing value")};
    // Known classes keep their numbers even when the table lacks some of them: with a, b and c
    // known, a table holding just c gives 2 in every row, not 0.
    classes = known ? *known : sortedClasses(rows, target);
    std::map<std::string, int> numbers;
    for (size_t k = 0; k < classes.size(); k++)
        numbers.emplace(classes[k], static_cast<int>(k));
    std::vector<double> targets(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const std::string& name = rows[i]->fields[target];
        const auto found = numbers.find(name);
        // This can happen with known classes alone, as sortedClasses has gathered every name in
        // these same rows.
        if (found == numbers.end()) {
            throw Failure{placeIn(path, rows[i]->line) + "class " + quoted(name) +
                          " is not one of the training classes (" + quotedList(classes, kClassesListed) + ")"};
        }
        targets[i] = found->second;
    }
    return targets;
}

// A target column with a number in it holds numbers, unless its cells are
// to be known class names.
bool holdsNumbers(const Rows& rows, size_t target, const ColumnChoice& choice)
{
    // Known classes may be called "1" and "2"; those cells must be looked up as names, not read as
    // values.
    if (choice.knownClasses)
        return false;
    double value = 0.0;
    // One number is enough, so a column of a, b and 3 counts as numbers and numberTargets then
    // refuses "a". The parsed value itself is not used.
    return std::any_of(rows.begin(), rows.end(),
                       [&](const CsvRow* row) { return readCellNumber(row->fields[target], value); });
}

std::string classNote(const std::string& targetName, const std::vector<std::string>& classes)
{
    std::string mapping;
    for (size_t k = 0; k < classes.size(); k++)
        mapping += " " + quoted(classes[k]) + "=" + std::to_string(k);
    return "classes of " + quoted(targetName) + ":" + mapping;
}

// Several targets, each a column of numbers.
void readMoreTargets(const std::string& path, const CsvTable& table, const Rows& rows, const Columns& columns,
                     const ColumnChoice& choice, TablePatterns& patterns)
{
    // The first target is treated like the others here, so that one loop checks and reads all of
    // them.
    std::vector<size_t> all = {columns.target};
    all.insert(all.end(), columns.moreTargets.begin(), columns.moreTargets.end());
    std::vector<std::vector<double>> values;
    for (size_t c : all) {
        // Since holdsNumbers answers false whenever classes are known, several targets together
        // with known classes are refused here as well.
        if (!holdsNumbers(rows, c, choice))
            throw Failure{placeIn(path, 0) + "the target column " + quoted(table.names[c]) +
                          " holds no number: each of several targets is a column of numbers"};
        values.push_back(numberTargets(path, table, rows, c));
    }
    patterns.targets = values[0];
    // An outer list that is not empty is the sign of several targets that select and toDataset
    // test for, so it gets an entry for every row.
    patterns.moreTargets.assign(rows.size(), std::vector<double>());
    // Turns the columns into rows. If row 0 holds 1, 2 and 3 in its three targets, targets[0] is 1
    // and moreTargets[0] is 2, 3.
    for (size_t i = 0; i < rows.size(); i++)
        for (size_t k = 1; k < values.size(); k++)
            patterns.moreTargets[i].push_back(values[k][i]);
    for (size_t c : columns.moreTargets)
        patterns.moreTargetNames.push_back(table.names[c]);
}

void readTargets(const std::string& path, const CsvTable& table, const Rows& rows, const Columns& columns,
                 const ColumnChoice& choice, TablePatterns& patterns, std::vector<std::string>& notes)
{
    const size_t target = columns.target;
    if (target == std::string::npos) {
        // The zeros stand in for targets so that the list is as long as the rows: splitPatterns
        // takes the number of patterns from its size.
        patterns.targets.assign(rows.size(), 0.0);
        return;
    }
    patterns.target = table.names[target];
    if (!columns.moreTargets.empty()) {
        readMoreTargets(path, table, rows, columns, choice, patterns);
        return;
    }
    // A column of numbers leaves patterns.classes empty, even if the numbers are meant as class
    // numbers; only names fill that list.
    if (holdsNumbers(rows, target, choice)) {
        patterns.targets = numberTargets(path, table, rows, target);
        return;
    }
    patterns.targets = classTargets(path, table, rows, target, choice.knownClasses, patterns.classes);
    // Known classes need no note, because their numbering was settled before this table was read.
    if (!choice.knownClasses)
        notes.push_back(classNote(patterns.target, patterns.classes));
}

const char* const kNotAWeight = "which is not a weight (a finite number from 0 up)";

std::vector<double> weightCells(const std::string& path, const CsvTable& table, const Rows& rows, size_t c)
{
    std::vector<double> weights(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const CsvRow& row = *rows[i];
        double& w = weights[i];
        // isfinite turns away NaN, which the comparison with 0 would let through. A weight of 0 is
        // accepted.
        if (!readCellNumber(trimmedCell(row.fields[c]), w) || !std::isfinite(w) || w < 0.0)
            throw Failure{unusableCell(path, table, row, c, kNotAWeight)};
    }
    return weights;
}

// The rows' weights from --weights' column. A table that is fitted on must
// weigh some row; a test table without the column weighs every row 1.
void readWeights(const std::string& path, const CsvTable& table, const Rows& rows, const Columns& columns,
                 const ColumnChoice& choice, TablePatterns& patterns, std::vector<std::string>& notes)
{
    if (choice.weights.empty())
        return;
    const size_t c = columns.weights;
    // Reached only for a table with known columns, since weightsColumn throws for the others. The
    // weights stay empty, which is also how a table read without --weights looks.
    if (c == std::string::npos) {
        notes.push_back(placeIn(path, 0) + "no column " + quoted(choice.weights) + " of weights: every row weighs 1");
        return;
    }
    // Further targets are not compared here: for a table being fitted, moreTargetColumns has
    // already refused one that holds the weights.
    if (c == columns.target)
        throw Failure{placeIn(path, table.hasHeader ? 1 : 0) + "the target column " + quoted(table.names[c]) +
                      " cannot hold the weights"};
    patterns.weights = weightCells(path, table, rows, c);
    const bool someWeight = std::any_of(patterns.weights.begin(), patterns.weights.end(), [](double w) { return w > 0.0; });
    // Weights of 0 throughout are let pass when the columns are known, because such a table is not
    // fitted on.
    if (!choice.knownColumns && !someWeight)
        throw Failure{placeIn(path, 0) + "every weight in column " + quoted(table.names[c]) +
                      " is 0: no row would be fitted"};
}

// --- the input columns ------------------------------------------------------

// What --ignore takes for column c.
std::string ignoreName(const CsvTable& table, size_t c)
{
    const std::string& name = table.names[c];
    // --ignore splits its value at commas and an empty name cannot be looked up usefully, so those
    // columns are given by number: the third column, named "a,b", becomes "3".
    const bool byName = table.hasHeader && !name.empty() && name.find(',') == std::string::npos;
    return byName ? name : std::to_string(c + 1);
}

std::string columnProblem(const std::string& path, const CsvTable& table, size_t c, long line,
                          const ColumnProblem& problem)
{
    using Kind = ColumnProblem::Kind;
    // Stays empty for the kinds that no option helps with; the message then ends with the
    // problem's own text.
    std::string remedy;
    if (problem.kind == Kind::Missing)
        remedy = " (--drop-missing leaves out the rows with a missing value)";
    if (problem.kind == Kind::OnlyMissing || problem.kind == Kind::TooManyLevels)
        remedy = "; --ignore " + ignoreName(table, c) + " leaves it out";
    if (problem.kind == Kind::UnknownLevel)
        remedy = " (--unknown-level zero gives it 0 in every input of the column)";
    return placeIn(path, line) + "column " + quoted(table.names[c]) + " " + problem.text + remedy;
}

InputColumn fittedColumn(const std::string& path, const CsvTable& table, const Rows& rows, size_t c,
                         Imputation imputation)
{
    InputColumn column;
    // Without a header the name stays empty, and that is what makes pairsByName choose pairing by
    // position for a later table.
    if (table.hasHeader)
        column.name = table.names[c];
    ColumnProblem problem;
    // The fit asks for cell i through this function instead of getting a copy of the column. The
    // views point into the table's rows, which outlive the call.
    const ColumnCells cells = [&](size_t i) { return std::string_view(rows[i]->fields[c]); };
    if (!fitInputColumn(rows.size(), cells, imputation, column, problem)) {
        const bool atRow = problem.kind == ColumnProblem::Kind::NotANumber;
        throw Failure{columnProblem(path, table, c, atRow ? rows[problem.row]->line : 0, problem)};
    }
    return column;
}

std::string wordsNote(const std::string& path, const CsvTable& table, size_t c, const InputColumn& column)
{
    const size_t inputs = column.inputs();
    return placeIn(path, 0) + "column " + quoted(table.names[c]) + " holds words: " + std::to_string(inputs) +
           (inputs == 1 ? " input" : " inputs") + " of 0 or 1, one for each of " +
           quotedList(column.levels, kLevelsListed);
}

// A network names each input column once, so that a table pairs with it by
// name; two columns without a name are two of the same name.
void refuseRepeatedNames(const std::string& path, const CsvTable& table, const Columns& columns)
{
    // Columns without a header are stored without names and paired by position, so there is
    // nothing to repeat.
    if (!table.hasHeader)
        return;
    std::map<std::string, size_t> first;
    for (size_t c : columns.inputs) {
        // emplace does not replace an entry, so on a repeat it returns the earlier column. If
        // indices 1 and 3 share a name, the message speaks of columns 2 and 4. Ignored columns are
        // not compared.
        const auto seen = first.emplace(table.names[c], c);
        if (!seen.second)
            throw Failure{placeIn(path, 1) + "the input columns " + std::to_string(seen.first->second + 1) + " and " +
                          std::to_string(c + 1) + " are both named " + quoted(table.names[c]) +
                          ": rename one, or leave one out with --ignore"};
    }
}

std::vector<InputColumn> fittedColumns(const std::string& path, const CsvTable& table, const Rows& rows,
                                       const Columns& columns, Imputation imputation, std::vector<std::string>& notes)
{
    // Repeated names are refused before any column is fitted, so this problem is reported ahead of
    // those in the cells.
    refuseRepeatedNames(path, table, columns);
    std::vector<InputColumn> fitted;
    for (size_t c : columns.inputs) {
        fitted.push_back(fittedColumn(path, table, rows, c, imputation));
        if (fitted.back().words())
            notes.push_back(wordsNote(path, table, c, fitted.back()));
    }
    return fitted;
}

// Plain columns carry neither levels nor a fill, so one of them is as good as another.
// pairedByPosition relies on this to make up a list of a different length.
bool allPlain(const std::vector<InputColumn>& columns)
{
    return std::all_of(columns.begin(), columns.end(),
                       [](const InputColumn& column) { return !column.words() && !column.filled; });
}

std::string inputColumnCount(size_t count)
{
    return std::to_string(count) + (count == 1 ? " input column" : " input columns");
}

// Known columns paired by position with the columns chosen.
std::vector<InputColumn> pairedByPosition(const std::string& path, const std::vector<InputColumn>& known,
                                          const Columns& columns)
{
    const size_t count = columns.inputs.size();
    if (count == known.size())
        return known;
    // Plain columns hold nothing that belongs to one position, so a list of the table's own length
    // can replace them. With words or fills the counts must agree, since each column's levels or
    // fill belong to its place.
    if (allPlain(known))
        return plainColumns(count);
    throw Failure{placeIn(path, 0) + "the table has " + inputColumnCount(count) + ", but the network was trained on " +
                  std::to_string(known.size())};
}

std::vector<InputColumn> inputColumns(const std::string& path, const CsvTable& table, const Rows& rows,
                                      const Columns& columns, const ColumnChoice& choice,
                                      std::vector<std::string>& notes)
{
    if (!choice.knownColumns)
        return fittedColumns(path, table, rows, columns, choice.imputation, notes);
    // columnsByName has already put the inputs in the order of the known columns, so both lists
    // match entry for entry.
    if (pairsByName(table, choice))
        return *choice.knownColumns;
    return pairedByPosition(path, *choice.knownColumns, columns);
}

// "1 missing cell", "3 missing cells".
std::string cellCount(size_t count, const char* what)
{
    return std::to_string(count) + " " + what + (count == 1 ? " cell" : " cells");
}

void noteEncoding(const std::string& path, const CsvTable& table, const Rows& rows, const Columns& columns,
                  const InputEncoder& encoder, std::vector<std::string>& notes)
{
    if (encoder.filledCells() > 0)
        notes.push_back(placeIn(path, 0) + cellCount(encoder.filledCells(), "missing") +
                        " filled from the training rows");
    if (encoder.zeroedCells() == 0)
        return;
    // The problem's column counts within the inputs and its row within the rows used, so both are
    // mapped back to the table for the message.
    const ColumnProblem& first = encoder.firstZeroed();
    // At least one cell was zeroed at this point, so the subtraction cannot wrap. With three such
    // cells the first is shown with its line and the note adds two more.
    const size_t others = encoder.zeroedCells() - 1;
    notes.push_back(placeIn(path, rows[first.row]->line) + "warning: column " +
                    quoted(table.names[columns.inputs[first.column]]) + " " + first.text + ": its inputs are 0" +
                    (others > 0 ? ", and so are those of " + cellCount(others, "more such") : ""));
}

void encodeInputs(const std::string& path, const CsvTable& table, const Rows& rows, const Columns& columns,
                  const ColumnChoice& choice, TablePatterns& patterns, std::vector<std::string>& notes)
{
    // One encoder serves all the rows, because it also counts the filled and zeroed cells that
    // noteEncoding reports after the loop.
    InputEncoder encoder(patterns.columns, choice.unknownLevel);
    // Reused for every row. The views point into the table's fields, so no cell is copied.
    std::vector<std::string_view> cells(columns.inputs.size());
    patterns.inputs.reserve(rows.size());
    patterns.lines.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        for (size_t j = 0; j < cells.size(); j++)
            cells[j] = rows[i]->fields[columns.inputs[j]];
        // There can be more inputs than columns: two plain columns and one of words with three
        // levels make five numbers.
        std::vector<double> inputs(encoder.inputs());
        // The row index i goes along so that a problem can name its row; it counts within rows,
        // which may be fewer than the table's.
        if (!encoder.encode(cells.data(), i, inputs.data())) {
            const ColumnProblem& problem = encoder.problem();
            throw Failure{
                columnProblem(path, table, columns.inputs[problem.column], rows[problem.row]->line, problem)};
        }
        patterns.inputs.push_back(std::move(inputs));
        // Each pattern keeps its line in the file, so that it can still be traced after rows were
        // dropped or shuffled.
        patterns.lines.push_back(rows[i]->line);
    }
    noteEncoding(path, table, rows, columns, encoder, notes);
}

TablePatterns readPatterns(const std::string& path, const CsvTable& table, const Rows& rows, const Columns& columns,
                           const ColumnChoice& choice, std::vector<std::string>& notes)
{
    TablePatterns patterns;
    if (table.hasHeader)
        for (size_t c : columns.inputs)
            patterns.inputNames.push_back(table.names[c]);
    // Must come before encodeInputs, which builds its encoder from patterns.columns. Problems in
    // the inputs are therefore reported before those in the targets or weights.
    patterns.columns = inputColumns(path, table, rows, columns, choice, notes);
    encodeInputs(path, table, rows, columns, choice, patterns, notes);
    readTargets(path, table, rows, columns, choice, patterns, notes);
    readWeights(path, table, rows, columns, choice, patterns, notes);
    return patterns;
}

TablePatterns patternsOf(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                         std::vector<std::string>& notes)
{
    if (table.rows.size() == 1 && !choice.oneRow)
        throw Failure{placeIn(path, 0) + "the table holds one data row; training needs more"};
    // Pairing by name makes no notes and does not consult --ignore, since the network's names
    // alone say which columns are inputs.
    const Columns columns =
        pairsByName(table, choice) ? columnsByName(path, table, choice) : chooseColumns(path, table, choice, notes);
    // Every row is used here, so a missing cell that nothing fills is an error when its column is
    // read, not a reason to skip the row.
    if (!choice.dropMissing)
        return readPatterns(path, table, allRows(table), columns, choice, notes);
    const Rows kept = rowsWithoutMissing(path, table, columns, choice, notes);
    if (kept.empty())
        throw Failure{placeIn(path, 0) + "no row is left without missing values"};
    // The count is tested again because dropping can bring a table of ten rows down to one. No
    // rows at all is refused above, even where one row is enough.
    if (kept.size() < 2 && !choice.oneRow)
        throw Failure{placeIn(path, 0) + "fewer than two rows are left without missing values"};
    return readPatterns(path, table, kept, columns, choice, notes);
}

// --- the options ------------------------------------------------------------

char parseDelimiter(const std::string& text)
{
    // Both the word and the two characters backslash and t are accepted, as a shell may pass the
    // latter unchanged.
    if (text == "tab" || text == "\\t")
        return '\t';
    // The quote and the line ends have their own meaning in a table, so they cannot separate
    // cells. An empty value is refused too, and so is a character that takes several bytes.
    if (text.size() != 1 || text == "\"" || text == "\n" || text == "\r")
        throw UsageError{"--delimiter takes one character or 'tab', not " + quoted(text)};
    return text[0];
}

// --- split and scale --------------------------------------------------------

// splitmix64: the same shuffle for the same seed on every machine.
uint64_t nextRandom(uint64_t& state)
{
    // The state moves on with every call, and unsigned arithmetic wraps as the method expects.
    // Changing a constant or shift would change the split that each seed gives.
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Copies the patterns order[from] up to but not including order[to], so to must not exceed the
// order's size. Names, classes and columns go to every part whole, as they describe the table and
// not its rows.
TablePatterns select(const TablePatterns& all, const std::vector<size_t>& order, size_t from, size_t to)
{
    TablePatterns part;
    part.classes = all.classes;
    part.target = all.target;
    part.moreTargetNames = all.moreTargetNames;
    part.inputNames = all.inputNames;
    part.columns = all.columns;
    for (size_t i = from; i < to; i++) {
        part.inputs.push_back(all.inputs[order[i]]);
        part.targets.push_back(all.targets[order[i]]);
        // Empty lists of further targets and of weights mean there are none; they stay empty in
        // the part and must not be indexed.
        if (!all.moreTargets.empty())
            part.moreTargets.push_back(all.moreTargets[order[i]]);
        part.lines.push_back(all.lines[order[i]]);
        if (!all.weights.empty())
            part.weights.push_back(all.weights[order[i]]);
    }
    return part;
}

}  // namespace

bool holdsRowNames(const CsvTable& table)
{
    if (!table.hasHeader || table.names.size() < 2 || !table.names[0].empty())
        return false;
    // insert reports whether the value was new, so the first repeat ends the search. Cells 1, 2, 3
    // pass and 1, 2, 1 do not; two empty cells are a repeat as well.
    std::set<std::string> seen;
    for (const CsvRow& row : table.rows)
        if (!seen.insert(row.fields[0]).second)
            return false;
    return true;
}

size_t targetColumn(const std::string& path, const CsvTable& table, const ColumnChoice& choice)
{
    return chooseTarget(path, table, choice);
}

// The targets are counted with the inputs, because only the columns left out are subtracted: five
// columns with one ignored give 4.
size_t usedColumnCount(const std::string& path, const CsvTable& table, const ColumnChoice& choice)
{
    // These notes are thrown away: leftOut's remark about row names belongs to the reading of the
    // patterns, which makes it itself.
    std::vector<std::string> notes;
    const std::vector<bool> left = leftOut(path, table, choice, chooseTarget(path, table, choice), notes);
    return static_cast<size_t>(std::count(left.begin(), left.end(), false));
}

bool takePatterns(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                  TablePatterns& patterns, CsvReport& report)
{
    // The assignment happens after patternsOf returns, so a failure leaves patterns as it was.
    // Notes made before the failure remain in the report.
    return reported(report, [&] { patterns = patternsOf(path, table, choice, report.notes); });
}

std::vector<InputColumn> plainColumns(size_t count)
{
    return std::vector<InputColumn>(count);
}

// testCount must not exceed the number of patterns. With 10 patterns and a testCount of 3, the
// first three of the shuffled order are the test part and the other seven the training part.
void splitPatterns(const TablePatterns& all, size_t testCount, uint64_t seed, TablePatterns& train,
                   TablePatterns& test)
{
    const std::vector<size_t> order = shuffledOrder(all.targets.size(), seed);
    // test is written before train is selected, so all must not be the same object as test.
    test = select(all, order, 0, testCount);
    train = select(all, order, testCount, all.targets.size());
}

std::vector<size_t> shuffledOrder(size_t n, uint64_t seed)
{
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; i++)
        order[i] = i;
    uint64_t state = seed;
    // Works from the end down: position i - 1 is swapped with one of the positions 0 to i - 1,
    // itself included, and then left alone. For n of 0 or 1 nothing is drawn.
    for (size_t i = n; i > 1; i--)
        std::swap(order[i - 1], order[nextRandom(state) % i]);
    return order;
}

// Empty items are kept: "a,,b" gives a, an empty item and b, and an empty text gives one empty
// item. The result therefore has at least one entry.
std::vector<std::string> commaList(const std::string& list)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        // For the last item comma is npos, so the length is far too large; substr cuts it at the
        // end of the text.
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

namespace {

// The patterns' targets of a table of several, a row of them a pattern.
std::vector<double> targetRows(const TablePatterns& patterns)
{
    std::vector<double> rows;
    // Needs at least one pattern, as the number of targets is taken from the first. Targets 1, 4
    // with further ones 2, 3 and 5, 6 come out as 1, 2, 3, 4, 5, 6.
    rows.reserve(patterns.targets.size() * (1 + patterns.moreTargets[0].size()));
    for (size_t i = 0; i < patterns.targets.size(); i++) {
        rows.push_back(patterns.targets[i]);
        rows.insert(rows.end(), patterns.moreTargets[i].begin(), patterns.moreTargets[i].end());
    }
    return rows;
}

}  // namespace

void toDataset(const TablePatterns& patterns, Dataset& data)
{
    data.setData(patterns.inputs, patterns.targets);
    // setData was given the first target alone; with several, setTargets gets the number of them
    // and all their values row by row.
    if (!patterns.moreTargets.empty())
        data.setTargets(static_cast<int>(1 + patterns.moreTargets[0].size()), targetRows(patterns));
    data.setWeights(patterns.weights);
}

void scaleInputs(const TablePatterns& reference, const std::vector<TablePatterns*>& parts)
{
    // Fitted on the reference alone and applied unchanged to each part, so that all parts share
    // one scale. The fit comes before any part is changed, which lets the reference be among the
    // parts.
    const InputScaling scaling = InputScaling::fit(reference.inputs);
    for (TablePatterns* part : parts)
        scaling.apply(part->inputs);
}

Option unknownLevelOption(ColumnChoice& choice)
{
    // The handler keeps a reference to choice, so choice must outlive the option and stay where it
    // is.
    return {"--unknown-level", true, [&choice](const std::string& name, const std::string& value) {
                if (value != "refuse" && value != "zero")
                    throw UsageError{name + ": " + quoted(value) + " is not refuse or zero"};
                choice.unknownLevel = value == "zero" ? UnknownLevel::Zero : UnknownLevel::Refuse;
            }};
}

std::vector<Option> tableOptions(TableRequest& request, bool csvOption)
{
    using Value = const std::string&;
    // The handlers refer to request, which must outlive the list. Given twice, --target keeps the
    // last value while --ignore adds to the earlier ones; of --header and --no-header the later
    // one holds.
    std::vector<Option> options = {
        {"--header", false, [&request](Value, Value) { request.csv.header = true; }},
        {"--no-header", false, [&request](Value, Value) { request.csv.header = false; }},
        {"--target", true, [&request](Value, Value v) { request.columns.target = v; }},
        {"--ignore", true,
         [&request](Value, Value v) {
             for (const std::string& col : commaList(v))
                 request.columns.ignore.push_back(col);
         }},
        {"--delimiter", true, [&request](Value, Value v) { request.csv.delimiter = parseDelimiter(v); }},
        {"--keep-first", false, [&request](Value, Value) { request.columns.keepFirst = true; }},
        {"--drop-missing", false, [&request](Value, Value) { request.columns.dropMissing = true; }},
    };
    if (csvOption)
        options.push_back({"--csv", false, [&request](Value, Value) { request.forced = true; }});
    return options;
}

// Judged by the settings and not by the command line, so an option that repeats its default, such
// as "--unknown-level refuse", does not count. Neither does --csv.
bool tableOptionGiven(const TableRequest& request)
{
    const ColumnChoice& columns = request.columns;
    return !columns.target.empty() || !columns.ignore.empty() || columns.keepFirst || columns.dropMissing ||
           columns.imputation != Imputation::None || columns.unknownLevel != UnknownLevel::Refuse ||
           request.csv.header.has_value() || request.csv.delimiter.has_value();
}

bool isTablePath(const TableRequest& request, const std::string& path)
{
    if (request.forced)
        return true;
    // A path of fewer than four characters gives an empty suffix, since the subtraction would wrap
    // for it.
    std::string suffix = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    // Lowers the letters A to Z alone, whatever the locale, so DATA.CSV is a table too.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return suffix == ".csv" || suffix == ".tsv";
}

std::string classNumberProblem(double y, int classes)
{
    if (ClassifierProblem::isClassNumber(y, classes))
        return "";
    // The limit is mentioned only where it is the reason: with 3 classes, 5 gets " below 3" added,
    // while 1.5 and -1 are no class numbers under any limit.
    const bool whole = y >= 0.0 && y == std::floor(y);
    return "target " + shortestNumber(y) + " is not a class number" +
           (whole ? " below " + std::to_string(classes) : std::string());
}

// Accepts a number as well as a name, unlike the four-argument function of this name above, which
// looks up names alone.
size_t columnNamed(const std::string& path, const CsvTable& table, const std::string& col)
{
    return resolveColumn(table, col, path);
}

TablePatterns loadTablePatterns(const std::string& program, const std::string& path, const CsvSettings& settings,
                                const ColumnChoice& choice)
{
    CsvTable table;
    TablePatterns patterns;
    CsvReport report;
    // The patterns are taken only from a table that was read without failure; otherwise
    // report.problem keeps the reader's message.
    const bool taken = readCsvTable(path, settings, table, report) && takePatterns(path, table, choice, patterns, report);
    // Printed before the outcome is checked, so the notes gathered up to a failure are shown as
    // well.
    for (const std::string& note : report.notes)
        std::fprintf(stderr, "%s: %s\n", program.c_str(), note.c_str());
    require(taken, report.problem);
    return patterns;
}
