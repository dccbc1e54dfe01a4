// mlptrain's options: their settings, the command line read into them, the
// solvers' defaults and --help.
#ifndef MLPTRAIN_TRAINOPTIONS_H
#define MLPTRAIN_TRAINOPTIONS_H

#include <string>
#include <utility>
#include <vector>

#include "problems/activation.h"
#include "solvers/gradientdescent.h"
#include "options.h"
#include "tablepatterns.h"

// What the network learns: a target number (a linear output, the sum of
// squared errors) or a class (one output per class, softmax, cross-entropy).
enum class Task { Regress, Classify };

// --class-weight balanced|NAME=W,...: each class's factor in its training
// rows' weights (and its test rows'), times their row weights.
struct ClassWeights {
    bool balanced = false;  // n / (K n_c) over the training rows of the K classes present
    std::vector<std::pair<std::string, double>> named;  // NAME=W, in the order given; other classes 1
    std::string text;       // as given; empty: none
};

// The command line of mlptrain: [OPTIONS] TRAIN_FILE [TEST_FILE], read by
// the programs' common rule (options.h): options anywhere, "--" ends them, a
// value after "=" or as the next argument, operands after the second
// ignored. Without a TEST_FILE nothing is tested, unless --test-split holds
// a test set out of TRAIN_FILE.
struct TrainOptions {
    int hidden = 10;                  // --hidden N: hidden units, from 1 up
    Activation activation = Activation::Sigmoid;  // --activation sigmoid|tanh|relu: the hidden units' function
    unsigned seed = 1;                // --seed N: seed of the first run's start point
    std::string solver = "descent";   // --solver descent|lbfgs|bfgs
    std::string lineSearch = "golden";  // --line-search golden|armijo, for descent
    bool lineSearchGiven = false;     // --line-search was given
    double decay = 0.0;               // --decay L: L times the sum of squared weights joins the objective
    bool decayGiven = false;
    long long maxIterations = 0;      // --max-iter N: 0 when there is no limit
    double tolerance = 0.001;         // --tolerance T: the stop test's gradient RMS
    double relativeTolerance = 0.0;   // --rel-tol T: the relative stop rule's T; 0: off
    bool relativeToleranceGiven = false;
    double validation = 0.0;          // --validation F: the share of training rows held out; 0: none
    double testSplit = 0.0;           // --test-split F: the share of TRAIN_FILE's rows tested on; 0: none
    // --patience P: iterations without a validation gain that end a run
    long long patience = EarlyStopping::kDefaultPatience;
    bool patienceGiven = false;
    // --tol-validation T: the relative size of a validation gain
    double validationTolerance = EarlyStopping::kDefaultTolerance;
    bool validationToleranceGiven = false;
    int threads = 1;                  // --threads N: threads of one evaluation; 0 given: every core
    int jobs = 1;                     // --jobs N: runs trained side by side; 0 given: every core
    bool quiet = false;               // --quiet: no progress lines
    std::string savePath;             // --save FILE: where the network goes; empty: nowhere
    int runs = 1;                     // --runs N: independent runs, seeds S, S+1, ...
    bool runsGiven = false;           // --runs was given: runs are headed and reported
    int ensemble = 1;                 // --ensemble K: K networks, seeds S, S+1, ..., their predictions averaged
    bool ensembleGiven = false;
    bool scale = false;               // --scale: inputs mapped to [0, 1] by the training file
    bool scaleTarget = false;         // --scale-target: a regression's targets mapped so, the errors not
    bool noScaleTarget = false;       // --no-scale-target: not even by a quasi-Newton solver's default
    bool outputBias = false;          // --output-bias: a regression's output has a bias, which the decay spares
    bool summary = false;             // --summary: mean squared errors and a baseline
    bool classError = false;          // --class-error: a table's regression prints its class error anyway
    ClassWeights classWeights;        // --class-weight balanced|NAME=W,...: a classifier's classes weighed
    Task task = Task::Regress;        // --task classify|regress
    bool taskGiven = false;           // --task was given: a target of class names does not choose it
    // --hidden N[,N...] and --decay L[,L...]: the values a search tries, in
    // the order given; hidden and decay hold the first. Empty when not given.
    std::vector<int> hiddenList;
    std::vector<double> decayList;
    int cvFolds = 0;                  // --cv K: K-fold cross-validation before the fit; 0: none
    bool cvOnly = false;              // --cv-only: no fit after the cross-validation or the search
    bool noCut = false;               // --no-cut: a search fits every fold of every combination
    TableRequest table;               // the table options, for a file isTablePath takes as a table
    Request request = Request::Run;   // Help (-h, --help) or Version (--version): nothing else is done
    std::string trainPath;
    std::string testPath;             // empty: no test file
    std::vector<std::string> ignored;  // the operands after the two paths
};

// Reads argv into options. False, with problem saying what is wrong (as
// "--hidden: '0' is not a whole number from 1 up"), for an unknown option, a
// value that is missing or out of range, no path, or a test file beside
// --test-split.
bool parseTrainOptions(int argc, char** argv, TrainOptions& options, std::string& problem);

// The quasi-Newton solvers' defaults (lbfgs, bfgs), for what the command
// line left unsaid, once the task and the patterns trained on are known: a
// decay (ClassifierProblem::suggestedDecay, MlpProblem::kSuggestedDecay),
// the relative stop rule (kQuasiNewtonRelativeTolerance)
// and a regression's targets mapped to [0, 1], so that the decay means the
// same whatever the targets' units. Descent keeps the bare defaults.
constexpr double kQuasiNewtonRelativeTolerance = 1e-6;
void applySolverDefaults(TrainOptions& options, Task task, int patterns);

// The networks that the fit after a search or a cross-validation averages:
// --ensemble's when given, one with --runs, else kPickEnsemble (fewer when
// their seeds would pass the largest), so that the pick does not hinge on
// the start of one network.
constexpr int kPickEnsemble = 5;
int ensembleAfterSelection(const TrainOptions& options);

// Whether the relative stop rule in force is the solver's default.
bool relativeToleranceByDefault(const TrainOptions& options);

// Whether the lists of --hidden and --decay make more than one combination.
bool isSearch(const TrainOptions& options);

// The sizes of --hidden: its list, or the one size.
std::vector<int> hiddenSizes(const TrainOptions& options);

// The text of --help.
const char* trainUsage();

// The line after a refused command line: how to see the options.
const char* trainUsageHint();

#endif
