// Row weights in both problems' losses: a tiny case by hand, the gradient
// against differences, a weight of 0 as the row dropped, weights of 1 as
// none, and the same bits over threads; the dataset's copies that carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "problems/classifierproblem.h"
#include "problems/mlpproblem.h"
#include "same_bits.h"

namespace {

using Values = std::vector<double>;
using Rows = std::vector<std::vector<double>>;

// What a test reads of either problem: its objective, gradient and the
// errors (a classifier's: losses) on the training set and another.
struct Network {
    std::shared_ptr<void> owner;
    NetworkProblem* problem;
    std::function<double(const Dataset*)> errorOn;
};

struct Kind {
    const char* name;
    int classes;  // 0: a regression
    int dimension(int units, int d) const
    {
        return static_cast<int>(classes == 0 ? MlpProblem::weightCount(units, d)
                                             : ClassifierProblem::weightCount(units, d, classes));
    }
    Network make(int units, Dataset* train) const
    {
        if (classes == 0) {
            auto regression = std::make_shared<MlpProblem>(units, train);
            MlpProblem* p = regression.get();
            return {regression, p, [p](const Dataset* data) { return p->getTestError(const_cast<Dataset*>(data)); }};
        }
        auto classifier = std::make_shared<ClassifierProblem>(units, classes, train);
        ClassifierProblem* p = classifier.get();
        return {classifier, p, [p](const Dataset* data) { return p->getTestLoss(data); }};
    }
};

const Kind kKinds[] = {{"regression", 0}, {"classifier", 3}};

// n patterns of d inputs in [-1, 1), targets the class numbers 0, 1 and 2
// (numbers to a regression), weights in [0, 2) with every seventh 0.
void fill(Dataset& data, int n, int d, unsigned seed, bool weighted = true)
{
    std::mt19937 random(seed);
    auto uniform = [&random] { return static_cast<double>(random()) / 2147483648.0 - 1.0; };
    Rows x(static_cast<size_t>(n), Values(static_cast<size_t>(d)));
    Values y(static_cast<size_t>(n));
    Values w(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        for (double& v : x[static_cast<size_t>(i)])
            v = uniform();
        y[static_cast<size_t>(i)] = static_cast<double>(random() % 3);
        w[static_cast<size_t>(i)] = i % 7 == 3 ? 0.0 : 1.0 + uniform();
    }
    data.setData(x, y);
    if (weighted)
        data.setWeights(w);
}

Values point(int length, unsigned seed)
{
    std::mt19937 random(seed);
    Values w(static_cast<size_t>(length));
    for (double& v : w)
        v = static_cast<double>(random()) / 2147483648.0 - 1.0;
    return w;
}

struct Passes {
    double value;
    Values gradient;
    double statValue;
    Values statGradient;
    double error;
};

Passes evaluate(const Kind& kind, int units, Dataset& train, const Dataset& test, const Values& x, int threads)
{
    Network network = kind.make(units, &train);
    network.problem->setGradientMemo(false);
    network.problem->setDecay(0.125);
    network.problem->setThreads(threads);
    Passes passes;
    passes.value = network.problem->funmin(x);
    passes.gradient = network.problem->gradient(x);
    passes.statValue = network.problem->statFunminGradient(x, passes.statGradient);
    passes.error = network.errorOn(&test);
    return passes;
}

void expectSameBits(const Passes& a, const Passes& b, const std::string& where)
{
    EXPECT_TRUE(sameBits(a.value, b.value)) << where;
    EXPECT_TRUE(sameBits(a.gradient, b.gradient)) << where;
    EXPECT_TRUE(sameBits(a.statValue, b.statValue)) << where;
    EXPECT_TRUE(sameBits(a.statGradient, b.statGradient)) << where;
    EXPECT_TRUE(sameBits(a.error, b.error)) << where;
}

std::vector<int> allBut(int n, int left)
{
    std::vector<int> rows;
    for (int i = 0; i < n; i++)
        if (i != left)
            rows.push_back(i);
    return rows;
}

std::vector<int> all(int n)
{
    return allBut(n, -1);
}

// One unit, one input, two patterns of weights 2 and 0.5; every operation
// rounded once, in the order the passes take.
TEST(RowWeights, HandComputedRegressionToTheLastBit)
{
    Dataset train;
    train.setData({{0.5}, {-1.0}}, {1.0, 0.25});
    train.setWeights({2.0, 0.5});
    MlpProblem network(1, &train);
    const Values w = {1.5, 0.75, -0.25};  // output weight, input weight, bias
    double expected = 0.0;
    Values gradient(3, 0.0);  // the terms of w * e, doubled
    const double x[] = {0.5, -1.0};
    const double y[] = {1.0, 0.25};
    const double weight[] = {2.0, 0.5};
    for (int i = 0; i < 2; i++) {
        const double s = 1.0 / (1.0 + std::exp(-((0.0 + 0.75 * x[i]) + -0.25)));
        const double e = (0.0 + s * 1.5) - y[i];
        expected = expected + weight[i] * (e * e);
        gradient[0] += 2.0 * weight[i] * e * s;
        gradient[1] += 2.0 * weight[i] * e * 1.5 * s * (1.0 - s) * x[i];
        gradient[2] += 2.0 * weight[i] * e * 1.5 * s * (1.0 - s);
    }
    EXPECT_EQ(network.funmin(w), expected);
    EXPECT_EQ(network.getTrainError(), expected);
    EXPECT_NEAR(expected, 0.0943367, 1e-6);  // the same figure by another calculation
    const Values g = network.gradient(w);
    for (size_t m = 0; m < 3; m++)
        EXPECT_NEAR(g[m], gradient[m], 1e-15) << m;
}

TEST(RowWeights, HandComputedClassifierToTheLastBit)
{
    Dataset train;
    train.setData({{0.5}, {-1.0}, {2.0}}, {0, 1, 1});
    train.setWeights({0.5, 3.0, 0.0});
    ClassifierProblem classifier(1, 2, &train);
    const Values w = {1.5, -0.25, 2.0, 0.5, -1.0, 0.125};
    double expected = 0.0;
    const double x[] = {0.5, -1.0, 2.0};
    const int y[] = {0, 1, 1};
    const double weight[] = {0.5, 3.0, 0.0};
    for (int i = 0; i < 3; i++) {
        const double s = 1.0 / (1.0 + std::exp(-(0.0 + 1.5 * x[i] + -0.25)));
        const double z[] = {(0.0 + s * 2.0) + 0.5, (0.0 + s * -1.0) + 0.125};
        const double m = z[0] > z[1] ? z[0] : z[1];
        const double sum = (0.0 + std::exp(z[0] - m)) + std::exp(z[1] - m);
        expected = expected + weight[i] * ((std::log(sum) + m) - z[y[i]]);
    }
    EXPECT_EQ(classifier.funmin(w), expected);
    EXPECT_EQ(classifier.getTrainLoss(), expected);
    EXPECT_NEAR(expected, 3.6035088, 1e-6);
}

TEST(RowWeights, GradientAgreesWithDifferences)
{
    for (const Kind& kind : kKinds) {
        Dataset train;
        fill(train, 40, 3, 5);
        Network network = kind.make(4, &train);
        network.problem->setDecay(0.125);
        const Values w = point(kind.dimension(4, 3), 6);
        const Values analytic = network.problem->gradient(w);
        for (size_t m = 0; m < w.size(); m++) {
            const double step = 1e-6;
            Values up = w;
            Values down = w;
            up[m] += step;
            down[m] -= step;
            const double numeric = (network.problem->funmin(up) - network.problem->funmin(down)) / (up[m] - down[m]);
            EXPECT_NEAR(analytic[m], numeric, 1e-6 * std::max(1.0, std::fabs(numeric))) << kind.name << ", weight " << m;
        }
    }
}

// Sets of 11000 patterns are shared out over the threads (and blocks of 64
// do not divide them); the set dropped a row is so too.
class LargeSets : public testing::Test {
protected:
    static constexpr int kPatterns = 11000;
    static constexpr int kInputs = 5;
    static constexpr int kUnits = 7;
    void SetUp() override
    {
        fill(train, kPatterns, kInputs, 11);
        fill(test, 1237, kInputs, 12);
    }
    // Every pass of both problems at a point of the seed, on one thread and
    // on three, has the same bits over a and over b.
    static void expectSameOnBoth(Dataset& a, const Dataset& aTest, Dataset& b, const Dataset& bTest, unsigned seed)
    {
        for (const Kind& kind : kKinds) {
            const Values x = point(kind.dimension(kUnits, kInputs), seed);
            for (int threads : {1, 3})
                expectSameBits(evaluate(kind, kUnits, a, aTest, x, threads), evaluate(kind, kUnits, b, bTest, x, threads),
                               std::string(kind.name) + ", " + std::to_string(threads) + " threads");
        }
    }
    Dataset train;
    Dataset test;
};

TEST_F(LargeSets, EveryPassHasTheBitsOfOneThread)
{
    for (const Kind& kind : kKinds) {
        const Values x = point(kind.dimension(kUnits, kInputs), 1);
        const Passes one = evaluate(kind, kUnits, train, test, x, 1);
        for (int threads : {3, 16})
            expectSameBits(evaluate(kind, kUnits, train, test, x, threads), one,
                           std::string(kind.name) + ", " + std::to_string(threads) + " threads");
    }
}

// Pattern 3 weighs 0 (fill): without it every value has the same bits, on
// one thread and on three.
TEST_F(LargeSets, AWeightOfZeroIsTheRowDropped)
{
    ASSERT_EQ(train.weight(3), 0.0);
    Dataset dropped;
    dropped.takeRows(train, allBut(kPatterns, 3));
    Dataset droppedTest;
    droppedTest.takeRows(test, allBut(test.count(), 3));
    expectSameOnBoth(train, test, dropped, droppedTest, 2);
}

TEST_F(LargeSets, WeightsOfOneAreNone)
{
    Dataset plain;
    fill(plain, kPatterns, kInputs, 11, false);
    Dataset ones;
    fill(ones, kPatterns, kInputs, 11, false);
    ones.setWeights(Values(kPatterns, 1.0));
    Dataset plainTest;
    fill(plainTest, 300, kInputs, 12, false);
    Dataset onesTest;
    onesTest.takeRows(plainTest, all(300));
    onesTest.setWeights(Values(300, 1.0));
    expectSameOnBoth(ones, onesTest, plain, plainTest, 3);
}

TEST(RowWeights, TheDatasetKeepsThemWithItsRows)
{
    Dataset data;
    data.setData({{1, 2}, {3, 4}, {5, 6}}, {0, 1, 0});
    EXPECT_FALSE(data.weighted());
    EXPECT_EQ(data.weight(1), 1.0);
    const unsigned long long before = data.revision();
    data.setWeights({1.0, 2.0});  // one short: ignored
    EXPECT_FALSE(data.weighted());
    data.setWeights({0.5, 2.0, 0.0});
    EXPECT_TRUE(data.weighted());
    EXPECT_NE(data.revision(), before);

    Dataset part;
    part.takeRows(data, {2, 1});
    EXPECT_EQ(part.getXPoint(0), (Values{5, 6}));
    EXPECT_EQ(part.getYPoint(1), 1.0);
    EXPECT_EQ(part.weightList(), (Values{0.0, 2.0}));

    data.setData({{1}}, {0});  // new content: no weights
    EXPECT_FALSE(data.weighted());
}

}  // namespace
