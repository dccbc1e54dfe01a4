#ifndef MLPTRAIN_SELECTION_H
#define MLPTRAIN_SELECTION_H

#include <csignal>
#include <string>
#include <vector>

#include "about.h"
#include "dataset.h"
#include "training.h"
#include "trainingdata.h"
#include "trainoptions.h"

// Choosing a model on the training file alone: --cv's folds and their
// scores, and the search over the lists of --hidden and --decay.

// The fold, 0..folds-1, of each pattern of train: every folds-th pattern of
// one shuffle of the seed. By class, each class's patterns (class numbers
// below classes) are shuffled in turn and dealt on round the folds, so that
// a class has as many patterns in one fold as in another, or one more.
std::vector<int> foldOfPatterns(const Dataset& train, int folds, unsigned seed, int classes);

// The held-out results of each fold and their mean and sample standard
// deviation over the folds; errors are sums over the held-out patterns
// (a classifier's: losses).
struct CvScore {
    std::vector<Results> folds;
    double meanError = 0.0;
    double sdError = 0.0;
    double meanClassError = 0.0;
    double sdClassError = 0.0;
};

CvScore scoreOf(const std::vector<Results>& folds);

// One combination of a search and its score.
struct Candidate {
    int hidden = 0;
    double decay = 0.0;
    CvScore score;
};

// "4 of 15 fits of WHAT did not converge: 3 stopped at --max-iter 1, 1
// diverged": the fits of ends (none interrupted) that did not end well, by
// each kind of end that occurred, maxIterations their --max-iter; empty
// when every one ended well.
std::string unconvergedFits(const std::vector<SolveEnd>& ends, long long maxIterations, const std::string& what);

// The candidates best first: the lower mean held-out error, then fewer
// hidden units, then the larger decay; a mean that is not a number last.
void rankCandidates(std::vector<Candidate>& candidates);

// "Fold 1: Error ..." for each fold, then "CV Error: MEAN +- SD"; a
// classifier's lines give the loss and the class error.
std::string cvLines(const CvScore& score, Task task);

// How a search scores a combination: by --cv's folds (the mean and the
// deviation of their held-out errors) or by --validation's held-out
// patterns (one run's error where it stopped early).
enum class Scoring { Folds, HeldOut };

// The search's table, the candidates as ranked, the first marked '*'
// unless markBest is false.
std::string searchTable(const std::vector<Candidate>& ranked, Task task, Scoring scoring = Scoring::Folds,
                        bool markBest = true);

// Runs the cross-validation or the search that options ask for on data's
// training patterns (not yet scaled; with --validation, the patterns held
// out are data's validation ones) and prints what it finds, and on stderr
// the fits that did not converge. Returns -1 when the usual fit is to
// follow, with chosen the options to fit with (the search's best
// combination, never one whose score is not finite), or else the exit
// status: 1 when a classifier's fold would train on one class, 2 for more
// folds than patterns, 3 for --cv-only after a fit that did not converge,
// and for a search without a finite score, 128 + N when signal N stopped
// it: then what had been scored is printed, marked "Partial:", and
// nothing is chosen. With `about`, the pairs a saved network records of the
// choice go there: a search's pick and the score of the options chosen.
int selectModel(const TrainOptions& options, const TrainingData& data, const volatile std::sig_atomic_t* stop,
                TrainOptions& chosen, AboutPairs* about = nullptr);

#endif
