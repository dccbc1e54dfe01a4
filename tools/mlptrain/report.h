// What mlptrain says of its training: result lines, summaries, end reasons,
// warnings and the exit status.
#ifndef MLPTRAIN_REPORT_H
#define MLPTRAIN_REPORT_H

#include <string>
#include <vector>

#include "classreport.h"
#include "formatting.h"
#include "solvers/statistics.h"
#include "trainingdata.h"
#include "trainoptions.h"
#include "training.h"

// What mlptrain says of its training: the result lines and the summary on
// stdout; the end reasons and the warnings on stderr, each line
// "mlptrain: " and, with --runs, "run N: " first; the exit status.

// The exit status of each end.
constexpr int kExitConverged = 0;
constexpr int kExitFailure = 1;  // an input refused, or the output not written
constexpr int kExitUsage = 2;
constexpr int kExitNotConverged = 3;
constexpr int kExitSignalBase = 128;

// Says "mlptrain: WHAT" on stderr.
void complain(const std::string& what);

// The text of value in the fewest significant digits, up to 17, that read
// back as the same double: %g's when its six do, so that 0.01 or 1e-05
// print as %g prints them. For a value that must reproduce a run, as a
// decay that the search chose.
std::string fewestDigits(double value);

// Which result lines a run prints: the test lines only with a test set, a
// regression's class error only where it means something.
struct ShownResults {
    bool test = true;
    bool classError = true;
};

// "Train Error: ...", "Test  Error: ...", "Class Error: ...%"; for a
// classifier "Train Loss: ...", "Test  Loss: ...", "Class Error: ...%".
std::string resultLines(const Results& results, Task task, ShownResults shown = {});

// What the warnings of a fit weigh it against, taken from the training set
// before the runs.
struct FitFacts {
    bool classifier = false;
    double meanError = 0.0;      // the training error of always answering the mean target
    double priorLoss = 0.0;      // a classifier's: the training loss of the training class frequencies
    double largestTarget = 0.0;  // the largest target's magnitude
    double largestInput = 0.0;   // the largest input's magnitude, after any --scale
    int hidden = 0;
    bool scaled = false;  // --scale
    bool lbfgs = false;   // --solver lbfgs or bfgs: a quasi-Newton solver
    double decay = 0.0;
    bool decayByDefault = false;  // the decay is the solver's default, not one given
    int patterns = 0;             // trained on
};

FitFacts factsOf(const TrainOptions& options, const TrainingData& data);

// What a regression's --summary weighs its errors against, taken from the
// targets before the runs.
struct TargetFacts {
    // The patterns' summed weights (their counts without weights).
    double trainCount = 0.0;
    double testCount = 0.0;
    double trainSpread = 0.0;    // the training targets' sum of squares about their mean
    double testSpread = 0.0;     // the test targets' about theirs
    double testMeanError = 0.0;  // the test error of always answering the training targets' mean
};

TargetFacts targetFactsOf(const Dataset& train, const Dataset& test);

// 1 - sse / spread, the share of the targets' spread about their mean that
// the errors leave unexplained taken from 1; for targets without spread 1
// when the fit is exact and 0 otherwise.
double explainedShare(double sse, double spread);

// The lines of --summary for a regression: the mean squared errors, their
// roots and the training error of the mean predictor, then R^2 and the mean
// absolute errors, train and test, and the mean predictor's test error; the
// training lines alone when nothing is tested.
std::string summaryLines(const Results& results, const TargetFacts& facts, bool tested = true);

// Why a run ended without converging, as "training stalled at iteration
// 12: ...", or why its fit, ended well, is no fit (fittedFinitely); empty
// for a run that converged or whose output failed. The
// limit and the decay are the run's --max-iter and --decay.
std::string endReason(const RunReport& run, const TrainOptions& options, Task task);

// Whether a run ended as a run that converged does: by the stop test, by
// --rel-tol, or stopped early by --validation.
bool endedWell(SolveEnd end);
// False for a run that ended well whose training error in the targets' own
// units is not a finite number (targets whose squares are beyond a double,
// fitted mapped by --scale-target): a run that did not converge.
bool fittedFinitely(const RunReport& run);

// A member of an ensemble, one line: "Member N (seed S): converged at
// iteration I; train error E, test error E, class error C%" (a
// classifier's losses), the test figures as the result lines show them,
// and with --validation its validation error and the iteration kept.
std::string memberLine(const RunReport& run, Task task, ShownResults shown);

// With --validation, "Validation Error: ..." (a classifier's "Validation
// Loss: ..."), its number in the result lines' column, and with --summary
// "Best Iteration: N"; empty without.
std::string validationLines(const RunReport& run, Task task, bool summary);

// The warnings of a converged run that looks like success and is not: a
// network no better than the mean target, or a classifier no better than
// the training class frequencies (with its likely cause), and an error
// that first rose a thousandfold. Each begins "warning: ".
std::vector<std::string> fitWarnings(const RunReport& run, const FitFacts& facts);

int runStatus(const RunReport& run);
// An interrupted run or a failed output decides the status; otherwise the
// first run that did not converge does; a failed save gives 1.
int trainingStatus(const TrainingReport& report);

// Prints each run's report as it ends (an ensemble's member's line), then
// the ensemble's result lines, the runs' statistics and what
// became of --save. The output's first failure is kept, so that its reason
// is the one said.
class ReportPrinter : public RunObserver {
public:
    ReportPrinter(const TrainOptions& options, const TrainingData& data);
    ReportPrinter(const ReportPrinter&) = delete;
    ReportPrinter& operator=(const ReportPrinter&) = delete;

    void runStarts(int number, unsigned seed) override;
    void runEnded(const RunReport& run) override;
    // The statistics, the save's outcome; returns the exit status. The file
    // written is committed only once every line is out, so that a failed
    // output leaves the old file in place.
    int finish(const TrainingReport& report, const Statistics& runs, OutputFile* saveFile);

private:
    bool flushed();

    // The result lines, the validation lines (bestIteration: with --summary
    // the iteration kept, which an ensemble has none of) and the summary.
    void printResults(const RunReport& run, bool bestIteration) const;
    std::string summaryOf(const Results& results) const;

    const TrainOptions& options_;
    Task task_;
    ShownResults shown_;
    FitFacts facts_;
    ClassFacts classFacts_;    // a classifier's
    TargetFacts targetFacts_;  // a regression's
    int outputError_ = 0;  // errno of the first flush that failed
};

#endif
