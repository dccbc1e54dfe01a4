// The golden-section search around the rate and Armijo backtracking, each
// choosing the next move's rate.
#include "solvers/gradientwithls.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

const char* const kGoldenMethod = "golden";
// Golden-section points: the bracket's 1 - 1/phi and 1/phi fractions.
constexpr double kGoldenLow = 0.3819660112501051;
constexpr double kGoldenHigh = 0.6180339887498949;
// The search stops once its two points are closer than this.
constexpr double kBracketTolerance = 1e-6;
// The golden bracket around the current rate.
constexpr double kBracketBelow = 0.9;
constexpr double kBracketAbove = 1.1;
constexpr double kArmijoStartStep = 2.0;
constexpr double kArmijoFactor = 0.001;
constexpr int kArmijoTrials = 19;

double lowPoint(double a, double b)
{
    return a + kGoldenLow * (b - a);
}

double highPoint(double a, double b)
{
    return a + kGoldenHigh * (b - a);
}

// Written as ">=" so that a bracket that is not a number is never searched.
bool bracketOpen(double a, double b)
{
    return std::fabs(lowPoint(a, b) - highPoint(a, b)) >= kBracketTolerance;
}

// A trial value that is not a finite number is never taken; a finite one is
// unless it lies above the bound, so a bound that is not a number (a start
// value that is not) lets any finite value in.
bool armijoAccepts(double f, double bound)
{
    return std::isfinite(f) && !(f > bound);
}

}  // namespace

GradientWithLS::GradientWithLS(Problem* p) : GradientDescent(p), lineSearchMethod(kGoldenMethod)
{
}

void GradientWithLS::setLineSearchMethod(std::string method)
{
    if (!method.empty())
        lineSearchMethod = std::move(method);
}

std::string GradientWithLS::getLineSearchMethod() const
{
    return lineSearchMethod;
}

double GradientWithLS::fl(double t)
{
    // Asked at every trial, as it always was: a problem of the caller's own
    // may count its calls. A network answers it from its memo.
    problem->gradientInto(xpoint, lineGradient);
    const std::vector<double>& g = lineGradient;
    // Formed in one sweep over the point, not copied and then moved.
    trialPoint.resize(xpoint.size());
    const size_t n = g.size() < xpoint.size() ? g.size() : xpoint.size();
    for (size_t i = 0; i < n; i++)
        trialPoint[i] = xpoint[i] - t * g[i];
    std::copy(xpoint.begin() + static_cast<std::ptrdiff_t>(n), xpoint.end(),
              trialPoint.begin() + static_cast<std::ptrdiff_t>(n));
    return problem->statFunmin(trialPoint);
}

void GradientWithLS::armijoSerch(double& t)
{
    const double f0 = problem->statFunmin(xpoint);
    t = t * 0.5;
    for (int trial = 1; trial <= kArmijoTrials; trial++) {
        const double f = fl(t);
        const double bound = f0 - problem->grms(xpoint) * (kArmijoFactor * t);
        if (armijoAccepts(f, bound))
            return;
        t = t * 0.5;
    }
}

void GradientWithLS::goldenSearch(double& a, double& b)
{
    while (bracketOpen(a, b)) {
        const double x1 = lowPoint(a, b);
        const double x2 = highPoint(a, b);
        const double f1 = fl(x1);
        const double f2 = fl(x2);
        if (f1 < f2)
            b = x2;
        else
            a = x1;
    }
}

void GradientWithLS::updateRate()
{
    if (lineSearchMethod == kGoldenMethod) {
        double a = kBracketBelow * rate;
        double b = rate * kBracketAbove;
        goldenSearch(a, b);
        rate = a;
    } else {
        double t = kArmijoStartStep;
        armijoSerch(t);
        rate = t;
    }
}

bool GradientWithLS::rateMayGrow() const
{
    return lineSearchMethod == kGoldenMethod && bracketOpen(kBracketBelow * rate, rate * kBracketAbove);
}

GradientWithLS::~GradientWithLS() = default;
