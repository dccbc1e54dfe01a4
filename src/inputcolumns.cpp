/*
 * Decides whether a table column holds numbers or words and turns rows of cells into network
 * inputs accordingly. fitInputColumn reads a column's cells and either hands them to fitNumbers or
 * keeps the distinct words as levels; InputEncoder then writes each row's inputs side by side from
 * those levels and fills. Failures come back as false with a ColumnProblem that says where and
 * why. Levels must stay in byte order between fitting and encoding, since both find words by
 * binary search.
 */
#include "inputcolumns.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cells.h"
#include "quoting.h"

namespace {

// No message lists more of a column's levels than this.
constexpr std::size_t kLevelsListed = 10;

using Kind = ColumnProblem::Kind;

// Leaves the problem's column at its default: fitting sees one column at a time, and the encoder
// sets it afterwards.
ColumnProblem problemAt(Kind kind, std::string text, std::size_t row)
{
    ColumnProblem problem;
    problem.kind = kind;
    problem.text = std::move(text);
    problem.row = row;
    return problem;
}

// "is empty", or "holds 'NA', " and what the column makes of it.
std::string missingCellText(std::string_view cell, const char* what)
{
    const std::string_view text = withoutBlanks(cell);
    return text.empty() ? "is empty" : "holds " + quoted(std::string(text)) + ", " + what;
}

const char* const kNotANumber = "which is not a number";

std::string notANumber(std::string_view cell)
{
    return "holds " + quoted(trimmedCell(cell)) + ", " + kNotANumber;
}

// Where word is among levels in byte order, or would be.
std::vector<std::string>::const_iterator levelAt(const std::vector<std::string>& levels, std::string_view word)
{
    // The binary search needs sorted levels. With blue and red kept, green gives index 1, the
    // place that keeps the order when it is inserted.
    return std::lower_bound(levels.begin(), levels.end(), word,
                            [](const std::string& level, std::string_view w) { return level < w; });
}

// The distinct words of a column in byte order, with the count of each:
// a sorted vector, as a column of words has a handful.
class LevelCounts {
public:
    // False once the words are more than kMaxLevels; the rest are not kept.
    bool add(std::string_view word)
    {
        const auto at = levelAt(levels_, word);
        // The index is taken now because the insertion below invalidates at, and counts_ needs the
        // same place so that both vectors stay parallel.
        const std::size_t k = static_cast<std::size_t>(at - levels_.begin());
        if (at != levels_.end() && *at == word) {
            counts_[k]++;
            return true;
        }
        if (levels_.size() == kMaxLevels)
            return false;
        levels_.insert(at, std::string(word));
        counts_.insert(counts_.begin() + static_cast<std::ptrdiff_t>(k), 1);
        return true;
    }

    // The most frequent level; of equal counts, the first in byte order.
    std::size_t mostFrequent() const
    {
        return static_cast<std::size_t>(std::max_element(counts_.begin(), counts_.end()) - counts_.begin());
    }

    bool empty() const { return levels_.empty(); }
    std::vector<std::string> take() { return std::move(levels_); }

private:
    std::vector<std::string> levels_;
    std::vector<std::size_t> counts_;
};

// The middle of the values, or the mean of the two middle ones.
double median(std::vector<double> values)
{
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    // nth_element has left nothing greater than upper before half, so the largest there is the
    // lower middle. For 4, 1, 3, 2 half is 2, upper 3 and lower 2, which gives 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    const double mean = (lower + upper) / 2;
    return std::isfinite(mean) ? mean : lower / 2 + upper / 2;
}

// The sum in row order over the count; a sum beyond the largest double is
// taken of the values divided first.
double mean(const std::vector<double>& values)
{
    const double count = static_cast<double>(values.size());
    double sum = 0.0;
    for (double x : values)
        sum += x;
    if (std::isfinite(sum))
        return sum / count;
    double divided = 0.0;
    for (double x : values)
        divided += x / count;
    return divided;
}

bool fitNumbers(std::size_t rows, const ColumnCells& cells, Imputation imputation, InputColumn& column,
                ColumnProblem& problem)
{
    column.levels.clear();
    column.filled = imputation != Imputation::None;
    // Without a fill no cell is checked here; a word among the numbers is refused later by
    // encodeNumber.
    if (!column.filled)
        return true;
    std::vector<double> values;
    for (std::size_t i = 0; i < rows; i++) {
        const std::string_view cell = cells(i);
        double value = 0.0;
        if (readCellNumber(cell, value))
            values.push_back(value);
        else if (!isMissingCell(cell)) {
            problem = problemAt(Kind::NotANumber, notANumber(cell), i);
            return false;
        }
    }
    // values holds at least one number, which median and mean rely on: with an imputation asked
    // for, fitInputColumn comes here only after reading one.
    column.fill = imputation == Imputation::Median ? median(std::move(values)) : mean(values);
    return true;
}

}  // namespace

bool fitInputColumn(std::size_t rows, const ColumnCells& cells, Imputation imputation, InputColumn& column,
                    ColumnProblem& problem)
{
    LevelCounts words;
    bool tooMany = false;
    bool anyValue = false;
    for (std::size_t i = 0; i < rows; i++) {
        const std::string_view cell = cells(i);
        if (isMissingCell(cell))
            continue;
        anyValue = true;
        double value = 0.0;
        // A single number anywhere makes the whole column numeric, even after words. For the cells
        // a, b, 3 with Median, fitNumbers starts over and reports row 0, as a is not a number.
        if (readCellNumber(cell, value))
            return fitNumbers(rows, cells, imputation, column, problem);
        // Once a word did not fit no more are added, but the scan goes on, as a later number still
        // makes the column numeric.
        tooMany = tooMany || !words.add(cell);
    }
    if (!anyValue && imputation != Imputation::None) {
        problem = problemAt(Kind::OnlyMissing, "holds no value: every cell is missing", 0);
        return false;
    }
    // A column with no value and no imputation becomes a column of numbers with one input and no
    // fill.
    if (!anyValue)
        return fitNumbers(rows, cells, imputation, column, problem);
    if (tooMany) {
        problem = problemAt(Kind::TooManyLevels,
                            "holds more than " + std::to_string(kMaxLevels) +
                                " different words, too many for a column of words (an input for each): an id or "
                                "free text?",
                            0);
        return false;
    }
    column.filled = imputation != Imputation::None;
    column.fill = 0.0;
    column.fillLevel = column.filled ? words.mostFrequent() : 0;
    column.levels = words.take();
    return true;
}

InputEncoder::InputEncoder(const std::vector<InputColumn>& columns, UnknownLevel unknown)
    : columns_(columns), unknown_(unknown)
{
    for (const InputColumn& column : columns_)
        inputs_ += column.inputs();
}

// cells needs one entry per column and inputs room for the inputs of all columns. The first
// refused cell ends the row, with the inputs of earlier columns already written.
bool InputEncoder::encode(const std::string_view* cells, std::size_t row, double* inputs)
{
    row_ = row;
    for (column_ = 0; column_ < columns_.size(); column_++) {
        const InputColumn& column = columns_[column_];
        if (!(column.words() ? encodeWord(column, cells[column_], inputs) : encodeNumber(column, cells[column_], inputs)))
            return false;
        inputs += column.inputs();
    }
    return true;
}

bool InputEncoder::encodeNumber(const InputColumn& column, std::string_view cell, double* inputs)
{
    if (readCellNumber(cell, *inputs))
        return true;
    if (!isMissingCell(cell))
        return refuse(Kind::NotANumber, notANumber(cell));
    if (!column.filled)
        return refuse(Kind::Missing, missingCellText(cell, kNotANumber));
    *inputs = column.fill;
    filled_++;
    return true;
}

bool InputEncoder::encodeWord(const InputColumn& column, std::string_view cell, double* inputs)
{
    // Clearing first leaves only the one matching input to set: with levels blue, green, red, the
    // cell green gives 0, 1, 0.
    std::fill(inputs, inputs + column.levels.size(), 0.0);
    if (isMissingCell(cell)) {
        if (!column.filled)
            return refuse(Kind::Missing, missingCellText(cell, "a missing value"));
        inputs[column.fillLevel] = 1.0;
        filled_++;
        return true;
    }
    const auto at = levelAt(column.levels, cell);
    if (at != column.levels.end() && *at == cell) {
        inputs[at - column.levels.begin()] = 1.0;
        return true;
    }
    // Under Zero, only the first unknown word goes on to build a message; later ones are just
    // counted and leave at once. Under Refuse the count is not touched.
    if (unknown_ == UnknownLevel::Zero && zeroed_++ > 0)
        return true;
    const std::string text = "holds " + quoted(std::string(cell)) + ", which is not one of its training levels (" +
                             quotedList(column.levels, kLevelsListed) + ")";
    if (unknown_ == UnknownLevel::Refuse)
        return refuse(Kind::UnknownLevel, text);
    // Kept apart from problem_, since the row is still accepted with the column's inputs at 0.
    firstZeroed_ = problemAt(Kind::UnknownLevel, text, row_);
    firstZeroed_.column = column_;
    return true;
}

bool InputEncoder::refuse(Kind kind, std::string text)
{
    problem_ = problemAt(kind, std::move(text), row_);
    problem_.column = column_;
    return false;
}
