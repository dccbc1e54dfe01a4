// mlptrain: trains a network of one hidden layer on a training file and
// reports its errors on it and on a test file, when there is one. The
// files are read by trainingdata.h, the runs are training.h's, what is said
// of them report.h's; here are the command line, the save file and the
// signals.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "about.h"
#include "data/inputscaling.h"
#include "data/network.h"
#include "options.h"
#include "outputfile.h"
#include "report.h"
#include "data/quoting.h"
#include "selection.h"
#include "sha256.h"
#include "solvers/statistics.h"
#include "trainoptions.h"
#include "training.h"
#include "trainingdata.h"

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

// What the saved network records of how it was made; false, once said why,
// when the training file cannot be read again for its checksum.
bool recordMaking(const TrainOptions& options, const TrainingData& data, const std::string& command,
                  const AboutPairs& choice, SavedNetwork& made)
{
    TrainingFile file{options.trainPath, static_cast<long long>(data.train.count()) + data.validation.count(), ""};
    struct stat status {};
    const bool regular = stat(options.trainPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    std::string problem;
    if (regular && !sha256OfFile(options.trainPath, file.sha256, problem)) {
        complain(problemAt(options.trainPath, 0, problem));
        return false;
    }
    made.about = aboutTheFit(options, data.task, command, choice, file);
    made.columns = data.columns;
    made.targetName = data.targetName;
    for (const std::string& name : data.moreTargetNames)
        made.moreTargets.push_back({name, TargetScaling()});
    return true;
}

int trainAndReport(const TrainOptions& given, const std::string& command)
{
    TrainingData data;
    if (!loadTrainingData(given, data))
        return kExitFailure;
    const std::unique_ptr<OutputFile> saveFile = openSaveFile(given);
    if (!given.savePath.empty() && !saveFile)
        return kExitFailure;
    installStopHandlers();
    TrainOptions resolved = given;
    applySolverDefaults(resolved, data.task, data.train.weighedCount());
    TrainOptions options = resolved;
    AboutPairs choice;
    if (given.cvFolds > 0 || isSearch(given)) {
        const int status = selectModel(resolved, data, &stopSignal, options, &choice);
        if (status >= 0)
            return status;
    }
    SavedNetwork made;
    if (saveFile && !recordMaking(options, data, command, choice, made))
        return kExitFailure;
    InputScaling scaling;
    if (options.scale) {
        scaling = InputScaling::fit(data.train);
        scaling.apply(data.train);
        scaling.apply(data.test);
        scaling.apply(data.validation);
    }
    ReportPrinter printer(options, data);
    Statistics runs;
    const std::vector<std::string>* classNames = data.task == Task::Classify ? &data.classNames : nullptr;
    Dataset* validation = options.validation > 0.0 ? &data.validation : nullptr;
    const TrainingSetup setup{&options, &data.train, &data.test, validation, &scaling, saveFile.get(), &stopSignal,
                              classNames, &made};
    const TrainingReport report = train(setup, runs, printer);
    return printer.finish(report, runs, saveFile.get());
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
    complain(problem);
    std::fputs(trainUsageHint(), stderr);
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
        return trainAndReport(options, commandLineOf(argc, argv));
    } catch (const std::bad_alloc&) {
        complain("out of memory");
    } catch (const std::length_error&) {
        complain("out of memory");
    }
    return kExitFailure;
}
