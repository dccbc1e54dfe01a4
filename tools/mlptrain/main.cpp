// mlptrain: trains a network of one hidden layer on a training file and
// reports its errors on it and on a test file. The runs are training.h's,
// what is said of them report.h's; here are the command line, the files
// and the signals.
#include <signal.h>
#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "datafile.h"
#include "dataset.h"
#include "inputscaling.h"
#include "mlpproblem.h"
#include "options.h"
#include "outputfile.h"
#include "quoting.h"
#include "report.h"
#include "statistics.h"
#include "trainoptions.h"
#include "training.h"

namespace {

const char* const kProgram = "mlptrain";

volatile std::sig_atomic_t stopSignal = 0;
// When the first stop signal came. Only the handler reads or writes it, and
// the handler blocks both signals while it runs.
timespec firstStopAt;

// timeout(1) sends its signal to the program and then to its process group:
// the same signal twice within this time is one request.
constexpr long long kSameRequestNanoseconds = 100 * 1000 * 1000;

bool soonAfterFirst(const timespec& now)
{
    const long long elapsed =
        (static_cast<long long>(now.tv_sec) - firstStopAt.tv_sec) * 1000000000LL + (now.tv_nsec - firstStopAt.tv_nsec);
    return elapsed < kSameRequestNanoseconds;
}

// The first signal asks the run to end after the current iteration; a
// second one, other than a repeat of the first within a moment, ends the
// program at once.
extern "C" void onStopSignal(int signal)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (stopSignal == 0) {
        firstStopAt = now;
        stopSignal = signal;
        return;
    }
    if (signal == stopSignal && soonAfterFirst(now))
        return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void installStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
    bool testIsTrain = false;
    const std::string readTwice = readTwiceProblem(options.trainPath, options.testPath, testIsTrain);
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

int trainAndReport(const TrainOptions& options)
{
    Dataset trainData;
    Dataset testData;
    if (!loadBoth(options, trainData, testData))
        return kExitFailure;
    const std::unique_ptr<OutputFile> saveFile = openSaveFile(options);
    if (!options.savePath.empty() && !saveFile)
        return kExitFailure;
    InputScaling scaling;
    if (options.scale) {
        scaling = InputScaling::fit(trainData);
        scaling.apply(trainData);
        scaling.apply(testData);
    }
    installStopHandlers();
    ReportPrinter printer(options, trainData, testData);
    Statistics runs;
    const TrainingSetup setup{&options, &trainData, &testData, &scaling, saveFile.get(), &stopSignal};
    const TrainingReport report = train(setup, runs, printer);
    return printer.finish(report, runs);
}

// Prints the answer to --help or --version.
int answer(const std::string& text)
{
    std::string problem;
    if (writeStdout(text, problem))
        return kExitConverged;
    complain(problem);
    return kExitFailure;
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

int main(int argc, char** argv)
{
    std::srand(1);
    TrainOptions options;
    std::string problem;
    if (!parseTrainOptions(argc, argv, options, problem))
        return usageError(problem);
    if (options.request != Request::Run)
        return answer(options.request == Request::Help ? trainUsage() : versionLine(kProgram));
    warnOfIgnored(kProgram, options.ignored);
    try {
        return trainAndReport(options);
    } catch (const std::bad_alloc&) {
        complain("out of memory");
    } catch (const std::length_error&) {
        complain("out of memory");
    }
    return kExitFailure;
}
