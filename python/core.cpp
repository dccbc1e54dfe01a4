// The fitting and the predictions behind the Python estimators: the
// framework's problems and solvers, driven as mlptrain drives them, so that
// a fit from Python and one from the program give the same bits.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>
#include <cmath>
#include <csignal>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "solvers/bfgs.h"
#include "problems/classifierproblem.h"
#include "data/ensemble.h"
#include "solvers/gradientwithls.h"
#include "data/inputcolumns.h"
#include "solvers/lbfgs.h"
#include "problems/mlpproblem.h"
#include "problems/multitargetproblem.h"
#include "data/network.h"
#include "threads/randomstream.h"

namespace py = pybind11;

namespace {

// As mlptrain's --threads: more are a typing slip, not a machine.
constexpr int kMostThreads = 1024;

// Converted only when it is not float64 and C-contiguous already.
using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

struct FitSettings {
    int hidden = 10;
    std::string solver = "lbfgs";
    double decay = 0.0;
    long long maxIterations = 0;
    double tolerance = 0.001;
    double relativeTolerance = 0.0;
    unsigned seed = 1;
    bool scale = true;
    bool scaleTarget = true;
    int threads = 1;
    int ensemble = 1;  // members, from seeds seed, seed + 1, ...
    Activation activation = Activation::Sigmoid;
    bool outputBias = false;  // a regressor's output has a bias, which the decay leaves alone
};

// What a fit leaves besides the network.
struct FitOutcome {
    long long iterations = 0;
    std::string end;
    double loss = 0.0;  // the objective at the weights kept
    long long patterns = 0;  // the training rows
};

const char* endName(SolveEnd end)
{
    switch (end) {
    case SolveEnd::Converged:
        return "converged";
    case SolveEnd::Diverged:
        return "diverged";
    case SolveEnd::Stalled:
        return "stalled";
    case SolveEnd::NoDecrease:
        return "no decrease";
    case SolveEnd::Interrupted:
        return "interrupted";
    case SolveEnd::IterationLimit:
        return "iteration limit";
    case SolveEnd::OutputFailed:
        return "output failed";
    case SolveEnd::SmallDecrease:
        return "small decrease";
    case SolveEnd::EarlyStopped:
        return "early stopped";
    }
    return "unknown";
}

// Each fit draws its start from a stream of its own, the draws rand()
// gives after srand(seed): fits on several threads stay reproducible.
template <typename Solver, typename Network>
FitOutcome solveWith(Network& network, const FitSettings& settings, const volatile std::sig_atomic_t* stop,
                     std::vector<double>& weights)
{
    RandomStream stream(settings.seed);
    network.setRandomStream(&stream);
    Solver solver(&network);
    network.setRandomStream(nullptr);
    solver.setTolerance(settings.tolerance);
    solver.setMaxIterations(settings.maxIterations);
    solver.setRelativeTolerance(settings.relativeTolerance);
    solver.setProgressOutput(nullptr);
    const SolveOutcome outcome = solver.Solve(stop);
    weights = solver.getbestx();
    FitOutcome fit;
    fit.iterations = outcome.iteration;
    fit.end = endName(outcome.end);
    fit.loss = network.funmin(weights);
    return fit;
}

// stop: when not null, the run ends after the iteration in which it became nonzero.
template <typename Network>
FitOutcome solve(Network& network, const FitSettings& settings, const volatile std::sig_atomic_t* stop,
                 std::vector<double>& weights)
{
    network.setDecay(settings.decay);
    network.setActivation(settings.activation);
    network.setThreads(settings.threads);
    if (settings.solver == "lbfgs")
        return solveWith<LBFGS>(network, settings, stop, weights);
    if (settings.solver == "bfgs")
        return solveWith<BFGS>(network, settings, stop, weights);
    return solveWith<GradientWithLS>(network, settings, stop, weights);
}

void require(bool holds, const std::string& problem)
{
    if (!holds)
        throw std::invalid_argument(problem);
}

void checkSettings(const FitSettings& settings)
{
    require(settings.solver == "lbfgs" || settings.solver == "bfgs" || settings.solver == "descent",
            "solver: '" + settings.solver + "' is not 'lbfgs', 'bfgs' or 'descent'");
    require(settings.hidden >= 1, "hidden: " + std::to_string(settings.hidden) + " is not a whole number from 1 up");
    require(settings.tolerance > 0.0, "tol: not a positive number");
    require(settings.decay >= 0.0, "decay: not a number of 0 or more");
    require(settings.relativeTolerance >= 0.0, "rel_tol: not a number of 0 or more");
    require(settings.maxIterations >= 0, "max_iter: negative (0: no limit)");
    require(settings.threads >= 1 && settings.threads <= kMostThreads,
            "threads: not a whole number from 1 to " + std::to_string(kMostThreads));
    require(settings.ensemble >= 1, "ensemble: not a whole number from 1 up");
    require(static_cast<unsigned long long>(settings.seed) + static_cast<unsigned>(settings.ensemble) - 1 <=
                std::numeric_limits<unsigned>::max(),
            "ensemble: its members' seeds would go beyond " + std::to_string(std::numeric_limits<unsigned>::max()));
}

// SIGINT while a fit runs on the main thread: the fit ends after its current
// iteration, and the handler that was there before (Python's, which marks the
// signal for the interpreter) runs too. Python takes signals on its main
// thread only, so fits on other threads are left to end as they would.
volatile std::sig_atomic_t interruptRequested = 0;
struct sigaction replacedInterrupt {};

extern "C" void onInterrupt(int signal, siginfo_t* info, void* context)
{
    interruptRequested = 1;
    if ((replacedInterrupt.sa_flags & SA_SIGINFO) != 0)
        replacedInterrupt.sa_sigaction(signal, info, context);
    else
        replacedInterrupt.sa_handler(signal);
}

// While it lives, SIGINT goes through onInterrupt: on the main thread only,
// and only when the handler before is one to call (not the default, not
// ignored, which stay as they are). Made with the GIL held.
class InterruptStop {
public:
    InterruptStop()
    {
        if (!onMainThread() || sigaction(SIGINT, nullptr, &replacedInterrupt) != 0 || !callable(replacedInterrupt))
            return;
        struct sigaction action {};
        action.sa_sigaction = onInterrupt;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        action.sa_mask = replacedInterrupt.sa_mask;
        interruptRequested = 0;
        installed = sigaction(SIGINT, &action, nullptr) == 0;
    }
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;
    ~InterruptStop()
    {
        if (installed)
            sigaction(SIGINT, &replacedInterrupt, nullptr);
    }

    // The flag a solver's Solve stops on; null when SIGINT was left alone.
    const volatile std::sig_atomic_t* flag() const { return installed ? &interruptRequested : nullptr; }

private:
    bool installed = false;

    static bool onMainThread()
    {
        const py::module_ threading = py::module_::import("threading");
        return threading.attr("current_thread")().is(threading.attr("main_thread")());
    }
    static bool callable(const struct sigaction& action)
    {
        return (action.sa_flags & SA_SIGINFO) != 0 || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
    }
};

// work(stop) without the GIL, stop the flag of an InterruptStop; a signal
// that came meanwhile is then raised in Python (KeyboardInterrupt for SIGINT).
template <typename Work>
auto interruptible(Work work)
{
    auto result = [&] {
        const InterruptStop interrupt;
        py::gil_scoped_release unlocked;
        return work(interrupt.flag());
    }();
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    return result;
}

// work() without the GIL: a prediction, one pass that a signal need not
// cut short; Python raises it once the call returns.
template <typename Work>
auto withoutGil(Work work)
{
    const py::gil_scoped_release unlocked;
    return work();
}

// The rows of X as a dataset, each value mapped by inputs (an empty map
// keeps it), with the targets y mapped by targets (zeros when y is null).
void fillDataset(const Array& x, const double* y, const InputScaling& inputs, const TargetScaling& targets,
                 Dataset& data)
{
    if (x.ndim() != 2)
        throw std::invalid_argument("X is not a matrix");
    const py::ssize_t n = x.shape(0);
    const py::ssize_t d = x.shape(1);
    if (n > INT_MAX || d > INT_MAX)
        throw std::invalid_argument("X has more rows or columns than a dataset holds");
    const double* values = x.data();
    std::vector<double> rows(static_cast<size_t>(n * d));
    for (py::ssize_t i = 0; i < n; i++)
        for (int j = 0; j < static_cast<int>(d); j++)
            rows[static_cast<size_t>(i * d + j)] = inputs.map(j, values[i * d + j]);
    std::vector<double> mapped(static_cast<size_t>(n), 0.0);
    if (y != nullptr)
        for (size_t i = 0; i < mapped.size(); i++)
            mapped[i] = targets.map(y[i]);
    data.setData(static_cast<int>(d), std::move(rows), std::move(mapped));
}

const double* targetsOf(const Array& x, const Array& y)
{
    if (y.ndim() != 1 || y.shape(0) != x.shape(0))
        throw std::invalid_argument("y does not have one value per row of X");
    return y.data();
}

// A fitted network, as its file keeps it, and how its fit ended.
class Model {
public:
    SavedNetwork network;
    FitOutcome fit;

    py::array_t<double> outputs(const Array& x) const
    {
        checkKind(false);
        Dataset data;
        rowsOf(x, data);
        const std::vector<double> values = withoutGil([&] { return averagedOutputs(network, data); });
        const int targets = targetCount(network);
        if (targets == 1)
            return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
        py::array_t<double> result({x.shape(0), static_cast<py::ssize_t>(targets)});
        std::copy(values.begin(), values.end(), result.mutable_data());
        return result;
    }

    // K to a row, in class order.
    py::array_t<double> probabilities(const Array& x) const
    {
        const std::vector<double> values = averagedProbabilitiesOf(x);
        py::array_t<double> result({x.shape(0), static_cast<py::ssize_t>(classCount())});
        std::copy(values.begin(), values.end(), result.mutable_data());
        return result;
    }

    // The most probable class of every row, the lowest number on a tie, as
    // mlppredict names it; -1 for a row that has none, whose probabilities
    // are not numbers (a logit that overflowed) and which the program's Class
    // Error counts wrong.
    py::array_t<int> classes(const Array& x) const
    {
        const std::vector<int> values = mostProbableClasses(averagedProbabilitiesOf(x), classCount());
        return py::array_t<int>(static_cast<py::ssize_t>(values.size()), values.data());
    }

    py::bytes text() const { return py::bytes(networkText(network)); }

    std::string describe() const { return describeNetwork(network); }

    // A table's columns, one input each, or none; how the network was made.
    void setMade(const std::vector<py::bytes>& columns, const py::bytes& targetName,
                 const std::vector<std::pair<std::string, std::string>>& about)
    {
        if (!columns.empty() && columns.size() != static_cast<size_t>(network.inputs))
            throw std::invalid_argument("the columns are not one per input");
        network.columns.clear();
        for (const py::bytes& name : columns)
            network.columns.push_back(InputColumn{name, {}, false, 0.0, 0});
        network.targetName = targetName;
        network.about = about;
    }

    // What the estimator takes as its features: the table's columns, else the inputs.
    int features() const { return network.columns.empty() ? network.inputs : static_cast<int>(network.columns.size()); }

    py::list columnNames() const
    {
        py::list names;
        for (const InputColumn& column : network.columns)
            names.append(py::bytes(column.name));
        return names;
    }

    // The columns whose cells the network encodes, a column of words or one
    // whose missing cells are filled: a prediction takes them from a frame,
    // by name.
    py::list encodedColumns() const
    {
        py::list names;
        for (const InputColumn& column : network.columns)
            if (column.words() || column.filled)
                names.append(py::bytes(column.name));
        return names;
    }

    // The inputs of a table's rows before the scaling, cells[j] the cells of
    // columns[j] as text, a missing one empty; the rows' inputs, what the
    // columns refused (None: nothing), and the cells of an unseen level that
    // zero gave 0s, with the first of them.
    py::tuple encode(const std::vector<std::vector<std::string>>& cells, bool zero) const
    {
        require(cells.size() == network.columns.size(), "the cells are not one list per column");
        const size_t rows = cells.empty() ? 0 : cells[0].size();
        for (const std::vector<std::string>& column : cells)
            require(column.size() == rows, "the columns do not hold the same number of cells");
        InputEncoder encoder(network.columns, zero ? UnknownLevel::Zero : UnknownLevel::Refuse);
        py::array_t<double> inputs({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(encoder.inputs())});
        std::vector<std::string_view> row(cells.size());
        for (size_t i = 0; i < rows; i++) {
            for (size_t j = 0; j < cells.size(); j++)
                row[j] = cells[j][i];
            if (!encoder.encode(row.data(), i, inputs.mutable_data() + i * encoder.inputs()))
                return py::make_tuple(inputs, encoder.problem(), 0, py::none());
        }
        const py::object firstZeroed = encoder.zeroedCells() > 0 ? py::cast(encoder.firstZeroed()) : py::none();
        return py::make_tuple(inputs, py::none(), encoder.zeroedCells(), firstZeroed);
    }

    int classCount() const { return static_cast<int>(network.classNames.size()); }

    // As bytes: the names of a file that mlptrain wrote need not be UTF-8.
    py::list classNames() const
    {
        py::list names;
        for (const std::string& name : network.classNames)
            names.append(py::bytes(name));
        return names;
    }

private:
    void checkKind(bool classifier) const
    {
        if (network.classifier != classifier)
            throw std::invalid_argument(classifier ? "a regression network has no class probabilities"
                                                   : "a classifier has no regression outputs");
    }
    // The rows of X, scaled as the training rows were.
    void rowsOf(const Array& x, Dataset& data) const
    {
        fillDataset(x, nullptr, network.scaling, TargetScaling(), data);
    }
    std::vector<double> averagedProbabilitiesOf(const Array& x) const
    {
        checkKind(true);
        Dataset data;
        rowsOf(x, data);
        return withoutGil([&] { return averagedProbabilities(network, data); });
    }
};

SavedNetwork savedShape(const Dataset& train, const FitSettings& settings, const InputScaling& scaling)
{
    SavedNetwork network;
    network.inputs = train.dimension();
    network.hidden = settings.hidden;
    network.activation = settings.activation;
    network.scaling = scaling;
    network.outputBias = settings.outputBias;
    return network;
}

// What a fit maps its rows by, and the plain targets' pattern classes.
struct TrainingMaps {
    InputScaling inputs;
    TargetScaling targets;
    std::vector<double> classes;
};

// The rows' weights, which the estimators have checked; none: every row
// weighs 1.
void weighRows(const std::optional<Array>& weights, Dataset& train)
{
    if (!weights)
        return;
    if (weights->ndim() != 1 || weights->shape(0) != train.count())
        throw std::invalid_argument("sample_weight does not have one value per row of X");
    train.setWeights(std::vector<double>(weights->data(), weights->data() + weights->shape(0)));
}

// train: the rows of X and the targets y, weighed by weights, the inputs
// mapped when scale holds, the targets when scaleTarget does. The maps are
// fitted to a plain copy (its rows of weight 0 left out), which goes before
// the mapped one is made: the framework never holds X twice.
TrainingMaps trainingSet(const Array& x, const double* y, const std::optional<Array>& weights, bool scale,
                         bool scaleTarget, Dataset& train)
{
    TrainingMaps maps;
    fillDataset(x, y, maps.inputs, maps.targets, train);
    weighRows(weights, train);
    if (scale)
        maps.inputs = InputScaling::fit(train);
    if (scaleTarget)
        maps.targets = TargetScaling::fit(train);
    maps.classes = train.getPatternClass();
    if (maps.inputs.columns() > 0 || !maps.targets.empty()) {
        train.setData(0, {}, {});  // the plain copy let go
        fillDataset(x, y, maps.inputs, maps.targets, train);
        weighRows(weights, train);
    }
    return maps;
}

// Whether an end is one the estimators warn of: the fit did not converge.
bool warnedEnd(const std::string& end)
{
    return end != "converged" && end != "small decrease" && end != "early stopped";
}

// Fits settings.ensemble networks, member m from seed + m, each by
// fitMember(settings, stop, weights), one after another; the network holds
// their weights in order. The fit's iterations are the most any member
// took, its end an interrupted member's, else the first that did not
// converge, else the first's, its loss the members' mean. A signal ends the
// members.
template <typename FitMember>
FitOutcome fitMembers(const FitSettings& settings, const volatile std::sig_atomic_t* stop, SavedNetwork& network,
                      FitMember fitMember)
{
    FitOutcome whole;
    double lossSum = 0.0;
    int members = 0;
    for (int m = 0; m < settings.ensemble && (stop == nullptr || *stop == 0); m++) {
        FitSettings member = settings;
        member.seed = settings.seed + static_cast<unsigned>(m);
        std::vector<double> weights;
        const FitOutcome fit = fitMember(member, stop, weights);
        network.weights.insert(network.weights.end(), weights.begin(), weights.end());
        if (settings.ensemble > 1)
            network.seeds.push_back(member.seed);
        const bool decides = m == 0 || (warnedEnd(fit.end) && !warnedEnd(whole.end)) || fit.end == "interrupted";
        whole.end = decides ? fit.end : whole.end;
        whole.iterations = std::max(whole.iterations, fit.iterations);
        lossSum = m == 0 ? fit.loss : lossSum + fit.loss;
        members++;
    }
    whole.loss = members == 1 ? lossSum : lossSum / static_cast<double>(members);
    return whole;
}

// y's K >= 2 columns the targets of train, each mapped by its own map under
// scaleTarget; the inputs as trainingSet maps them. The maps are fitted to
// a plain copy first, as trainingSet's are.
TargetMaps severalTargetsSet(const Array& x, const Array& y, const std::optional<Array>& weights,
                             const FitSettings& settings, InputScaling& inputs, Dataset& train)
{
    if (y.shape(0) != x.shape(0))
        throw std::invalid_argument("y does not have one row per row of X");
    if (y.shape(1) > MultiTargetProblem::kMaxTargets)
        throw std::invalid_argument("y has more columns than targets a network fits");
    const int k = static_cast<int>(y.shape(1));
    const std::vector<double> targets(y.data(), y.data() + y.size());
    fillDataset(x, nullptr, inputs, TargetScaling(), train);
    train.setTargets(k, std::vector<double>(targets));
    weighRows(weights, train);
    const TargetMaps maps = settings.scaleTarget ? fitTargetMaps(train) : TargetMaps();
    if (settings.scale)
        inputs = InputScaling::fit(train);
    if (inputs.columns() > 0 || !maps.empty()) {
        train.setData(0, {}, {});
        fillDataset(x, nullptr, inputs, TargetScaling(), train);
        std::vector<double> mapped = targets;
        for (size_t at = 0; at < mapped.size() && !maps.empty(); at++)
            mapped[at] = maps[at % maps.size()].map(mapped[at]);
        train.setTargets(k, std::move(mapped));
        weighRows(weights, train);
    }
    return maps;
}

Model fitSeveralTargets(const Array& x, const Array& y, const FitSettings& settings,
                        const std::optional<Array>& weights)
{
    Dataset train;
    InputScaling inputs;
    const TargetMaps maps = severalTargetsSet(x, y, weights, settings, inputs, train);
    return interruptible([&](const volatile std::sig_atomic_t* stop) {
        Model model;
        model.network = savedShape(train, settings, inputs);
        model.fit = fitMembers(settings, stop, model.network,
                               [&](const FitSettings& member, const volatile std::sig_atomic_t* flag,
                                   std::vector<double>& weights) {
                                   MultiTargetProblem problem(member.hidden, train.targetCount(), &train);
                                   return solve(problem, member, flag, weights);
                               });
        model.fit.patterns = train.weighedCount();
        for (int k = 0; k < train.targetCount(); k++) {
            const TargetScaling map = maps.empty() ? TargetScaling() : maps[static_cast<size_t>(k)];
            if (k == 0)
                model.network.target = map;
            else
                model.network.moreTargets.push_back({"", map});
        }
        return model;
    });
}

Model fitRegressor(const Array& x, const Array& y, const FitSettings& settings, const std::optional<Array>& weights)
{
    checkSettings(settings);
    if (y.ndim() == 2 && y.shape(1) >= 2) {
        require(!settings.outputBias, "output_bias: the outputs of several targets have biases already");
        return fitSeveralTargets(x, y, settings, weights);
    }
    Dataset train;
    const TrainingMaps maps = trainingSet(x, targetsOf(x, y), weights, settings.scale, settings.scaleTarget, train);
    return interruptible([&](const volatile std::sig_atomic_t* stop) {
        Model model;
        model.network = savedShape(train, settings, maps.inputs);
        model.fit = fitMembers(settings, stop, model.network,
                               [&](const FitSettings& member, const volatile std::sig_atomic_t* flag,
                                   std::vector<double>& weights) {
                                   MlpProblem problem(member.hidden, &train, member.outputBias);
                                   return solve(problem, member, flag, weights);
                               });
        model.fit.patterns = train.weighedCount();
        if (targetsAreClasses(maps.classes.size(), static_cast<size_t>(train.count())))
            model.network.classes = maps.classes;
        model.network.target = maps.targets;
        return model;
    });
}

// y holds class numbers 0 to names.size() - 1, every one present.
Model fitClassifier(const Array& x, const Array& y, const std::vector<std::string>& names, const FitSettings& settings,
                    const std::optional<Array>& weights)
{
    checkSettings(settings);
    const double* targets = targetsOf(x, y);
    const int classes = static_cast<int>(names.size());
    for (py::ssize_t i = 0; i < y.shape(0); i++)
        if (!ClassifierProblem::isClassNumber(targets[i], classes))
            throw std::invalid_argument("y holds a value that is not a class number");
    Dataset train;
    const TrainingMaps maps = trainingSet(x, targets, weights, settings.scale, false, train);
    return interruptible([&](const volatile std::sig_atomic_t* stop) {
        Model model;
        model.network = savedShape(train, settings, maps.inputs);
        model.network.classifier = true;
        model.network.classNames = names;
        model.fit = fitMembers(settings, stop, model.network,
                               [&](const FitSettings& member, const volatile std::sig_atomic_t* flag,
                                   std::vector<double>& weights) {
                                   ClassifierProblem problem(member.hidden, classes, &train);
                                   return solve(problem, member, flag, weights);
                               });
        model.fit.patterns = train.weighedCount();
        return model;
    });
}

// What a cell's column makes of it, as the estimators' messages tell it apart.
const char* problemKind(ColumnProblem::Kind kind)
{
    switch (kind) {
    case ColumnProblem::Kind::NotANumber:
        return "not a number";
    case ColumnProblem::Kind::Missing:
        return "missing";
    case ColumnProblem::Kind::UnknownLevel:
        return "unknown level";
    default:
        return "other";
    }
}

// where names the text in a message: its file, or what held it.
Model modelOfText(const std::string& text, const std::string& where)
{
    Model model;
    NetworkFileReport report;
    if (!readNetworkText(text, model.network, report))
        throw std::invalid_argument(where + (report.line > 0 ? ":" + std::to_string(report.line) : std::string()) +
                                    ": " + report.problem);
    return model;
}

FitSettings settingsOf(int hidden, const std::string& solver, double decay, long long maxIterations, double tolerance,
                       double relativeTolerance, unsigned seed, bool scale, bool scaleTarget, int threads,
                       int ensemble, const std::string& activation, bool outputBias)
{
    FitSettings settings{hidden, solver, decay, maxIterations, tolerance, relativeTolerance, seed, scale, scaleTarget,
                         threads, ensemble};
    require(parseActivation(activation, settings.activation),
            "activation: '" + activation + "' is not 'sigmoid', 'tanh' or 'relu'");
    settings.outputBias = outputBias;
    return settings;
}

}  // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The networks of mlptrain: fitting and predicting; the estimators are in mlptrain.";
    m.attr("MOST_THREADS") = kMostThreads;
    m.attr("IDLE_MOVES_TO_STALL") = GradientDescent::kIdleMovesToStall;
    py::class_<FitSettings>(m, "FitSettings");
    m.def("settings", &settingsOf, py::arg("hidden"), py::arg("solver"), py::arg("decay"), py::arg("max_iter"),
          py::arg("tol"), py::arg("rel_tol"), py::arg("seed"), py::arg("scale"), py::arg("scale_target"),
          py::arg("threads"), py::arg("ensemble") = 1, py::arg("activation") = "sigmoid",
          py::arg("output_bias") = false);
    py::class_<ColumnProblem>(m, "ColumnProblem")
        .def_property_readonly("kind", [](const ColumnProblem& problem) { return problemKind(problem.kind); })
        .def_readonly("text", &ColumnProblem::text)
        .def_readonly("row", &ColumnProblem::row)
        .def_readonly("column", &ColumnProblem::column);
    py::class_<Model>(m, "Model")
        .def("outputs", &Model::outputs, py::arg("X"))
        .def("probabilities", &Model::probabilities, py::arg("X"))
        .def("classes", &Model::classes, py::arg("X"))
        .def("encode", &Model::encode, py::arg("cells"), py::arg("zero"))
        .def("text", &Model::text)
        .def("describe", &Model::describe)
        .def("set_made", &Model::setMade, py::arg("columns"), py::arg("target_name"), py::arg("about"))
        .def_property_readonly("features", &Model::features)
        .def_property_readonly("column_names", &Model::columnNames)
        .def_property_readonly("encoded_columns", &Model::encodedColumns)
        .def_property_readonly("target_name",
                               [](const Model& model) { return py::bytes(model.network.targetName); })
        .def_property_readonly("classifier", [](const Model& model) { return model.network.classifier; })
        .def_property_readonly("inputs", [](const Model& model) { return model.network.inputs; })
        .def_property_readonly("hidden", [](const Model& model) { return model.network.hidden; })
        .def_property_readonly("activation",
                               [](const Model& model) { return activationName(model.network.activation); })
        .def_property_readonly("output_bias", [](const Model& model) { return model.network.outputBias; })
        .def_property_readonly("members", [](const Model& model) { return memberCount(model.network); })
        .def_property_readonly("seeds", [](const Model& model) { return model.network.seeds; })
        .def_property_readonly("class_names", &Model::classNames)
        .def_property_readonly("n_iter", [](const Model& model) { return model.fit.iterations; })
        .def_property_readonly("end", [](const Model& model) { return model.fit.end; })
        .def_property_readonly("loss", [](const Model& model) { return model.fit.loss; })
        .def_property_readonly("patterns", [](const Model& model) { return model.fit.patterns; })
        .def_property_readonly("weights", [](const Model& model) { return model.network.weights; });
    m.def(
        "suggested_decay",
        [](bool classifier, int patterns) {
            return classifier ? ClassifierProblem::suggestedDecay(patterns) : MlpProblem::kSuggestedDecay;
        },
        py::arg("classifier"), py::arg("patterns"));
    m.def("fit_regressor", &fitRegressor, py::arg("X"), py::arg("y"), py::arg("settings"),
          py::arg("sample_weight") = py::none());
    m.def("fit_classifier", &fitClassifier, py::arg("X"), py::arg("y"), py::arg("names"), py::arg("settings"),
          py::arg("sample_weight") = py::none());
    m.def("from_text", [](const py::bytes& text, const std::string& where) { return modelOfText(text, where); },
          py::arg("text"), py::arg("where"));
}
