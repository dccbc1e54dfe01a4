#include "mlpproblem.h"

#include <cmath>

namespace {

// Weights start within these bounds' reach; the solvers never read them.
constexpr double kLeftMargin = -10.0;
constexpr double kRightMargin = 10.0;
// Two class values closer than this are the same class.
constexpr double kClassMatch = 1e-5;

// The unit's weighted sum: inputs in column order from 0.0, the bias last.
// block points at the unit's output weight; inputs <= d of x are read.
double unitSum(const double* block, const double* x, int inputs, int d)
{
    double a = 0.0;
    for (int j = 0; j < inputs; j++)
        a = a + block[1 + j] * x[j];
    return a + block[d + 1];
}

int availableInputs(const std::vector<double>& x, int d)
{
    return static_cast<int>(x.size()) < d ? static_cast<int>(x.size()) : d;
}

}  // namespace

MlpProblem::MlpProblem(int nodes, Dataset* train)
    : Problem((nodes < 0 ? 0 : nodes) * (train->dimension() + 2)),
      trainSet(train)
{
    lmargin.assign(dimension, kLeftMargin);
    rmargin.assign(dimension, kRightMargin);
    weight.assign(dimension, 0.0);
}

double MlpProblem::sig(double x) const
{
    return 1.0 / (1.0 + std::exp(-x));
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

int MlpProblem::unitCount() const
{
    return static_cast<int>(weight.size()) / (inputCount() + 2);
}

double MlpProblem::getOutput(const std::vector<double>& x) const
{
    const int d = inputCount();
    const int units = unitCount();
    const int inputs = availableInputs(x, d);
    double out = 0.0;
    for (int k = 0; k < units; k++) {
        const double* block = weight.data() + k * (d + 2);
        out = out + sig(unitSum(block, x.data(), inputs, d)) * block[0];
    }
    return out;
}

double MlpProblem::squaredError(const Dataset& data) const
{
    double sum = 0.0;
    for (int i = 0; i < data.count(); i++) {
        const double diff = getOutput(data.xRow(i)) - data.getYPoint(i);
        sum = sum + diff * diff;
    }
    return sum;
}

double MlpProblem::getTrainError() const
{
    return squaredError(*trainSet);
}

double MlpProblem::getTestError(Dataset* test) const
{
    return squaredError(*test);
}

double MlpProblem::getClassTestError(Dataset* test) const
{
    double wrong = 0.0;
    for (int i = 0; i < test->count(); i++) {
        const double targetClass = test->getClass(i);
        const double outputClass = test->getClass(getOutput(test->xRow(i)));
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

double MlpProblem::funmin(const std::vector<double>& x)
{
    weight = x;
    return getTrainError();
}

std::vector<double> MlpProblem::getDerivative(const std::vector<double>& x) const
{
    const int d = inputCount();
    const int units = unitCount();
    const int inputs = availableInputs(x, d);
    std::vector<double> r(weight.size(), 0.0);
    for (int k = 0; k < units; k++) {
        const int p = k * (d + 2);
        const double* block = weight.data() + p;
        const double s = sig(unitSum(block, x.data(), inputs, d));
        const double h = (1.0 - s) * s;
        r[p + d + 1] = block[0] * h;
        r[p] = s;
        for (int j = 0; j < inputs; j++)
            r[p + 1 + j] = (x[j] * h) * block[0];
    }
    return r;
}

// One pass per pattern serves both the output and the derivatives: the
// output is the sum of the same sigmoid values, in the same unit order, that
// a separate forward pass would compute, so the bits are those of
// getOutput and getDerivative.
std::vector<double> MlpProblem::gradient(const std::vector<double>& x)
{
    weight = x;
    const int d = inputCount();
    const int units = unitCount();
    const int width = static_cast<int>(weight.size());
    const int tail = units * (d + 2);
    std::vector<double> g(width, 0.0);
    std::vector<double> s(units);
    const double* w = weight.data();
    for (int i = 0; i < trainSet->count(); i++) {
        const std::vector<double>& row = trainSet->xRow(i);
        const int inputs = availableInputs(row, d);
        double out = 0.0;
        for (int k = 0; k < units; k++) {
            const double* block = w + k * (d + 2);
            s[k] = sig(unitSum(block, row.data(), inputs, d));
            out = out + s[k] * block[0];
        }
        const double e = out - trainSet->getYPoint(i);
        for (int k = 0; k < units; k++) {
            const int p = k * (d + 2);
            const double v = w[p];
            const double h = (1.0 - s[k]) * s[k];
            g[p] = s[k] * e + g[p];
            for (int j = 0; j < inputs; j++)
                g[p + 1 + j] = ((row[j] * h) * v) * e + g[p + 1 + j];
            g[p + d + 1] = (v * h) * e + g[p + d + 1];
        }
        // A zero derivative still takes part: 0 times a non-finite error is NaN.
        for (int m = tail; m < width; m++)
            g[m] = 0.0 * e + g[m];
    }
    for (int m = 0; m < width; m++)
        g[m] = g[m] + g[m];
    return g;
}

MlpProblem::~MlpProblem() = default;
