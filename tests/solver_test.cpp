#include "solvers/gradientdescent.h"
#include "solvers/gradientwithls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quadratic.h"

namespace {

using Values = std::vector<double>;

class Solver : public testing::Test {
protected:
    // Start points come from rand(): seeded for reproducible results.
    void SetUp() override { std::srand(1); }

    // Solve's loop body, for counting what one descent iteration costs.
    static void descentIteration(GradientDescent& solver, Problem& problem)
    {
        solver.updateRate();
        solver.updatePoint();
        (void)problem.grms(solver.getbestx());
    }
};

TEST_F(Solver, ConstructionDrawsAndEvaluatesTheStartPoint)
{
    Quadratic reference(3, 1.0);
    const Values start = reference.getSample();
    std::srand(1);
    Quadratic problem(3, 1.0);
    GradientDescent solver(&problem);
    EXPECT_EQ(solver.getbestx(), start);
    EXPECT_EQ(solver.getRate(), 0.001);
    EXPECT_EQ(problem.getFunctionCalls(), 1);
    EXPECT_EQ(problem.getBestx(), start);
}

TEST_F(Solver, SetRateIgnoresRatesThatAreNotPositive)
{
    Quadratic problem(2, 1.0);
    GradientDescent solver(&problem);
    for (double invalid : {0.0, -1.0, static_cast<double>(NAN)}) {
        solver.setRate(invalid);
        EXPECT_EQ(solver.getRate(), 0.001);
    }
    solver.setRate(1e-9);
    EXPECT_EQ(solver.getRate(), 1e-9);
}

TEST_F(Solver, UpdatePointMovesAgainstTheGradient)
{
    Quadratic problem(2, 1.0);
    GradientDescent solver(&problem);
    solver.setRate(0.25);
    const Values start = solver.getbestx();
    solver.updatePoint();
    EXPECT_EQ(solver.getbestx(), (Values{start[0] - 2.0 * start[0] * 0.25, start[1] - 2.0 * start[1] * 0.25}));
    EXPECT_EQ(problem.getFunctionCalls(), 2);
    EXPECT_EQ(problem.gradientCalls, 1);
}

TEST_F(Solver, SolvePrintsEveryIterationButTheLast)
{
    Quadratic problem(2, 1.0);
    GradientDescent solver(&problem);
    solver.setRate(0.25);  // every move halves the point exactly
    Values x = solver.getbestx();
    std::string expected;
    for (int iteration = 1;; iteration++) {
        x = {x[0] * 0.5, x[1] * 0.5};
        const double rms = std::sqrt((4 * x[0] * x[0] + 4 * x[1] * x[1]) / 2.0);
        if (rms < 0.001)
            break;
        char line[64];
        std::snprintf(line, sizeof line, "Iteration=%4d Value=%20.10lg\n", iteration,
                      x[0] * x[0] + x[1] * x[1]);
        expected += line;
    }
    testing::internal::CaptureStdout();
    const SolveOutcome outcome = solver.Solve();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(solver.getbestx(), x);
    EXPECT_EQ(printed.rfind("Iteration=   1 Value=", 0), 0u);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), outcome.iteration - 1);
    EXPECT_GT(outcome.iteration, 2);
}

TEST_F(Solver, SolveMovesOnceEvenFromTheMinimum)
{
    Quadratic problem(2, 1.0);
    GradientDescent solver(&problem);
    solver.setRate(0.5);  // lands on 0 at the first move
    testing::internal::CaptureStdout();
    solver.Solve();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(solver.getbestx(), (Values{0, 0}));
    EXPECT_EQ(problem.getFunctionCalls(), 2);
}

TEST_F(Solver, GoldenIterationsDependOnTheRate)
{
    const struct {
        double rate;
        int iterations;
    } cases[] = {{0.001, 9}, {0.01, 13}, {0.1, 18}, {1.0, 23}, {2e-5, 0}};
    for (const auto& c : cases) {
        Quadratic problem(2, 1.0);
        GradientWithLS solver(&problem);
        double a = 0.9 * c.rate;
        double b = c.rate * 1.1;
        solver.goldenSearch(a, b);
        EXPECT_EQ(problem.getFunctionCalls(), 1 + 2 * c.iterations) << c.rate;
    }
}

TEST_F(Solver, GoldenDescentIterationCosts19EvaluationsAnd20Gradients)
{
    Quadratic problem(3, 1.0);
    GradientWithLS solver(&problem);
    EXPECT_EQ(solver.getLineSearchMethod(), "golden");
    descentIteration(solver, problem);
    EXPECT_EQ(problem.getFunctionCalls(), 1 + 19);
    EXPECT_EQ(problem.gradientCalls, 20);
}

TEST_F(Solver, GoldenRateFollowsTheObjectiveAlongTheBracket)
{
    const struct {
        double scale;  // 10000: rises across [0.0009, 0.0011]; 1: falls across it
        double rate;
    } cases[] = {{10000.0, 0.9 * 0.001}, {1.0, 0.001097368876500715}};
    for (const auto& c : cases) {
        Quadratic problem(2, c.scale);
        GradientWithLS solver(&problem);
        solver.updateRate();
        EXPECT_EQ(solver.getRate(), c.rate) << c.scale;
    }
}

TEST_F(Solver, GoldenBelowTheNarrowestBracketOnlyShrinks)
{
    Quadratic problem(2, 1.0);
    GradientWithLS solver(&problem);
    solver.setRate(2e-5);
    solver.updateRate();
    EXPECT_EQ(solver.getRate(), 0.9 * 2e-5);
    EXPECT_EQ(problem.getFunctionCalls(), 1);
}

TEST_F(Solver, ArmijoEnds)
{
    const struct {
        double scale;
        double gradientSign;  // -1: every step goes uphill
        double rate;
        int trials;
    } cases[] = {{0.25, 1.0, 1.0, 1}, {1.0, -1.0, 1.9073486328125e-06, 19}};
    for (const auto& c : cases) {
        Quadratic problem(2, c.scale, c.gradientSign);
        GradientWithLS solver(&problem);
        solver.setLineSearchMethod("armijo");
        descentIteration(solver, problem);
        EXPECT_EQ(solver.getRate(), c.rate);
        EXPECT_EQ(problem.getFunctionCalls(), 1 + c.trials + 2);
        EXPECT_EQ(problem.gradientCalls, 2 * c.trials + 2);
    }
}

// 2 |x|^2 inside the square |x_i| <= 1 and `outside` beyond it: from the
// seeded start the trial at t = 1 lands outside, the one at 0.5 on the
// start's value and the one at 0.25 on the minimum.
class Bounded : public Quadratic {
public:
    explicit Bounded(double outside) : Quadratic(2, 2.0), outside_(outside) {}
    double funmin(const Values& x) override
    {
        const double inside = Quadratic::funmin(x);
        return std::fabs(x[0]) <= 1.0 && std::fabs(x[1]) <= 1.0 ? inside : outside_;
    }

private:
    double outside_;
};

TEST_F(Solver, ArmijoNeverTakesATrialThatIsNotFinite)
{
    for (double outside : {static_cast<double>(NAN), static_cast<double>(INFINITY), -static_cast<double>(INFINITY)}) {
        std::srand(1);
        Bounded problem(outside);
        GradientWithLS solver(&problem);
        solver.setLineSearchMethod("armijo");
        solver.setProgressOutput(nullptr);
        const SolveOutcome outcome = solver.Solve();
        EXPECT_EQ(solver.getRate(), 0.25) << outside;
        EXPECT_EQ(outcome.end, SolveEnd::Converged) << outside;
        EXPECT_EQ(outcome.iteration, 1) << outside;
        EXPECT_EQ(solver.getbestx(), (Values{0, 0})) << outside;
    }
}

TEST_F(Solver, MethodNameSelectsTheSearch)
{
    Quadratic problem(2, 0.25);
    GradientWithLS solver(&problem);
    solver.setLineSearchMethod("");
    EXPECT_EQ(solver.getLineSearchMethod(), "golden");
    solver.setLineSearchMethod("Golden");
    EXPECT_EQ(solver.getLineSearchMethod(), "Golden");
    solver.updateRate();
    EXPECT_EQ(solver.getRate(), 1.0);  // Armijo's accepted full step
}

TEST_F(Solver, FlLeavesThePointAlone)
{
    Quadratic problem(2, 1.0);
    GradientWithLS solver(&problem);
    const Values start = solver.getbestx();
    const double startValue = problem.funmin(start);
    EXPECT_EQ(solver.fl(0.0), startValue);
    EXPECT_EQ(solver.fl(0.25), problem.funmin({start[0] * 0.5, start[1] * 0.5}));
    EXPECT_EQ(solver.getbestx(), start);
    EXPECT_EQ(problem.getFunctionCalls(), 3);
}

TEST_F(Solver, GetbestxIsTheCurrentPointNotTheProblemsBest)
{
    Quadratic problem(2, 10000.0);  // every move at these rates goes uphill
    GradientWithLS solver(&problem);
    const Values start = solver.getbestx();
    solver.updateRate();
    solver.updatePoint();
    EXPECT_EQ(problem.getBestx(), start);
    EXPECT_NE(solver.getbestx(), start);
}

// The ends of a run that cannot meet the stop test: x0 + x1 (plus
// valueOffset) with a gradient of gradientValue in each coordinate.
class Unending : public Problem {
public:
    explicit Unending(double gradientValue, double valueOffset = 0.0)
        : Problem(2), gradientValue_(gradientValue), valueOffset_(valueOffset)
    {
    }
    double funmin(const Values& x) override { return x[0] + x[1] + valueOffset_; }
    Values gradient(const Values&) override { return {gradientValue_, gradientValue_}; }

private:
    double gradientValue_;
    double valueOffset_;
};

TEST_F(Solver, MovesThatNoLongerChangeThePointStall)
{
    // A move of 1e-20 leaves coordinates of the size of the start point as
    // they are; at such a rate the golden bracket is never searched again.
    Unending problem(1.0);
    GradientDescent fixed(&problem);
    fixed.setRate(1e-20);
    GradientWithLS golden(&problem);
    golden.setRate(1e-20);
    for (GradientDescent* solver : {&fixed, static_cast<GradientDescent*>(&golden)}) {
        const Values start = solver->getbestx();
        testing::internal::CaptureStdout();
        const SolveOutcome outcome = solver->Solve();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(outcome.end, SolveEnd::Stalled);
        EXPECT_EQ(outcome.iteration, 1);
        EXPECT_EQ(solver->getbestx(), start);
    }
}

// Chooses its own rate, ten times the last before every move, and knows
// nothing of the stall rule.
class GrowingRate : public GradientDescent {
public:
    explicit GrowingRate(Problem* p) : GradientDescent(p) {}
    void updateRate() override { rate = rate * 10.0; }
};

TEST_F(Solver, ARateThatGrowsIsNotAStall)
{
    Quadratic problem(2, 1.0);
    GrowingRate solver(&problem);
    solver.setRate(1e-300);
    testing::internal::CaptureStdout();
    const SolveOutcome outcome = solver.Solve();
    (void)testing::internal::GetCapturedStdout();
    EXPECT_NE(outcome.end, SolveEnd::Stalled);
    EXPECT_GT(outcome.iteration, 280);  // the first move that changes the point comes at about 1e-17
}

TEST_F(Solver, ToleranceLimitAndProgressStream)
{
    // At a rate of 0.1 each move scales the point by 0.8: the gradient's
    // root mean square falls below 0.5 long before it falls below 0.001.
    Quadratic problem(2, 1.0);
    GradientDescent loose(&problem);
    loose.setRate(0.1);
    loose.setTolerance(0.5);
    loose.setTolerance(-1.0);  // ignored
    EXPECT_EQ(loose.getTolerance(), 0.5);
    FILE* progress = std::tmpfile();
    ASSERT_NE(progress, nullptr);
    loose.setProgressOutput(progress);
    testing::internal::CaptureStdout();
    const SolveOutcome converged = loose.Solve();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(converged.end, SolveEnd::Converged);
    EXPECT_EQ(std::ftell(progress), static_cast<long>(converged.iteration - 1) * 42);  // one 42-byte line each
    std::fclose(progress);

    GradientDescent limited(&problem);
    limited.setRate(0.1);
    limited.setMaxIterations(3);
    limited.setProgressOutput(nullptr);
    testing::internal::CaptureStdout();
    const SolveOutcome stopped = limited.Solve();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(stopped.end, SolveEnd::IterationLimit);
    EXPECT_EQ(stopped.iteration, 3);
}

TEST_F(Solver, RateMayGrowOnlyWhileTheGoldenBracketIsSearched)
{
    Unending problem(1.0);
    GradientWithLS solver(&problem);
    EXPECT_TRUE(solver.rateMayGrow());
    solver.setRate(1e-5);
    EXPECT_FALSE(solver.rateMayGrow());
    solver.setLineSearchMethod("armijo");
    solver.setRate(1.0);
    EXPECT_FALSE(solver.rateMayGrow());
}

TEST_F(Solver, ValueOrGradientThatIsNotANumberEndsTheRun)
{
    const double nan = NAN;
    const double inf = INFINITY;
    const struct {
        double gradient;
        double valueOffset;
    } cases[] = {{nan, 0.0}, {inf, 0.0}, {1.0, nan}, {1.0, inf}, {1.0, -inf}, {1e-9, nan}};
    for (const auto& c : cases) {
        Unending problem(c.gradient, c.valueOffset);
        GradientDescent solver(&problem);
        const SolveOutcome outcome = solver.Solve();
        EXPECT_EQ(outcome.end, SolveEnd::Diverged) << c.gradient << " " << c.valueOffset;
        EXPECT_EQ(outcome.iteration, 1) << c.gradient << " " << c.valueOffset;
    }
}

// Moves the point by the fixed gradient (1, 1) at every move while the
// values follow a script: valueAt(n) is the value after move n, the start's
// for n = 0.
class ScriptedValues : public Problem {
public:
    explicit ScriptedValues(std::function<double(long long)> valueAt) : Problem(2), valueAt_(std::move(valueAt)) {}
    double funmin(const Values&) override { return valueAt_(calls_++); }
    Values gradient(const Values&) override { return {1.0, 1.0}; }

private:
    std::function<double(long long)> valueAt_;
    long long calls_ = 0;
};

// How a run over ScriptedValues is to end.
struct ScriptedEnd {
    const char* name;
    std::function<double(long long)> valueAt;
    SolveEnd end;
    long long iteration;
};

TEST_F(Solver, AValueThatReachesNoNewLowEndsTheRun)
{
    const ScriptedEnd cases[] = {
        {"frozen", [](long long) { return 2e298; }, SolveEnd::NoDecrease, 1000},
        // Every other move falls, never below the lowest.
        {"hovering", [](long long n) { return n == 0 ? 3.0 : n % 2 == 0 ? 1.0 : 2.0; }, SolveEnd::NoDecrease, 2001},
        // Climbs for 999 moves, then comes back down half a step a move: no
        // new low until move 2998, yet only the climb counts.
        {"climbs and comes back", [](long long n) { return n < 1000 ? 1.0 + n : 1000.0 - 0.5 * (n - 999); },
         SolveEnd::IterationLimit, 5000},
        {"falls", [](long long n) { return -static_cast<double>(n); }, SolveEnd::IterationLimit, 5000},
    };
    for (const auto& c : cases) {
        ScriptedValues problem(c.valueAt);
        GradientDescent solver(&problem);
        solver.setMaxIterations(5000);
        FILE* progress = std::tmpfile();
        ASSERT_NE(progress, nullptr);
        solver.setProgressOutput(progress);
        const SolveOutcome outcome = solver.Solve();
        EXPECT_EQ(outcome.end, c.end) << c.name;
        EXPECT_EQ(outcome.iteration, c.iteration) << c.name;
        EXPECT_EQ(std::ftell(progress), static_cast<long>(c.iteration - 1) * 42) << c.name;
        std::fclose(progress);
    }
    EXPECT_EQ(GradientDescent::kIdleMovesToStall, 1000);
}

TEST_F(Solver, TheRelativeRuleEndsAfterThreeSmallChangesInARow)
{
    const ScriptedEnd cases[] = {
        // Moves 11, 12 and 13 change nothing.
        {"flattens", [](long long n) { return n <= 10 ? 1000.0 - n : 990.0; }, SolveEnd::SmallDecrease, 13},
        // Moves 2 and 3 change by 1 in 1000, not below the tolerance: the count starts again.
        {"interrupted", [](long long n) { return n == 2 ? 999.0 : 1000.0; }, SolveEnd::SmallDecrease, 6},
        // A climb that small counts as no change.
        {"creeps up", [](long long n) { return 1.0 + 1e-6 * n; }, SolveEnd::SmallDecrease, 3},
        // From 0 every change is measured against the smallest normal number.
        {"reaches 0", [](long long n) { return n == 0 ? 1.0 : 0.0; }, SolveEnd::SmallDecrease, 4},
        {"climbs fast", [](long long n) { return std::ldexp(1.0, static_cast<int>(n)); }, SolveEnd::IterationLimit,
         50},
        {"halves", [](long long n) { return std::ldexp(1.0, -static_cast<int>(n)); }, SolveEnd::IterationLimit, 50},
    };
    for (const auto& c : cases) {
        ScriptedValues problem(c.valueAt);
        GradientDescent solver(&problem);
        solver.setMaxIterations(50);
        solver.setRelativeTolerance(1e-3);
        solver.setProgressOutput(nullptr);
        const SolveOutcome outcome = solver.Solve();
        EXPECT_EQ(outcome.end, c.end) << c.name;
        EXPECT_EQ(outcome.iteration, c.iteration) << c.name;
    }
    ScriptedValues frozen([](long long) { return 1.0; });
    GradientDescent off(&frozen);
    off.setRelativeTolerance(1e-3);
    off.setRelativeTolerance(-1.0);  // turns the rule off
    off.setMaxIterations(10);
    off.setProgressOutput(nullptr);
    EXPECT_EQ(off.Solve().end, SolveEnd::IterationLimit);
}

// A held-out error that follows a script: errorAt_(n) at the n-th point
// measured, from 1; keeps every point it was given.
class ScriptedHeldOut : public HeldOutError {
public:
    explicit ScriptedHeldOut(std::function<double(long long)> errorAt) : errorAt_(std::move(errorAt)) {}
    double errorAt(const Values& x) override
    {
        points.push_back(x);
        return errorAt_(static_cast<long long>(points.size()));
    }

    std::vector<Values> points;

private:
    std::function<double(long long)> errorAt_;
};

TEST_F(Solver, EarlyStoppingKeepsThePointOfTheLowestHeldOutError)
{
    const double nan = NAN;
    const struct {
        const char* name;
        std::function<double(long long)> errorAt;
        long long end;   // the iteration that ends the run: the last gain's plus the patience of 5
        long long best;  // 0: no point kept
    } cases[] = {
        {"rises after iteration 7", [](long long n) { return n <= 7 ? 10.0 - n : 3.0 + n; }, 12, 7},
        // Each falls by less than the tolerance of 1 %: the lowest is kept, no gain made.
        {"falls too little", [](long long n) { return 10.0 - 0.001 * n; }, 6, 6},
        {"falls by a gain at 4", [](long long n) { return n < 4 ? 10.0 : n == 4 ? 9.8 : 9.79; }, 9, 5},
        {"a number only from 2", [nan](long long n) { return n == 1 ? nan : 5.0; }, 7, 2},
        {"never a number", [nan](long long) { return nan; }, 5, 0},
    };
    for (const auto& c : cases) {
        ScriptedValues problem([](long long n) { return 100.0 - static_cast<double>(n); });
        GradientDescent solver(&problem);
        ScriptedHeldOut heldOut(c.errorAt);
        EarlyStopping stopping(&heldOut, 5, 0.01);
        solver.setEarlyStopping(&stopping);
        solver.setMaxIterations(100);
        solver.setProgressOutput(nullptr);
        const SolveOutcome outcome = solver.Solve();
        EXPECT_EQ(outcome.end, SolveEnd::EarlyStopped) << c.name;
        EXPECT_EQ(outcome.iteration, c.end) << c.name;
        ASSERT_EQ(heldOut.points.size(), static_cast<size_t>(c.end)) << c.name;
        EXPECT_EQ(stopping.getBestIteration(), c.best) << c.name;
        const Values kept = c.best == 0 ? Values{} : heldOut.points[static_cast<size_t>(c.best - 1)];
        EXPECT_EQ(stopping.getBestPoint(), kept) << c.name;
        if (c.best > 0)
            EXPECT_EQ(stopping.getBestError(), c.errorAt(c.best)) << c.name;
        else
            EXPECT_TRUE(std::isnan(stopping.getBestError())) << c.name;
    }
}

TEST_F(Solver, EarlyStoppingMeasuresTheLastPointAndShowsEveryError)
{
    // The first move converges: its point is measured all the same.
    Quadratic converging(2, 1.0);
    GradientDescent once(&converging);
    once.setRate(0.5);
    ScriptedHeldOut heldOut([](long long) { return 1.0; });
    EarlyStopping stopping(&heldOut, 10, 1e-4);
    once.setEarlyStopping(&stopping);
    EXPECT_EQ(once.Solve().end, SolveEnd::Converged);
    EXPECT_EQ(stopping.getBestIteration(), 1);
    EXPECT_EQ(stopping.getBestPoint(), once.getbestx());

    ScriptedValues problem([](long long n) { return 100.0 - static_cast<double>(n); });
    GradientDescent solver(&problem);
    ScriptedHeldOut rising([](long long n) { return 0.5 * static_cast<double>(n); });
    EarlyStopping patient(&rising, 2, 1e-4);
    solver.setEarlyStopping(&patient);
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver.Solve().end, SolveEnd::EarlyStopped);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Iteration=   1 Value=                  99 Validation=                 0.5\n"
              "Iteration=   2 Value=                  98 Validation=                   1\n");
}

TEST_F(Solver, StopRequestEndsTheRunAfterTheIteration)
{
    Quadratic problem(2, 1.0);
    GradientDescent solver(&problem);
    const volatile std::sig_atomic_t requested = 1;
    const SolveOutcome outcome = solver.Solve(&requested);
    EXPECT_EQ(outcome.end, SolveEnd::Interrupted);
    EXPECT_EQ(outcome.iteration, 1);
    EXPECT_EQ(problem.getFunctionCalls(), 2);  // the start point and one move
}

TEST_F(Solver, ConvergedRunSaysAtWhichIteration)
{
    Quadratic problem(2, 1.0);
    GradientDescent solver(&problem);
    solver.setRate(0.5);
    const SolveOutcome outcome = solver.Solve();
    EXPECT_EQ(outcome.end, SolveEnd::Converged);
    EXPECT_EQ(outcome.iteration, 1);
}

}  // namespace
