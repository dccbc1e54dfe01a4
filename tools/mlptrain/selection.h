// mlptrain's choice of a model on the training file: --cv's folds, the search
// over --hidden and --decay, its table.
#ifndef MLPTRAIN_SELECTION_H
#define MLPTRAIN_SELECTION_H

#include <csignal>
#include <string>
#include <vector>

#include "about.h"
#include "data/dataset.h"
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

// One combination of a search and its score: of every fold, or of the
// first cutAfter folds when the search cut it short (0: not cut).
struct Candidate {
    int hidden = 0;
    double decay = 0.0;
    CvScore score;
    int cutAfter = 0;
};

// The early cut of a search by folds: whether a combination whose first
// folds' errors sum to partialSum cannot have the lowest mean of `folds`
// folds when one that has every fold scored has the mean bestMean. Sums of
// errors, never negative, only grow fold by fold, so the mean can only be
// higher; a mean above bestMean is ranked after it however ties are broken,
// and one that is not a number is ranked last.
bool cannotWin(double partialSum, int folds, double bestMean);

// "4 of 15 fits of WHAT did not converge: 3 stopped at --max-iter 1, 1
// diverged": the fits of ends (none interrupted) that did not end well, by
// each kind of end that occurred, maxIterations their --max-iter; empty
// when every one ended well.
std::string unconvergedFits(const std::vector<SolveEnd>& ends, long long maxIterations, const std::string& what);

// The candidates best first: the lower mean held-out error, then fewer
// hidden units, then the larger decay; a mean that is not a number last,
// and those cut short after all the others, ranked so among themselves.
void rankCandidates(std::vector<Candidate>& candidates);

// "Fold 1: Error ..." for each fold, then "CV Error: MEAN +- SD"; a
// classifier's lines give the loss and the class error.
std::string cvLines(const CvScore& score, Task task);

// How a search scores a combination: by --cv's folds (the mean and the
// deviation of their held-out errors) or by --validation's held-out
// patterns (one run's error where it stopped early).
enum class Scoring { Folds, HeldOut };

// The search's table, the candidates as ranked (those cut short after
// the others), the first marked '*' unless markBest is false. A row cut
// short gives the mean of its folds scored and, in place of the deviation,
// how many they were of `folds`; a line under the table counts them.
std::string searchTable(const std::vector<Candidate>& ranked, Task task, Scoring scoring = Scoring::Folds,
                        bool markBest = true, int folds = 0);

// Runs the cross-validation or the search that options ask for on data's
// training patterns (not yet scaled; with --validation alone, the patterns
// held out are data's validation ones; with --cv too, the folds part the
// patterns before that share was held out, and each fold's fit holds the
// share out of its own) and prints what it finds, and on stderr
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
