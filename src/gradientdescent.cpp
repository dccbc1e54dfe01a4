#include "gradientdescent.h"

#include <cstdio>

namespace {

constexpr double kStartRate = 0.001;
// Descent stops once the gradient's root mean square falls below this.
constexpr double kGradientTolerance = 0.001;

bool gradientSmall(double gradientRms)
{
    return gradientRms < kGradientTolerance;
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

void GradientDescent::Solve()
{
    int iteration = 0;
    while (true) {
        updateRate();
        iteration++;
        updatePoint();
        if (gradientSmall(problem->grms(xpoint)))
            return;
        printProgress(iteration, ypoint);
    }
}

std::vector<double> GradientDescent::getbestx() const
{
    return xpoint;
}

GradientDescent::~GradientDescent() = default;
