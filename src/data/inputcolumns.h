// A table's columns as a network's inputs: each column fitted to the training
// rows, then rows encoded by the columns.
#ifndef MLPTRAIN_INPUTCOLUMNS_H
#define MLPTRAIN_INPUTCOLUMNS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How the columns of a table become a network's inputs, as the network file
// keeps it so that a prediction takes a table as training took it: a column
// of numbers is one input; a column of words is one 0/1 input per level that
// the training rows hold, in byte order of the levels; a missing cell (empty
// or NA) is refused unless the column has a fill from the training rows.

// No word column of a network has more levels: one with more is most likely
// an id or free text, better left out.
constexpr std::size_t kMaxLevels = 100;

// No message or note lists more of a column's levels than this.
constexpr std::size_t kLevelsListed = 10;

// How a missing input cell is filled (--impute), from the training rows.
enum class Imputation {
    None,    // refused, as a cell that is not a number is
    Median,  // a column of numbers: its median; a column of words: its most frequent level
    Mean,    // a column of numbers: its mean; a column of words: its most frequent level
};

// What a cell of a word column takes whose level training never saw.
enum class UnknownLevel {
    Refuse,  // the row is refused, naming the level
    Zero,    // every input of the column is 0, with one warning for the table
};

struct InputColumn {
    std::string name;                 // the header's name; empty for a table without a header row
    std::vector<std::string> levels;  // a word column's, in byte order; empty for a column of numbers
    bool filled = false;              // a missing cell takes the fill below
    double fill = 0.0;                // a column of numbers' fill
    std::size_t fillLevel = 0;        // a word column's fill: the index of its level

    bool words() const { return !levels.empty(); }
    // The network inputs that the column gives.
    std::size_t inputs() const { return words() ? levels.size() : 1; }
};

// What is wrong with a column or with one of its cells. The text follows
// "column 'NAME' " ("holds 'x', which is not a number"), for the caller to
// place at the row's line, or at the table for the column as a whole.
struct ColumnProblem {
    enum class Kind {
        None,
        NotANumber,     // a word among numbers
        Missing,        // a missing cell of a column without a fill
        OnlyMissing,    // fitting: no cell of the column holds a value
        TooManyLevels,  // fitting: more than kMaxLevels words
        UnknownLevel,   // a level the training rows do not have
    };
    Kind kind = Kind::None;
    std::string text;
    std::size_t row = 0;     // the row of the cell, as the caller counts them
    std::size_t column = 0;  // InputEncoder: the index of the column among its columns
};

// The cell of row i of a column, for i below the number of rows.
using ColumnCells = std::function<std::string_view(std::size_t row)>;

// Fits column (its name is left as it is) to the cells of the training rows:
// a column of words when none of its cells that are not missing is a number,
// its levels the distinct words, and with an imputation its fill. False,
// problem saying why, for a column without a value, more than kMaxLevels
// words and, with an imputation, a word among numbers. Without an
// imputation the cells of a column of numbers are left to InputEncoder,
// which refuses them row by row as it meets them.
bool fitInputColumn(std::size_t rows, const ColumnCells& cells, Imputation imputation, InputColumn& column,
                    ColumnProblem& problem);

// Makes the network inputs of rows of cells by the columns fitted: a number
// as it is, a word as a 1 among the 0s of its column's levels, a missing
// cell as its column's fill. Counts what it filled and, under
// UnknownLevel::Zero, the cells of an unseen level given 0s.
class InputEncoder {
public:
    InputEncoder(const std::vector<InputColumn>& columns, UnknownLevel unknown);

    // The inputs a row gives: the columns' inputs() added up.
    std::size_t inputs() const { return inputs_; }

    // Writes the inputs of one row, cells[j] being the cell of columns[j],
    // at inputs (inputs() of them). False, problem() saying why (with row
    // and column), for a cell the columns refuse.
    bool encode(const std::string_view* cells, std::size_t row, double* inputs);

    const ColumnProblem& problem() const { return problem_; }
    std::size_t filledCells() const { return filled_; }
    std::size_t zeroedCells() const { return zeroed_; }
    // The first cell given 0s, as problem() would have said it.
    const ColumnProblem& firstZeroed() const { return firstZeroed_; }

private:
    bool encodeNumber(const InputColumn& column, std::string_view cell, double* inputs);
    bool encodeWord(const InputColumn& column, std::string_view cell, double* inputs);
    bool refuse(ColumnProblem::Kind kind, std::string text);

    std::vector<InputColumn> columns_;
    std::vector<std::vector<short>> levelSlots_;  // of each word column: its levels by a hash of their bytes
    UnknownLevel unknown_;
    std::size_t inputs_ = 0;
    ColumnProblem problem_;
    ColumnProblem firstZeroed_;
    std::size_t filled_ = 0;
    std::size_t zeroed_ = 0;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
};

#endif
