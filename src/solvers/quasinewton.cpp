// The strong Wolfe line search, bracketing and zoom with cubic interpolation,
// and the quasi-Newton iteration that uses it.
#include "solvers/quasinewton.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The strong Wolfe conditions' constants (Nocedal and Wright, section 3.1).
constexpr double kSufficientDecrease = 1e-4;  // c1
constexpr double kCurvature = 0.9;            // c2
// Trials of each phase of a line search, as in common implementations.
constexpr int kMaxTrials = 20;
// A step that meets the decrease test but not the curvature test is tried
// this many times larger.
constexpr double kExpansion = 2.0;
// A new trial lies at least this fraction of the bracket from its ends.
constexpr double kSafeguard = 0.1;
// A pair is taken only when s'y exceeds this times y'y: double precision's
// epsilon, so that s'y / y'y and 1 / s'y stay finite and positive.
constexpr double kCurvatureFloor = 2.220446049250313e-16;
// A bracket narrower than this, relative to its ends, cannot be cut further.
constexpr double kNarrowestBracket = 1e-15;
// The points and gradients of the trials that one iteration holds at most
// at once: the accepted one, the bracket's two ends, the newest trial and
// the best decrease. Made as the run begins, so that no iteration makes any.
constexpr std::size_t kTrialVectors = 10;

}  // namespace

// One point of a line search: the step, the value there, the slope along
// the direction, the point and its gradient.
// A trial's point and gradient come from the solver's spares and go back
// to them when it is dropped or overwritten, so that the searches' moves
// and copies of trials reuse the same storage.
struct QuasiNewton::Trial {
    double step = 0.0;
    double value = 0.0;
    double slope = 0.0;
    std::vector<double> x;
    std::vector<double> g;
    std::vector<std::vector<double>>* spares;

    explicit Trial(std::vector<std::vector<double>>* storage) : spares(storage) {}
    Trial(Trial&& other) noexcept = default;
    Trial(const Trial&) = delete;
    Trial& operator=(Trial&& other) noexcept
    {
        if (this == &other)
            return *this;
        giveBack(x);
        giveBack(g);
        step = other.step;
        value = other.value;
        slope = other.slope;
        x = std::move(other.x);
        g = std::move(other.g);
        return *this;
    }
    Trial& operator=(const Trial& other)
    {
        if (this == &other)
            return *this;
        step = other.step;
        value = other.value;
        slope = other.slope;
        copyInto(x, other.x);
        copyInto(g, other.g);
        return *this;
    }
    ~Trial()
    {
        giveBack(x);
        giveBack(g);
    }

    // Storage of a spare's, or new when none is left.
    void take(std::vector<double>& v) const
    {
        if (v.capacity() > 0 || spares->empty())
            return;
        v = std::move(spares->back());
        spares->pop_back();
    }

private:
    void copyInto(std::vector<double>& to, const std::vector<double>& from) const
    {
        take(to);
        to.assign(from.begin(), from.end());
    }
    void giveBack(std::vector<double>& v) const
    {
        if (v.capacity() > 0)
            spares->push_back(std::move(v));
        v.clear();
    }
};

namespace {

bool sufficientDecrease(double value, double step, double value0, double slope0)
{
    return std::isfinite(value) && value <= value0 + kSufficientDecrease * step * slope0;
}

bool curvatureMet(double slope, double slope0)
{
    return std::fabs(slope) <= -kCurvature * slope0;
}

// The minimiser of the cubic through both ends' values and slopes (eq.
// 3.59), kept inside the bracket away from its ends; the middle when the
// cubic has none.
double interpolate(double a, double fa, double da, double b, double fb, double db)
{
    const double lowest = std::min(a, b) + kSafeguard * std::fabs(b - a);
    const double highest = std::max(a, b) - kSafeguard * std::fabs(b - a);
    const double d1 = da + db - 3.0 * (fa - fb) / (a - b);
    const double radicand = d1 * d1 - da * db;
    if (!(radicand >= 0.0))
        return 0.5 * (a + b);
    const double d2 = (b > a ? 1.0 : -1.0) * std::sqrt(radicand);
    const double t = b - (b - a) * ((db + d2 - d1) / (db - da + 2.0 * d2));
    if (!std::isfinite(t) || t < lowest || t > highest)
        return 0.5 * (a + b);
    return t;
}

}  // namespace

QuasiNewton::QuasiNewton(Problem* p) : GradientDescent(p, StartEvaluation::WhenSolveBegins)
{
}

double QuasiNewton::dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        sum = sum + a[i] * b[i];
    return sum;
}

void QuasiNewton::beginSolve()
{
    evaluateStart();
}

void QuasiNewton::evaluateStart()
{
    spares.reserve(kTrialVectors);
    while (spares.size() < kTrialVectors)
        spares.emplace_back(xpoint.size());
    forget();
    ypoint = problem->statFunminGradient(xpoint, currentGradient);
    startEvaluated = true;
}

// A trial whose point and gradient will take storage from the spares.
QuasiNewton::Trial QuasiNewton::emptyTrial()
{
    return Trial(&spares);
}

QuasiNewton::Trial QuasiNewton::evaluate(const std::vector<double>& d, double step)
{
    Trial trial = emptyTrial();
    trial.step = step;
    trial.take(trial.x);
    trial.x.assign(xpoint.begin(), xpoint.end());
    for (size_t i = 0; i < trial.x.size() && i < d.size(); i++)
        trial.x[i] = xpoint[i] + step * d[i];
    trial.take(trial.g);
    trial.g.clear();
    trial.value = problem->statFunminGradient(trial.x, trial.g);
    trial.slope = dot(trial.g, d);
    return trial;
}

// Algorithm 3.6: narrows [low, high], which holds a step that meets both
// conditions, low being the end with the lower value. bestDecrease keeps
// the lowest trial that met the decrease test.
bool QuasiNewton::zoom(const std::vector<double>& d, double value0, double slope0, Trial low, Trial high,
                       Trial& accepted, Trial& bestDecrease)
{
    for (int k = 0; k < kMaxTrials; k++) {
        const double width = std::fabs(high.step - low.step);
        if (width <= kNarrowestBracket * std::max(std::fabs(low.step), std::fabs(high.step)))
            return false;
        const double step = std::isfinite(high.value)
                                ? interpolate(low.step, low.value, low.slope, high.step, high.value, high.slope)
                                : 0.5 * (low.step + high.step);
        Trial trial = evaluate(d, step);
        if (!sufficientDecrease(trial.value, step, value0, slope0) || trial.value >= low.value) {
            high = std::move(trial);
            continue;
        }
        if (curvatureMet(trial.slope, slope0)) {
            accepted = std::move(trial);
            return true;
        }
        if (trial.value < bestDecrease.value || bestDecrease.x.empty())
            bestDecrease = trial;
        if (trial.slope * (high.step - low.step) >= 0.0)
            high = std::move(low);
        low = std::move(trial);
    }
    return false;
}

// Algorithm 3.5 along d from the current point. True with the step that
// meets both conditions, or, failing that, with the lowest trial that met
// the decrease test; false when no trial did.
bool QuasiNewton::search(const std::vector<double>& d, double firstStep, Trial& accepted)
{
    const double value0 = ypoint;
    const double slope0 = dot(currentGradient, d);
    if (!(slope0 < 0.0))
        return false;
    // The ends of a bracket are read for their step, value and slope only.
    Trial previous = emptyTrial();
    previous.value = value0;
    previous.slope = slope0;
    Trial bestDecrease = emptyTrial();
    double step = firstStep;
    for (int k = 0; k < kMaxTrials; k++) {
        Trial trial = evaluate(d, step);
        const bool decreased = sufficientDecrease(trial.value, step, value0, slope0);
        if (!decreased || (k > 0 && trial.value >= previous.value)) {
            if (zoom(d, value0, slope0, std::move(previous), std::move(trial), accepted, bestDecrease))
                return true;
            break;
        }
        if (curvatureMet(trial.slope, slope0)) {
            accepted = std::move(trial);
            return true;
        }
        bestDecrease = trial;
        if (trial.slope >= 0.0) {
            if (zoom(d, value0, slope0, std::move(trial), std::move(previous), accepted, bestDecrease))
                return true;
            break;
        }
        previous = std::move(trial);
        step = step * kExpansion;
    }
    if (bestDecrease.x.empty())
        return false;
    accepted = std::move(bestDecrease);
    return true;
}

void QuasiNewton::remember(const Trial& accepted)
{
    newStep.resize(xpoint.size());
    newChange.resize(xpoint.size());
    // s'y and y'y, each summed in index order, as the pair is formed.
    double curvature = 0.0;
    double squaredLength = 0.0;
    for (size_t i = 0; i < newStep.size(); i++) {
        newStep[i] = accepted.x[i] - xpoint[i];
        newChange[i] = accepted.g[i] - currentGradient[i];
        curvature = curvature + newStep[i] * newChange[i];
        squaredLength = squaredLength + newChange[i] * newChange[i];
    }
    if (curvature > kCurvatureFloor * squaredLength)
        takePair(newStep, newChange, curvature, squaredLength);
}

void QuasiNewton::updatePoint()
{
    if (!startEvaluated)
        evaluateStart();
    Trial accepted = emptyTrial();
    bool moved = learnt() && search(direction(), 1.0, accepted);
    if (!moved) {
        forget();
        steepest.resize(currentGradient.size());
        for (size_t i = 0; i < steepest.size(); i++)
            steepest[i] = -currentGradient[i];
        const double length = std::sqrt(dot(steepest, steepest));
        moved = length > 0.0 && std::isfinite(length) && search(steepest, 1.0 / length, accepted);
    }
    if (!moved)
        return;
    remember(accepted);
    std::swap(xpoint, accepted.x);
    std::swap(currentGradient, accepted.g);
    ypoint = accepted.value;
}

bool QuasiNewton::rateMayGrow() const
{
    return false;
}

QuasiNewton::~QuasiNewton() = default;
