// The regression of several targets: the squared errors' head over the
// linear outputs, and the passes over the two layers.
#include "problems/multitargetproblem.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "problems/hiddenlayer.h"
#include "problems/outputlayer.h"
#include "problems/rowweight.h"

namespace {

int checkedDimension(int nodes, int d, int targets)
{
    if (targets < 2 || targets > MultiTargetProblem::kMaxTargets) {
        throw std::invalid_argument("a regression of several targets has 2 to " +
                                    std::to_string(MultiTargetProblem::kMaxTargets) + " targets, not " +
                                    std::to_string(targets));
    }
    const long long count = MultiTargetProblem::weightCount(nodes, d, targets);
    if (count > std::numeric_limits<int>::max())
        throw std::length_error("the network's weights do not fit an int dimension");
    return static_cast<int>(count);
}

}  // namespace

// The outputs of a regression of several targets over a block of the hidden
// layer's sigmoid values: the outputs, their squared errors and residuals.
class SquaredErrorOutputs : public LinearOutputs {
public:
    // The squared errors of data's pattern i, at row p, over its targets,
    // as data weighs the pattern.
    double loss(const Dataset& data, int i, int p) const
    {
        const double* o = values(p);
        double sum = 0.0;
        for (int c = 0; c < classes(); c++) {
            const double e = o[c] - data.getYPoint(i, c);
            sum = sum + e * e;
        }
        return data.weighted() ? weighed(data.weights()[i], sum) : sum;
    }

    // r_c = 2 e_c of `count` patterns, data's from `start` on, each
    // weighed as data weighs its pattern, into rows of classLanes values of
    // r (zeros in the extra lanes stay).
    void residuals(const Dataset& data, int start, int count, double* r) const
    {
        for (int p = 0; p < count; p++) {
            const double* o = values(p);
            double* row = r + static_cast<std::size_t>(p) * classLanes();
            for (int c = 0; c < classes(); c++) {
                const double e = o[c] - data.getYPoint(start + p, c);
                row[c] = 2.0 * e;
            }
            if (data.weighted())
                weighRow(data.weights()[start + p], row, classes());
        }
    }

    void addToGradient(const HiddenLayer& layer, const Dataset& data, int start, int count, double* signal)
    {
        residuals(data, start, count, residualRows());
        LinearOutputs::addToGradient(layer, count, signal);
    }
};

using TargetLayers = TwoLayers<SquaredErrorOutputs>;
using TargetPasses = TwoLayerPasses<SquaredErrorOutputs>;

MultiTargetProblem::MultiTargetProblem(int nodes, int targets, Dataset* train)
    : TwoLayerProblem(checkedDimension(nodes, train->dimension(), targets), nodes, targets, train,
                      std::make_unique<TargetPasses>(train->dimension()))
{
    fillsGradientInPlace(typeid(MultiTargetProblem));
}

MultiTargetProblem::~MultiTargetProblem() = default;

int MultiTargetProblem::targetCount() const
{
    return outputCount();
}

std::vector<double> MultiTargetProblem::getOutputs(const Dataset* data) const
{
    const int targets = targetCount();
    std::vector<double> outputs(static_cast<std::size_t>(data->count()) * targets);
    static_cast<TargetPasses&>(solverPasses()).forEachBlock(weight, shape(), *data, poolFor(*data),
                               [&](int, const TargetLayers& layers, int start, int count) {
                                   for (int p = 0; p < count; p++) {
                                       const double* o = layers.outputs.values(p);
                                       std::copy(o, o + targets,
                                                 outputs.begin() + static_cast<std::ptrdiff_t>(start + p) * targets);
                                   }
                               });
    return outputs;
}

double MultiTargetProblem::getTrainError() const
{
    return getTestError(trainSet);
}

double MultiTargetProblem::getTestError(const Dataset* test) const
{
    return solverPasses().loss(weight, shape(), *test, poolFor(*test));
}
