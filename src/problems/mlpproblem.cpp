// The regression network's passes: on the calling thread, or shared over a
// pool (waves of ranges and of chains) with the same bits.
#include "problems/mlpproblem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "problems/hiddenlayer.h"
#include "problems/rowweight.h"
#include "threads/threadpool.h"

namespace {

double sigmoid(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

// The inputs of a point that a network over d inputs reads.
int pointInputs(const std::vector<double>& x, int d)
{
    return static_cast<int>(x.size()) < d ? static_cast<int>(x.size()) : d;
}

}  // namespace

// The output's bias as every pass adds it: last, to the units' sum. A
// network without one adds nothing, so that its outputs keep their bits.
struct OutputBias {
    bool on = false;
    double value = 0.0;

    void addTo(double* outputs, int count) const
    {
        if (!on)
            return;
        for (int p = 0; p < count; p++)
            outputs[p] = outputs[p] + value;
    }
    // The bias's gradient sum: the errors in pattern order.
    void addTerms(const double* e, int count, double* g, std::size_t at) const
    {
        if (!on)
            return;
        for (int p = 0; p < count; p++)
            g[at] = g[at] + e[p];
    }
};

namespace {

// Runs the layer over every pattern of data, a block at a time, and hands
// each block's first index, size and outputs to visit.
template <class Visit>
void forEachBlock(HiddenLayer& layer, const OutputBias& bias, const Dataset& data, Visit visit)
{
    const int inputs = NetworkProblem::availableInputs(data, layer.d());
    const std::size_t stride = static_cast<std::size_t>(data.dimension());
    double outputs[HiddenLayer::kBlock];
    for (int start = 0; start < data.count(); start += HiddenLayer::kBlock) {
        const int count = std::min(HiddenLayer::kBlock, data.count() - start);
        layer.forward(data.xRow(start), stride, count, inputs, outputs);
        bias.addTo(outputs, count);
        visit(start, count, outputs);
    }
}

// Blocks of one range of a threaded pass at most (see forEachSharedBlock
// and sharedErrorSums): enough that a hand-off costs little beside them, few
// enough to stay in the caches; and ranges a thread at least where the set
// allows: a wave starts and ends with threads idle, which more ranges keep
// short.
constexpr int kRangeBlocks = 16;
constexpr int kRangesPerThread = 4;
// The error's sum costs about as much as this many chains of the gradient.
constexpr int kErrorChains = 1;

}  // namespace

// The storage of the threaded passes, kept from pass to pass.
struct PassBuffers {
    // A range of each thread: its outputs, errors and the units' values as
    // its forward pass leaves them, which a gradient's chains read in place;
    // and the ranges each group of chains has summed, or a value pass has
    // visited, on cache lines of their own.
    struct Range {
        std::vector<double> outputs;
        std::vector<double> errors;  // weighed by the patterns' weights, if any
        std::vector<double> losses;  // with weights: each pattern's weighed squared error
        std::vector<double> activation;
    };
    int range = 0;  // patterns
    std::vector<Range> ranges;  // [thread]
    struct alignas(64) Progress {
        std::atomic<int> summed{0};
    };
    std::vector<Progress> groups;  // [group]

    void layOutRanges(int threads, const HiddenLayer& layer, int patterns)
    {
        const int blocks = std::min(kRangeBlocks, HiddenLayer::blocksOf(patterns) / (kRangesPerThread * threads));
        range = std::max(1, blocks) * HiddenLayer::kBlock;
        ranges.resize(static_cast<std::size_t>(threads));
        if (groups.size() != static_cast<std::size_t>(threads))
            groups = std::vector<Progress>(static_cast<std::size_t>(threads));
        for (Range& r : ranges) {
            r.outputs.resize(range);
            r.errors.resize(range);
            r.losses.resize(range);
            r.activation.resize(layer.activationSize(range));
        }
    }

    // The outputs of `count` patterns from `first` on into the range of
    // thread `part`, and their units' values where its chains read them.
    void formOutputs(int part, int first, int count, const HiddenLayer& layer, const OutputBias& bias,
                     const Dataset& data, int inputs)
    {
        Range& storage = ranges[static_cast<std::size_t>(part)];
        const std::size_t stride = static_cast<std::size_t>(data.dimension());
        const std::size_t units = static_cast<std::size_t>(layer.units());
        for (int offset = 0; offset < count; offset += HiddenLayer::kBlock) {
            const int block = std::min(HiddenLayer::kBlock, count - offset);
            double* outputs = storage.outputs.data() + offset;
            layer.forwardInto(data.xRow(first + offset), stride, block, inputs,
                              storage.activation.data() + offset * units, outputs);
            bias.addTo(outputs, block);
        }
    }
};

namespace {

// Runs add() once `done` has reached r, as the thread of range r - 1
// leaves it, and then moves it on to r + 1: the hand-off of a sum in
// pattern order from the thread of range r - 1 to the thread of range r.
template <class Add>
void addInTurn(std::atomic<int>& done, int r, Add add)
{
    ThreadPool::waitUntil([&] { return done.load(std::memory_order_acquire) == r; });
    add();
    done.store(r + 1, std::memory_order_release);
}

// forEachBlock over the pool's threads in one job: thread t forms ranges t,
// t + threads, ... alone and visits each in its turn, once the range before
// has been visited on another thread. The visits run one at a time in
// pattern order, each on the thread that formed its outputs, and no thread
// waits for the others at a barrier.
template <class Visit>
void forEachSharedBlock(ThreadPool& pool, PassBuffers& buffers, const HiddenLayer& layer, const OutputBias& bias,
                        const Dataset& data, Visit visit)
{
    const int parts = pool.threads();
    const int patterns = data.count();
    buffers.layOutRanges(parts, layer, patterns);
    const int range = buffers.range;
    const int ranges = (patterns + range - 1) / range;
    const int inputs = NetworkProblem::availableInputs(data, layer.d());
    std::atomic<int>& visited = buffers.groups[0].summed;
    visited.store(0, std::memory_order_relaxed);
    pool.run([&](int part) {
        const double* outputs = buffers.ranges[static_cast<std::size_t>(part)].outputs.data();
        for (int r = part; r < ranges; r += parts) {
            const int first = r * range;
            const int count = std::min(range, patterns - first);
            buffers.formOutputs(part, first, count, layer, bias, data, inputs);
            addInTurn(visited, r, [&] { visit(first, count, outputs); });
        }
    });
}

// forEachBlock on the pool's threads in buffers, or without a pool on the
// calling thread alone.
template <class Visit>
void forEachBlock(ThreadPool* pool, PassBuffers& buffers, HiddenLayer& layer, const OutputBias& bias,
                  const Dataset& data, Visit visit)
{
    if (pool == nullptr)
        forEachBlock(layer, bias, data, visit);
    else
        forEachSharedBlock(*pool, buffers, layer, bias, data, visit);
}

double squaredError(ThreadPool* pool, PassBuffers& buffers, HiddenLayer& layer, const OutputBias& bias,
                    const Dataset& data)
{
    double sum = 0.0;
    const double* w = data.weights();
    const double* targets = data.targets();
    // One loop of each kind: a test per pattern would cost the plain pass.
    forEachBlock(pool, buffers, layer, bias, data, [&](int start, int count, const double* outputs) {
        const double* y = targets + start;
        if (w == nullptr) {
            for (int p = 0; p < count; p++) {
                const double diff = outputs[p] - y[p];
                sum = sum + diff * diff;
            }
            return;
        }
        for (int p = 0; p < count; p++) {
            const double diff = outputs[p] - y[p];
            sum = sum + weighed(w[start + p], diff * diff);
        }
    });
    return sum;
}

// The terms of `count` patterns of errors e for the weights from `used` to
// `width`, which take part in nothing. A zero derivative still takes part:
// 0 times a non-finite error is NaN.
void addUnusedTerms(std::size_t used, std::size_t width, const double* e, int count, double* g)
{
    for (std::size_t m = used; m < width; m++) {
        for (int p = 0; p < count; p++)
            g[m] = 0.0 * e[p] + g[m];
    }
}

// error plus the squares of `count` errors, in order.
double addSquares(double error, const double* e, int count)
{
    for (int p = 0; p < count; p++)
        error = error + e[p] * e[p];
    return error;
}

// error plus `count` losses, in order.
double addLosses(double error, const double* loss, int count)
{
    for (int p = 0; p < count; p++)
        error = error + loss[p];
    return error;
}

}  // namespace

namespace {

int checkedDimension(int nodes, int d, bool outputBias)
{
    const long long count = MlpProblem::weightCount(nodes, d, outputBias);
    if (count > std::numeric_limits<int>::max())
        throw std::length_error("the network's weights do not fit an int dimension");
    return static_cast<int>(count);
}

// The decay of a network with an output bias reaches its weights and none
// of its biases, as the toolkits whose network that is decay it: a bias
// shifts a unit's sum or the output, which makes no curve steeper.
std::vector<unsigned char> weightsOnly(int nodes, int d)
{
    const std::size_t block = static_cast<std::size_t>(d) + 2;
    std::vector<unsigned char> reached(static_cast<std::size_t>(std::max(nodes, 0)) * block + 1, 1);
    for (std::size_t bias = block - 1; bias < reached.size(); bias += block)
        reached[bias] = 0;
    reached.back() = 0;
    return reached;
}

}  // namespace

long long MlpProblem::weightCount(int nodes, int d, bool outputBias)
{
    return (nodes < 0 ? 0LL : static_cast<long long>(nodes)) * (static_cast<long long>(d) + 2) + (outputBias ? 1 : 0);
}

MlpProblem::MlpProblem(int nodes, Dataset* train) : MlpProblem(nodes, train, false)
{
}

MlpProblem::MlpProblem(int nodes, Dataset* train, bool withOutputBias)
    : NetworkProblem(checkedDimension(nodes, train->dimension(), withOutputBias), train),
      passLayer(std::make_unique<HiddenLayer>(std::vector<double>(), train->dimension())),
      passBuffers(std::make_unique<PassBuffers>()),
      outputBias(withOutputBias)
{
    // Without an output bias any point: its whole blocks are the units.
    anyLength = !withOutputBias;
    fillsGradientInPlace(typeid(MlpProblem));
    if (withOutputBias)
        decayed = weightsOnly(nodes, train->dimension());
}

double MlpProblem::sig(double x) const
{
    return sigmoid(x);
}

double MlpProblem::sigder(double x) const
{
    const double s = sig(x);
    return (1.0 - s) * s;
}

int MlpProblem::inputCount() const
{
    return trainSet->dimension();
}

std::size_t MlpProblem::unitWeightsEnd() const
{
    return weight.size() - (outputBias ? 1 : 0);
}

OutputBias MlpProblem::bias() const
{
    return outputBias ? OutputBias{true, weight.back()} : OutputBias{};
}

double MlpProblem::getOutput(const std::vector<double>& x) const
{
    HiddenLayer& layer = layerForValues();
    double output;
    layer.forward(x.data(), 0, 1, pointInputs(x, layer.d()), &output);
    bias().addTo(&output, 1);
    return output;
}

std::vector<double> MlpProblem::getOutputs(const Dataset* data) const
{
    HiddenLayer& layer = layerForValues();
    std::vector<double> outputs(data->count());
    PassBuffers& buffers = *passBuffers;
    forEachBlock(poolFor(*data), buffers, layer, bias(), *data, [&](int start, int count, const double* block) {
        std::copy(block, block + count, outputs.begin() + start);
    });
    return outputs;
}

double MlpProblem::getTrainError() const
{
    return getTestError(trainSet);
}

double MlpProblem::getTestError(Dataset* test) const
{
    HiddenLayer& layer = layerForValues();
    PassBuffers& buffers = *passBuffers;
    return squaredError(poolFor(*test), buffers, layer, bias(), *test);
}

double MlpProblem::getClassTestError(Dataset* test) const
{
    HiddenLayer& layer = layerForValues();
    double wrong = 0.0;
    PassBuffers& buffers = *passBuffers;
    forEachBlock(poolFor(*test), buffers, layer, bias(), *test, [&](int start, int count, const double* outputs) {
        for (int p = 0; p < count; p++) {
            const double targetClass = test->getClass(start + p);
            const double outputClass = test->getClass(outputs[p]);
            const bool right = std::fabs(outputClass - targetClass) <= ClassIndex::kTolerance;
            if (!right)
                wrong = wrong + 1.0;
        }
    });
    return wrong * 100.0 / static_cast<double>(test->count());
}

double MlpProblem::trainingLoss()
{
    return squaredError(poolFor(*trainSet), *passBuffers, layerForValues(), bias(), *trainSet);
}

HiddenLayer& MlpProblem::layerForValues() const
{
    passLayer->assign(weight, inputCount(), activation, HiddenLayer::widestLanes(), HiddenLayer::Pass::Values);
    return *passLayer;
}

std::vector<double> MlpProblem::getDerivative(const std::vector<double>& x) const
{
    HiddenLayer& layer = layerForValues();
    const int d = layer.d();
    const int inputs = pointInputs(x, d);
    std::vector<double> r(weight.size(), 0.0);
    double output;
    layer.forward(x.data(), 0, 1, inputs, &output);
    for (int k = 0; k < layer.units(); k++) {
        const size_t p = k * layer.blockWidth();
        const double s = layer.activation(0, k);
        const double h = layer.slope(0, k);
        const double v = layer.outWeight(k);
        r[p + d + 1] = v * h;
        r[p] = s;
        for (int j = 0; j < inputs; j++)
            r[p + 1 + j] = (x[j] * h) * v;
    }
    if (outputBias)
        r.back() = 1.0;
    return r;
}

double MlpProblem::trainingLossGradient(std::vector<double>& g)
{
    passLayer->assign(weight, inputCount(), activation);
    ThreadPool* threads = poolFor(*trainSet);
    const double error = threads != nullptr ? sharedErrorSums(*threads, g) : errorSums(g);
    passLayer->gradientSums(g.data());
    for (double& sum : g)
        sum = sum + sum;
    return error;
}

// One forward pass per block serves the output, the error and the
// derivatives: the output is the sum of the same sigmoid values, in the same
// unit order, that getTrainError's pass computes, and the error is summed
// as it sums it.
double MlpProblem::errorSums(std::vector<double>& result)
{
    HiddenLayer& layer = *passLayer;
    const Dataset& data = *trainSet;
    const int inputs = NetworkProblem::availableInputs(data, layer.d());
    double* g = result.data();
    const OutputBias outBias = bias();
    const std::size_t unitsEnd = unitWeightsEnd();
    const double* w = data.weights();
    const std::size_t stride = static_cast<std::size_t>(data.dimension());
    const double* targets = data.targets();
    double error = 0.0;
    forEachBlock(layer, outBias, data, [&](int start, int count, const double* outputs) {
        double e[HiddenLayer::kBlock];
        for (int p = 0; p < count; p++) {
            e[p] = outputs[p] - targets[start + p];
            if (w != nullptr) {
                error = error + weighed(w[start + p], e[p] * e[p]);
                e[p] = weighed(w[start + p], e[p]);
            } else {
                error = error + e[p] * e[p];
            }
        }
        layer.addErrorTerms(0, data.xRow(start), stride, count, inputs, e);
        addUnusedTerms(layer.used(), unitsEnd, e, count, g);
        outBias.addTerms(e, count, g, unitsEnd);
    });
    return error;
}

// Each chain must add its terms in pattern order, so the patterns are cut
// into ranges and the chains into one group a thread, and the groups pass
// from thread to thread like a wave: thread t forms ranges t, t + threads,
// ... alone and adds each group's terms for them, group after group, each
// as soon as that group has summed the range before on another thread. A
// thread reads only what it formed, only the chains' sums travel, and a
// thread behind the others holds up only the groups that wait for it, not
// every thread at a barrier. The last group, of fewer chains, also sums the
// error and the weights that take part in nothing.
double MlpProblem::sharedErrorSums(ThreadPool& threads, std::vector<double>& result)
{
    const int parts = threads.threads();
    HiddenLayer& layer = *passLayer;
    PassBuffers& buffers = *passBuffers;
    const Dataset& data = *trainSet;
    const int patterns = data.count();
    buffers.layOutRanges(parts, layer, patterns);
    const int inputs = NetworkProblem::availableInputs(data, layer.d());
    const std::size_t stride = static_cast<std::size_t>(data.dimension());
    const int range = buffers.range;
    const int ranges = (patterns + range - 1) / range;
    const int chains = layer.chains(inputs);
    double* g = result.data();
    const OutputBias outBias = bias();
    const std::size_t unitsEnd = unitWeightsEnd();
    const double* w = data.weights();
    double error = 0.0;
    auto form = [&](int r, int part) {
        PassBuffers::Range& storage = buffers.ranges[static_cast<std::size_t>(part)];
        const int first = r * range;
        const int count = std::min(range, patterns - first);
        buffers.formOutputs(part, first, count, layer, outBias, data, inputs);
        const double* outputs = storage.outputs.data();
        double* e = storage.errors.data();
        for (int p = 0; p < count; p++)
            e[p] = outputs[p] - data.getYPoint(first + p);
        if (w == nullptr)
            return;
        double* loss = storage.losses.data();
        for (int p = 0; p < count; p++) {
            loss[p] = weighed(w[first + p], e[p] * e[p]);
            e[p] = weighed(w[first + p], e[p]);
        }
    };
    auto add = [&](int r, int group, int part) {
        const PassBuffers::Range& storage = buffers.ranges[static_cast<std::size_t>(part)];
        const int first = r * range;
        const int count = std::min(range, patterns - first);
        const double* e = storage.errors.data();
        const ThreadPool::Range mine = ThreadPool::share(chains + kErrorChains, group, parts);
        layer.addToChains(std::min(mine.first, chains), std::min(mine.last, chains), data.xRow(first), stride, count,
                          inputs, e, storage.activation.data());
        if (group != parts - 1)
            return;
        error = w != nullptr ? addLosses(error, storage.losses.data(), count) : addSquares(error, e, count);
        addUnusedTerms(layer.used(), unitsEnd, e, count, g);
        outBias.addTerms(e, count, g, unitsEnd);
    };
    for (PassBuffers::Progress& group : buffers.groups)
        group.summed.store(0, std::memory_order_relaxed);
    threads.run([&](int part) {
        for (int r = part; r < ranges; r += parts) {
            form(r, part);
            for (int group = 0; group < parts; group++)
                addInTurn(buffers.groups[static_cast<std::size_t>(group)].summed, r, [&] { add(r, group, part); });
        }
    });
    return error;
}

MlpProblem::~MlpProblem() = default;
