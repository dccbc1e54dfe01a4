#ifndef MLPTRAIN_INPUTCOLUMNS_H
#define MLPTRAIN_INPUTCOLUMNS_H

#include <cstddef>
#include <string>
#include <vector>

// How the columns of a table become a network's inputs, as the network file
// keeps it so that a prediction takes a table as training took it: a column
// of numbers is one input; a column of words is one 0/1 input per level that
// the training rows hold, in byte order of the levels; a missing cell (empty
// or NA) is refused unless the column has a fill from the training rows.

// No word column of a network has more levels: one with more is most likely
// an id or free text, better left out.
constexpr std::size_t kMaxLevels = 100;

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

#endif
