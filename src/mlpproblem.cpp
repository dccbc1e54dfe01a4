#include "mlpproblem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// The bounds of every weight, kept for the Problem interface; no solver reads them.
constexpr double kLeftMargin = -10.0;
constexpr double kRightMargin = 10.0;
// Two class values closer than this are the same class.
constexpr double kClassMatch = 1e-5;
// A value farther than this from every class has no class.
constexpr double kNoClassDistance = 1e100;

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

// Two doubles in one SSE2 register: two units' sums advance together, each
// lane with its own IEEE additions and multiplications in its own order.
typedef double Pair __attribute__((vector_size(16)));

// The weights of whole units rearranged for passes over many patterns: the
// weights of one input for all units side by side, two units to a Pair, so
// that the units' sums advance together instead of one long chain after
// another. Each unit's sum still adds its terms in input order from 0.0 and
// its bias last, and its sigmoid is 1 / (1 + exp(-sum)), so every bit is
// that of the plain unit-by-unit pass. An odd last unit has a lane of zero
// weights beside it, whose exp is never taken.
class UnitLayout {
public:
    UnitLayout(const std::vector<double>& weight, int d)
        : d_(d),
          units_(static_cast<int>(weight.size() / (static_cast<size_t>(d) + 2))),
          pairs_((units_ + 1) / 2),
          inputWeight_(static_cast<size_t>(d) * pairs_, Pair{0.0, 0.0}),
          bias_(pairs_, Pair{0.0, 0.0}),
          outWeight_(units_),
          sum_(pairs_),
          activation_(2 * pairs_, 0.0)
    {
        for (int k = 0; k < units_; k++) {
            const double* block = weight.data() + k * blockWidth();
            outWeight_[k] = block[0];
            for (int j = 0; j < d; j++)
                inputWeight_[static_cast<size_t>(j) * pairs_ + k / 2][k % 2] = block[1 + j];
            bias_[k / 2][k % 2] = block[d + 1];
        }
    }

    int units() const { return units_; }
    int d() const { return d_; }
    double outWeight(int k) const { return outWeight_[k]; }
    // Sigmoid value of unit k in the last forward pass.
    double activation(int k) const { return activation_[k]; }
    // Length of one unit's block of weights, d + 2.
    size_t blockWidth() const { return static_cast<size_t>(d_) + 2; }
    // Length of the weight vector that whole units fill.
    size_t used() const { return units_ * blockWidth(); }

    // The output for the first `inputs` values of x.
    double forward(const double* x, int inputs)
    {
        Pair* a = sum_.data();
        for (int q = 0; q < pairs_; q++)
            a[q] = Pair{0.0, 0.0};
        for (int j = 0; j < inputs; j++) {
            const Pair xj = {x[j], x[j]};
            const Pair* w = inputWeight_.data() + static_cast<size_t>(j) * pairs_;
            for (int q = 0; q < pairs_; q++)
                a[q] = a[q] + w[q] * xj;
        }
        // exp(-sum) first, then in place 1 / (1 + exp(-sum)), two at a time.
        double* t = activation_.data();
        const int fullPairs = units_ / 2;
        for (int q = 0; q < fullPairs; q++) {
            const Pair z = a[q] + bias_[q];
            t[2 * q] = std::exp(-z[0]);
            t[2 * q + 1] = std::exp(-z[1]);
        }
        if (units_ % 2 == 1) {
            const Pair z = a[fullPairs] + bias_[fullPairs];
            t[2 * fullPairs] = std::exp(-z[0]);
            t[2 * fullPairs + 1] = 0.0;
        }
        for (int q = 0; q < pairs_; q++) {
            Pair e;
            std::memcpy(&e, t + 2 * q, sizeof e);
            const Pair s = 1.0 / (1.0 + e);
            std::memcpy(t + 2 * q, &s, sizeof s);
        }
        double out = 0.0;
        for (int k = 0; k < units_; k++)
            out = out + activation_[k] * outWeight_[k];
        return out;
    }

private:
    int d_;
    int units_;
    int pairs_;
    std::vector<Pair> inputWeight_;  // [j * pairs + k / 2][k % 2]: input j's weight in unit k
    std::vector<Pair> bias_;         // [k / 2][k % 2]
    std::vector<double> outWeight_;  // [k]
    std::vector<Pair> sum_;           // scratch: each unit's weighted sum
    std::vector<double> activation_;  // each unit's sigmoid value; 0 or 1 beside an odd last
};

double squaredError(UnitLayout& layout, const Dataset& data)
{
    double sum = 0.0;
    for (int i = 0; i < data.count(); i++) {
        const double diff = layout.forward(data.xRow(i), availableInputs(data, layout.d())) - data.getYPoint(i);
        sum = sum + diff * diff;
    }
    return sum;
}

}  // namespace

ClassIndex::ClassIndex(const std::vector<double>& classes)
{
    for (size_t k = 0; k < classes.size(); k++)
        if (!std::isnan(classes[k]))
            order_.push_back(k);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](size_t a, size_t b) { return classes[a] < classes[b]; });
    for (size_t k : order_)
        sorted_.push_back(classes[k]);
}

// By monotonic rounding the least distance is that of a neighbour of the
// value in value order; the classes at exactly that distance lie next to
// each other around it, and the earliest of them in the list is the answer.
double ClassIndex::nearest(double value) const
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(value) || sorted_.empty())
        return none;
    const size_t above = static_cast<size_t>(std::lower_bound(sorted_.begin(), sorted_.end(), value) - sorted_.begin());
    auto distance = [&](size_t j) { return std::fabs(value - sorted_[j]); };
    double least = kNoClassDistance;
    if (above < sorted_.size() && distance(above) < least)
        least = distance(above);
    if (above > 0 && distance(above - 1) < least)
        least = distance(above - 1);
    if (!(least < kNoClassDistance))
        return none;
    size_t chosen = sorted_.size();
    for (size_t j = above; j < sorted_.size() && distance(j) == least; j++)
        if (chosen == sorted_.size() || order_[j] < order_[chosen])
            chosen = j;
    for (size_t j = above; j > 0 && distance(j - 1) == least; j--)
        if (chosen == sorted_.size() || order_[j - 1] < order_[chosen])
            chosen = j - 1;
    return sorted_[chosen];
}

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
      trainSet(train)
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
    UnitLayout layout(weight, inputCount());
    return layout.forward(x.data(), availableInputs(x, layout.d()));
}

std::vector<double> MlpProblem::getOutputs(const Dataset* data) const
{
    UnitLayout layout(weight, inputCount());
    std::vector<double> outputs(data->count());
    for (int i = 0; i < data->count(); i++)
        outputs[i] = layout.forward(data->xRow(i), availableInputs(*data, layout.d()));
    return outputs;
}

double MlpProblem::getTrainError() const
{
    return getTestError(trainSet);
}

double MlpProblem::getTestError(Dataset* test) const
{
    UnitLayout layout(weight, inputCount());
    return squaredError(layout, *test);
}

double MlpProblem::getClassTestError(Dataset* test) const
{
    UnitLayout layout(weight, inputCount());
    // The same answers as test->getClass, without a walk through every class
    // per pattern: a test set with continuous targets has as many classes.
    const ClassIndex classes(test->getPatternClass());
    double wrong = 0.0;
    for (int i = 0; i < test->count(); i++) {
        const double targetClass = classes.nearest(test->getYPoint(i));
        const double outputClass = classes.nearest(layout.forward(test->xRow(i), availableInputs(*test, layout.d())));
        const bool right = std::fabs(outputClass - targetClass) <= kClassMatch;
        if (!right)
            wrong = wrong + 1.0;
    }
    return wrong * 100.0 / static_cast<double>(test->count());
}

void MlpProblem::setWeights(const std::vector<double>& w)
{
    weight = w;
}

void MlpProblem::setDecay(double lambda)
{
    if (lambda >= 0.0)
        decay = lambda;
}

double MlpProblem::getDecay() const
{
    return decay;
}

double MlpProblem::decayTerm(const std::vector<double>& x) const
{
    double sum = 0.0;
    for (double w : x)
        sum = sum + w * w;
    return decay * sum;
}

void MlpProblem::addDecayGradient(const std::vector<double>& x, std::vector<double>& g) const
{
    const double twice = 2.0 * decay;
    for (size_t m = 0; m < g.size() && m < x.size(); m++)
        g[m] = g[m] + twice * x[m];
}

double MlpProblem::funmin(const std::vector<double>& x)
{
    weight = x;
    const double error = getTrainError();
    return decay == 0.0 ? error : error + decayTerm(x);
}

std::vector<double> MlpProblem::getDerivative(const std::vector<double>& x) const
{
    UnitLayout layout(weight, inputCount());
    const int d = layout.d();
    const int inputs = availableInputs(x, d);
    std::vector<double> r(weight.size(), 0.0);
    (void)layout.forward(x.data(), inputs);
    for (int k = 0; k < layout.units(); k++) {
        const size_t p = k * layout.blockWidth();
        const double s = layout.activation(k);
        const double h = (1.0 - s) * s;
        const double v = layout.outWeight(k);
        r[p + d + 1] = v * h;
        r[p] = s;
        for (int j = 0; j < inputs; j++)
            r[p + 1 + j] = (x[j] * h) * v;
    }
    return r;
}

// One pass per pattern serves the output, the error and the derivatives:
// the output is the sum of the same sigmoid values, in the same unit order,
// that a separate forward pass would compute, and the error is summed as
// getTrainError sums it.
double MlpProblem::errorGradient(std::vector<double>& result) const
{
    UnitLayout layout(weight, inputCount());
    const int d = layout.d();
    const size_t width = weight.size();
    double* g = result.data();
    double error = 0.0;
    for (int i = 0; i < trainSet->count(); i++) {
        const double* xi = trainSet->xRow(i);
        const int inputs = availableInputs(*trainSet, d);
        const double e = layout.forward(xi, inputs) - trainSet->getYPoint(i);
        error = error + e * e;
        for (int k = 0; k < layout.units(); k++) {
            double* block = g + k * layout.blockWidth();
            const double v = layout.outWeight(k);
            const double s = layout.activation(k);
            const double h = (1.0 - s) * s;
            block[0] = s * e + block[0];
            for (int j = 0; j < inputs; j++)
                block[1 + j] = ((xi[j] * h) * v) * e + block[1 + j];
            block[d + 1] = (v * h) * e + block[d + 1];
        }
        // A zero derivative still takes part: 0 times a non-finite error is NaN.
        for (size_t m = layout.used(); m < width; m++)
            g[m] = 0.0 * e + g[m];
    }
    for (size_t m = 0; m < width; m++)
        g[m] = g[m] + g[m];
    return error;
}

std::vector<double> MlpProblem::gradient(const std::vector<double>& x)
{
    weight = x;
    std::vector<double> g(weight.size(), 0.0);
    (void)errorGradient(g);
    if (decay != 0.0)
        addDecayGradient(x, g);
    return g;
}

double MlpProblem::statFunminGradient(const std::vector<double>& x, std::vector<double>& g)
{
    weight = x;
    g.assign(weight.size(), 0.0);
    const double error = errorGradient(g);
    if (decay == 0.0)
        return record(x, error);
    addDecayGradient(x, g);
    return record(x, error + decayTerm(x));
}

MlpProblem::~MlpProblem() = default;
