#include "solvers/lbfgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "data/dataset.h"
#include "problems/mlpproblem.h"

namespace {

using Values = std::vector<double>;

// An objective given by two functions of z = x + shift: the shift moves the
// random start point of a solver to the start a test asks for.
class Shifted : public Problem {
public:
    using Value = std::function<double(const Values&)>;
    using Gradient = std::function<Values(const Values&)>;

    Shifted(int n, Value value, Gradient gradient) : Problem(n), value_(value), gradient_(gradient), shift_(n, 0.0) {}

    // The next solver made over this problem starts at z = start: its start
    // point is the next getSample, drawn here once without moving rand.
    void startNextSolverAt(const Values& start, unsigned seed)
    {
        std::srand(seed);
        const Values sample = getSample();
        std::srand(seed);
        for (size_t i = 0; i < shift_.size(); i++)
            shift_[i] = start[i] - sample[i];
    }
    Values z(const Values& x) const
    {
        Values shifted = x;
        for (size_t i = 0; i < x.size(); i++)
            shifted[i] = x[i] + shift_[i];
        return shifted;
    }
    double funmin(const Values& x) override { return value_(z(x)); }
    Values gradient(const Values& x) override { return gradient_(z(x)); }

private:
    Value value_;
    Gradient gradient_;
    Values shift_;
};

Shifted shiftedQuadratic()
{
    const Values centre = {1, -2, 3};
    return Shifted(
        3,
        [centre](const Values& z) {
            double sum = 0.0;
            for (size_t i = 0; i < z.size(); i++)
                sum += (z[i] - centre[i]) * (z[i] - centre[i]);
            return sum;
        },
        [centre](const Values& z) {
            Values g(z.size());
            for (size_t i = 0; i < z.size(); i++)
                g[i] = 2.0 * (z[i] - centre[i]);
            return g;
        });
}

// Curvatures from 1 to 10^4.
Shifted illConditioned()
{
    return Shifted(
        5,
        [](const Values& z) {
            double sum = 0.0;
            for (size_t i = 0; i < z.size(); i++)
                sum += std::pow(10.0, static_cast<double>(i)) * z[i] * z[i];
            return sum;
        },
        [](const Values& z) {
            Values g(z.size());
            for (size_t i = 0; i < z.size(); i++)
                g[i] = 2.0 * std::pow(10.0, static_cast<double>(i)) * z[i];
            return g;
        });
}

Shifted rosenbrock()
{
    return Shifted(
        2,
        [](const Values& z) { return 100.0 * std::pow(z[1] - z[0] * z[0], 2) + std::pow(1.0 - z[0], 2); },
        [](const Values& z) {
            return Values{-400.0 * z[0] * (z[1] - z[0] * z[0]) - 2.0 * (1.0 - z[0]), 200.0 * (z[1] - z[0] * z[0])};
        });
}

// (z - 1.5)^2 (z^2 + 0.5): from 0 the first step overshoots to a point of
// steep descent, so the zoom must turn its bracket round to keep the
// minimum inside it.
Shifted quartic()
{
    return Shifted(
        1, [](const Values& z) { return (z[0] - 1.5) * (z[0] - 1.5) * (z[0] * z[0] + 0.5); },
        [](const Values& z) {
            return Values{2.0 * (z[0] - 1.5) * (z[0] * z[0] + 0.5) + (z[0] - 1.5) * (z[0] - 1.5) * 2.0 * z[0]};
        });
}

// z1^2 + 1e17 z2^2: the first move, nearly along z2, gives a pair whose
// curvature s'y is about 1e-17 y'y; kept, its gamma would shrink every
// later direction to nothing.
Shifted stiff()
{
    return Shifted(
        2, [](const Values& z) { return z[0] * z[0] + 1e17 * z[1] * z[1]; },
        [](const Values& z) { return Values{2.0 * z[0], 2e17 * z[1]}; });
}

double dot(const Values& a, const Values& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); i++)
        sum += a[i] * b[i];
    return sum;
}

struct KnownMinimum {
    const char* name;
    Shifted (*make)();
    Values start;
    Values minimum;  // in z
};

TEST(LBFGS, ReachesKnownMinimaWithStrongWolfeSteps)
{
    const KnownMinimum cases[] = {
        {"shifted quadratic", shiftedQuadratic, {0.3, 0.1, -0.7}, {1, -2, 3}},
        {"ill-conditioned quadratic", illConditioned, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
        {"Rosenbrock", rosenbrock, {-1.2, 1}, {1, 1}},
        {"quartic", quartic, {0}, {1.5}},
        {"curvatures 1 and 1e17", stiff, {1, 1}, {0, 0}},
    };
    for (const KnownMinimum& c : cases) {
        Shifted problem = c.make();
        problem.startNextSolverAt(c.start, 1);
        LBFGS solver(&problem);
        for (size_t i = 0; i < c.start.size(); i++)
            ASSERT_NEAR(problem.z(solver.getbestx())[i], c.start[i], 1e-12) << c.name;
        int iterations = 0;
        while (problem.grms(solver.getbestx()) >= 1e-8 && iterations < 200) {
            const Values before = solver.getbestx();
            solver.updatePoint();
            const Values after = solver.getbestx();
            iterations++;
            ASSERT_NE(before, after) << c.name << ": no move at iteration " << iterations;
            // Both conditions are invariant to the step's length along the
            // direction, so the move itself stands for a d.
            Values move(before.size());
            for (size_t i = 0; i < move.size(); i++)
                move[i] = after[i] - before[i];
            const double slopeBefore = dot(problem.gradient(before), move);
            EXPECT_LT(slopeBefore, 0.0) << c.name << " iteration " << iterations;
            EXPECT_LE(problem.funmin(after), problem.funmin(before) + 1e-4 * slopeBefore)
                << c.name << " iteration " << iterations;
            EXPECT_LE(std::fabs(dot(problem.gradient(after), move)), 0.9 * std::fabs(slopeBefore))
                << c.name << " iteration " << iterations;
        }
        const Values z = problem.z(solver.getbestx());
        for (size_t i = 0; i < z.size(); i++)
            EXPECT_NEAR(z[i], c.minimum[i], 1e-6) << c.name << " coordinate " << i;
        EXPECT_LT(iterations, 100) << c.name;
    }
}

TEST(LBFGS, SolveEndsAsTheDescentDoes)
{
    Shifted problem = rosenbrock();
    problem.startNextSolverAt({-1.2, 1}, 1);
    LBFGS solver(&problem);
    solver.setProgressOutput(nullptr);
    const SolveOutcome converged = solver.Solve();
    EXPECT_EQ(converged.end, SolveEnd::Converged);
    EXPECT_LT(problem.grms(solver.getbestx()), 0.001);
    EXPECT_EQ(problem.getBesty(), problem.funmin(problem.getBestx()));

    Shifted limited = rosenbrock();
    LBFGS stopped(&limited);
    stopped.setProgressOutput(nullptr);
    stopped.setMaxIterations(2);
    EXPECT_EQ(stopped.Solve().end, SolveEnd::IterationLimit);

    Shifted broken(
        2, [](const Values&) { return NAN; }, [](const Values&) { return Values{NAN, NAN}; });
    LBFGS diverging(&broken);
    diverging.setProgressOutput(nullptr);
    const SolveOutcome diverged = diverging.Solve();
    EXPECT_EQ(diverged.end, SolveEnd::Diverged);
    EXPECT_EQ(diverged.iteration, 1);
}

// The relative rule asks the same of a sum over many rows as of one over a
// few: scaled by a power of 4 every value, slope and step of a run scales
// exactly, and the rule ends it at the same iteration, where the gradient
// test, an absolute one, needs more iterations the larger the scale.
TEST(LBFGS, TheRelativeRuleEndsARunAtTheSameIterationWhateverTheScale)
{
    const auto iterationsAt = [](double scale, bool relative) {
        Shifted problem(
            2,
            [scale](const Values& z) {
                return scale * (100.0 * std::pow(z[1] - z[0] * z[0], 2) + std::pow(1.0 - z[0], 2) + 1.0);
            },
            [scale](const Values& z) {
                return Values{scale * (-400.0 * z[0] * (z[1] - z[0] * z[0]) - 2.0 * (1.0 - z[0])),
                              scale * (200.0 * (z[1] - z[0] * z[0]))};
            });
        problem.startNextSolverAt({-1.2, 1}, 1);
        LBFGS solver(&problem);
        solver.setProgressOutput(nullptr);
        solver.setTolerance(relative ? 1e-300 : 1e-6);
        solver.setRelativeTolerance(relative ? 1e-6 : 0.0);
        const SolveOutcome outcome = solver.Solve();
        EXPECT_EQ(outcome.end, relative ? SolveEnd::SmallDecrease : SolveEnd::Converged) << scale;
        return outcome.iteration;
    };
    const long long few = iterationsAt(1.0, true);
    EXPECT_EQ(iterationsAt(1024.0, true), few);
    EXPECT_EQ(iterationsAt(1048576.0, true), few);
    EXPECT_LT(iterationsAt(1.0, false), iterationsAt(1048576.0, false));
}

// |z|^2 + offset, the offset set after the solver is made, as a weight
// decay may be.
TEST(LBFGS, EvaluatesItsStartWhenSolveBegins)
{
    double offset = 0.0;
    Shifted problem(
        2, [&offset](const Values& z) { return z[0] * z[0] + z[1] * z[1] + offset; },
        [](const Values& z) { return Values{2.0 * z[0], 2.0 * z[1]}; });
    std::srand(1);
    LBFGS solver(&problem);
    solver.setProgressOutput(nullptr);
    EXPECT_EQ(problem.getFunctionCalls(), 0);
    offset = 100.0;
    const Values start = solver.getbestx();
    const SolveOutcome first = solver.Solve();
    EXPECT_EQ(first.end, SolveEnd::Converged);
    EXPECT_EQ(first.startValue, problem.funmin(start));

    // A second Solve starts from the point reached, evaluated anew.
    offset = 200.0;
    const Values reached = solver.getbestx();
    const int callsBefore = problem.getFunctionCalls();
    const SolveOutcome second = solver.Solve();
    EXPECT_EQ(second.end, SolveEnd::Converged);
    EXPECT_EQ(second.startValue, problem.funmin(reached));
    EXPECT_GT(problem.getFunctionCalls(), callsBefore);
}

// The network's weight decay set before or after the solver is made: the
// same run to the bit, from the same start.
TEST(LBFGS, DecaySetAfterTheSolverIsMadeIsTheSameRun)
{
    Dataset data;
    data.setData({{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {0, 1, 1, 0});
    struct Run {
        SolveOutcome outcome;
        Values point;
        int calls;
    };
    auto run = [&data](bool decayFirst) {
        std::srand(1);
        MlpProblem network(10, &data);
        if (decayFirst)
            network.setDecay(0.01);
        LBFGS solver(&network);
        if (!decayFirst)
            network.setDecay(0.01);
        solver.setProgressOutput(nullptr);
        const SolveOutcome outcome = solver.Solve();
        return Run{outcome, solver.getbestx(), network.getFunctionCalls()};
    };
    const Run before = run(true);
    const Run after = run(false);
    EXPECT_EQ(before.outcome.end, SolveEnd::Converged);
    EXPECT_EQ(after.outcome.end, before.outcome.end);
    EXPECT_EQ(after.outcome.iteration, before.outcome.iteration);
    EXPECT_EQ(after.outcome.startValue, before.outcome.startValue);
    EXPECT_EQ(after.point, before.point);
    EXPECT_EQ(after.calls, before.calls);
}

// A flat objective with a gradient that points nowhere useful: no step
// decreases it, so the point stays and the run stalls.
TEST(LBFGS, NoDecreaseMeansAStall)
{
    Shifted flat(
        2, [](const Values&) { return 1.0; }, [](const Values&) { return Values{1.0, 1.0}; });
    LBFGS solver(&flat);
    solver.setProgressOutput(nullptr);
    const Values start = solver.getbestx();
    const SolveOutcome outcome = solver.Solve();
    EXPECT_EQ(outcome.end, SolveEnd::Stalled);
    EXPECT_EQ(outcome.iteration, 1);
    EXPECT_EQ(solver.getbestx(), start);
}

}  // namespace
