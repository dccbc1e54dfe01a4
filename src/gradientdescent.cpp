/*
 * Moves a point downhill on a Problem until a stop test ends the run. Solve drives the loop:
 * updateRate may set the rate, updatePoint moves xpoint and evaluates ypoint there, and the tests
 * then judge the new point. Both steps are virtual, so a derived class can change them while the
 * loop stays the same; an override of updatePoint has to keep ypoint in step with xpoint, because
 * Solve reports it as the current value.
 */
#include "gradientdescent.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kStartRate = 0.001;
// Descent stops once the gradient's root mean square falls below this.
constexpr double kGradientTolerance = 0.001;

// False for a NaN, which therefore falls through to diverged.
bool gradientSmall(double gradientRms, double tolerance)
{
    return gradientRms < tolerance;
}

bool limitReached(long long iteration, long long maxIterations)
{
    return maxIterations > 0 && iteration >= maxIterations;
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
// line as it is made. False when the line could not be written.
bool printProgress(std::FILE* out, long long iteration, double value)
{
    if (out == nullptr)
        return true;
    // A failed fprintf skips the flush, so errno still tells of the first failure.
    return std::fprintf(out, "Iteration=%4lld Value=%20.10lg\n", iteration, value) >= 0 && std::fflush(out) == 0;
}

SolveOutcome ended(SolveOutcome outcome, SolveEnd end)
{
    outcome.end = end;
    return outcome;
}

}  // namespace

// Members are initialised in the order of their declaration, so xpoint is drawn before ypoint
// evaluates it. Both go through p because problem is not set yet. The problem must outlive this
// object.
GradientDescent::GradientDescent(Problem* p)
    : rate(kStartRate),
      xpoint(p->getSample()),
      ypoint(p->statFunmin(xpoint)),
      problem(p),
      tolerance(kGradientTolerance),
      progressOutput(stdout)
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

void GradientDescent::setTolerance(double t)
{
    if (t > 0.0)
        tolerance = t;
}

double GradientDescent::getTolerance() const
{
    return tolerance;
}

void GradientDescent::setMaxIterations(long long n)
{
    if (n >= 0)
        maxIterations = n;
}

void GradientDescent::setProgressOutput(std::FILE* out)
{
    progressOutput = out;
}

void GradientDescent::updateRate()
{
}

// The whole gradient is taken before any coordinate moves, so all of them step from the same
// point. At rate 0.001 a gradient of 2 takes 1 to 0.998. Coordinates beyond a shorter gradient
// stay put.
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
    return rateChanged;
}

// Makes at least one move, even from a start that already meets the tolerance. Convergence is
// tested before the stop flag and the limit, so a last permitted iteration that converges is
// reported as Converged.
SolveOutcome GradientDescent::Solve(const volatile std::sig_atomic_t* stopRequested)
{
    SolveOutcome outcome{SolveEnd::Converged, 0, ypoint, ypoint};
    std::vector<double> before;
    while (true) {
        const double rateBefore = rate;
        updateRate();
        rateChanged = rate != rateBefore;
        outcome.iteration++;
        // Kept for the stall test below: at 1e17 neighbouring doubles lie 16 apart, so a step of
        // 0.001 is lost and the point stays equal to this copy.
        before = xpoint;
        updatePoint();
        if (ypoint > outcome.highestValue)
            outcome.highestValue = ypoint;
        const double gradientRms = problem->grms(xpoint);
        if (gradientSmall(gradientRms, tolerance))
            return ended(outcome, SolveEnd::Converged);
        if (diverged(gradientRms))
            return ended(outcome, SolveEnd::Diverged);
        // Rounding is monotonic: once a move leaves the point as it was, a
        // move at the same or a smaller rate does too.
        if (xpoint == before && !rateMayGrow())
            return ended(outcome, SolveEnd::Stalled);
        if (stopRequestedBy(stopRequested))
            return ended(outcome, SolveEnd::Interrupted);
        if (limitReached(outcome.iteration, maxIterations))
            return ended(outcome, SolveEnd::IterationLimit);
        if (!printProgress(progressOutput, outcome.iteration, ypoint))
            return ended(outcome, SolveEnd::OutputFailed);
    }
}

std::vector<double> GradientDescent::getbestx() const
{
    return xpoint;
}

GradientDescent::~GradientDescent() = default;
