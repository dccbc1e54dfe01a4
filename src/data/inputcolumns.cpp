// The columns fitted (numbers or levels, their fill) and cells encoded; a
// word column's levels found by a hash table.
#include "data/inputcolumns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "data/cells.h"
#include "data/quoting.h"

namespace {

using Kind = ColumnProblem::Kind;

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

// Equality by a loop of its own: a level is short, and a call of memcmp
// costs more than the comparison.
bool sameLevel(const std::string& level, std::string_view word)
{
    if (level.size() != word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); k++)
        if (level[k] != word[k])
            return false;
    return true;
}

// A column's levels are found by a hash of their bytes in a table of
// kLevelSlots slots (open addressing, each the index of a level or
// kEmptySlot): more than twice as many as levels may be, so that a probe
// rarely meets another level, and no binary search's branches to mispredict.
constexpr std::size_t kLevelSlots = 256;
constexpr short kEmptySlot = -1;
static_assert(2 * (kMaxLevels + 1) <= kLevelSlots, "a table of levels is at most half full");

// FNV-1a.
std::size_t hashOf(std::string_view word)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : word)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

// The slot that holds word, or the empty one where it would go.
std::size_t slotOf(const std::vector<short>& slots, const std::vector<std::string>& levels, std::string_view word)
{
    std::size_t slot = hashOf(word) & (kLevelSlots - 1);
    while (slots[slot] != kEmptySlot && !sameLevel(levels[static_cast<std::size_t>(slots[slot])], word))
        slot = (slot + 1) & (kLevelSlots - 1);
    return slot;
}

std::vector<short> slotsOf(const std::vector<std::string>& levels)
{
    std::vector<short> slots(kLevelSlots, kEmptySlot);
    for (std::size_t k = 0; k < levels.size(); k++)
        slots[slotOf(slots, levels, levels[k])] = static_cast<short>(k);
    return slots;
}

// The distinct words of a column, with the count of each.
class LevelCounts {
public:
    // False once the words are more than kMaxLevels; the rest are not kept.
    bool add(std::string_view word)
    {
        const std::size_t slot = slotOf(slots_, levels_, word);
        if (slots_[slot] != kEmptySlot) {
            counts_[static_cast<std::size_t>(slots_[slot])]++;
            return true;
        }
        if (levels_.size() == kMaxLevels)
            return false;
        slots_[slot] = static_cast<short>(levels_.size());
        levels_.emplace_back(word);
        counts_.push_back(1);
        return true;
    }

    // The levels in byte order, and the index among them of the most
    // frequent one (of equal counts, the first).
    std::vector<std::string> sorted(std::size_t& mostFrequent) const
    {
        std::vector<std::size_t> order(levels_.size());
        for (std::size_t k = 0; k < order.size(); k++)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return levels_[a] < levels_[b]; });
        std::vector<std::string> levels;
        mostFrequent = 0;
        for (std::size_t k = 0; k < order.size(); k++) {
            levels.push_back(levels_[order[k]]);
            if (counts_[order[k]] > counts_[order[mostFrequent]])
                mostFrequent = k;
        }
        return levels;
    }

private:
    std::vector<std::string> levels_;  // in order of first appearance
    std::vector<std::size_t> counts_;
    std::vector<short> slots_ = std::vector<short>(kLevelSlots, kEmptySlot);
};

// The middle of the values, or the mean of the two middle ones.
double median(std::vector<double> values)
{
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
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
        if (readCellNumber(cell, value))
            return fitNumbers(rows, cells, imputation, column, problem);
        tooMany = tooMany || !words.add(cell);
    }
    // Nothing to fill from, and nothing a network could learn from.
    if (!anyValue) {
        problem = problemAt(Kind::OnlyMissing, "holds no value: every cell is missing", 0);
        return false;
    }
    if (tooMany) {
        problem = problemAt(Kind::TooManyLevels,
                            "holds more than " + std::to_string(kMaxLevels) +
                                " different words, too many for a column of words (an input for each): an id or "
                                "free text?",
                            0);
        return false;
    }
    std::size_t mostFrequent = 0;
    column.levels = words.sorted(mostFrequent);
    column.filled = imputation != Imputation::None;
    column.fill = 0.0;
    column.fillLevel = column.filled ? mostFrequent : 0;
    return true;
}

InputEncoder::InputEncoder(const std::vector<InputColumn>& columns, UnknownLevel unknown)
    : columns_(columns), unknown_(unknown)
{
    for (const InputColumn& column : columns_) {
        inputs_ += column.inputs();
        levelSlots_.push_back(column.words() ? slotsOf(column.levels) : std::vector<short>());
    }
}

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
    std::fill(inputs, inputs + column.levels.size(), 0.0);
    if (isMissingCell(cell)) {
        if (!column.filled)
            return refuse(Kind::Missing, missingCellText(cell, "a missing value"));
        inputs[column.fillLevel] = 1.0;
        filled_++;
        return true;
    }
    const short level = levelSlots_[column_][slotOf(levelSlots_[column_], column.levels, cell)];
    if (level != kEmptySlot) {
        inputs[level] = 1.0;
        return true;
    }
    if (unknown_ == UnknownLevel::Zero && zeroed_++ > 0)
        return true;
    const std::string text = "holds " + quoted(std::string(cell)) + ", which is not one of its training levels (" +
                             quotedList(column.levels, kLevelsListed) + ")";
    if (unknown_ == UnknownLevel::Refuse)
        return refuse(Kind::UnknownLevel, text);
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
