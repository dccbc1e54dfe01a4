#include "problems/multitargetproblem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "draws.h"
#include "numeric_gradient.h"
#include "same_bits.h"

namespace {

using Values = std::vector<double>;

// One pattern, one unit and two targets whose every step is exact: the
// unit's sum is 0, its sigmoid 0.5 and its derivative 0.25.
TEST(MultiTargetProblem, TinyNetworkGivesTheHandWorkedErrorAndGradient)
{
    Dataset train;
    train.setData(1, {0.5}, {1.0});
    train.setTargets(2, {1.0, -1.0});
    MultiTargetProblem problem(1, 2, &train);
    // The unit's input weight and bias, then each target's unit weight and bias.
    const Values w = {2.0, -1.0, 1.0, 0.25, -2.0, 0.5};
    ASSERT_EQ(problem.getDimension(), 6);
    // Outputs 0.75 and -0.5: errors -0.25 and 0.5.
    EXPECT_EQ(problem.funmin(w), 0.3125);
    EXPECT_EQ(problem.getOutputs(&train), (Values{0.75, -0.5}));
    // Residuals -0.5 and 1; the unit's signal -0.5 * 1 + 1 * -2 = -2.5.
    EXPECT_EQ(problem.gradient(w), (Values{-0.3125, -0.625, -0.25, -0.5, 0.5, 1.0}));
    problem.setDecay(0.5);
    EXPECT_EQ(problem.funmin(w), 0.3125 + 0.5 * (4.0 + 1.0 + 1.0 + 0.0625 + 4.0 + 0.25));
    EXPECT_EQ(problem.getTrainError(), 0.3125);
}

// Values from -1 to 1, the same on every run.
// Three targets over 5 units, so that the outputs fill part of a register
// and the units more than one; inputs, targets and weights all differ.
TEST(MultiTargetProblem, GradientAgreesWithFiniteDifferences)
{
    std::uint64_t state = 5;
    const int n = 9;
    const int d = 3;
    const int k = 3;
    Values x(n * d);
    Values y(n * k);
    for (double& v : x)
        v = 2.0 * draw(state);
    for (double& v : y)
        v = draw(state);
    Dataset train;
    train.setData(d, Values(x), Values(n, 0.0));
    train.setTargets(k, Values(y));
    MultiTargetProblem problem(5, k, &train);
    Values w(problem.getDimension());
    for (double& v : w)
        v = draw(state);
    for (double decay : {0.0, 0.25}) {
        problem.setDecay(decay);
        const Values analytic = problem.gradient(w);
        const Values numeric = numericGradient(problem, w);
        ASSERT_EQ(analytic.size(), numeric.size());
        for (size_t m = 0; m < w.size(); m++)
            EXPECT_NEAR(analytic[m], numeric[m], 1e-6 * std::max(1.0, std::fabs(numeric[m])))
                << "decay " << decay << ", weight " << m;
    }
}

TEST(MultiTargetProblem, RefusesFewerThanTwoTargetsAndTakesTheClassifiersLayout)
{
    Dataset train;
    train.setData(4, Values(8, 0.0), Values(2, 0.0));
    EXPECT_THROW(MultiTargetProblem(3, 1, &train), std::invalid_argument);
    EXPECT_THROW(MultiTargetProblem(3, MultiTargetProblem::kMaxTargets + 1, &train), std::invalid_argument);
    EXPECT_EQ(MultiTargetProblem(3, 2, &train).getDimension(), 3 * 5 + 2 * 4);
}

}  // namespace
