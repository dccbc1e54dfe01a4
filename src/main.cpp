#include "main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset.h"
#include "gradientwithls.h"
#include "mlpproblem.h"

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

std::string place(const char* path, long long line)
{
    return line > 0 ? std::string(path) + ":" + std::to_string(line) : std::string(path);
}

// Reads a data file for the run; headerLine gets the line of its dimension.
bool load(const char* path, Dataset& data, long long& headerLine)
{
    DataFileReport report;
    if (!readDataFile(path, data, report)) {
        const char* prefix = report.line > 0 ? "" : "cannot read: ";
        complain(place(path, report.line) + ": " + prefix + report.problem);
        return false;
    }
    if (report.ignoredValues > 0) {
        complain(place(path, report.ignoredLine) +
                 ": warning: values after the last pattern ignored: " + std::to_string(report.ignoredValues));
    }
    headerLine = report.headerLine;
    return true;
}

bool inputsMatch(const char* testPath, long long testHeaderLine, const Dataset& train, const Dataset& test)
{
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
        return kExitSignalBase + stopSignal;
    }
    return kExitNotConverged;
}

bool outputWritten()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    complain(std::string("cannot write the output: ") +
             (errno != 0 ? std::strerror(errno) : "write error"));
    return false;
}

int train(const char* trainPath, const char* testPath)
{
    Dataset train;
    Dataset test;
    long long trainHeaderLine = 0;
    long long testHeaderLine = 0;
    if (!load(trainPath, train, trainHeaderLine) || !load(testPath, test, testHeaderLine) ||
        !inputsMatch(testPath, testHeaderLine, train, test))
        return kExitFailure;
    MlpProblem network(kHiddenUnits, &train);
    GradientWithLS solver(&network);
    installStopHandlers();
    const SolveOutcome outcome = solver.Solve(&stopSignal);
    const std::vector<double> weights = solver.getbestx();
    network.setWeights(weights);
    const int status = reportEnd(outcome);
    printResults(network, test);
    return outputWritten() ? status : kExitFailure;
}

}  // namespace

int runTraining(int argc, char** argv)
{
    std::srand(1);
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
