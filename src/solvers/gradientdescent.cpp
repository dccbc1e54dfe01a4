// Solve's loop: the moves, the progress lines and each stop test; and early
// stopping's measure of a point.
#include "solvers/gradientdescent.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "data/numbers.h"

namespace {

constexpr double kStartRate = 0.001;
// Descent stops once the gradient's root mean square falls below this.
constexpr double kGradientTolerance = 0.001;

bool gradientSmall(double gradientRms, double tolerance)
{
    return gradientRms < tolerance;
}

bool limitReached(long long iteration, long long maxIterations)
{
    return maxIterations > 0 && iteration >= maxIterations;
}

bool diverged(double value, double gradientRms)
{
    return !std::isfinite(value) || !std::isfinite(gradientRms);
}

bool stopRequestedBy(const volatile std::sig_atomic_t* flag)
{
    return flag != nullptr && *flag != 0;
}

// The one place that reports progress; flushed so that a pipe sees each
// line as it is made. False when the line could not be written.
bool printProgress(std::FILE* out, long long iteration, double value, const EarlyStopping* check)
{
    if (out == nullptr)
        return true;
    const CNumericScope cNumbers;
    const int written =
        check == nullptr
            ? std::fprintf(out, "Iteration=%4lld Value=%20.10lg\n", iteration, value)
            : std::fprintf(out, "Iteration=%4lld Value=%20.10lg Validation=%20.10lg\n", iteration, value,
                           check->getLastError());
    return written >= 0 && std::fflush(out) == 0;
}

SolveOutcome ended(SolveOutcome outcome, SolveEnd end)
{
    outcome.end = end;
    return outcome;
}

// The no-decrease rule's count: moves whose value was not below the one
// before, since the value last fell below the lowest of the run.
class IdleMoves {
    double lowest;
    double previous;
    long long count = 0;

public:
    explicit IdleMoves(double startValue) : lowest(startValue), previous(startValue) {}

    void moved(double value)
    {
        if (value < lowest) {
            lowest = value;
            count = 0;
        } else if (!(value < previous)) {
            count++;
        }
        previous = value;
    }
    bool tooMany() const { return count >= GradientDescent::kIdleMovesToStall; }
};

// The relative rule's count: moves in a row whose relative change of the
// value was below the tolerance (0: the rule is off).
class SmallMoves {
    double tolerance;
    long long inRow = 0;

public:
    explicit SmallMoves(double t) : tolerance(t) {}

    void moved(double before, double after)
    {
        const double scale = std::fmax(std::fabs(before), std::numeric_limits<double>::min());
        const double change = std::fabs(before - after) / scale;
        inRow = change < tolerance ? inRow + 1 : 0;
    }
    bool enough() const { return inRow >= GradientDescent::kSmallMovesToConverge; }
};

}  // namespace

GradientDescent::GradientDescent(Problem* p) : GradientDescent(p, StartEvaluation::AtConstruction)
{
}

GradientDescent::GradientDescent(Problem* p, StartEvaluation when)
    : rate(kStartRate),
      xpoint(p->getSample()),
      ypoint(when == StartEvaluation::AtConstruction ? p->statFunmin(xpoint)
                                                     : std::numeric_limits<double>::quiet_NaN()),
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

void GradientDescent::setRelativeTolerance(double t)
{
    relativeTolerance = t > 0.0 ? t : 0.0;
}

void GradientDescent::setEarlyStopping(EarlyStopping* check)
{
    earlyStopping = check;
}

void GradientDescent::setProgressOutput(std::FILE* out)
{
    progressOutput = out;
}

void GradientDescent::updateRate()
{
}

void GradientDescent::updatePoint()
{
    problem->gradientInto(xpoint, moveGradient);
    const std::vector<double>& g = moveGradient;
    const size_t n = g.size() < xpoint.size() ? g.size() : xpoint.size();
    for (size_t i = 0; i < n; i++)
        xpoint[i] = xpoint[i] - g[i] * rate;
    ypoint = problem->statFunmin(xpoint);
}

bool GradientDescent::rateMayGrow() const
{
    return rateChanged;
}

void GradientDescent::beginSolve()
{
}

SolveOutcome GradientDescent::Solve(const volatile std::sig_atomic_t* stopRequested)
{
    beginSolve();
    SolveOutcome outcome{SolveEnd::Converged, 0, ypoint, ypoint};
    IdleMoves idle(ypoint);
    SmallMoves small(relativeTolerance);
    std::vector<double>& before = pointBefore;
    while (true) {
        const double rateBefore = rate;
        updateRate();
        rateChanged = rate != rateBefore;
        outcome.iteration++;
        before = xpoint;
        const double valueBefore = ypoint;
        updatePoint();
        if (ypoint > outcome.highestValue)
            outcome.highestValue = ypoint;
        idle.moved(ypoint);
        small.moved(valueBefore, ypoint);
        const double gradientRms = problem->grms(xpoint);
        // A point whose value is not a number is never taken as converged.
        if (diverged(ypoint, gradientRms))
            return ended(outcome, SolveEnd::Diverged);
        // Measured whatever ends the run here, so that its last point may be the best.
        const bool noGain = earlyStopping != nullptr && earlyStopping->measure(outcome.iteration, xpoint);
        if (gradientSmall(gradientRms, tolerance))
            return ended(outcome, SolveEnd::Converged);
        if (small.enough())
            return ended(outcome, SolveEnd::SmallDecrease);
        if (noGain)
            return ended(outcome, SolveEnd::EarlyStopped);
        // Rounding is monotonic: once a move leaves the point as it was, a
        // move at the same or a smaller rate does too.
        if (xpoint == before && !rateMayGrow())
            return ended(outcome, SolveEnd::Stalled);
        if (idle.tooMany())
            return ended(outcome, SolveEnd::NoDecrease);
        if (stopRequestedBy(stopRequested))
            return ended(outcome, SolveEnd::Interrupted);
        if (limitReached(outcome.iteration, maxIterations))
            return ended(outcome, SolveEnd::IterationLimit);
        if (!printProgress(progressOutput, outcome.iteration, ypoint, earlyStopping))
            return ended(outcome, SolveEnd::OutputFailed);
    }
}

std::vector<double> GradientDescent::getbestx() const
{
    return xpoint;
}

GradientDescent::~GradientDescent() = default;

EarlyStopping::EarlyStopping(HeldOutError* error, long long p, double t)
    : heldOut(error),
      patience(p < 1 ? 1 : p),
      tolerance(t >= 0.0 ? t : 0.0),
      lastError(std::numeric_limits<double>::quiet_NaN()),
      lowestError(std::numeric_limits<double>::quiet_NaN())
{
}

bool EarlyStopping::measure(long long iteration, const std::vector<double>& x)
{
    lastError = heldOut->errorAt(x);
    const bool first = std::isnan(lowestError) && !std::isnan(lastError);
    const bool gain = first || lastError < lowestError * (1.0 - tolerance);
    if (first || lastError < lowestError) {
        lowestError = lastError;
        lowestIteration = iteration;
        lowestPoint = x;
    }
    withoutGain = gain ? 0 : withoutGain + 1;
    return withoutGain >= patience;
}

double EarlyStopping::getLastError() const
{
    return lastError;
}

double EarlyStopping::getBestError() const
{
    return lowestError;
}

const std::vector<double>& EarlyStopping::getBestPoint() const
{
    return lowestPoint;
}

long long EarlyStopping::getBestIteration() const
{
    return lowestIteration;
}
