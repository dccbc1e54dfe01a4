// The classifier's head over the linear outputs: the softmax, the
// cross-entropy and its residuals, and the passes over the two layers.
#include "problems/classifierproblem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "problems/hiddenlayer.h"
#include "problems/outputlayer.h"
#include "problems/rowweight.h"
#include "problems/vectorexp.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int checkedDimension(int nodes, int d, int classes)
{
    if (classes < 2 || classes > ClassifierProblem::kMaxClasses) {
        throw std::invalid_argument("a classifier has 2 to " + std::to_string(ClassifierProblem::kMaxClasses) +
                                    " classes, not " + std::to_string(classes));
    }
    const long long count = ClassifierProblem::weightCount(nodes, d, classes);
    if (count > std::numeric_limits<int>::max())
        throw std::length_error("the classifier's weights do not fit an int dimension");
    return static_cast<int>(count);
}

// exp(0) is 1 exactly (C's Annex F), but the vector exp hands 0 to the
// scalar call; so a term z_c - m of 0 is given to exp as this stand-in, and
// its exp set to 1 afterwards.
constexpr double kStandInForZero = -1.0;

// Row z's logits less m, their largest, into shifted (classes values), and m.
void shift(int classes, const double* z, double* shifted, double& m)
{
    // Selections, not branches: which class is largest is not predictable.
    m = z[0];
    for (int c = 1; c < classes; c++)
        m = z[c] > m ? z[c] : m;
    for (int c = 0; c < classes; c++) {
        const double difference = z[c] - m;
        shifted[c] = difference == 0.0 ? kStandInForZero : difference;
    }
}


}  // namespace

// The outputs of a classifier over a block of the hidden layer's sigmoid
// values: the logits, their softmax, and the sums of the output weights'
// gradient.
class ClassifierOutputs : public LinearOutputs {
public:
    // `classes` blocks of units + 1 values from weight on; the signals go to
    // units laid out in unitLanes lanes.
    void assign(const double* weight, int units, int unitLanes, int classes, HiddenLayer::Lanes lanes,
                HiddenLayer::Pass pass)
    {
        LinearOutputs::assign(weight, units, unitLanes, classes, lanes, pass);
        const std::size_t values = static_cast<std::size_t>(HiddenLayer::kBlock) * classLanes();
        probability_.resize(values);
        logSumExp_.resize(HiddenLayer::kBlock);
    }

    // The logits and probabilities of the layer's first `count` patterns.
    void forward(const HiddenLayer& layer, int count)
    {
        LinearOutputs::forward(layer, count);
        for (int p = 0; p < count; p++) {
            const std::size_t row = static_cast<std::size_t>(p);
            shift(classes(), values(p), probability_.data() + row * classes(), logSumExp_[p]);
        }
        expInPlace(probability_.data(), static_cast<std::size_t>(count) * classes());
        for (int p = 0; p < count; p++)
            normalise(p);
    }

    const double* probabilities(int p) const
    {
        return probability_.data() + static_cast<std::size_t>(p) * classes();
    }

    // The class number of the target y, or -1 for a target that is none.
    int classOf(double y) const { return ClassifierProblem::isClassNumber(y, classes()) ? static_cast<int>(y) : -1; }

    // The cross-entropy of pattern p against the class y (classOf);
    // infinity for -1.
    double loss(int p, int y) const
    {
        if (y < 0)
            return std::numeric_limits<double>::infinity();
        return logSumExp_[p] - values(p)[y];
    }

    // The loss of data's pattern i, at row p, against its target, as data
    // weighs it.
    double loss(const Dataset& data, int i, int p) const
    {
        const double plain = loss(p, classOf(data.getYPoint(i)));
        return data.weighted() ? weighed(data.weights()[i], plain) : plain;
    }

    // The most probable class of pattern p, the lowest on a tie; -1 for
    // a pattern without probabilities, which has no class.
    int mostProbable(int p) const { return ClassifierProblem::mostProbableClass(probabilities(p), classes()); }

    // Adds the terms of the layer's first `count` patterns, data's from
    // `start` on, to the output weights' sums, and writes each pattern's
    // signals to a row of unitLanes values of signal: all NaN for a target
    // that is not a class number.
    void addToGradient(const HiddenLayer& layer, const Dataset& data, int start, int count, double* signal)
    {
        residuals(data, start, count, residualRows());
        LinearOutputs::addToGradient(layer, count, signal);
    }

    // The residuals of `count` patterns, data's from `start` on, each
    // weighed as data weighs its pattern, into rows of classLanes values of
    // r (zeros in the extra lanes stay).
    void residuals(const Dataset& data, int start, int count, double* r) const
    {
        for (int p = 0; p < count; p++) {
            double* row = r + static_cast<std::size_t>(p) * classLanes();
            residuals(p, classOf(data.getYPoint(start + p)), row);
            if (data.weighted())
                weighRow(data.weights()[start + p], row, classes());
        }
    }

private:
    // r_c = q_c, less 1 for c = y, into pattern p's row r; NaN for y = -1.
    void residuals(int p, int y, double* r) const
    {
        const double* q = probabilities(p);
        for (int c = 0; c < classes(); c++)
            r[c] = y < 0 ? kNaN : q[c];
        if (y >= 0)
            r[y] = q[y] - 1.0;
    }

    // The exps into probabilities, and log(S) + m into logSumExp_.
    void normalise(int p)
    {
        double* e = probability_.data() + static_cast<std::size_t>(p) * classes();
        const double* z = values(p);
        const double m = logSumExp_[p];
        double sum = 0.0;
        for (int c = 0; c < classes(); c++) {
            e[c] = z[c] - m == 0.0 ? 1.0 : e[c];
            sum = sum + e[c];
        }
        for (int c = 0; c < classes(); c++)
            e[c] = e[c] / sum;
        logSumExp_[p] = std::log(sum) + logSumExp_[p];
    }

    std::vector<double> probability_;  // [p * classes + c]: z - m, then the probabilities
    std::vector<double> logSumExp_;    // [p]: m, then log(S) + m
};

using ClassifierLayers = TwoLayers<ClassifierOutputs>;
using ClassifierPasses = TwoLayerPasses<ClassifierOutputs>;

int ClassifierProblem::mostProbableClass(const double* probabilities, int classes)
{
    // A logit that is NaN or plus infinity makes every probability NaN.
    if (std::isnan(probabilities[0]))
        return -1;
    int best = 0;
    for (int c = 1; c < classes; c++)
        if (probabilities[c] > probabilities[best])
            best = c;
    return best;
}

double ClassifierProblem::suggestedDecay(int patterns)
{
    const double n = static_cast<double>(std::max(patterns, 0));
    return kSuggestedDecay * n / (n + kSuggestedDecayPatterns);
}

bool ClassifierProblem::isClassNumber(double y, int classes)
{
    return y >= 0.0 && y < static_cast<double>(classes) && y == std::floor(y);
}

ClassifierProblem::ClassifierProblem(int nodes, int classes, Dataset* train)
    : TwoLayerProblem(checkedDimension(nodes, train->dimension(), classes), nodes, classes, train,
                      std::make_unique<ClassifierPasses>(train->dimension()))
{
    fillsGradientInPlace(typeid(ClassifierProblem));
}

ClassifierProblem::~ClassifierProblem() = default;

int ClassifierProblem::classCount() const
{
    return outputCount();
}

template <class Visit>
void ClassifierProblem::forEachBlock(const Dataset& data, Visit visit) const
{
    static_cast<ClassifierPasses&>(solverPasses()).forEachBlock(weight, shape(), data, poolFor(data), visit);
}

std::vector<double> ClassifierProblem::getProbabilities(const Dataset* data) const
{
    const int classes = classCount();
    std::vector<double> probabilities(static_cast<std::size_t>(data->count()) * classes);
    forEachBlock(*data, [&](int, const ClassifierLayers& layers, int start, int count) {
        for (int p = 0; p < count; p++) {
            const double* q = layers.outputs.probabilities(p);
            std::copy(q, q + classes, probabilities.begin() + static_cast<std::ptrdiff_t>(start + p) * classes);
        }
    });
    return probabilities;
}

std::vector<int> ClassifierProblem::getClasses(const Dataset* data) const
{
    std::vector<int> predicted(data->count());
    forEachBlock(*data, [&](int, const ClassifierLayers& layers, int start, int count) {
        for (int p = 0; p < count; p++)
            predicted[start + p] = layers.outputs.mostProbable(p);
    });
    return predicted;
}

double ClassifierProblem::getTrainLoss() const
{
    return getTestLoss(trainSet);
}

double ClassifierProblem::getTestLoss(const Dataset* test) const
{
    return solverPasses().loss(weight, shape(), *test, poolFor(*test));
}

// The wrong patterns are counted by each thread apart: whole numbers, which
// add to the same sum in any order.
double ClassifierProblem::getClassTestError(const Dataset* test) const
{
    std::vector<long long>& wrong = wrongCounts;
    wrong.assign(static_cast<std::size_t>(getThreads()), 0);
    forEachBlock(*test, [&](int part, const ClassifierLayers& layers, int start, int count) {
        for (int p = 0; p < count; p++) {
            const int y = layers.outputs.classOf(test->getYPoint(start + p));
            const bool right = y >= 0 && layers.outputs.mostProbable(p) == y;
            if (!right)
                wrong[part]++;
        }
    });
    long long total = 0;
    for (long long part : wrong)
        total += part;
    return static_cast<double>(total) * 100.0 / static_cast<double>(test->count());
}
