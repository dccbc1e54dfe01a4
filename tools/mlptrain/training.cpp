// A run trained with the solver chosen, the series of runs (side by side with
// --jobs), the ensemble, and the save.
#include "training.h"

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "solvers/bfgs.h"
#include "problems/classifierproblem.h"
#include "data/ensemble.h"
#include "solvers/gradientwithls.h"
#include "solvers/lbfgs.h"
#include "problems/mlpproblem.h"
#include "problems/multitargetproblem.h"
#include "problems/rowweight.h"
#include "data/network.h"
#include "threads/randomstream.h"
#include "report.h"
#include "threads/threadpool.h"

namespace {

// Where one run draws its start from and writes its progress lines, and
// the threads of its evaluations.
struct RunPlace {
    RandomStream* stream;  // null: std::rand(), seeded by the run
    std::FILE* progress;   // the progress lines' stream, unless --quiet
    int threads;
};

// --scale-target's map of the training targets; empty without it.
TargetScaling targetMapOf(const TrainingSetup& setup)
{
    return setup.options->scaleTarget ? TargetScaling::fit(*setup.train) : TargetScaling();
}

// A regression of several targets: each one's map, under --scale-target.
TargetMaps targetMapsOf(const TrainingSetup& setup)
{
    return setup.options->scaleTarget ? fitTargetMaps(*setup.train) : TargetMaps();
}

// The maps of each kind of network's targets.
TargetScaling mapsFor(const MlpProblem&, const TrainingSetup& setup)
{
    return targetMapOf(setup);
}

TargetScaling mapsFor(const ClassifierProblem&, const TrainingSetup&)
{
    return TargetScaling();
}

TargetMaps mapsFor(const MultiTargetProblem&, const TrainingSetup& setup)
{
    return targetMapsOf(setup);
}

// The sum over the patterns of data of |target - output|, the outputs
// mapped back, in their order.
double absoluteError(const std::vector<double>& outputs, const Dataset& data, const TargetScaling& targets)
{
    double sum = 0.0;
    for (int i = 0; i < data.count(); i++) {
        const double error = std::fabs(data.getYPoint(i) - targets.unmap(outputs[static_cast<size_t>(i)]));
        sum = sum + (data.weighted() ? weighed(data.weight(i), error) : error);
    }
    return sum;
}

// A network fitted to mapped targets is judged by its outputs mapped back,
// against the targets as the files give them; each set's outputs are
// formed once.
Results resultsOf(MlpProblem& network, const TrainingSetup& setup)
{
    Dataset& train = *setup.train;
    Dataset& test = *setup.test;
    const TargetScaling targets = targetMapOf(setup);
    const bool summary = setup.options->summary;
    std::vector<double> trainOutputs;
    std::vector<double> testOutputs;
    if (!targets.empty() || summary) {
        trainOutputs = network.getOutputs(&train);
        testOutputs = network.getOutputs(&test);
    }
    Results results;
    if (targets.empty()) {
        results.trainError = network.getTrainError();
        results.testError = network.getTestError(&test);
        results.classError = network.getClassTestError(&test);
    } else {
        results.trainError = targets.squaredError(trainOutputs, train);
        results.testError = targets.squaredError(testOutputs, test);
        results.classError = targets.classError(testOutputs, test);
    }
    if (summary) {
        results.trainAbsError = absoluteError(trainOutputs, train, targets);
        results.testAbsError = absoluteError(testOutputs, test, targets);
    }
    return results;
}

Results resultsOf(ClassifierProblem& network, const TrainingSetup& setup)
{
    Dataset& test = *setup.test;
    Results results;
    results.trainError = network.getTrainLoss();
    results.testError = network.getTestLoss(&test);
    results.classError = network.getClassTestError(&test);
    results.testClasses = network.getClasses(&test);
    return results;
}

// The errors summed over every target, in the targets' own units.
Results resultsOf(MultiTargetProblem& network, const TrainingSetup& setup)
{
    const TargetMaps maps = targetMapsOf(setup);
    Results results;
    if (maps.empty()) {
        results.trainError = network.getTrainError();
        results.testError = network.getTestError(setup.test);
    } else {
        results.trainError = squaredErrors(maps, network.getOutputs(setup.train), *setup.train);
        results.testError = squaredErrors(maps, network.getOutputs(setup.test), *setup.test);
    }
    return results;
}

double heldOutErrorOf(MultiTargetProblem& network, Dataset& heldOut, const TargetMaps& maps)
{
    if (maps.empty())
        return network.getTestError(&heldOut);
    return squaredErrors(maps, network.getOutputs(&heldOut), heldOut);
}

// In the targets' own units, as every printed error is, also when the
// network was fitted to mapped ones.
double heldOutErrorOf(MlpProblem& network, Dataset& heldOut, const TargetScaling& targets)
{
    if (targets.empty())
        return network.getTestError(&heldOut);
    return targets.squaredError(network.getOutputs(&heldOut), heldOut);
}

double heldOutErrorOf(ClassifierProblem& network, Dataset& heldOut, const TargetScaling&)
{
    return network.getTestLoss(&heldOut);
}

// What --validation stops on: the network's error (loss) on the held-out
// patterns, one pass that the problem does not count.
template <typename Network, typename Maps>
class ValidationError final : public HeldOutError {
    Network& network;
    Dataset& heldOut;
    Maps targets;

public:
    ValidationError(Network& n, Dataset& d, const Maps& t) : network(n), heldOut(d), targets(t) {}

    double errorAt(const std::vector<double>& x) override
    {
        network.setWeights(x);
        return heldOutErrorOf(network, heldOut, targets);
    }
};

// The weights a run leaves: with --validation those of the lowest
// validation error, when one was a number.
std::vector<double> keptWeights(const GradientDescent& solver, const EarlyStopping* stopping, RunReport& run)
{
    if (stopping == nullptr)
        return solver.getbestx();
    run.validated = true;
    run.validationError = stopping->getBestError();
    run.bestIteration = stopping->getBestIteration();
    return stopping->getBestPoint().empty() ? solver.getbestx() : stopping->getBestPoint();
}

// Trains the network with the solver chosen, made over it; returns its
// weights, none when the output failed.
template <typename Network>
std::vector<double> solve(GradientDescent& solver, Network& network, const TrainingSetup& setup, Statistics& runs,
                          RunReport& run, std::FILE* progress)
{
    const TrainOptions& options = *setup.options;
    solver.setTolerance(options.tolerance);
    solver.setMaxIterations(options.maxIterations);
    solver.setRelativeTolerance(options.relativeTolerance);
    solver.setProgressOutput(options.quiet ? nullptr : progress);
    using Maps = decltype(mapsFor(network, setup));
    std::unique_ptr<ValidationError<Network, Maps>> validationError;
    std::unique_ptr<EarlyStopping> stopping;
    if (setup.validation != nullptr) {
        validationError =
            std::make_unique<ValidationError<Network, Maps>>(network, *setup.validation, mapsFor(network, setup));
        stopping = std::make_unique<EarlyStopping>(validationError.get(), options.patience, options.validationTolerance);
        solver.setEarlyStopping(stopping.get());
    }
    errno = 0;
    run.outcome = solver.Solve(setup.stop);
    if (run.outcome.end == SolveEnd::OutputFailed) {
        run.outputError = errno;
        return {};
    }
    if (run.outcome.end == SolveEnd::Interrupted)
        run.signal = *setup.stop;
    std::vector<double> weights = keptWeights(solver, stopping.get(), run);
    network.setWeights(weights);
    run.results = resultsOf(network, setup);
    runs.addProblem(&network);
    return weights;
}

template <typename Network>
std::vector<double> trainNetwork(Network& network, const TrainingSetup& setup, Statistics& runs, RunReport& run,
                                 const RunPlace& place)
{
    const TrainOptions& options = *setup.options;
    network.setDecay(options.decay);
    network.setActivation(options.activation);
    network.setThreads(place.threads);
    network.setRandomStream(place.stream);
    if (options.solver == "lbfgs") {
        LBFGS solver(&network);
        return solve(solver, network, setup, runs, run, place.progress);
    }
    if (options.solver == "bfgs") {
        BFGS solver(&network);
        return solve(solver, network, setup, runs, run, place.progress);
    }
    GradientWithLS solver(&network);
    solver.setLineSearchMethod(options.lineSearch);
    return solve(solver, network, setup, runs, run, place.progress);
}

std::vector<double> trainSeveralTargets(const TrainingSetup& setup, Statistics& runs, RunReport& run,
                                        const RunPlace& place)
{
    const TargetMaps maps = targetMapsOf(setup);
    Dataset mapped;
    if (!maps.empty())
        applyTargetMaps(maps, *setup.train, mapped);
    MultiTargetProblem network(setup.options->hidden, setup.train->targetCount(),
                               maps.empty() ? setup.train : &mapped);
    return trainNetwork(network, setup, runs, run, place);
}

std::vector<double> trainOnce(const TrainingSetup& setup, Statistics& runs, RunReport& run, const RunPlace& place)
{
    if (place.stream == nullptr)
        std::srand(run.seed);
    if (setup.classNames != nullptr) {
        ClassifierProblem network(setup.options->hidden, static_cast<int>(setup.classNames->size()), setup.train);
        return trainNetwork(network, setup, runs, run, place);
    }
    if (setup.train->targetCount() > 1)
        return trainSeveralTargets(setup, runs, run, place);
    const TargetScaling targets = targetMapOf(setup);
    Dataset mapped;
    if (!targets.empty())
        targets.apply(*setup.train, mapped);
    MlpProblem network(setup.options->hidden, targets.empty() ? setup.train : &mapped, setup.options->outputBias);
    return trainNetwork(network, setup, runs, run, place);
}

RunReport runNumbered(const TrainOptions& options, int r)
{
    RunReport run;
    run.number = r + 1;
    run.seed = options.seed + static_cast<unsigned>(r);
    return run;
}

// What runs are compared by: the validation error (loss) of a run that
// has one, else the training error (loss).
double score(const RunReport& run)
{
    return run.validated ? run.validationError : run.results.trainError;
}

// The weights kept of a series: the best run's, or every member's of an
// ensemble, in order; empty while no run ended.
struct KeptWeights {
    bool ensemble = false;
    std::vector<std::vector<double>> networks;
};

// Keeps the report's last run's weights: an ensemble's member's, or the
// run's when it is better than the best so far, which it then is.
void keep(TrainingReport& report, std::vector<double>& weights, KeptWeights& kept)
{
    if (kept.ensemble) {
        kept.networks.push_back(std::move(weights));
        return;
    }
    const int last = static_cast<int>(report.runs.size()) - 1;
    if (betterRun(report.runs[last], report.best < 0 ? nullptr : &report.runs[report.best])) {
        report.best = last;
        kept.networks = {std::move(weights)};
    }
}

// The training targets' pattern classes, when they are a handful.
std::vector<double> targetClasses(Dataset& train)
{
    std::vector<double> classes = train.getPatternClass();
    if (!targetsAreClasses(classes.size(), static_cast<std::size_t>(train.count())))
        classes.clear();
    return classes;
}

void addMade(const TrainingSetup& setup, unsigned seed, SavedNetwork& network)
{
    if (setup.made == nullptr)
        return;
    network.columns = setup.made->columns;
    network.targetName = setup.made->targetName;
    network.about = setup.made->about;
    network.about.emplace_back("seed", std::to_string(seed));
}

// A regression of several targets: the maps it was trained with, target
// 0's too, and the names of those after the first.
void addMoreTargets(const TrainingSetup& setup, SavedNetwork& network)
{
    const int targets = setup.train->targetCount();
    if (targets == 1)
        return;
    const TargetMaps maps = targetMapsOf(setup);
    if (!maps.empty())
        network.target = maps[0];
    for (int k = 1; k < targets; k++) {
        SavedNetwork::Target target;
        if (setup.made != nullptr && static_cast<size_t>(k) <= setup.made->moreTargets.size())
            target.name = setup.made->moreTargets[static_cast<size_t>(k - 1)].name;
        if (!maps.empty())
            target.map = maps[static_cast<size_t>(k)];
        network.moreTargets.push_back(target);
    }
}

// The network the series leaves: the best run's, or the ensemble of every
// member trained, each with its seed.
SavedNetwork networkOf(const TrainingSetup& setup, KeptWeights& kept, const TrainingReport& report)
{
    SavedNetwork network;
    network.inputs = setup.train->dimension();
    network.hidden = setup.options->hidden;
    network.activation = setup.options->activation;
    network.outputBias = setup.options->outputBias;
    network.scaling = *setup.scaling;
    for (std::vector<double>& weights : kept.networks)
        network.weights.insert(network.weights.end(), weights.begin(), weights.end());
    kept.networks = {};
    // A signal may leave one member, which is a single network's file.
    if (kept.ensemble && report.runs.size() > 1)
        for (const RunReport& run : report.runs)
            network.seeds.push_back(run.seed);
    network.classifier = setup.classNames != nullptr;
    if (network.classifier)
        network.classNames = *setup.classNames;
    else if (setup.train->targetCount() == 1)
        network.classes = targetClasses(*setup.train);
    network.target = targetMapOf(setup);
    addMoreTargets(setup, network);
    return network;
}

// The ensemble's figures, as a run's are: the averaged predictions'
// errors on each set.
Results ensembleResults(const SavedNetwork& network, const TrainingSetup& setup)
{
    const int threads = setup.options->threads;
    const EnsembleScore train = ensembleScore(network, *setup.train, threads);
    const EnsembleScore test = ensembleScore(network, *setup.test, threads);
    Results results;
    results.trainError = train.error;
    results.testError = test.error;
    results.classError = test.classError;
    results.testClasses = test.classes;
    if (setup.options->summary && !network.classifier) {
        results.trainAbsError = absoluteError(train.outputs, *setup.train, TargetScaling());
        results.testAbsError = absoluteError(test.outputs, *setup.test, TargetScaling());
    }
    return results;
}

// The member whose end the ensemble's is: an interrupted one, else the
// first that did not end well, else the first.
const RunReport& endingMember(const std::vector<RunReport>& members)
{
    for (const RunReport& member : members)
        if (member.outcome.end == SolveEnd::Interrupted)
            return member;
    for (const RunReport& member : members)
        if (!endedWell(member.outcome.end))
            return member;
    return members.front();
}

RunReport ensembleRun(const SavedNetwork& network, const TrainingSetup& setup, const std::vector<RunReport>& members)
{
    RunReport ensemble = endingMember(members);
    ensemble.number = 1;
    ensemble.seed = members.front().seed;
    ensemble.results = ensembleResults(network, setup);
    ensemble.validated = setup.validation != nullptr;
    ensemble.bestIteration = 0;
    if (ensemble.validated)
        ensemble.validationError = ensembleScore(network, *setup.validation, setup.options->threads).error;
    return ensemble;
}

void save(const TrainingSetup& setup, SavedNetwork network, TrainingReport& report)
{
    if (!finiteWeights(network.weights)) {
        report.save = SaveEnd::NotFinite;
        return;
    }
    addMade(setup, report.runs[report.ensembled ? 0 : static_cast<std::size_t>(report.best)].seed, network);
    OutputFile& file = *setup.saveFile;
    if (file.write(networkText(network))) {
        report.save = SaveEnd::Written;
        return;
    }
    report.save = SaveEnd::Failed;
    report.saveProblem = file.problem();
}

// What a series leaves once its runs ended: an ensemble's figures and the
// network saved; a single network without a save leaves nothing more.
void finishSeries(const TrainingSetup& setup, KeptWeights& kept, TrainingReport& report)
{
    if (kept.networks.empty() || (!kept.ensemble && setup.saveFile == nullptr))
        return;
    const SavedNetwork network = networkOf(setup, kept, report);
    if (kept.ensemble) {
        report.ensembled = true;
        report.ensemble = ensembleRun(network, setup, report.runs);
    }
    if (setup.saveFile != nullptr)
        save(setup, network, report);
}

// What a run of a series trained side by side leaves, kept until every run
// before it has been reported.
struct EndedRun {
    RunReport run;
    std::vector<double> weights;
    Statistics record;     // the run's figures alone
    std::string progress;  // its progress lines, printed in its turn
    bool ended = false;    // under the series' lock
};

// Collects what is written to a stream of its own, for a run whose lines
// wait for their turn.
class ProgressBuffer {
public:
    ProgressBuffer() : stream(open_memstream(&text, &size))
    {
        if (stream == nullptr)
            throw std::bad_alloc();
    }
    ProgressBuffer(const ProgressBuffer&) = delete;
    ProgressBuffer& operator=(const ProgressBuffer&) = delete;
    ~ProgressBuffer()
    {
        if (stream != nullptr)
            std::fclose(stream);
        std::free(text);
    }

    std::FILE* file() const { return stream; }

    // What was written; the stream is closed.
    std::string take()
    {
        std::fclose(stream);
        stream = nullptr;
        return std::string(text, size);
    }

private:
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream;
};

// The runs of a series, several at a time: each part of a pool takes the
// next run from a counter, each run draws from a stream of its own seed
// and writes to a buffer of its own, and a run is reported, in the order
// of the series, as soon as it and every run before it have ended: the
// bytes of one run after another. Once a stop signal came no run starts;
// every run that started is reported.
class SideBySide {
public:
    SideBySide(const TrainingSetup& setup, Statistics& runs, RunObserver& observer, int jobs)
        : setup_(setup),
          runs_(runs),
          observer_(observer),
          jobs_(jobs),
          threadsEach_(threadsPerJob(setup.options->threads, jobs)),
          length_(seriesLength(*setup.options)),
          ended_(static_cast<std::size_t>(length_))
    {
        kept_.ensemble = setup.options->ensemble > 1;
    }
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    TrainingReport train()
    {
        workOnThreads(jobs_, abandoned_, [this] { work(); });
        const bool outputFailed = !report_.runs.empty() && report_.runs.back().outcome.end == SolveEnd::OutputFailed;
        if (!outputFailed)
            finishSeries(setup_, kept_, report_);
        return std::move(report_);
    }

private:
    void work()
    {
        for (int r = nextRun(); r >= 0; r = nextRun())
            trainRun(r);
    }

    // The next run to start, or -1 when none is to: the series is done,
    // a signal asked it to end (after its first run started), or the
    // output failed.
    int nextRun()
    {
        if (abandoned_ || (*setup_.stop != 0 && next_.load() > 0))
            return -1;
        const int r = next_++;
        return r < length_ ? r : -1;
    }

    void trainRun(int r)
    {
        EndedRun& slot = ended_[static_cast<std::size_t>(r)];
        slot.run = runNumbered(*setup_.options, r);
        RandomStream stream(slot.run.seed);
        ProgressBuffer progress;
        slot.weights = trainOnce(setup_, slot.record, slot.run, {&stream, progress.file(), threadsEach_});
        slot.progress = progress.take();
        const std::lock_guard<std::mutex> lock(mutex_);
        slot.ended = true;
        while (!abandoned_ && reported_ < length_ && ended_[static_cast<std::size_t>(reported_)].ended)
            report(ended_[static_cast<std::size_t>(reported_++)]);
    }

    // Says what the run says in one run after another; under the lock.
    void report(EndedRun& slot)
    {
        observer_.runStarts(slot.run.number, slot.run.seed);
        // Flushed as the progress lines of one run after another are: a
        // run without any (--quiet) flushes nothing here.
        errno = 0;
        if (slot.run.outcome.end != SolveEnd::OutputFailed && !slot.progress.empty() &&
            (std::fputs(slot.progress.c_str(), stdout) == EOF || std::fflush(stdout) != 0)) {
            slot.run.outcome.end = SolveEnd::OutputFailed;
            slot.run.outputError = errno;
        }
        report_.runs.push_back(slot.run);
        observer_.runEnded(report_.runs.back());
        if (slot.run.outcome.end == SolveEnd::OutputFailed) {
            abandoned_ = true;
            return;
        }
        runs_.append(slot.record);
        keep(report_, slot.weights, kept_);
        slot.weights = std::vector<double>();
        slot.progress = std::string();
    }

    const TrainingSetup& setup_;
    Statistics& runs_;
    RunObserver& observer_;
    const int jobs_;
    const int threadsEach_;  // of each run's evaluations: the threads asked for shared out over the jobs
    const int length_;
    std::vector<EndedRun> ended_;  // a run's place is its own part's until it ended, then the lock's
    std::atomic<int> next_{0};
    std::atomic<bool> abandoned_{false};  // an output failed, or a run threw
    std::mutex mutex_;
    int reported_ = 0;  // under the lock, as the rest below
    TrainingReport report_;
    KeptWeights kept_;
};

}  // namespace

bool betterRun(const RunReport& run, const RunReport* best)
{
    return best == nullptr || score(run) < score(*best) || std::isnan(score(*best));
}

bool finiteWeights(const std::vector<double>& weights)
{
    for (double weight : weights)
        if (!std::isfinite(weight))
            return false;
    return true;
}

TrainingReport train(const TrainingSetup& setup, Statistics& runs, RunObserver& observer)
{
    const TrainOptions& options = *setup.options;
    const int length = seriesLength(options);
    const int jobs = std::min(options.jobs, length);
    if (jobs > 1)
        return SideBySide(setup, runs, observer, jobs).train();
    TrainingReport report;
    KeptWeights kept;
    kept.ensemble = options.ensemble > 1;
    for (int r = 0; r < length; r++) {
        RunReport run = runNumbered(options, r);
        observer.runStarts(run.number, run.seed);
        std::unique_ptr<RandomStream> stream;
        if (options.jobs > 1)
            stream = std::make_unique<RandomStream>(run.seed);
        std::vector<double> weights = trainOnce(setup, runs, run, {stream.get(), stdout, options.threads});
        report.runs.push_back(run);
        observer.runEnded(report.runs.back());
        const SolveEnd end = run.outcome.end;
        if (end == SolveEnd::OutputFailed)
            return report;
        keep(report, weights, kept);
        if (end == SolveEnd::Interrupted)
            break;
    }
    finishSeries(setup, kept, report);
    return report;
}

const RunReport& fittedRun(const TrainingReport& report)
{
    return report.ensembled ? report.ensemble : report.runs.front();
}

int seriesLength(const TrainOptions& options)
{
    return options.ensemble > 1 ? options.ensemble : options.runs;
}

int threadsPerJob(int threads, int jobs)
{
    return std::max(1, threads / jobs);
}

void workOnThreads(int jobs, std::atomic<bool>& failed, const std::function<void()>& work)
{
    if (jobs <= 1) {
        work();
        return;
    }
    std::mutex mutex;
    std::exception_ptr failure;
    ThreadPool pool(jobs);
    pool.run([&](int) {
        try {
            work();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}
