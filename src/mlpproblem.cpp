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

double squaredError(HiddenLayer& layer, const Dataset& data)
{
    double sum = 0.0;
    forEachBlock(layer, data, [&](int start, int count, const double* outputs) {
        for (int p = 0; p < count; p++) {
            const double diff = outputs[p] - data.getYPoint(start + p);
            sum = sum + diff * diff;
        }
    });
    return sum;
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
      passLayer(std::make_unique<HiddenLayer>(std::vector<double>(), train->dimension()))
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

std::vector<double> MlpProblem::getOutputs(const Dataset* data) const
{
    HiddenLayer layer(weight, inputCount());
    std::vector<double> outputs(data->count());
    forEachBlock(layer, *data, [&](int start, int count, const double* block) {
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
    return squaredError(layer, *test);
}

double MlpProblem::getClassTestError(Dataset* test) const
{
    HiddenLayer layer(weight, inputCount());
    double wrong = 0.0;
    forEachBlock(layer, *test, [&](int start, int count, const double* outputs) {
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
    return squaredError(*passLayer, *trainSet);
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

// One forward pass per block serves the output, the error and the
// derivatives: the output is the sum of the same sigmoid values, in the same
// unit order, that getTrainError's pass computes, and the error is summed
// as it sums it.
double MlpProblem::errorGradient(std::vector<double>& result)
{
    HiddenLayer& layer = *passLayer;
    layer.assign(weight, inputCount());
    const Dataset& data = *trainSet;
    const int inputs = availableInputs(data, layer.d());
    const size_t width = weight.size();
    double* g = result.data();
    double error = 0.0;
    forEachBlock(layer, data, [&](int start, int count, const double* outputs) {
        for (int p = 0; p < count; p++) {
            const double e = outputs[p] - data.getYPoint(start + p);
            error = error + e * e;
            layer.addToGradient(p, data.xRow(start + p), inputs, e);
            // A zero derivative still takes part: 0 times a non-finite error is NaN.
            for (size_t m = layer.used(); m < width; m++)
                g[m] = 0.0 * e + g[m];
        }
    });
    layer.gradientSums(g);
    for (size_t m = 0; m < width; m++)
        g[m] = g[m] + g[m];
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
