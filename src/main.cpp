/*
 * Runs one training from the command line and turns its outcome into the exit status. The
 * arguments are sorted out first; then both data files are loaded and matched, a solver trains the
 * network, and the errors go to stdout while complaints go to stderr. A signal handler and the
 * solver share one flag, through which a run is asked to stop. Results are printed even when
 * training ends early, but not after the solver reports failed output.
 */
#include "main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "datafile.h"
#include "dataset.h"
#include "gradientwithls.h"
#include "mlpproblem.h"
#include "quoting.h"

namespace {

const char* const kProgram = "mlptrain";
constexpr int kHiddenUnits = 10;

constexpr int kExitConverged = 0;
constexpr int kExitFailure = 1;  // an input refused, or the output not written
constexpr int kExitUsage = 2;
constexpr int kExitNotConverged = 3;
constexpr int kExitSignalBase = 128;

const char* const kUsage =
    "usage: mlptrain TRAIN_FILE TEST_FILE\n"
    "Trains a network of ten hidden units on TRAIN_FILE and prints its error on\n"
    "TRAIN_FILE, its error on TEST_FILE and the percentage of TEST_FILE's patterns\n"
    "put in the wrong class.\n"
    "Exit status: 0 trained, 1 input refused or output not written, 2 usage,\n"
    "3 training stopped before it converged, 128 + N stopped by signal N.\n";

// 0 means that no signal has come. The type is one that a handler may write while the solver reads
// it through a pointer.
volatile std::sig_atomic_t stopSignal = 0;

// The first signal asks the run to end after the current iteration; a
// second one ends the program at once.
extern "C" void onStopSignal(int signal)
{
    if (stopSignal != 0) {
        // With the default action restored, the raised signal ends the program instead of entering
        // this handler again.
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

std::string place(const char* path, long long line)
{
    const std::string name = shownName(path);
    return line > 0 ? name + ":" + std::to_string(line) : name;
}

// The most inputs over which the network's weights, counted in an int (the
// problem's dimension), fit.
int largestTrainingDimension()
{
    // A network over d inputs has 10 * (d + 2) weights. 2147483647 / 10 - 2 gives 214748362, which
    // needs 2147483640 weights; one input more would need 2147483650 and overflow.
    return static_cast<int>(std::numeric_limits<int>::max() / kHiddenUnits - 2);
}

std::string networkTooLarge(int dimension)
{
    return "the dimension " + std::to_string(dimension) + " is too large: a network of " +
           std::to_string(kHiddenUnits) + " hidden units over it has " +
           std::to_string(MlpProblem::weightCount(kHiddenUnits, dimension)) + " weights, more than " +
           std::to_string(std::numeric_limits<int>::max());
}

// Reads a data file for the run; headerLine gets the line of its dimension.
bool load(const char* path, Dataset& data, long long& headerLine, int maxDimension)
{
    DataFileReport report;
    if (!readDataFile(path, data, report, maxDimension)) {
        const char* prefix = report.line > 0 ? "" : "cannot read: ";
        const std::string problem = report.dimension > maxDimension ? networkTooLarge(report.dimension) : report.problem;
        complain(place(path, report.line) + ": " + prefix + problem);
        return false;
    }
    // Surplus values only earn a warning; the file is still accepted.
    if (report.ignoredValues > 0) {
        complain(place(path, report.ignoredLine) +
                 ": warning: values after the last pattern ignored: " + std::to_string(report.ignoredValues));
    }
    headerLine = report.headerLine;
    return true;
}

bool inputsMatch(const char* testPath, long long testHeaderLine, const Dataset& train, const Dataset& test)
{
    // More inputs than in training are allowed, as the network reads only the first ones of each
    // test pattern.
    if (test.dimension() >= train.dimension())
        return true;
    complain(place(testPath, testHeaderLine) + ": the test patterns have fewer inputs (" + std::to_string(test.dimension()) +
             ") than the training patterns (" + std::to_string(train.dimension()) + ")");
    return false;
}

void printResults(MlpProblem& network, Dataset& test)
{
    std::printf("Train Error: %20.10lg\n", network.getTrainError());
    std::printf("Test  Error: %20.10lg\n", network.getTestError(&test));
    std::printf("Class Error: %20.2lf%%\n", network.getClassTestError(&test));
}

// Says on stderr why a run ended without converging; returns the status.
int reportEnd(const SolveOutcome& outcome)
{
    const std::string at = " at iteration " + std::to_string(outcome.iteration);
    switch (outcome.end) {
    case SolveEnd::Converged:
        return kExitConverged;
    case SolveEnd::Diverged:
        complain("training diverged" + at +
                 ": the gradient is not a finite number (targets or inputs too large?)");
        return kExitNotConverged;
    case SolveEnd::Stalled:
        complain("training stalled" + at + ": the moves no longer change the weights");
        return kExitNotConverged;
    case SolveEnd::Interrupted:
        complain("training interrupted" + at);
        // Signal 2, for example, gives status 130.
        return kExitSignalBase + stopSignal;
    case SolveEnd::OutputFailed:
        return kExitFailure;
    }
    return kExitNotConverged;
}

void complainOutputFailed(int error)
{
    complain(std::string("cannot write the output: ") + (error != 0 ? std::strerror(error) : "write error"));
}

bool outputWritten()
{
    // Cleared so that a stream error left by an earlier print, with a flush that now succeeds, is
    // reported as a plain write error and not with a stale reason.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    complainOutputFailed(errno);
    return false;
}

int train(const char* trainPath, const char* testPath)
{
    Dataset train;
    Dataset test;
    long long trainHeaderLine = 0;
    long long testHeaderLine = 0;
    // Only the training file's dimension sets the network's size, so the test file gets no tighter
    // limit than int.
    if (!load(trainPath, train, trainHeaderLine, largestTrainingDimension()) ||
        !load(testPath, test, testHeaderLine, std::numeric_limits<int>::max()) ||
        !inputsMatch(testPath, testHeaderLine, train, test))
        return kExitFailure;
    // The network keeps a pointer to train and the solver one to the network, so the order of
    // these declarations matters.
    MlpProblem network(kHiddenUnits, &train);
    GradientWithLS solver(&network);
    // Installed only after loading, so a signal during the reading is not held back until an
    // iteration ends.
    installStopHandlers();
    errno = 0;
    const SolveOutcome outcome = solver.Solve(&stopSignal);
    if (outcome.end == SolveEnd::OutputFailed) {
        complainOutputFailed(errno);
        return kExitFailure;
    }
    // Each evaluation leaves its own point in the network, so the solver's best one is installed
    // before the errors are computed.
    const std::vector<double> weights = solver.getbestx();
    network.setWeights(weights);
    const int status = reportEnd(outcome);
    printResults(network, test);
    // Lost output outranks the training's own status.
    return outputWritten() ? status : kExitFailure;
}

}  // namespace

int runTraining(int argc, char** argv)
{
    std::srand(1);
    // Options count only as the sole argument; beside another one they are taken as file names.
    const std::string only = argc == 2 ? argv[1] : "";
    if (only == "--help" || only == "-h") {
        std::fputs(kUsage, stdout);
        return outputWritten() ? kExitConverged : kExitFailure;
    }
    if (only == "--version") {
        std::printf("%s %s\n", kProgram, MLPTRAIN_VERSION);
        return outputWritten() ? kExitConverged : kExitFailure;
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    try {
        return train(argv[1], argv[2]);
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
