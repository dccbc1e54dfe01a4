#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "datafile.h"
#include "dataset.h"
#include "gradientwithls.h"
#include "inputscaling.h"
#include "lbfgs.h"
#include "mlpproblem.h"
#include "network.h"
#include "outputfile.h"
#include "quoting.h"
#include "statistics.h"
#include "trainoptions.h"

namespace {

const char* const kProgram = "mlptrain";

constexpr int kExitConverged = 0;
constexpr int kExitFailure = 1;  // an input refused, or the output not written
constexpr int kExitUsage = 2;
constexpr int kExitNotConverged = 3;
constexpr int kExitSignalBase = 128;

volatile std::sig_atomic_t stopSignal = 0;

// The first signal asks the run to end after the current iteration; a
// second one ends the program at once.
extern "C" void onStopSignal(int signal)
{
    if (stopSignal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    stopSignal = signal;
}

void installStopHandlers()
{
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

void complain(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, what.c_str());
}

// The most inputs over which a network of `hidden` units has its weights,
// counted in an int (the problem's dimension), fit.
int largestTrainingDimension(int hidden)
{
    return static_cast<int>(std::numeric_limits<int>::max() / hidden - 2);
}

std::string networkTooLarge(int hidden, int dimension)
{
    return "the dimension " + std::to_string(dimension) + " is too large: a network of " + std::to_string(hidden) +
           " hidden units over it has " + std::to_string(MlpProblem::weightCount(hidden, dimension)) +
           " weights, more than " + std::to_string(std::numeric_limits<int>::max());
}

// A file refused as a data file that is likely a CSV table: its name says
// so, or the item refused holds a comma.
bool looksLikeCsv(const std::string& path, const std::string& problem)
{
    const std::string suffix = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    const bool csvName = suffix == ".csv" || suffix == ".CSV";
    const size_t itemEnd = problem.find("' is");
    return csvName || (!problem.empty() && problem[0] == '\'' && problem.find(',') < itemEnd);
}

// What load is to do with one data file of the run.
struct LoadRequest {
    int hidden;          // units of the network
    bool sizesNetwork;   // the training file: its dimension sizes the network
    bool warn;           // say that values were ignored
};

// Reads a data file for the run; headerLine gets the line of its dimension.
bool load(const std::string& path, Dataset& data, long long& headerLine, const LoadRequest& request)
{
    DataFileLayout layout;
    if (request.sizesNetwork)
        layout.maxDimension = largestTrainingDimension(request.hidden);
    DataFileReport report;
    if (!readDataFile(path.c_str(), data, report, layout)) {
        const bool tooLarge = report.dimension > layout.maxDimension;
        complain(problemAt(path, report.line,
                           tooLarge ? networkTooLarge(request.hidden, report.dimension) : report.problem));
        if (looksLikeCsv(path, report.problem))
            complain("hint: " + shownName(path) + " looks like a CSV table; mlpdata makes data files of one");
        return false;
    }
    if (report.ignoredValues > 0 && request.warn)
        complain(problemAt(path, report.ignoredLine, "warning: " + ignoredValuesWarning(report)));
    headerLine = report.headerLine;
    return true;
}

bool inputsMatch(const std::string& testPath, long long testHeaderLine, const Dataset& train, const Dataset& test)
{
    if (test.dimension() >= train.dimension())
        return true;
    complain(problemAt(testPath, testHeaderLine,
                       "the test patterns have fewer inputs (" + std::to_string(test.dimension()) +
                           ") than the training patterns (" + std::to_string(train.dimension()) + ")"));
    return false;
}

bool loadBoth(const TrainOptions& options, Dataset& train, Dataset& test)
{
    long long trainHeaderLine = 0;
    long long testHeaderLine = 0;
    const bool testIsTrain = sameFile(options.trainPath, options.testPath);
    const std::string readTwice = readTwiceProblem(options.trainPath, options.testPath);
    if (!readTwice.empty())
        complain(readTwice);
    return readTwice.empty() && load(options.trainPath, train, trainHeaderLine, {options.hidden, true, true}) &&
           load(options.testPath, test, testHeaderLine, {options.hidden, false, !testIsTrain}) &&
           inputsMatch(options.testPath, testHeaderLine, train, test);
}

// The file --save writes, checked before training so that a long run does
// not end in a refusal; null without --save.
std::unique_ptr<OutputFile> openSaveFile(const TrainOptions& options)
{
    if (options.savePath.empty())
        return nullptr;
    auto file = std::make_unique<OutputFile>(options.savePath);
    if (!file->refuseToReplace(options.trainPath) || !file->refuseToReplace(options.testPath)) {
        complain(file->problem());
        return nullptr;
    }
    return file;
}

// The three figures of a trained network, each computed once, in the
// order they are printed.
struct Results {
    double trainError;
    double testError;
    double classError;
};

Results resultsOf(MlpProblem& network, Dataset& test)
{
    Results results;
    results.trainError = network.getTrainError();
    results.testError = network.getTestError(&test);
    results.classError = network.getClassTestError(&test);
    return results;
}

void printResults(const Results& results)
{
    std::printf("Train Error: %20.10lg\n", results.trainError);
    std::printf("Test  Error: %20.10lg\n", results.testError);
    std::printf("Class Error: %20.2lf%%\n", results.classError);
}

// The training error of the constant predictor that answers the mean of
// the training targets: what a network has to beat.
double meanPredictorError(const Dataset& train)
{
    const double mean = train.meany();
    double sum = 0.0;
    for (int i = 0; i < train.count(); i++) {
        const double diff = train.getYPoint(i) - mean;
        sum = sum + diff * diff;
    }
    return sum;
}

void printSummary(const Results& results, const Dataset& train, const Dataset& test)
{
    const double trainMse = results.trainError / train.count();
    const double testMse = results.testError / test.count();
    std::printf("Train MSE:   %20.10lg\n", trainMse);
    std::printf("Train RMSE:  %20.10lg\n", std::sqrt(trainMse));
    std::printf("Test  MSE:   %20.10lg\n", testMse);
    std::printf("Test  RMSE:  %20.10lg\n", std::sqrt(testMse));
    std::printf("Mean  Error: %20.10lg\n", meanPredictorError(train));
}

void complainOutputFailed(int error)
{
    complain(std::string("cannot write the output: ") + (error != 0 ? std::strerror(error) : "write error"));
}

std::string shortNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Two ends of a converged run that look like success but are not, said on
// stderr after the result lines: a network no better than the mean target,
// and a run whose error first rose a thousandfold (the result may be a
// chance fit). A run that did not converge has said so already.
void warnOfPoorFits(const SolveOutcome& outcome, double trainError, const Dataset& train, bool scaled,
                    const std::string& run)
{
    constexpr double kMeanFraction = 0.99;
    constexpr double kOvershoot = 1000.0;
    if (outcome.end != SolveEnd::Converged)
        return;
    std::fflush(stdout);
    const double meanError = meanPredictorError(train);
    if (trainError >= kMeanFraction * meanError) {
        const char* remedy = scaled ? "; the inputs are scaled already: try --solver lbfgs, or another --seed"
                                    : "; the likely cause: inputs on a large scale saturate the hidden units; try "
                                      "--scale (or mlpdata --scale)";
        complain(run + "warning: the training error (" + shortNumber(trainError) +
                 ") is no better than always answering the mean target (" + shortNumber(meanError) + ")" + remedy);
    }
    if (outcome.highestValue > kOvershoot * outcome.startValue) {
        complain(run + "warning: the training error rose from " + shortNumber(outcome.startValue) + " to " +
                 shortNumber(outcome.highestValue) +
                 " on the way: the descent's start rate is too large for a sum over this many patterns; try "
                 "--solver lbfgs, or fewer patterns per file");
    }
}

// Says on stderr why a run ended without converging; returns the status.
int reportEnd(const SolveOutcome& outcome, const TrainOptions& options, const std::string& run)
{
    const std::string at = " at iteration " + std::to_string(outcome.iteration);
    switch (outcome.end) {
    case SolveEnd::Converged:
        return kExitConverged;
    case SolveEnd::Diverged:
        complain(run + "training diverged" + at + ": the gradient is not a finite number (targets or inputs too large?)");
        return kExitNotConverged;
    case SolveEnd::Stalled:
        complain(run + "training stalled" + at + ": the moves no longer change the weights");
        return kExitNotConverged;
    case SolveEnd::IterationLimit:
        complain(run + "training stopped" + at + ": the limit of --max-iter " + std::to_string(options.maxIterations) +
                 " came before the gradient's root mean square fell below the tolerance");
        return kExitNotConverged;
    case SolveEnd::Interrupted:
        complain(run + "training interrupted" + at);
        return kExitSignalBase + stopSignal;
    case SolveEnd::OutputFailed:
        return kExitFailure;
    }
    return kExitNotConverged;
}

// What one run leaves for the next and for --save.
struct RunResult {
    int status;
    bool last;          // no run may follow: interrupted, or the output failed
    double trainError;
    std::vector<double> weights;
};

// Trains the network with the solver chosen, made over it; the results are
// printed and recorded.
RunResult solve(GradientDescent& solver, MlpProblem& network, const TrainOptions& options, Dataset& train,
                Dataset& test, Statistics& runs, const std::string& run)
{
    solver.setTolerance(options.tolerance);
    solver.setMaxIterations(options.maxIterations);
    if (options.quiet)
        solver.setProgressOutput(nullptr);
    errno = 0;
    const SolveOutcome outcome = solver.Solve(&stopSignal);
    if (outcome.end == SolveEnd::OutputFailed) {
        complainOutputFailed(errno);
        return {kExitFailure, true, 0.0, {}};
    }
    const std::vector<double> weights = solver.getbestx();
    network.setWeights(weights);
    const int status = reportEnd(outcome, options, run);
    const Results results = resultsOf(network, test);
    printResults(results);
    if (options.summary)
        printSummary(results, train, test);
    warnOfPoorFits(outcome, results.trainError, train, options.scale, run);
    runs.addProblem(&network);
    return {status, outcome.end == SolveEnd::Interrupted, results.trainError, weights};
}

RunResult trainOnce(const TrainOptions& options, unsigned seed, Dataset& train, Dataset& test, Statistics& runs,
                    const std::string& run)
{
    std::srand(seed);
    MlpProblem network(options.hidden, &train);
    network.setDecay(options.decay);
    if (options.solver == "lbfgs") {
        LBFGS solver(&network);
        return solve(solver, network, options, train, test, runs, run);
    }
    GradientWithLS solver(&network);
    solver.setLineSearchMethod(options.lineSearch);
    return solve(solver, network, options, train, test, runs, run);
}

// Whether a run's training error is lower than the best so far; a run
// whose error is not a number is never better.
bool better(const RunResult& run, const RunResult* best)
{
    return best == nullptr || run.trainError < best->trainError || std::isnan(best->trainError);
}

bool save(OutputFile& file, const TrainOptions& options, Dataset& train, const InputScaling& scaling,
          const std::vector<double>& weights)
{
    SavedNetwork network;
    network.inputs = train.dimension();
    network.hidden = options.hidden;
    network.scaling = scaling;
    network.weights = weights;
    network.classes = train.getPatternClass();
    std::string problem;
    if (file.write(networkText(network)) && commitAll({&file}, problem))
        return true;
    complain(file.problem().empty() ? problem : file.problem());
    return false;
}

bool outputWritten()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    complainOutputFailed(errno);
    return false;
}

int train(const TrainOptions& options)
{
    Dataset train;
    Dataset test;
    if (!loadBoth(options, train, test))
        return kExitFailure;
    const std::unique_ptr<OutputFile> saveFile = openSaveFile(options);
    if (!options.savePath.empty() && !saveFile)
        return kExitFailure;
    InputScaling scaling;
    if (options.scale) {
        scaling = InputScaling::fit(train);
        scaling.apply(train);
        scaling.apply(test);
    }
    installStopHandlers();
    Statistics runs;
    std::unique_ptr<RunResult> best;
    int status = kExitConverged;
    for (int r = 0; r < options.runs; r++) {
        const unsigned seed = options.seed + static_cast<unsigned>(r);
        std::string run;
        if (options.runsGiven) {
            std::printf("Run %d (seed %u)\n", r + 1, seed);
            run = "run " + std::to_string(r + 1) + ": ";
        }
        RunResult result = trainOnce(options, seed, train, test, runs, run);
        const bool last = result.last;
        // An interrupted or failed run decides the status; otherwise any run
        // that did not converge does.
        status = last || status == kExitConverged ? result.status : status;
        if (better(result, best.get()) && !result.weights.empty())
            best = std::make_unique<RunResult>(std::move(result));
        if (last)
            break;
    }
    if (status == kExitFailure)
        return status;
    if (options.runsGiven)
        runs.printStatistics();
    if (saveFile && best && !save(*saveFile, options, train, scaling, best->weights))
        status = kExitFailure;
    return outputWritten() ? status : kExitFailure;
}

int usageError(const std::string& problem)
{
    if (problem.empty()) {
        std::fputs(trainUsage(), stderr);
    } else {
        complain(problem);
        std::fprintf(stderr, "usage: %s [OPTIONS] TRAIN_FILE TEST_FILE (%s --help lists the options)\n", kProgram,
                     kProgram);
    }
    return kExitUsage;
}

}  // namespace

int runTraining(int argc, char** argv)
{
    std::srand(1);
    TrainOptions options;
    std::string problem;
    if (!parseTrainOptions(argc, argv, options, problem))
        return usageError(problem);
    if (options.help) {
        std::fputs(trainUsage(), stdout);
        return outputWritten() ? kExitConverged : kExitFailure;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgram, MLPTRAIN_VERSION);
        return outputWritten() ? kExitConverged : kExitFailure;
    }
    try {
        return train(options);
    } catch (const std::bad_alloc&) {
        complain("out of memory");
    } catch (const std::length_error&) {
        complain("out of memory");
    }
    return kExitFailure;
}

int main(int argc, char** argv)
{
    return runTraining(argc, argv);
}
