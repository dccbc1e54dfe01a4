#include "problems/multitargetproblem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draws.h"
#include "same_bits.h"

namespace {

using Values = std::vector<double>;

// What the passes give at two points: the second point's value first from
// the loss pass, the first one's from the memo of a gradient pass.
struct Passes {
    double loss;
    Values gradient;
    double memoLoss;
    double objective;
    Values statGradient;
    double testError;
    Values outputs;
};

Passes passesOf(MultiTargetProblem& problem, const Values& x, const Values& other, const Dataset& test)
{
    Passes p;
    p.loss = problem.funmin(other);
    p.gradient = problem.gradient(x);
    p.memoLoss = problem.funmin(x);
    p.objective = problem.statFunminGradient(other, p.statGradient);
    p.testError = problem.getTestError(&test);
    p.outputs = problem.getOutputs(&test);
    return p;
}

// 7 013 patterns of three targets: enough that the passes are shared out
// without being told to, and no multiple of a block or a superblock.
TEST(TargetThreads, EveryPassHasTheBitsOfOneThread)
{
    const int n = 7013;
    const int d = 5;
    const int k = 3;
    Dataset train;
    train.setData(d, draws(static_cast<std::size_t>(n) * d, 1), Values(n, 0.0));
    train.setTargets(k, draws(static_cast<std::size_t>(n) * k, 2));
    Dataset test;
    test.setData(d, draws(300 * d, 3), Values(300, 0.0));
    test.setTargets(k, draws(300 * k, 4));
    MultiTargetProblem one(8, k, &train);
    one.setDecay(0.01);
    const Values x = draws(one.getDimension(), 5);
    const Values other = draws(one.getDimension(), 6);
    const Passes expected = passesOf(one, x, other, test);
    for (int threads : {3, 16}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        MultiTargetProblem problem(8, k, &train);
        problem.setDecay(0.01);
        problem.setThreads(threads);
        const Passes p = passesOf(problem, x, other, test);
        EXPECT_TRUE(sameBits(p.loss, expected.loss)) << p.loss << " " << expected.loss;
        EXPECT_TRUE(sameBits(p.gradient, expected.gradient));
        EXPECT_TRUE(sameBits(p.memoLoss, expected.memoLoss));
        EXPECT_TRUE(sameBits(p.objective, expected.objective));
        EXPECT_TRUE(sameBits(p.statGradient, expected.statGradient));
        EXPECT_TRUE(sameBits(p.testError, expected.testError));
        EXPECT_TRUE(sameBits(p.outputs, expected.outputs));
    }
}

}  // namespace
