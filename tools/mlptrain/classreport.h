// A classifier's --summary: its losses beside the class-frequency baseline,
// each class's accuracy, the confusion matrix.
#ifndef MLPTRAIN_CLASSREPORT_H
#define MLPTRAIN_CLASSREPORT_H

#include <string>
#include <vector>

#include "data/dataset.h"
#include "training.h"

// What --summary says of a classifier: its losses per pattern beside the
// baseline of the training class frequencies, then on the test set the
// accuracy of each class and the confusion matrix, the classes by name.

// What a classifier's summary weighs it against, taken before the runs.
struct ClassFacts {
    std::vector<std::string> names;  // class k's at k
    std::vector<int> testClasses;    // the target of each test pattern
    double trainCount = 0.0;         // the training patterns' summed weights (their count without weights)
    double testWeight = 0.0;         // the test patterns'; 0: their count
    double priorLoss = 0.0;          // the training loss of the training class frequencies
};

ClassFacts classFactsOf(const Dataset& train, const Dataset& test, const std::vector<std::string>& names);

// The number of patterns of each class, the targets being class numbers
// below classes.
std::vector<long long> classCounts(const Dataset& data, int classes);

// The summed cross-entropy of the training patterns under the answer that
// gives every pattern the training set's class frequencies, the loss a
// classifier that learnt nothing from the inputs reaches; with weights, the
// weighed loss of the classes' shares of the summed weights.
double priorLoss(const Dataset& train, int classes);

// A class name as the summary's tables show it: a name of more than
// kLabelColumns characters cut to its first kLabelColumns - 1 and "~"; a
// byte that is not part of a printable UTF-8 character (a control
// character, a byte of a broken sequence) as \xNN, four characters.
constexpr int kLabelColumns = 12;
std::string classLabel(const std::string& name);
// The characters of a label, its width on a terminal.
int labelColumns(const std::string& label);

// The lines of --summary for the results of a classifier; the training
// lines alone when nothing is tested.
std::string classSummaryLines(const Results& results, const ClassFacts& facts, bool tested = true);

#endif
