// A table's input columns fitted to training cells and the inputs they make
// of a row: numbers, words as 0/1 inputs, fills and unseen levels.
#include "data/inputcolumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Kind = ColumnProblem::Kind;

// The tests read column only when fitted is true and problem only when it is false.
struct Fitted {
    bool fitted;
    InputColumn column;
    ColumnProblem problem;
};

// The callback hands out views into cells rather than copies, so cells must stay alive for the
// whole call. Column and problem are filled through references into the same result that is
// returned.
Fitted fit(const std::vector<std::string>& cells, Imputation imputation)
{
    Fitted result;
    result.fitted = fitInputColumn(
        cells.size(), [&](std::size_t i) { return std::string_view(cells[i]); }, imputation, result.column,
        result.problem);
    return result;
}

// Gives w0, w1 and so on: all different and none a number or a missing cell, so count is exactly
// the number of levels a column of them would have.
std::vector<std::string> words(int count)
{
    std::vector<std::string> cells;
    for (int k = 0; k < count; k++)
        cells.push_back("w" + std::to_string(k));
    return cells;
}

// The levels expected of words(count). Sorting is needed because byte order is not counting order:
// "w10" comes before "w2".
std::vector<std::string> sortedWords(int count)
{
    std::vector<std::string> levels = words(count);
    std::sort(levels.begin(), levels.end());
    return levels;
}

// Takes cells by value, so the added cell goes into a copy and the caller's list is unchanged.
std::vector<std::string> with(std::vector<std::string> cells, const std::string& cell)
{
    cells.push_back(cell);
    return cells;
}

TEST(FitInputColumn, NumbersWordsLevelsAndFills)
{
    const auto none = Imputation::None;
    const auto median = Imputation::Median;
    const auto mean = Imputation::Mean;
    const struct {
        const char* name;
        std::vector<std::string> cells;
        Imputation imputation;
        std::vector<std::string> levels;  // empty: a column of numbers
        bool filled;
        // Compared exactly, so an expected value is written with the arithmetic that gives the
        // same bits. The even median drops the empty cell, orders the rest as 1, 2, 3, 4, 7, 10
        // and takes (3 + 4) / 2 = 3.5. The huge cases halve before adding, since 1e308 + 1.5e308
        // would overflow a double to infinity.
        double fill;
        // An index into the sorted levels, not into the cells: in c, b, c, NA the most frequent
        // word is c, which is level 1 of b, c. It stays 0 for a column of numbers, as fill does
        // for words.
        std::size_t fillLevel;
    } cases[] = {
        {"numbers, blanks and NA", {" 1", "NA", "2.5"}, none, {}, false, 0, 0},
        {"words among numbers left to the rows", {"x", "1", "y"}, none, {}, false, 0, 0},
        {"levels in byte order", {"b", "B", "a", "_", "b"}, none, {"B", "_", "a", "b"}, false, 0, 0},
        {"empty and NA cells are no level, na is one", {"na", "", "x", "NA", " "}, none, {"na", "x"}, false, 0, 0},
        {"a quoted blank keeps its bytes", {"a", " a"}, none, {" a", "a"}, false, 0, 0},
        {"odd median", {"3", "NA", "1", "2"}, median, {}, true, 2, 0},
        {"even median", {"4", "1", "", "3", "2", "10", "7"}, median, {}, true, 3.5, 0},
        {"median of huge ones", {"1e308", "1.5e308"}, median, {}, true, 1e308 / 2 + 1.5e308 / 2, 0},
        {"mean", {"1", "2", "NA", "0.1"}, mean, {}, true, (1 + 2 + 0.1) / 3, 0},
        {"mean of huge ones", {"1e308", "1.6e308"}, mean, {}, true, 1e308 / 2 + 1.6e308 / 2, 0},
        {"most frequent level", {"c", "b", "c", "NA"}, median, {"b", "c"}, true, 0, 1},
        {"a tie goes to the first level", {"b", "a", "b", "a", "c"}, mean, {"a", "b", "c"}, true, 0, 0},
        {"as many levels as may be", words(100), none, sortedWords(100), false, 0, 0},
        {"a number among many words", with(words(101), "5"), none, {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        const Fitted fitted = fit(c.cells, c.imputation);
        ASSERT_TRUE(fitted.fitted) << c.name << ": " << fitted.problem.text;
        EXPECT_EQ(fitted.column.levels, c.levels) << c.name;
        EXPECT_EQ(fitted.column.filled, c.filled) << c.name;
        EXPECT_EQ(fitted.column.fill, c.fill) << c.name;
        EXPECT_EQ(fitted.column.fillLevel, c.fillLevel) << c.name;
    }
}

// A word among numbers is refused here because a mean is asked for; without imputation the same
// mix is accepted as a column of numbers. 101 words are one more than the largest count that still
// fits.
TEST(FitInputColumn, RefusesWhatNoColumnMakes)
{
    const struct {
        std::vector<std::string> cells;
        Imputation imputation;
        Kind kind;
        std::string text;
        // Counted from 0 over the cells, so ' x ' is at row 2. Problems of the column as a whole
        // leave it at 0.
        std::size_t row;
    } cases[] = {
        {{"NA", "", " "}, Imputation::Median, Kind::OnlyMissing, "holds no value: every cell is missing", 0},
        {{"NA", ""}, Imputation::None, Kind::OnlyMissing, "holds no value: every cell is missing", 0},
        {{"1", "NA", " x "}, Imputation::Mean, Kind::NotANumber, "holds 'x', which is not a number", 2},
        {words(101), Imputation::None, Kind::TooManyLevels,
         "holds more than 100 different words, too many for a column of words (an input for each): an id or free "
         "text?",
         0},
    };
    for (const auto& c : cases) {
        const Fitted fitted = fit(c.cells, c.imputation);
        EXPECT_FALSE(fitted.fitted) << c.text;
        EXPECT_EQ(fitted.problem.kind, c.kind) << c.text;
        EXPECT_EQ(fitted.problem.text, c.text);
        EXPECT_EQ(fitted.problem.row, c.row) << c.text;
    }
}

// A filled column of numbers, a filled column of words and a plain column
// of numbers.
std::vector<InputColumn> threeColumns()
{
    // The three columns make 1 + 3 + 1 = 5 inputs: size at 0, the levels a, b, c at 1 to 3, plain
    // at 4. A missing size becomes 2.5 and a missing kind becomes level 1, "b".
    InputColumn size{"size", {}, true, 2.5, 0};
    InputColumn kind{"kind", {"a", "b", "c"}, true, 0.0, 1};
    InputColumn plain{"plain", {}, false, 0.0, 0};
    return {size, kind, plain};
}

TEST(InputEncoder, MakesTheInputsOfARow)
{
    const struct {
        std::vector<std::string_view> cells;
        std::vector<double> inputs;
        std::size_t filled;
    } cases[] = {
        {{"1", "b", "7"}, {1, 0, 1, 0, 7}, 0},
        {{" -0.5 ", "c", "0"}, {-0.5, 0, 0, 1, 0}, 0},
        {{"NA", "", "7"}, {2.5, 0, 1, 0, 7}, 2},
        {{"", " NA", "7"}, {2.5, 0, 1, 0, 7}, 2},
    };
    for (const auto& c : cases) {
        // A new encoder for each row, so that filledCells() is the count for that row alone.
        InputEncoder encoder(threeColumns(), UnknownLevel::Refuse);
        ASSERT_EQ(encoder.inputs(), 5u);
        // No expected input is -1, so one that encode leaves unwritten, even a 0, shows up in the
        // comparison.
        std::vector<double> inputs(5, -1.0);
        ASSERT_TRUE(encoder.encode(c.cells.data(), 0, inputs.data())) << encoder.problem().text;
        EXPECT_EQ(inputs, c.inputs) << c.cells[0];
        EXPECT_EQ(encoder.filledCells(), c.filled) << c.cells[0];
    }
}

// Many levels share slots of the lookup: each still finds its own input.
TEST(InputEncoder, EveryLevelOfAFullColumnIsItsOwnInput)
{
    std::vector<std::string> pairs;  // "aa", "ba", ... "vd": of one length, alike but in a byte
    // The first letter runs fastest: k = 99 gives 99 % 26 = 21, 'v', and 99 / 26 = 3, 'd'.
    for (int k = 0; k < 100; k++)
        pairs.push_back({static_cast<char>('a' + k % 26), static_cast<char>('a' + k / 26)});
    const Fitted fitted = fit(pairs, Imputation::None);
    ASSERT_TRUE(fitted.fitted) << fitted.problem.text;
    InputEncoder encoder({fitted.column}, UnknownLevel::Refuse);
    std::vector<double> inputs(100);
    for (std::size_t k = 0; k < 100; k++) {
        // Taken from the fitted levels, not from pairs, because input k belongs to the k-th level
        // in byte order: level 1 is "ab" while pairs[1] is "ba". The buffer is reused, so encode
        // must also clear the 1 left by the level before.
        const std::string_view cell = fitted.column.levels[k];
        ASSERT_TRUE(encoder.encode(&cell, k, inputs.data())) << encoder.problem().text;
        std::vector<double> expected(100, 0.0);
        expected[k] = 1.0;
        EXPECT_EQ(inputs, expected) << cell;
    }
    // As long as the levels and made of similar letters, so neither its length nor its first byte
    // tells it apart.
    const std::string_view unseen = "ze";
    EXPECT_FALSE(encoder.encode(&unseen, 0, inputs.data()));
}

TEST(InputEncoder, RefusesACellItCannotTake)
{
    // The same levels as the kind column of threeColumns() but with no fill, so a missing cell has
    // nothing to stand in for it.
    InputColumn unfilled{"kind", {"a", "b", "c"}, false, 0.0, 0};
    const std::string unseen = "holds 'd', which is not one of its training levels ('a', 'b', 'c')";
    const struct {
        std::vector<InputColumn> columns;
        std::vector<std::string_view> cells;
        Kind kind;
        // Counts columns, not inputs: the plain column is 2 although its input is at 4.
        std::size_t column;
        std::string text;
    } cases[] = {
        {threeColumns(), {"x", "a", "1"}, Kind::NotANumber, 0, "holds 'x', which is not a number"},
        {threeColumns(), {"1", "a", " NA"}, Kind::Missing, 2, "holds 'NA', which is not a number"},
        {threeColumns(), {"1", "a", ""}, Kind::Missing, 2, "is empty"},
        {threeColumns(), {"1", "d", "1"}, Kind::UnknownLevel, 1, unseen},
        {threeColumns(), {"1", "A", "1"}, Kind::UnknownLevel, 1,
         "holds 'A', which is not one of its training levels ('a', 'b', 'c')"},
        {{unfilled}, {"NA"}, Kind::Missing, 0, "holds 'NA', a missing value"},
        {{unfilled}, {""}, Kind::Missing, 0, "is empty"},
    };
    for (const auto& c : cases) {
        InputEncoder encoder(c.columns, UnknownLevel::Refuse);
        std::vector<double> inputs(encoder.inputs());
        // Row 4 is passed so that the row in the problem is seen to come from the caller and not
        // from a default of 0.
        EXPECT_FALSE(encoder.encode(c.cells.data(), 4, inputs.data())) << c.text;
        EXPECT_EQ(encoder.problem().kind, c.kind) << c.text;
        EXPECT_EQ(encoder.problem().text, c.text);
        EXPECT_EQ(encoder.problem().column, c.column) << c.text;
        EXPECT_EQ(encoder.problem().row, 4u) << c.text;
    }
}

TEST(InputEncoder, AnUnseenLevelMayGiveZeros)
{
    InputEncoder encoder(threeColumns(), UnknownLevel::Zero);
    std::vector<double> inputs(5, -1.0);
    const std::vector<std::string_view> rows[] = {{"1", "a", "1"}, {"1", "d", "2"}, {"1", "e", "3"}};
    // One encoder takes all three rows, since the counts and the first zeroed cell are kept across
    // calls.
    for (std::size_t row = 0; row < 3; row++)
        ASSERT_TRUE(encoder.encode(rows[row].data(), row, inputs.data())) << encoder.problem().text;
    // Only the last row remains in the buffer: its unseen "e" gives three zeros between the inputs
    // 1 and 3.
    EXPECT_EQ(inputs, (std::vector<double>{1, 0, 0, 0, 3}));
    EXPECT_EQ(encoder.zeroedCells(), 2u);
    // Still the "d" of row 1: the later "e" adds to the count but does not replace the first
    // report.
    EXPECT_EQ(encoder.firstZeroed().text, "holds 'd', which is not one of its training levels ('a', 'b', 'c')");
    EXPECT_EQ(encoder.firstZeroed().row, 1u);
    EXPECT_EQ(encoder.firstZeroed().column, 1u);
}

}  // namespace
