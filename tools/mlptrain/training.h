// mlptrain's runs and what they report: the results, how each run ended, the
// network kept and saved.
#ifndef MLPTRAIN_TRAINING_H
#define MLPTRAIN_TRAINING_H

#include <atomic>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "solvers/gradientdescent.h"
#include "data/inputcolumns.h"
#include "data/inputscaling.h"
#include "data/network.h"
#include "outputfile.h"
#include "solvers/statistics.h"
#include "trainoptions.h"

// mlptrain's runs, the choice of the best and its saving. Nothing here
// prints but the solvers' progress lines: what happened comes back as a
// report, which report.h prints.

// The three figures of a trained network, in the order they are printed;
// a classifier's errors are its summed cross-entropies (its losses).
struct Results {
    double trainError = 0.0;
    double testError = 0.0;
    double classError = 0.0;
    std::vector<int> testClasses;  // a classifier's most probable class of each test pattern
    // A regression's sums of absolute errors over the training and the test
    // patterns; computed for --summary only.
    double trainAbsError = 0.0;
    double testAbsError = 0.0;
};

// How one run ended and what it left.
struct RunReport {
    int number = 1;    // from 1
    unsigned seed = 0;
    SolveOutcome outcome{};
    int signal = 0;       // the signal that interrupted it
    int outputError = 0;  // errno of the progress line that could not be written; 0 when unknown
    Results results;      // of the network trained; not computed when the output failed
    // With --validation: the lowest error (loss) on the held-out patterns,
    // the iteration of the weights that had it, the ones kept.
    bool validated = false;
    double validationError = 0.0;
    long long bestIteration = 0;
};

enum class SaveEnd {
    NotAsked,   // no --save, or no run left weights
    Written,    // to its temporary file, put in place once every result line is out
    NotFinite,  // a weight is infinite or not a number: nothing written
    Failed,     // the file could not be written
};

struct TrainingReport {
    std::vector<RunReport> runs;  // in order; none follows an interrupted run or a failed output; with
                                  // --ensemble K above 1 the members
    int best = -1;                // index of the run kept for --save: the lowest training error (loss),
                                  // with --validation the lowest validation error; -1 for an ensemble
    // With --ensemble K above 1, once a member ended: the average of the
    // members trained (all K, unless a signal stopped them), its results
    // and its validation error; its seed the first member's, its outcome
    // an interrupted member's, else the first that did not end well, else
    // the first member's.
    bool ensembled = false;
    RunReport ensemble;
    SaveEnd save = SaveEnd::NotAsked;
    std::string saveProblem;      // why the file could not be written
};

// Told of each run as it starts and ends, so that what is said of a run
// comes between its progress lines and the next run's.
class RunObserver {
public:
    virtual void runStarts(int number, unsigned seed) = 0;
    virtual void runEnded(const RunReport& run) = 0;

protected:
    ~RunObserver() = default;
};

// What training works on; nothing is owned.
struct TrainingSetup {
    const TrainOptions* options;
    Dataset* train;                          // scaled already under --scale; its targets never mapped
    Dataset* test;                           // likewise
    Dataset* validation;                     // --validation's held-out patterns, likewise; null without
    const InputScaling* scaling;             // saved with the network
    OutputFile* saveFile;                    // null without --save
    const volatile std::sig_atomic_t* stop;  // a signal's number once one asked the run to end
    const std::vector<std::string>* classNames;  // a classifier's classes; null: a regression
    // The columns, target name and about pairs the saved network keeps, the
    // seed of the run kept added to its pairs; null: none of them.
    const SavedNetwork* made = nullptr;
};

// What the fit of a training is: the ensemble with --ensemble, else its
// first run. For a search's scores, which --runs does not reach.
const RunReport& fittedRun(const TrainingReport& report);

// The runs of a training: --ensemble's members, else --runs's.
int seriesLength(const TrainOptions& options);

// Trains options->runs networks from the seeds seed, seed + 1, ..., records
// each in `runs` and, with a save file, writes the best one to it, for the
// caller to commit; a regression network keeps its training targets as
// classes while targetsAreClasses holds. With
// options->jobs above 1 each run draws from a generator of its own (not
// rand()), so that the training may run on any thread, and the runs are
// trained that many at a time, reported as one after another reports them.
// With options->ensemble above 1 the runs are its members instead, all
// kept: the report holds their average, and the save file all of them.
TrainingReport train(const TrainingSetup& setup, Statistics& runs, RunObserver& observer);

// The threads of each job's evaluations when `jobs` share `threads`: never
// more in all than the larger asks.
int threadsPerJob(int threads, int jobs);

// Calls work on `jobs` threads, the caller's among them (on the caller
// alone for one), and returns once every call has returned. The first
// exception a call throws is thrown here, once all have returned; failed
// is set when it is caught, for the other calls to stop at.
void workOnThreads(int jobs, std::atomic<bool>& failed, const std::function<void()>& work);

// Whether a run's score (its validation error where it has one, else its
// training error) is lower than that of the best so far (null: none yet);
// a run whose score is not a number is never better, and any run is better
// than one whose score is not.
bool betterRun(const RunReport& run, const RunReport* best);

// Whether the network file's reader would take these weights back.
bool finiteWeights(const std::vector<double>& weights);

#endif
