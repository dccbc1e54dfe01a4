#include "gradientdescent.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kStartRate = 0.001;
// Descent stops once the gradient's root mean square falls below this.
constexpr double kGradientTolerance = 0.001;

bool gradientSmall(double gradientRms)
{
    return gradientRms < kGradientTolerance;
}

bool diverged(double gradientRms)
{
    return !std::isfinite(gradientRms);
}

bool stopRequestedBy(const volatile std::sig_atomic_t* flag)
{
    return flag != nullptr && *flag != 0;
}

// The one place that reports progress; flushed so that a pipe sees each
// line as it is made.
void printProgress(int iteration, double value)
{
    std::printf("Iteration=%4d Value=%20.10lg\n", iteration, value);
    std::fflush(stdout);
}

}  // namespace

GradientDescent::GradientDescent(Problem* p)
    : rate(kStartRate), xpoint(p->getSample()), ypoint(p->statFunmin(xpoint)), problem(p)
{
}

void GradientDescent::setRate(double r)
{
    if (r > 0.0)
        rate = r;
}

double GradientDescent::getRate() const
{
    return rate;
}

void GradientDescent::updateRate()
{
}

void GradientDescent::updatePoint()
{
    const std::vector<double> g = problem->gradient(xpoint);
    const size_t n = g.size() < xpoint.size() ? g.size() : xpoint.size();
    for (size_t i = 0; i < n; i++)
        xpoint[i] = xpoint[i] - g[i] * rate;
    ypoint = problem->statFunmin(xpoint);
}

bool GradientDescent::rateMayGrow() const
{
    return false;
}

SolveOutcome GradientDescent::Solve(const volatile std::sig_atomic_t* stopRequested)
{
    int iteration = 0;
    std::vector<double> before;
    while (true) {
        updateRate();
        iteration++;
        before = xpoint;
        updatePoint();
        const double gradientRms = problem->grms(xpoint);
        if (gradientSmall(gradientRms))
            return {SolveEnd::Converged, iteration};
        if (diverged(gradientRms))
            return {SolveEnd::Diverged, iteration};
        // Rounding is monotonic: once a move leaves the point as it was, a
        // move at the same or a smaller rate does too.
        if (xpoint == before && !rateMayGrow())
            return {SolveEnd::Stalled, iteration};
        if (stopRequestedBy(stopRequested))
            return {SolveEnd::Interrupted, iteration};
        printProgress(iteration, ypoint);
    }
}

std::vector<double> GradientDescent::getbestx() const
{
    return xpoint;
}

GradientDescent::~GradientDescent() = default;
