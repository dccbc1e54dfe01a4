#include "tablepatterns.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "failure.h"
#include "inputscaling.h"
#include "quoting.h"

namespace {

// --- the columns ------------------------------------------------------------

struct Columns {
    std::vector<size_t> inputs;
    size_t target;
};

// A first column whose header cell is empty and whose values all differ
// holds row names, as R's write.csv writes them.
bool holdsRowNames(const CsvTable& table)
{
    if (!table.hasHeader || table.names.size() < 2 || !table.names[0].empty())
        return false;
    std::set<std::string> seen;
    for (const CsvRow& row : table.rows)
        if (!seen.insert(trimmedCell(row.fields[0])).second)
            return false;
    return true;
}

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
    for (size_t k = 0; k < columns.size(); k++)
        list += (k == 0 ? "" : k + 1 == columns.size() ? " and " : ", ") + std::to_string(columns[k] + 1);
    return list;
}

// The column that a 1-based number names, or npos when col is not one.
size_t numberedColumn(const CsvTable& table, const std::string& col)
{
    if (col.empty() || col.find_first_not_of("0123456789") != std::string::npos)
        return std::string::npos;
    const unsigned long number = std::strtoul(col.c_str(), nullptr, 10);
    return number >= 1 && number <= table.names.size() ? number - 1 : std::string::npos;
}

// A name that is also the number of another column is refused: taking
// either reading would silently choose against half the users.
size_t resolveColumn(const CsvTable& table, const std::string& col, const std::string& path)
{
    const size_t numbered = numberedColumn(table, col);
    if (table.hasHeader) {
        std::vector<size_t> named;
        for (size_t c = 0; c < table.names.size(); c++)
            if (table.names[c] == col)
                named.push_back(c);
        if (named.size() > 1) {
            throw Failure{placeIn(path, 1) + quoted(col) + " names columns " + columnNumbers(named) +
                          "; give the number of the one meant"};
        }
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

Columns chooseColumns(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                      std::vector<std::string>& notes)
{
    Columns columns;
    columns.target = choice.target.empty() ? table.names.size() - 1 : resolveColumn(table, choice.target, path);
    std::vector<bool> left(table.names.size(), false);
    for (const std::string& col : choice.ignore) {
        const size_t c = resolveColumn(table, col, path);
        if (c == columns.target)
            throw Failure{"the target column " + quoted(table.names[c]) + " cannot be ignored"};
        left[c] = true;
    }
    if (!choice.keepFirst && columns.target != 0 && holdsRowNames(table)) {
        left[0] = true;
        notes.push_back(placeIn(path, 0) +
                        "the first column, without a name and with a different value in every row, is taken as "
                        "row names and left out (--keep-first keeps it)");
    }
    for (size_t c = 0; c < table.names.size(); c++)
        if (c != columns.target && !left[c])
            columns.inputs.push_back(c);
    if (columns.inputs.empty()) {
        throw Failure{placeIn(path, 0) + "the table leaves no input column: every column but the target " +
                      quoted(table.names[columns.target]) + " is ignored"};
    }
    return columns;
}

using Rows = std::vector<const CsvRow*>;

Rows allRows(const CsvTable& table)
{
    Rows rows;
    rows.reserve(table.rows.size());
    for (const CsvRow& row : table.rows)
        rows.push_back(&row);
    return rows;
}

// The rows without a missing value in a column used; the note says how many
// were left out.
Rows rowsWithoutMissing(const std::string& path, const CsvTable& table, const Columns& columns,
                        std::vector<std::string>& notes)
{
    std::vector<size_t> used = columns.inputs;
    used.push_back(columns.target);
    Rows kept;
    for (const CsvRow& row : table.rows)
        if (std::none_of(used.begin(), used.end(), [&](size_t c) { return isMissingCell(row.fields[c]); }))
            kept.push_back(&row);
    const size_t dropped = table.rows.size() - kept.size();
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

// A word among numbers (NA, say) is an error in the data, not a class; so
// is a missing value among class names.
std::vector<double> readTargets(const std::string& path, const CsvTable& table, const Rows& rows, size_t target,
                                std::vector<std::string>& classes)
{
    std::vector<double> targets(rows.size());
    bool anyNumber = false;
    for (size_t i = 0; i < rows.size() && !anyNumber; i++)
        anyNumber = readCellNumber(rows[i]->fields[target], targets[i]);
    if (anyNumber) {
        for (size_t i = 0; i < rows.size(); i++) {
            const CsvRow& row = *rows[i];
            const std::string cell = trimmedCell(row.fields[target]);
            if (cell.empty())
                throw Failure{unusableCell(path, table, row, target, kNotANumber)};
            if (!readCellNumber(cell, targets[i]))
                throw Failure{placeIn(path, row.line) + "column " + quoted(table.names[target]) + ": " + quoted(cell) +
                              " is not a number (the column holds numbers)"};
        }
        return targets;
    }
    std::map<std::string, int> numbers;
    for (size_t i = 0; i < rows.size(); i++) {
        const std::string name = trimmedCell(rows[i]->fields[target]);
        if (isMissingCell(name))
            throw Failure{unusableCell(path, table, *rows[i], target, "a missing value")};
        const auto found = numbers.emplace(name, static_cast<int>(classes.size()));
        if (found.second)
            classes.push_back(name);
        targets[i] = found.first->second;
    }
    return targets;
}

std::string classNote(const std::string& targetName, const std::vector<std::string>& classes)
{
    std::string mapping;
    for (size_t k = 0; k < classes.size(); k++)
        mapping += " " + quoted(classes[k]) + "=" + std::to_string(k);
    return "classes of " + quoted(targetName) + ":" + mapping;
}

TablePatterns readPatterns(const std::string& path, const CsvTable& table, const Rows& rows, const Columns& columns,
                           std::vector<std::string>& notes)
{
    TablePatterns patterns;
    patterns.inputs.reserve(rows.size());
    for (const CsvRow* row : rows) {
        std::vector<double> inputs(columns.inputs.size());
        for (size_t j = 0; j < columns.inputs.size(); j++)
            if (!readCellNumber(row->fields[columns.inputs[j]], inputs[j]))
                throw Failure{unusableCell(path, table, *row, columns.inputs[j], kNotANumber)};
        patterns.inputs.push_back(std::move(inputs));
    }
    patterns.targets = readTargets(path, table, rows, columns.target, patterns.classes);
    if (!patterns.classes.empty())
        notes.push_back(classNote(table.names[columns.target], patterns.classes));
    return patterns;
}

TablePatterns patternsOf(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                         std::vector<std::string>& notes)
{
    if (table.rows.size() == 1)
        throw Failure{placeIn(path, 0) + "the table holds one data row; training needs more"};
    const Columns columns = chooseColumns(path, table, choice, notes);
    if (!choice.dropMissing)
        return readPatterns(path, table, allRows(table), columns, notes);
    const Rows kept = rowsWithoutMissing(path, table, columns, notes);
    if (kept.size() < 2)
        throw Failure{placeIn(path, 0) + "fewer than two rows are left without missing values"};
    return readPatterns(path, table, kept, columns, notes);
}

// --- split and scale --------------------------------------------------------

// splitmix64: the same shuffle for the same seed on every machine.
uint64_t nextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::vector<size_t> shuffled(size_t n, uint64_t seed)
{
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; i++)
        order[i] = i;
    uint64_t state = seed;
    for (size_t i = n; i > 1; i--)
        std::swap(order[i - 1], order[nextRandom(state) % i]);
    return order;
}

TablePatterns select(const TablePatterns& all, const std::vector<size_t>& order, size_t from, size_t to)
{
    TablePatterns part;
    part.classes = all.classes;
    for (size_t i = from; i < to; i++) {
        part.inputs.push_back(all.inputs[order[i]]);
        part.targets.push_back(all.targets[order[i]]);
    }
    return part;
}

}  // namespace

bool takePatterns(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                  TablePatterns& patterns, CsvReport& report)
{
    return reported(report, [&] { patterns = patternsOf(path, table, choice, report.notes); });
}

void splitPatterns(const TablePatterns& all, size_t testCount, uint64_t seed, TablePatterns& train,
                   TablePatterns& test)
{
    const std::vector<size_t> order = shuffled(all.targets.size(), seed);
    test = select(all, order, 0, testCount);
    train = select(all, order, testCount, all.targets.size());
}

void scaleInputs(const TablePatterns& reference, const std::vector<TablePatterns*>& parts)
{
    const InputScaling scaling = InputScaling::fit(reference.inputs);
    for (TablePatterns* part : parts)
        scaling.apply(part->inputs);
}
