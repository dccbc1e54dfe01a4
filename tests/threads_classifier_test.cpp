#include "problems/classifierproblem.h"
#include "threads/threadpool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "same_bits.h"

namespace {

using Values = std::vector<double>;

// Values from -1 to 1, the same on every run.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state(seed) {}
    double next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 52) - 1.0;
    }

private:
    std::uint64_t state;
};

// n patterns of d inputs, of `classes` classes; every `odd`-th target (if
// any) is no class number.
void fill(Dataset& data, int n, int d, int classes, std::uint64_t seed, int odd = 0)
{
    Draws draws(seed);
    std::vector<double> x(static_cast<std::size_t>(n) * d);
    std::vector<double> y(n);
    for (double& value : x)
        value = 3.0 * draws.next();
    for (int i = 0; i < n; i++) {
        const double spread = (draws.next() + 1.0) * classes / 2.0;
        y[i] = static_cast<double>(static_cast<int>(spread) % classes);
        if (odd > 0 && i % odd == odd - 1)
            y[i] = i % 2 == 0 ? 0.5 : -1.0;
    }
    data.setData(d, std::move(x), std::move(y));
}

Values point(int dimension, std::uint64_t seed)
{
    Draws draws(seed);
    Values w(dimension);
    for (double& value : w)
        value = 2.0 * draws.next();
    return w;
}

// What a problem gives at two points: the second point's loss comes first
// from the loss pass, the first one's from the memo of a gradient pass.
struct Passes {
    double loss;
    Values gradient;
    double memoLoss;
    double objective;
    Values statGradient;
    double trainLoss;
    double testLoss;
    double classError;
    Values probabilities;
    std::vector<int> classes;
};

Passes passesOf(ClassifierProblem& problem, const Values& x, const Values& other, const Dataset& test)
{
    Passes p;
    p.loss = problem.funmin(other);
    p.gradient = problem.gradient(x);
    p.memoLoss = problem.funmin(x);
    p.objective = problem.statFunminGradient(other, p.statGradient);
    p.trainLoss = problem.getTrainLoss();
    p.testLoss = problem.getTestLoss(&test);
    p.classError = problem.getClassTestError(&test);
    p.probabilities = problem.getProbabilities(&test);
    p.classes = problem.getClasses(&test);
    return p;
}

void expectSameBits(const Passes& a, const Passes& b)
{
    EXPECT_TRUE(sameBits(a.loss, b.loss)) << a.loss << " " << b.loss;
    EXPECT_TRUE(sameBits(a.gradient, b.gradient));
    EXPECT_TRUE(sameBits(a.memoLoss, b.memoLoss)) << a.memoLoss << " " << b.memoLoss;
    EXPECT_TRUE(sameBits(a.objective, b.objective)) << a.objective << " " << b.objective;
    EXPECT_TRUE(sameBits(a.statGradient, b.statGradient));
    EXPECT_TRUE(sameBits(a.trainLoss, b.trainLoss)) << a.trainLoss << " " << b.trainLoss;
    EXPECT_TRUE(sameBits(a.testLoss, b.testLoss)) << a.testLoss << " " << b.testLoss;
    EXPECT_TRUE(sameBits(a.classError, b.classError)) << a.classError << " " << b.classError;
    EXPECT_TRUE(sameBits(a.probabilities, b.probabilities));
    EXPECT_EQ(a.classes, b.classes);
}

// These run with MLPTRAIN_THREADED=always (tests/CMakeLists.txt), so that
// sets this small take the shared passes.
class ClassifierThreads : public testing::Test {
protected:
    void SetUp() override
    {
        if (!ThreadPool::splitsEverySet())
            GTEST_SKIP() << "runs with MLPTRAIN_THREADED=always";
    }
};

// 1 237 patterns, no multiple of a block, a superblock or a register;
// classes and units that fill one register, more, or a part of one; a test
// set of fewer inputs with targets that are no class number; every
// activation.
TEST_F(ClassifierThreads, EveryPassHasTheBitsOfOneThread)
{
    struct Case {
        int classes;
        int nodes;
        double decay;
        Activation activation = Activation::Sigmoid;
    };
    const Case cases[] = {Case{3, 7, 0.0},
                          Case{7, 7, 0.01},
                          Case{3, 1, 0.0},
                          Case{7, 1, 0.5},
                          Case{3, 7, 0.0, Activation::Tanh},
                          Case{7, 1, 0.01, Activation::Tanh},
                          Case{3, 7, 0.01, Activation::Relu},
                          Case{7, 1, 0.0, Activation::Relu}};
    for (const Case& c : cases) {
        Dataset train;
        fill(train, 1237, 5, c.classes, 11);
        Dataset test;
        fill(test, 301, 4, c.classes, 12, 37);
        ClassifierProblem one(c.nodes, c.classes, &train);
        one.setDecay(c.decay);
        one.setActivation(c.activation);
        const Values x = point(one.getDimension(), 13);
        const Values other = point(one.getDimension(), 14);
        const Passes expected = passesOf(one, x, other, test);
        for (int threads : {2, 3, 7, 16}) {
            SCOPED_TRACE(testing::Message() << c.classes << " classes, " << c.nodes << " units, "
                                            << activationName(c.activation) << ", " << threads << " threads");
            ClassifierProblem problem(c.nodes, c.classes, &train);
            problem.setDecay(c.decay);
            problem.setActivation(c.activation);
            problem.setThreads(threads);
            ASSERT_EQ(problem.getThreads(), threads);
            expectSameBits(passesOf(problem, x, other, test), expected);
        }
    }
}

// A pass after the training set changed is a new pass, on every thread.
TEST_F(ClassifierThreads, TheMemoForgetsAChangedSet)
{
    Dataset train;
    fill(train, 1237, 5, 3, 21);
    ClassifierProblem problem(7, 3, &train);
    problem.setThreads(7);
    const Values x = point(problem.getDimension(), 22);
    (void)problem.gradient(x);
    fill(train, 1237, 5, 3, 23);
    const Values changed = problem.gradient(x);
    const double loss = problem.funmin(x);

    ClassifierProblem one(7, 3, &train);
    one.setGradientMemo(false);
    EXPECT_TRUE(sameBits(changed, one.gradient(x)));
    EXPECT_TRUE(sameBits(loss, one.funmin(x)));
}

}  // namespace
