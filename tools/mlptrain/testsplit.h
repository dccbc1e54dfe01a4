// --test-split: which rows of the training file are tested on, the same rows
// for the same seed.
#ifndef MLPTRAIN_TESTSPLIT_H
#define MLPTRAIN_TESTSPLIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "csv.h"
#include "data/dataset.h"

// --test-split: a test set held out of the one training file, the same rows
// for the same seed and file on every machine.

// Which of the rows, row i of the class classes[i] (one class for all: a
// regression), are tested on: of each class's n rows round(share * n), half
// away from zero, at most n - 1 so that every class keeps a training row;
// the first of them in the shuffle of seed (shuffledOrder's). Empty when
// that holds out no row.
std::vector<bool> testRows(const std::vector<std::string>& classes, double share, std::uint64_t seed);

// The rows of all in two tables of its columns, both in file order.
void splitRows(const CsvTable& all, const std::vector<bool>& tested, CsvTable& train, CsvTable& test);

// The patterns of all in two datasets, both in file order.
void splitDataset(const Dataset& all, const std::vector<bool>& tested, Dataset& train, Dataset& test);

#endif
