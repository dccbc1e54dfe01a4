// The report's lines, the facts they weigh a fit against, the likely causes
// of a poor fit and each end's reason.
#include "report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "data/numbers.h"
#include "outputfile.h"
#include "data/quoting.h"
#include "problems/rowweight.h"

namespace {

// Ten significant digits without trailing zeros, for a number inside a sentence: 0.25 reads
// "0.25", 1e12 reads "1e+12".
std::string shortNumber(double value)
{
    return formatted("%.10g", value);
}

// The error of the constant predictor that always answers `answer`.
double constantError(const Dataset& data, double answer)
{
    double sum = 0.0;
    for (int i = 0; i < data.count(); i++) {
        const double diff = data.getYPoint(i) - answer;
        sum = sum + (data.weighted() ? weighed(data.weight(i), diff * diff) : diff * diff);
    }
    return sum;
}

// The targets' mean, with weights the weighted one: the constant of the
// least (weighed) error.
double targetMean(const Dataset& data)
{
    if (!data.weighted())
        return data.meany();
    double sum = 0.0;
    for (int i = 0; i < data.count(); i++)
        sum = sum + data.weight(i) * data.getYPoint(i);
    return sum / data.totalWeight();
}

// The training error of the constant predictor that answers the mean of
// the training targets: what a network has to beat.
double meanPredictorError(const Dataset& train)
{
    return constantError(train, targetMean(train));
}

// fmax(largest, |value|), inline: a call of the library's for each of a
// large set's inputs costs the run milliseconds, serially. A NaN is
// passed over, as fmax passes it over.
double largerMagnitude(double largest, double value)
{
    const double magnitude = std::fabs(value);
    return magnitude > largest ? magnitude : largest;
}

double largestTarget(const Dataset& train)
{
    double largest = 0.0;
    for (int i = 0; i < train.count(); i++)
        largest = largerMagnitude(largest, train.getYPoint(i));
    return largest;
}

double largestInput(const Dataset& train)
{
    double largest = 0.0;
    for (int i = 0; i < train.count(); i++) {
        const double* row = train.xRow(i);
        for (int j = 0; j < train.dimension(); j++)
            largest = largerMagnitude(largest, row[j]);
    }
    return largest;
}

// The start point's weights lie in [-1, 1], so its output, a sum over the
// hidden units of a weight times a value in (0, 1), lies within the number
// of units of 0; targets this many times farther are out of its reach, and
// the large first moves toward them saturate the hidden units.
constexpr double kTargetReach = 10.0;
// Inputs beyond this put a hidden unit's sum, at start weights in [-1, 1],
// where its sigmoid is flat.
constexpr double kInputReach = 10.0;

std::string otherRemedies(const FitFacts& facts)
{
    return facts.lbfgs ? "try another --seed" : "try --solver lbfgs, or another --seed";
}

// Why a fit may have learnt nothing from the inputs, and what to do. A
// decay, whose penalty does not shrink with the patterns, comes first: on a
// few patterns it holds every weight near 0.
std::string inputCause(const FitFacts& facts)
{
    if (facts.decay > 0.0) {
        return "; --decay " + shortNumber(facts.decay) +
               (facts.decayByDefault ? " (the default of --solver lbfgs and bfgs)" : "") +
               " may hold the weights too near 0 for " + std::to_string(facts.patterns) +
               " training patterns: try a smaller --decay (0 for none)";
    }
    if (facts.scaled)
        return "; the inputs are scaled already: " + otherRemedies(facts);
    if (facts.largestInput > kInputReach) {
        return "; the likely cause: inputs on a large scale (up to " + shortNumber(facts.largestInput) +
               ") saturate the hidden units; try --scale (or mlpdata --scale)";
    }
    return "; the inputs are on a small scale already (none beyond " + shortNumber(facts.largestInput) +
           "): a poor start; " + otherRemedies(facts);
}

// Why a fit may end no better than the mean target, and what to do.
std::string meanFitCause(const FitFacts& facts)
{
    // With 5 hidden units the output starts within 5 of 0, so targets beyond 50 are blamed. Under
    // --scale-target factsOf sets largestTarget to 1, below ten times any unit count from one up,
    // so the cause is then sought in the inputs.
    const double reach = static_cast<double>(facts.hidden);
    if (facts.largestTarget > kTargetReach * reach) {
        return "; the likely cause: targets on a large scale (up to " + shortNumber(facts.largestTarget) +
               "): the network's output has no bias and starts within " + shortNumber(reach) +
               " of 0, too far from them; try --scale-target";
    }
    return inputCause(facts);
}

// Flushes stdout; false when what it holds could not all be written, with
// firstError set to the reason (errno) unless it holds one already: a later
// flush of a stream that failed no longer knows why.
bool flushOutput(int& firstError)
{
    // ferror also reports a write that failed earlier, when a full buffer was emptied, and fflush
    // may then succeed without touching errno. Clearing errno first keeps an unrelated old value
    // from passing for the reason.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (firstError == 0)
        firstError = errno;
    return false;
}

void complainOutputFailed(int error)
{
    complain(stdoutProblem(error));
}

// What may have grown too large for a run's numbers to stay finite.
std::string tooLarge(double decay, Task task)
{
    // Two wordings, because --decay as a last item changes the joining of the list: "targets,
    // inputs or --decay" against "targets or inputs". A classifier's targets are class numbers, so
    // their size is not offered as a cause.
    const std::string inputs = task == Task::Classify ? "inputs" : "targets, inputs";
    const std::string plain = task == Task::Classify ? "inputs" : "targets or inputs";
    return decay > 0.0 ? "(" + inputs + " or --decay too large?)" : "(" + plain + " too large?)";
}

// How a member of an ensemble ended, in a word or two; its stderr line
// says why.
std::string memberEnd(SolveEnd end)
{
    switch (end) {
    case SolveEnd::Converged:
        return "converged";
    case SolveEnd::SmallDecrease:
        return "converged by --rel-tol";
    case SolveEnd::EarlyStopped:
        return "stopped early";
    case SolveEnd::IterationLimit:
        return "stopped by --max-iter";
    case SolveEnd::Stalled:
    case SolveEnd::NoDecrease:
        return "stalled";
    case SolveEnd::Diverged:
        return "diverged";
    case SolveEnd::Interrupted:
        return "interrupted";
    case SolveEnd::OutputFailed:
        break;
    }
    return "ended";
}

}  // namespace

void complain(const std::string& what)
{
    // The message is an argument and not the format, so a % in a file name is printed as it is.
    std::fprintf(stderr, "mlptrain: %s\n", what.c_str());
}

std::string fewestDigits(double value)
{
    // %g drops trailing zeros: when six digits read back, fewer that do are
    // what it prints. Not for a subnormal, whose six digits may differ from
    // fewer that read back too; it has an exponent at any count of digits.
    constexpr int kPrintfDigits = 6;
    return shortestNumber(value, std::fpclassify(value) == FP_SUBNORMAL ? 1 : kPrintfDigits);
}

std::string resultLines(const Results& results, Task task, ShownResults shown)
{
    const bool classifier = task == Task::Classify;
    std::string lines = classifier ? formatted("Train Loss: %21.10lg\n", results.trainError)
                                   : formatted("Train Error: %20.10lg\n", results.trainError);
    if (!shown.test)
        return lines;
    lines += classifier ? formatted("Test  Loss: %21.10lg\n", results.testError)
                        : formatted("Test  Error: %20.10lg\n", results.testError);
    if (classifier || shown.classError)
        lines += formatted("Class Error: %20.2lf%%\n", results.classError);
    return lines;
}

FitFacts factsOf(const TrainOptions& options, const TrainingData& data)
{
    const Dataset& train = data.train;
    FitFacts facts;
    facts.classifier = data.task == Task::Classify;
    facts.meanError = meanPredictorError(train);
    if (facts.classifier)
        facts.priorLoss = priorLoss(train, static_cast<int>(data.classNames.size()));
    facts.largestTarget = options.scaleTarget ? 1.0 : largestTarget(train);  // the fitted targets lie in [0, 1]
    facts.largestInput = largestInput(train);
    facts.hidden = options.hidden;
    facts.scaled = options.scale;
    facts.lbfgs = options.solver != "descent";
    facts.decay = options.decay;
    facts.decayByDefault = options.decay > 0.0 && !options.decayGiven;
    facts.patterns = train.count();
    return facts;
}

TargetFacts targetFactsOf(const Dataset& train, const Dataset& test)
{
    TargetFacts facts;
    facts.trainCount = train.totalWeight();
    facts.testCount = test.totalWeight();
    facts.trainSpread = meanPredictorError(train);
    facts.testSpread = constantError(test, targetMean(test));
    facts.testMeanError = constantError(test, targetMean(train));
    return facts;
}

double explainedShare(double sse, double spread)
{
    // Equal targets would make the division 0 / 0 or infinite, so this case is settled by hand.
    if (spread == 0.0)
        return sse == 0.0 ? 1.0 : 0.0;
    // An sse of 2 on a spread of 8 gives 0.75. The share goes negative for a fit worse than the
    // mean: an sse of 12 on 8 gives -0.5.
    return 1.0 - sse / spread;
}

std::string summaryLines(const Results& results, const TargetFacts& facts, bool tested)
{
    const double trainMse = results.trainError / facts.trainCount;
    const double testMse = results.testError / facts.testCount;
    const auto test = [tested](const std::string& line) { return tested ? line : std::string(); };
    return formatted("Train MSE:   %20.10lg\n", trainMse) + formatted("Train RMSE:  %20.10lg\n", std::sqrt(trainMse)) +
           test(formatted("Test  MSE:   %20.10lg\n", testMse) + formatted("Test  RMSE:  %20.10lg\n", std::sqrt(testMse))) +
           formatted("Mean  Error: %20.10lg\n", facts.trainSpread) +
           formatted("Train R^2:   %20.10lg\n", explainedShare(results.trainError, facts.trainSpread)) +
           test(formatted("Test  R^2:   %20.10lg\n", explainedShare(results.testError, facts.testSpread))) +
           formatted("Train MAE:   %20.10lg\n", results.trainAbsError / facts.trainCount) +
           test(formatted("Test  MAE:   %20.10lg\n", results.testAbsError / facts.testCount) +
                formatted("Mean  Test Error: %15.10lg\n", facts.testMeanError));
}

std::string endReason(const RunReport& run, const TrainOptions& options, Task task)
{
    const double decay = options.decay;
    const std::string at = " at iteration " + std::to_string(run.outcome.iteration);
    const std::string objective = task == Task::Classify ? "the training loss" : "the training error";
    if (!fittedFinitely(run))
        return objective + " of the network fitted is not a finite number: the errors in the targets' own units are "
                           "beyond a double (targets too large?)";
    switch (run.outcome.end) {
    case SolveEnd::Converged:
        // Under the stop rules of its choice, as the plain run, a run says nothing of its end.
        if (!relativeToleranceByDefault(options))
            return "";
        return "training converged" + at + ": the gradient's root mean square fell below --tolerance " +
               fewestDigits(options.tolerance) + " (beside --rel-tol " + fewestDigits(options.relativeTolerance) +
               ", the default of --solver " + options.solver + ")";
    case SolveEnd::OutputFailed:
        return "";
    case SolveEnd::Diverged:
        return "training diverged" + at + ": " + objective + " or its gradient is not a finite number " +
               tooLarge(decay, task);
    case SolveEnd::Stalled:
        return "training stalled" + at + ": the moves no longer change the weights";
    case SolveEnd::NoDecrease:
        return "training stalled" + at + ": " + std::to_string(GradientDescent::kIdleMovesToStall) +
               " moves did not lower " + objective + " since it last reached a new low";
    case SolveEnd::IterationLimit:
        return "training stopped" + at + ": the limit of --max-iter " + std::to_string(options.maxIterations) +
               " came before the gradient's root mean square fell below the tolerance" +
               (options.relativeTolerance > 0.0 ? " or --rel-tol was met" : "");
    case SolveEnd::Interrupted:
        return "training interrupted" + at;
    case SolveEnd::SmallDecrease:
        return "training converged" + at + " by --rel-tol " + fewestDigits(options.relativeTolerance) +
               (relativeToleranceByDefault(options) ? " (the default of --solver " + options.solver + ")" : "") + ": " +
               std::to_string(GradientDescent::kSmallMovesToConverge) + " iterations in a row changed " + objective +
               " by less than that times its value";
    case SolveEnd::EarlyStopped:
        return "training stopped early" + at + ": the validation " + (task == Task::Classify ? "loss" : "error") +
               " has not fallen by --tol-validation for --patience iterations; the weights kept are those of "
               "iteration " +
               std::to_string(run.bestIteration) + ", where it was lowest";
    }
    return "";
}

bool endedWell(SolveEnd end)
{
    // fitWarnings, runStatus and unconvergedFits all rely on this list: an end added here gets
    // exit status 0, is checked for warnings and is no longer counted among the unconverged fits.
    return end == SolveEnd::Converged || end == SolveEnd::SmallDecrease || end == SolveEnd::EarlyStopped;
}

bool fittedFinitely(const RunReport& run)
{
    return !endedWell(run.outcome.end) || std::isfinite(run.results.trainError);
}

std::string memberLine(const RunReport& run, Task task, ShownResults shown)
{
    const bool classifier = task == Task::Classify;
    const std::string figure = classifier ? " loss " : " error ";
    std::string line = "Member " + std::to_string(run.number) + " (seed " + std::to_string(run.seed) +
                       "): " + memberEnd(run.outcome.end) + " at iteration " + std::to_string(run.outcome.iteration) +
                       "; train" + figure + shortNumber(run.results.trainError);
    if (shown.test)
        line += ", test" + figure + shortNumber(run.results.testError);
    if (shown.test && (classifier || shown.classError))
        line += ", class error " + formatted("%.2f%%", run.results.classError);
    if (run.validated)
        line += ", validation" + figure + shortNumber(run.validationError) + " at iteration " +
                std::to_string(run.bestIteration);
    return line + "\n";
}

std::string validationLines(const RunReport& run, Task task, bool summary)
{
    if (!run.validated)
        return "";
    std::string lines = task == Task::Classify ? formatted("Validation Loss: %16.10lg\n", run.validationError)
                                               : formatted("Validation Error: %15.10lg\n", run.validationError);
    if (summary) {
        char best[64];
        std::snprintf(best, sizeof best, "Best Iteration: %17lld\n", run.bestIteration);
        lines += best;
    }
    return lines;
}

// A run that did not converge has said so already; a mean error of 0 (all
// targets equal) is met by any fit.
std::vector<std::string> fitWarnings(const RunReport& run, const FitFacts& facts)
{
    constexpr double kBaselineFraction = 0.99;
    constexpr double kOvershoot = 1000.0;
    std::vector<std::string> warnings;
    if (!endedWell(run.outcome.end) || !fittedFinitely(run))
        return warnings;
    const double trainError = run.results.trainError;
    if (facts.classifier && trainError >= kBaselineFraction * facts.priorLoss) {
        warnings.push_back("warning: the training loss (" + shortNumber(trainError) +
                           ") is no better than answering the training class frequencies (" +
                           shortNumber(facts.priorLoss) + ")" + inputCause(facts));
    }
    if (!facts.classifier && facts.meanError > 0.0 && trainError >= kBaselineFraction * facts.meanError) {
        warnings.push_back("warning: the training error (" + shortNumber(trainError) +
                           ") is no better than always answering the mean target (" + shortNumber(facts.meanError) +
                           ")" + meanFitCause(facts));
    }
    if (run.outcome.highestValue > kOvershoot * run.outcome.startValue) {
        warnings.push_back(std::string("warning: the training ") + (facts.classifier ? "loss" : "error") +
                           " rose from " + shortNumber(run.outcome.startValue) + " to " +
                           shortNumber(run.outcome.highestValue) +
                           " on the way: the descent's start rate is too large for a sum over this many patterns; "
                           "try --solver lbfgs, or fewer patterns per file");
    }
    return warnings;
}

int runStatus(const RunReport& run)
{
    if (endedWell(run.outcome.end))
        return fittedFinitely(run) ? kExitConverged : kExitNotConverged;
    switch (run.outcome.end) {
    case SolveEnd::Interrupted:
        return kExitSignalBase + run.signal;
    case SolveEnd::OutputFailed:
        return kExitFailure;
    default:
        return kExitNotConverged;
    }
}

int trainingStatus(const TrainingReport& report)
{
    // Runs that end converged, at the iteration limit and by SIGTERM take the status from 0 to 3
    // to 143. Runs that end at the limit and then converged stay at 3, since a later good run does
    // not hide an earlier bad one. SaveEnd::NotFinite leaves the status as the runs made it.
    int status = kExitConverged;
    for (const RunReport& run : report.runs) {
        const bool last = run.outcome.end == SolveEnd::Interrupted || run.outcome.end == SolveEnd::OutputFailed;
        if (last || status == kExitConverged)
            status = runStatus(run);
    }
    return report.save == SaveEnd::Failed ? kExitFailure : status;
}

ReportPrinter::ReportPrinter(const TrainOptions& options, const TrainingData& data)
    : options_(options),
      task_(data.task),
      shown_{data.tested, data.classErrorShown},
      facts_(factsOf(options, data))
{
    if (task_ == Task::Classify)
        classFacts_ = classFactsOf(data.train, data.test, data.classNames);
    else
        targetFacts_ = targetFactsOf(data.train, data.test);
}

void ReportPrinter::runStarts(int number, unsigned seed)
{
    if (options_.runsGiven)
        std::printf("Run %d (seed %u)\n", number, seed);
}

void ReportPrinter::runEnded(const RunReport& run)
{
    if (run.outcome.end == SolveEnd::OutputFailed) {
        complainOutputFailed(run.outputError);
        return;
    }
    const bool member = options_.ensemble > 1;
    const std::string prefix = options_.runsGiven || member
                                   ? (member ? "member " : "run ") + std::to_string(run.number) + ": "
                                   : "";
    const std::string reason = endReason(run, options_, task_);
    if (!reason.empty())
        complain(prefix + reason);
    if (member)
        std::fputs(memberLine(run, task_, shown_).c_str(), stdout);
    else
        printResults(run, options_.summary);
    const std::vector<std::string> warnings = fitWarnings(run, facts_);
    if (!warnings.empty())
        flushed();  // the warnings follow the results they are about
    for (const std::string& warning : warnings)
        complain(prefix + warning);
}

int ReportPrinter::finish(const TrainingReport& report, const Statistics& runs, OutputFile* saveFile)
{
    if (!report.runs.empty() && report.runs.back().outcome.end == SolveEnd::OutputFailed)
        return kExitFailure;
    if (report.ensembled)
        printResults(report.ensemble, false);
    if (options_.runsGiven)
        runs.printStatistics();
    if (report.save == SaveEnd::NotFinite) {
        complain(shownName(options_.savePath) +
                 ": not written: a weight of the trained network is not a finite number, which a network file "
                 "cannot hold");
    } else if (report.save == SaveEnd::Failed) {
        complain(report.saveProblem);
    }
    const int status = trainingStatus(report);
    if (!flushed()) {
        complainOutputFailed(outputError_);
        return kExitFailure;
    }
    std::string problem;
    if (report.save == SaveEnd::Written && !commitAll({saveFile}, problem)) {
        complain(problem);
        return kExitFailure;
    }
    return status;
}

void ReportPrinter::printResults(const RunReport& run, bool bestIteration) const
{
    std::fputs(resultLines(run.results, task_, shown_).c_str(), stdout);
    std::fputs(validationLines(run, task_, options_.summary && bestIteration).c_str(), stdout);
    if (options_.summary)
        std::fputs(summaryOf(run.results).c_str(), stdout);
}

std::string ReportPrinter::summaryOf(const Results& results) const
{
    if (task_ == Task::Classify)
        return classSummaryLines(results, classFacts_, shown_.test);
    return summaryLines(results, targetFacts_, shown_.test);
}

bool ReportPrinter::flushed()
{
    return flushOutput(outputError_);
}
