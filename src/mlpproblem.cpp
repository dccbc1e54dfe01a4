#include "mlpproblem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "gradientmemo.h"
#include "hiddenlayer.h"
#include "threadpool.h"

namespace {

// The bounds of every weight, kept for the Problem interface; no solver reads them.
constexpr double kLeftMargin = -10.0;
constexpr double kRightMargin = 10.0;

double sigmoid(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

int availableInputs(const std::vector<double>& x, int d)
{
    return static_cast<int>(x.size()) < d ? static_cast<int>(x.size()) : d;
}

// The inputs of a dataset's patterns that a network over d inputs reads.
int availableInputs(const Dataset& data, int d)
{
    return data.dimension() < d ? data.dimension() : d;
}

// Runs the layer over every pattern of data, a block at a time, and hands
// each block's first index, size and outputs to visit.
template <class Visit>
void forEachBlock(HiddenLayer& layer, const Dataset& data, Visit visit)
{
    const int inputs = availableInputs(data, layer.d());
    const std::size_t stride = static_cast<std::size_t>(data.dimension());
    double outputs[HiddenLayer::kBlock];
    for (int start = 0; start < data.count(); start += HiddenLayer::kBlock) {
        const int count = std::min(HiddenLayer::kBlock, data.count() - start);
        layer.forward(data.xRow(start), stride, count, inputs, outputs);
        visit(start, count, outputs);
    }
}

// Blocks that a thread forms in one step of a threaded pass: enough that a
// hand-off costs little beside them, few enough that a step's rows stay in
// the caches.
constexpr int kBlocksPerThread = 4;

// Below this many patterns times weights a pass runs on the calling thread
// alone: the hand-offs would cost more than the threads gain.
constexpr long long kLeastSharedWork = 1LL << 18;

}  // namespace

// A threaded pass takes the patterns a superblock (kBlocksPerThread blocks a
// thread) at a time: each block's outputs, errors and rows of s and
// (1 - s) * s are formed on the threads; the sums over the superblock are
// then added, each in pattern order. Two superblocks' storage, one formed
// while the other is summed, and each thread's forward pass's scratch.
struct PassBuffers {
    int superblock = 0;  // patterns
    std::vector<double> outputs[2];
    std::vector<double> errors[2];
    std::vector<double> s[2];
    std::vector<double> h[2];
    std::vector<std::vector<double>> activation;

    // Resizes for `threads` threads and the layer; a gradient's pass needs
    // the errors and rows too.
    void layOut(int threads, const HiddenLayer& layer, bool forGradient)
    {
        superblock = threads * kBlocksPerThread * HiddenLayer::kBlock;
        const std::size_t rows = forGradient ? static_cast<std::size_t>(superblock) * layer.lanes() : 0;
        for (int b = 0; b < 2; b++) {
            outputs[b].resize(superblock);
            errors[b].resize(forGradient ? superblock : 0);
            s[b].resize(rows);
            h[b].resize(rows);
        }
        activation.resize(threads);
        for (std::vector<double>& scratch : activation)
            scratch.resize(layer.activationSize());
    }
};

namespace {

// Runs a pass over `patterns` patterns a superblock at a time on the pool:
// form(buffer, part, start, count, offset) forms a block of the superblock
// in storage `buffer` at `offset`, every part a share of the blocks;
// sum(buffer, part, first, count) then adds a whole superblock's terms. One
// hand-off serves the forming of a superblock and the summing of the one
// before, each in its own storage.
template <class Form, class Sum>
void inSuperblocks(ThreadPool& pool, int patterns, int superblock, Form form, Sum sum)
{
    const int parts = pool.threads();
    const int superblocks = (patterns + superblock - 1) / superblock;
    for (int step = 0; step <= superblocks && superblocks > 0; step++) {
        pool.run([&](int part) {
            if (step < superblocks) {
                const int first = step * superblock;
                const int blocks = (std::min(superblock, patterns - first) + HiddenLayer::kBlock - 1) / HiddenLayer::kBlock;
                const ThreadPool::Range mine = ThreadPool::share(blocks, part, parts);
                for (int b = mine.first; b < mine.last; b++) {
                    const int start = first + b * HiddenLayer::kBlock;
                    form(step % 2, part, start, std::min(HiddenLayer::kBlock, patterns - start), b * HiddenLayer::kBlock);
                }
            }
            if (step > 0) {
                const int first = (step - 1) * superblock;
                sum((step - 1) % 2, part, first, std::min(superblock, patterns - first));
            }
        });
    }
}

// forEachBlock over the pool's threads: visit sees a superblock at a time,
// in order, on one thread.
template <class Visit>
void forEachSharedBlock(ThreadPool& pool, PassBuffers& buffers, const HiddenLayer& layer, const Dataset& data,
                        Visit visit)
{
    buffers.layOut(pool.threads(), layer, false);
    const int inputs = availableInputs(data, layer.d());
    const std::size_t stride = static_cast<std::size_t>(data.dimension());
    const int last = pool.threads() - 1;
    inSuperblocks(
        pool, data.count(), buffers.superblock,
        [&](int b, int part, int start, int count, int offset) {
            layer.forwardInto(data.xRow(start), stride, count, inputs, buffers.activation[part].data(),
                              buffers.outputs[b].data() + offset);
        },
        [&](int b, int part, int first, int count) {
            if (part == last)
                visit(first, count, buffers.outputs[b].data());
        });
}

// forEachBlock on the pool's threads in buffers, or without a pool on the
// calling thread alone.
template <class Visit>
void forEachBlock(ThreadPool* pool, PassBuffers& buffers, HiddenLayer& layer, const Dataset& data, Visit visit)
{
    if (pool == nullptr)
        forEachBlock(layer, data, visit);
    else
        forEachSharedBlock(*pool, buffers, layer, data, visit);
}

double squaredError(ThreadPool* pool, PassBuffers& buffers, HiddenLayer& layer, const Dataset& data)
{
    double sum = 0.0;
    forEachBlock(pool, buffers, layer, data, [&](int start, int count, const double* outputs) {
        for (int p = 0; p < count; p++) {
            const double diff = outputs[p] - data.getYPoint(start + p);
            sum = sum + diff * diff;
        }
    });
    return sum;
}

// A zero derivative still takes part: 0 times a non-finite error is NaN.
void addUnusedTerms(std::size_t used, std::size_t width, double e, double* g)
{
    for (std::size_t m = used; m < width; m++)
        g[m] = 0.0 * e + g[m];
}

}  // namespace

namespace {

int checkedDimension(int nodes, int d)
{
    const long long count = MlpProblem::weightCount(nodes, d);
    if (count > std::numeric_limits<int>::max())
        throw std::length_error("the network's weights do not fit an int dimension");
    return static_cast<int>(count);
}

}  // namespace

long long MlpProblem::weightCount(int nodes, int d)
{
    return (nodes < 0 ? 0LL : static_cast<long long>(nodes)) * (static_cast<long long>(d) + 2);
}

MlpProblem::MlpProblem(int nodes, Dataset* train)
    : Problem(checkedDimension(nodes, train->dimension())),
      trainSet(train),
      memo(std::make_unique<GradientMemo>()),
      passLayer(std::make_unique<HiddenLayer>(std::vector<double>(), train->dimension())),
      passBuffers(std::make_unique<PassBuffers>())
{
    lmargin.assign(dimension, kLeftMargin);
    rmargin.assign(dimension, kRightMargin);
    weight.assign(dimension, 0.0);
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

double MlpProblem::getOutput(const std::vector<double>& x) const
{
    HiddenLayer layer(weight, inputCount());
    double output;
    layer.forward(x.data(), 0, 1, availableInputs(x, layer.d()), &output);
    return output;
}

ThreadPool* MlpProblem::poolFor(const Dataset& data) const
{
    if (!pool)
        return nullptr;
    const long long work = static_cast<long long>(data.count()) * static_cast<long long>(weight.size());
    return ThreadPool::splitsEverySet() || work >= kLeastSharedWork ? pool.get() : nullptr;
}

std::vector<double> MlpProblem::getOutputs(const Dataset* data) const
{
    HiddenLayer layer(weight, inputCount());
    std::vector<double> outputs(data->count());
    PassBuffers buffers;
    forEachBlock(poolFor(*data), buffers, layer, *data, [&](int start, int count, const double* block) {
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
    HiddenLayer layer(weight, inputCount());
    PassBuffers buffers;
    return squaredError(poolFor(*test), buffers, layer, *test);
}

double MlpProblem::getClassTestError(Dataset* test) const
{
    HiddenLayer layer(weight, inputCount());
    double wrong = 0.0;
    PassBuffers buffers;
    forEachBlock(poolFor(*test), buffers, layer, *test, [&](int start, int count, const double* outputs) {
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

double MlpProblem::trainErrorPass()
{
    passLayer->assign(weight, inputCount());
    return squaredError(poolFor(*trainSet), *passBuffers, *passLayer, *trainSet);
}

void MlpProblem::setWeights(const std::vector<double>& w)
{
    weight = w;
}

void MlpProblem::setDecay(double lambda)
{
    if (lambda >= 0.0) {
        decay = lambda;
        memo->drop();
    }
}

void MlpProblem::setGradientMemo(bool on)
{
    memo->setOn(on);
}

void MlpProblem::setThreads(int n)
{
    pool = n > 1 ? std::make_unique<ThreadPool>(n) : nullptr;
}

int MlpProblem::getThreads() const
{
    return pool ? pool->threads() : 1;
}

double MlpProblem::getDecay() const
{
    return decay;
}

double MlpProblem::funmin(const std::vector<double>& x)
{
    weight = x;
    const bool answered = memo->answers(x, decay, trainSet->revision());
    return GradientMemo::objective(x, decay, answered ? memo->loss() : trainErrorPass());
}

std::vector<double> MlpProblem::getDerivative(const std::vector<double>& x) const
{
    HiddenLayer layer(weight, inputCount());
    const int d = layer.d();
    const int inputs = availableInputs(x, d);
    std::vector<double> r(weight.size(), 0.0);
    double output;
    layer.forward(x.data(), 0, 1, inputs, &output);
    for (int k = 0; k < layer.units(); k++) {
        const size_t p = k * layer.blockWidth();
        const double s = layer.activation(0, k);
        const double h = (1.0 - s) * s;
        const double v = layer.outWeight(k);
        r[p + d + 1] = v * h;
        r[p] = s;
        for (int j = 0; j < inputs; j++)
            r[p + 1 + j] = (x[j] * h) * v;
    }
    return r;
}

double MlpProblem::errorGradient(std::vector<double>& g)
{
    passLayer->assign(weight, inputCount());
    const double error = poolFor(*trainSet) != nullptr ? sharedErrorSums(g) : errorSums(g);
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
    const int inputs = availableInputs(data, layer.d());
    double* g = result.data();
    double error = 0.0;
    forEachBlock(layer, data, [&](int start, int count, const double* outputs) {
        for (int p = 0; p < count; p++) {
            const double e = outputs[p] - data.getYPoint(start + p);
            error = error + e * e;
            layer.addToGradient(p, data.xRow(start + p), inputs, e);
            addUnusedTerms(layer.used(), weight.size(), e, g);
        }
    });
    return error;
}

// The layer's chains are shared out over the threads; the error and the
// weights that take part in nothing are summed on the last, which has the
// fewest chains.
double MlpProblem::sharedErrorSums(std::vector<double>& result)
{
    ThreadPool& threads = *pool;
    HiddenLayer& layer = *passLayer;
    PassBuffers& buffers = *passBuffers;
    buffers.layOut(threads.threads(), layer, true);
    const Dataset& data = *trainSet;
    const int inputs = availableInputs(data, layer.d());
    const std::size_t stride = static_cast<std::size_t>(data.dimension());
    const std::size_t lanes = static_cast<std::size_t>(layer.lanes());
    const int chains = layer.chains(inputs);
    const int parts = threads.threads();
    double* g = result.data();
    double error = 0.0;
    inSuperblocks(
        threads, data.count(), buffers.superblock,
        [&](int b, int part, int start, int count, int offset) {
            double* activation = buffers.activation[part].data();
            double* outputs = buffers.outputs[b].data() + offset;
            double* e = buffers.errors[b].data() + offset;
            layer.forwardInto(data.xRow(start), stride, count, inputs, activation, outputs);
            for (int p = 0; p < count; p++)
                e[p] = outputs[p] - data.getYPoint(start + p);
            layer.unitTerms(activation, count, buffers.s[b].data() + offset * lanes, buffers.h[b].data() + offset * lanes);
        },
        [&](int b, int part, int first, int count) {
            const double* e = buffers.errors[b].data();
            const ThreadPool::Range mine = ThreadPool::share(chains, part, parts);
            layer.addToChains(mine.first, mine.last, data.xRow(first), stride, count, inputs, e, buffers.s[b].data(),
                              buffers.h[b].data());
            if (part != parts - 1)
                return;
            for (int p = 0; p < count; p++) {
                error = error + e[p] * e[p];
                addUnusedTerms(layer.used(), weight.size(), e[p], g);
            }
        });
    return error;
}

double MlpProblem::gradientPass(const std::vector<double>& x, std::vector<double>& g)
{
    weight = x;
    return memo->lossAndGradient(x, decay, trainSet->revision(), g,
                                 [this](std::vector<double>& sums) { return errorGradient(sums); });
}

std::vector<double> MlpProblem::gradient(const std::vector<double>& x)
{
    std::vector<double> g;
    (void)gradientPass(x, g);
    return g;
}

double MlpProblem::statFunminGradient(const std::vector<double>& x, std::vector<double>& g)
{
    const double error = gradientPass(x, g);
    return record(x, GradientMemo::objective(x, decay, error));
}

MlpProblem::~MlpProblem() = default;
