#include "training.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bfgs.h"
#include "classifierproblem.h"
#include "gradientwithls.h"
#include "lbfgs.h"
#include "mlpproblem.h"
#include "network.h"

namespace {

// --scale-target's map of the training targets; empty without it.
TargetScaling targetMapOf(const TrainingSetup& setup)
{
    return setup.options->scaleTarget ? TargetScaling::fit(*setup.train) : TargetScaling();
}

// The network's outputs for data, mapped back when its targets were mapped.
std::vector<double> outputsOf(const MlpProblem& network, const Dataset& data, const TargetScaling& targets)
{
    std::vector<double> outputs = network.getOutputs(&data);
    if (!targets.empty())
        for (double& output : outputs)
            output = targets.unmap(output);
    return outputs;
}

// The sum over the patterns of data of |target - output|, in their order.
double absoluteError(const std::vector<double>& outputs, const Dataset& data)
{
    double sum = 0.0;
    for (int i = 0; i < data.count(); i++)
        sum = sum + std::fabs(data.getYPoint(i) - outputs[static_cast<size_t>(i)]);
    return sum;
}

// A network fitted to mapped targets is judged by its outputs mapped back,
// against the targets as the files give them.
Results resultsOf(MlpProblem& network, const TrainingSetup& setup)
{
    Dataset& test = *setup.test;
    const TargetScaling targets = targetMapOf(setup);
    Results results;
    if (targets.empty()) {
        results.trainError = network.getTrainError();
        results.testError = network.getTestError(&test);
        results.classError = network.getClassTestError(&test);
    } else {
        results.trainError = targets.squaredError(network.getOutputs(setup.train), *setup.train);
        const std::vector<double> testOutputs = network.getOutputs(&test);
        results.testError = targets.squaredError(testOutputs, test);
        results.classError = targets.classError(testOutputs, test);
    }
    if (setup.options->summary) {
        results.trainAbsError = absoluteError(outputsOf(network, *setup.train, targets), *setup.train);
        results.testAbsError = absoluteError(outputsOf(network, test, targets), test);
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
template <typename Network>
class ValidationError final : public HeldOutError {
    Network& network;
    Dataset& heldOut;
    TargetScaling targets;

public:
    ValidationError(Network& n, Dataset& d, const TargetScaling& t) : network(n), heldOut(d), targets(t) {}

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
                          RunReport& run)
{
    const TrainOptions& options = *setup.options;
    solver.setTolerance(options.tolerance);
    solver.setMaxIterations(options.maxIterations);
    solver.setRelativeTolerance(options.relativeTolerance);
    if (options.quiet)
        solver.setProgressOutput(nullptr);
    std::unique_ptr<ValidationError<Network>> validationError;
    std::unique_ptr<EarlyStopping> stopping;
    if (setup.validation != nullptr) {
        validationError =
            std::make_unique<ValidationError<Network>>(network, *setup.validation, targetMapOf(setup));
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
std::vector<double> trainNetwork(Network& network, const TrainingSetup& setup, Statistics& runs, RunReport& run)
{
    const TrainOptions& options = *setup.options;
    network.setDecay(options.decay);
    network.setThreads(options.threads);
    if (options.solver == "lbfgs") {
        LBFGS solver(&network);
        return solve(solver, network, setup, runs, run);
    }
    if (options.solver == "bfgs") {
        BFGS solver(&network);
        return solve(solver, network, setup, runs, run);
    }
    GradientWithLS solver(&network);
    solver.setLineSearchMethod(options.lineSearch);
    return solve(solver, network, setup, runs, run);
}

std::vector<double> trainOnce(const TrainingSetup& setup, Statistics& runs, RunReport& run)
{
    std::srand(run.seed);
    if (setup.classNames != nullptr) {
        ClassifierProblem network(setup.options->hidden, static_cast<int>(setup.classNames->size()), setup.train);
        return trainNetwork(network, setup, runs, run);
    }
    const TargetScaling targets = targetMapOf(setup);
    Dataset mapped;
    if (!targets.empty())
        targets.apply(*setup.train, mapped);
    MlpProblem network(setup.options->hidden, targets.empty() ? setup.train : &mapped);
    return trainNetwork(network, setup, runs, run);
}

// What runs are compared by: the validation error (loss) of a run that
// has one, else the training error (loss).
double score(const RunReport& run)
{
    return run.validated ? run.validationError : run.results.trainError;
}

// Whether a run's score is lower than the best so far; a run whose score
// is not a number is never better.
bool better(const RunReport& run, const RunReport* best)
{
    return best == nullptr || score(run) < score(*best) || std::isnan(score(*best));
}

void save(const TrainingSetup& setup, std::vector<double> weights, TrainingReport& report)
{
    if (!finiteWeights(weights)) {
        report.save = SaveEnd::NotFinite;
        return;
    }
    SavedNetwork network;
    network.inputs = setup.train->dimension();
    network.hidden = setup.options->hidden;
    network.scaling = *setup.scaling;
    network.weights = std::move(weights);
    network.classifier = setup.classNames != nullptr;
    if (network.classifier)
        network.classNames = *setup.classNames;
    else
        network.classes = setup.train->getPatternClass();
    network.target = targetMapOf(setup);
    OutputFile& file = *setup.saveFile;
    std::string problem;
    if (file.write(networkText(network)) && commitAll({&file}, problem)) {
        report.save = SaveEnd::Saved;
        return;
    }
    report.save = SaveEnd::Failed;
    report.saveProblem = file.problem().empty() ? problem : file.problem();
}

}  // namespace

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
    TrainingReport report;
    std::vector<double> bestWeights;  // only the best run's network can be saved
    for (int r = 0; r < options.runs; r++) {
        RunReport run;
        run.number = r + 1;
        run.seed = options.seed + static_cast<unsigned>(r);
        observer.runStarts(run.number, run.seed);
        std::vector<double> weights = trainOnce(setup, runs, run);
        report.runs.push_back(run);
        observer.runEnded(report.runs.back());
        const SolveEnd end = run.outcome.end;
        if (end == SolveEnd::OutputFailed)
            return report;
        if (better(run, report.best < 0 ? nullptr : &report.runs[report.best])) {
            report.best = r;
            bestWeights = std::move(weights);
        }
        if (end == SolveEnd::Interrupted)
            break;
    }
    if (setup.saveFile != nullptr && report.best >= 0)
        save(setup, std::move(bestWeights), report);
    return report;
}
