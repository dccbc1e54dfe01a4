/*
 * Runs the BFGS solver on problems whose answers or rivals are known. A quadratic with a known
 * minimum checks the point reached and the iterations taken; two small networks compare the
 * iterations with those of LBFGS from the same start; a problem one variable too large must be
 * refused. Starting points come from rand(), so the tests seed it before they make a solver.
 */
#include "solvers/bfgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "problems/classifierproblem.h"
#include "data/datafile.h"
#include "data/dataset.h"
#include "solvers/lbfgs.h"
#include "problems/mlpproblem.h"
#include "quadratic.h"

namespace {

using Values = std::vector<double>;

// 0.5 (x - c)' A (x - c) with A = diag(1, ..., n) + u u', u_i = 1 + i / n:
// dense, curvatures from 1 to about 2.3 n, the minimum at c_i = i / n - 0.5.
class DenseQuadratic : public Problem {
public:
    explicit DenseQuadratic(int n) : Problem(n), n_(n) {}

    double centre(int i) const { return static_cast<double>(i) / n_ - 0.5; }

    // The gradient is A (x - c), so half its dot product with x - c is the value.
    double funmin(const Values& x) override
    {
        const Values g = gradient(x);
        double sum = 0.0;
        for (int i = 0; i < n_; i++)
            sum += (x[i] - centre(i)) * g[i];
        return 0.5 * sum;
    }
    // The matrix is never formed: u'(x - c) is summed once and then scaled by each u_i, which
    // takes time in proportion to n rather than its square.
    Values gradient(const Values& x) override
    {
        double uz = 0.0;
        for (int i = 0; i < n_; i++)
            uz += u(i) * (x[i] - centre(i));
        Values g(n_);
        for (int i = 0; i < n_; i++)
            g[i] = (i + 1) * (x[i] - centre(i)) + u(i) * uz;
        return g;
    }

private:
    double u(int i) const { return 1.0 + static_cast<double>(i) / n_; }
    int n_;
};

TEST(BFGS, MinimisesAQuadraticOfNVariablesInAboutNIterations)
{
    for (int n : {2, 10, 40, 80}) {
        DenseQuadratic problem(n);
        std::srand(1);
        BFGS solver(&problem);
        solver.setProgressOutput(nullptr);
        solver.setTolerance(1e-12);
        const SolveOutcome outcome = solver.Solve();
        EXPECT_EQ(outcome.end, SolveEnd::Converged) << n;
        // In exact arithmetic with exact line searches BFGS needs at most n iterations on a
        // quadratic; the 10 more leave room for inexact ones.
        EXPECT_LE(outcome.iteration, n + 10) << n;
        const Values x = solver.getbestx();
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(x[i], problem.centre(i), 1e-12) << n << " coordinate " << i;
    }
}

// Two classes of 3 inputs split by a sphere, 120 patterns at fixed
// pseudo-random points.
void setSphereClasses(Dataset& data)
{
    std::vector<Values> x;
    Values y;
    unsigned state = 12345;
    auto next = [&state]() {
        // Unsigned arithmetic wraps by definition, and 15 bits of the state divided by 32767 give
        // a value from 0 to 1. The sequence does not depend on rand().
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 16) & 0x7fff) / 32767.0;
    };
    for (int i = 0; i < 120; i++) {
        const Values p = {next(), next(), next()};
        double r = 0.0;
        for (double v : p)
            r += (v - 0.5) * (v - 0.5);
        x.push_back(p);
        // A squared distance of 0.12 is a radius of about 0.35 around the cube's centre, roughly a
        // sixth of its volume.
        y.push_back(r < 0.12 ? 1.0 : 0.0);
    }
    data.setData(x, y);
}

// The same network, start and stop test: the dense matrix learns the
// curvature faster than ten pairs do.
TEST(BFGS, ConvergesInFewerIterationsThanLBFGSOnASmallNetwork)
{
    Dataset quadrants;
    DataFileReport report;
    ASSERT_TRUE(readDataFile(TEST_DATA_DIR "/quadrants.train", quadrants, report));
    Dataset spheres;
    setSphereClasses(spheres);
    struct Runs {
        SolveOutcome bfgs;
        SolveOutcome lbfgs;
    };
    auto solve = [](auto& solver, const Values& start) {
        // Before Solve the best point is the starting point, so this proves that both solvers set
        // out from the same sample.
        EXPECT_EQ(solver.getbestx(), start);
        solver.setProgressOutput(nullptr);
        return solver.Solve();
    };
    auto both = [&solve](auto& problem) {
        // The seed is set again before each draw, so that getSample and the two constructors get
        // the same numbers.
        std::srand(1);
        const Values start = problem.getSample();
        std::srand(1);
        BFGS bfgs(&problem);
        const SolveOutcome dense = solve(bfgs, start);
        std::srand(1);
        LBFGS lbfgs(&problem);
        return Runs{dense, solve(lbfgs, start)};
    };
    MlpProblem regression(10, &quadrants);
    ClassifierProblem classifier(10, 2, &spheres);
    classifier.setDecay(0.01);
    for (const Runs& runs : {both(regression), both(classifier)}) {
        EXPECT_EQ(runs.bfgs.end, SolveEnd::Converged);
        EXPECT_EQ(runs.lbfgs.end, SolveEnd::Converged);
        EXPECT_LT(runs.bfgs.iteration, runs.lbfgs.iteration);
    }
}

TEST(BFGS, RefusesMoreVariablesThanItsMatrixIsMadeFor)
{
    // The constructor itself must throw, before any Solve.
    Quadratic large(BFGS::kMaxDimension + 1, 1.0);
    EXPECT_THROW(BFGS{&large}, std::length_error);
}

}  // namespace
