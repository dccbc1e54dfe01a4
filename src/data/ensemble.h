// An ensemble's averaged outputs, probabilities and errors, one code for the
// programs and the Python module.
#ifndef MLPTRAIN_ENSEMBLE_H
#define MLPTRAIN_ENSEMBLE_H

#include <vector>

#include "data/dataset.h"
#include "data/network.h"

// The predictions of an ensemble: the members a network file holds, each
// applied to the same patterns, averaged. mlptrain, mlppredict and the
// Python module all average here, so that each gives the others' bits.
// For one member the averages are that network's own outputs and
// probabilities, bit for bit.

// The members' outputs mapped back to the targets' units by the network's
// target map, summed in member order and divided by the members' count; a
// network of K targets gives K a pattern, each mapped by its target's map.
std::vector<double> averagedOutputs(const SavedNetwork& network, const Dataset& data, int threads = 1);

// A classifier's: each pattern's class probabilities (the classes to a
// row, in class order), averaged as the outputs are.
std::vector<double> averagedProbabilities(const SavedNetwork& network, const Dataset& data, int threads = 1);

// The most probable class of each row of probabilities, the lowest number
// on a tie; -1 for a row that is not numbers, which has no class.
std::vector<int> mostProbableClasses(const std::vector<double>& probabilities, int classes);

// An ensemble's figures on data's patterns, as one network's are printed:
// a regression's sum of squared errors of the averaged outputs against the
// targets and the percentage of patterns whose output is nearest to
// another of data's classes than their target's; a classifier's summed
// cross-entropy of the averaged probabilities (-log of the target's; a
// target that is no class adds infinity) and the percentage of patterns
// whose most probable class is not their target. A regression of several
// targets: the squared errors summed over every target, as
// MultiTargetProblem sums them, and no class error (0).
struct EnsembleScore {
    double error = 0.0;
    double classError = 0.0;
    std::vector<double> outputs;  // a regression's averaged outputs
    std::vector<int> classes;     // a classifier's most probable classes
};

EnsembleScore ensembleScore(const SavedNetwork& network, const Dataset& data, int threads = 1);

#endif
