// mlptrain's training and test files read into datasets, with the checks a
// fit needs of them.
#ifndef MLPTRAIN_TRAININGDATA_H
#define MLPTRAIN_TRAININGDATA_H

#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/inputcolumns.h"
#include "trainoptions.h"

// The two files of a run, data files or tables, read into datasets; for a
// classifier, its classes.
struct TrainingData {
    Dataset train;
    Dataset test;
    Dataset validation;                   // --validation's held-out training patterns; empty without
    // With --validation and --cv: the training patterns before the share was
    // held out, which the folds part; empty otherwise.
    Dataset cvPatterns;
    Task task = Task::Regress;            // --task's, or classify for a target of class names
    std::vector<std::string> classNames;  // a classifier's, class k's at k: a table's names, or "0", "1", ...
    bool namedClasses = false;            // classNames are a table's names, not numbers
    bool tested = false;                  // a test file, or --test-split's rows: the test lines are printed
    // A regression's class error means something: the training file is a data
    // file (as it always has), its targets are a handful of classes
    // (targetsAreClasses), or --class-error asks for it. A classifier's always.
    bool classErrorShown = true;
    // A training table's input columns and target, saved with the network; empty for a data file.
    std::vector<InputColumn> columns;
    std::string targetName;
    // The names of the targets after the first of a regression of several
    // (a data file's empty); none for one target.
    std::vector<std::string> moreTargetNames;
};

// Reads the training file and then the test file of options into data, or
// under --test-split the training file's rows in two parts, a seeded share
// (by class for a classifier) for the test. False, after saying on stderr
// why, when either is refused: a file that
// does not read, a target that is not a class number of a classifier, a
// training set of one class, a test class the training set does not have,
// test patterns with fewer inputs than the training patterns, a network of
// a size of --hidden (each of its list) whose weights would not fit an int
// or --solver bfgs's matrix, a training set of one pattern under
// --validation, or one whose patterns not held out by it are of one class,
// and a --test-split that would test no row.
bool loadTrainingData(const TrainOptions& options, TrainingData& data);

// Why a classifier of data's classes cannot be trained on part when all
// its patterns are of one class: "every training pattern WHICH is of class
// 'a': a classifier needs patterns of two classes at least"; empty when
// they are of two classes at least.
std::string oneClassProblem(const Dataset& part, const TrainingData& data, const std::string& which);

// Moves round(share * n) of the n training patterns, at least one and one
// left, from train into validation: the first of the shuffle of seed
// (splitPatterns'), so the same rows for the same seed and file. train
// keeps the others in the shuffle's order. Needs two patterns at least.
void holdOut(Dataset& train, double share, unsigned seed, Dataset& validation);

#endif
