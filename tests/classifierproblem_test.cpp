#include "problems/classifierproblem.h"
#include "problems/hiddenlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvers/gradientwithls.h"
#include "solvers/lbfgs.h"
#include "plain_units.h"
#include "same_bits.h"

namespace {

using Values = std::vector<double>;

// The classifier written out plainly, pattern by pattern, in the order the
// header gives; std::exp has the bits of the framework's exp.
struct Plain {
    const Dataset& data;
    const Values& w;
    int units;
    int classes;
    double decay = 0.0;
    Activation activation = Activation::Sigmoid;

    int d() const { return data.dimension(); }
    const double* outputBlock(int c) const { return &w[units * (d() + 1) + c * (units + 1)]; }

    Values sigmoids(const double* x) const
    {
        Values s(units);
        for (int k = 0; k < units; k++) {
            const double* block = &w[k * (d() + 1)];
            double sum = 0.0;
            for (int j = 0; j < d(); j++)
                sum = sum + block[j] * x[j];
            s[k] = plainUnit(activation, sum + block[d()]);
        }
        return s;
    }
    Values logits(const Values& s) const
    {
        Values z(classes);
        for (int c = 0; c < classes; c++) {
            double sum = 0.0;
            for (int k = 0; k < units; k++)
                sum = sum + s[k] * outputBlock(c)[k];
            z[c] = sum + outputBlock(c)[units];
        }
        return z;
    }
    // The probabilities, and log(S) + m in logSumExp.
    Values softmax(const Values& z, double& logSumExp) const
    {
        const double m = *std::max_element(z.begin(), z.end());
        Values q(classes);
        double sum = 0.0;
        for (int c = 0; c < classes; c++) {
            q[c] = std::exp(z[c] - m);
            sum = sum + q[c];
        }
        for (double& value : q)
            value = value / sum;
        logSumExp = std::log(sum) + m;
        return q;
    }
    double loss() const
    {
        double sum = 0.0;
        for (int i = 0; i < data.count(); i++) {
            const Values z = logits(sigmoids(data.xRow(i)));
            double logSumExp;
            (void)softmax(z, logSumExp);
            sum = sum + (logSumExp - z[static_cast<int>(data.getYPoint(i))]);
        }
        return sum;
    }
    double objective() const
    {
        double squares = 0.0;
        for (double v : w)
            squares = squares + v * v;
        return decay == 0.0 ? loss() : loss() + decay * squares;
    }
    Values gradient() const
    {
        Values g(w.size(), 0.0);
        for (int i = 0; i < data.count(); i++) {
            const double* x = data.xRow(i);
            const Values s = sigmoids(x);
            double logSumExp;
            const Values q = softmax(logits(s), logSumExp);
            Values signal(units, 0.0);
            for (int c = 0; c < classes; c++) {
                const double r = c == static_cast<int>(data.getYPoint(i)) ? q[c] - 1.0 : q[c];
                const int at = units * (d() + 1) + c * (units + 1);
                for (int k = 0; k < units; k++) {
                    g[at + k] = g[at + k] + r * s[k];
                    signal[k] = signal[k] + r * outputBlock(c)[k];
                }
                g[at + units] = g[at + units] + r;
            }
            for (int k = 0; k < units; k++) {
                const double t = plainSlope(activation, s[k]) * signal[k];
                for (int j = 0; j < d(); j++)
                    g[k * (d() + 1) + j] = g[k * (d() + 1) + j] + x[j] * t;
                g[k * (d() + 1) + d()] = g[k * (d() + 1) + d()] + t;
            }
        }
        if (decay != 0.0) {
            for (size_t m = 0; m < g.size(); m++)
                g[m] = g[m] + (2.0 * decay) * w[m];
        }
        return g;
    }
};

// Doubles in [-scale, scale] from rand(); seeded by each test.
Values randomValues(size_t n, double scale)
{
    Values v(n);
    for (double& value : v)
        value = scale * (2.0 * std::rand() / RAND_MAX - 1.0);
    return v;
}

// n patterns of d inputs in [-2, 2], their targets the classes in turn.
void fillRandomly(Dataset& data, int n, int d, int classes)
{
    std::vector<Values> rows;
    Values targets;
    for (int i = 0; i < n; i++) {
        rows.push_back(randomValues(d, 2.0));
        targets.push_back(i % classes);
    }
    data.setData(rows, targets);
}

int weightsOf(int units, int d, int classes)
{
    return static_cast<int>(ClassifierProblem::weightCount(units, d, classes));
}

// No unit (the logits are the biases), fewer than a register, partial
// registers, and more than four registers of four.
const int kUnitCounts[] = {0, 1, 5, 10, 17};

// More than one block of patterns, of 1, 3 and 16 inputs, 2, 3 and 5
// classes, every activation: the pass gives the plain computation's bits.
TEST(ClassifierProblem, MatchesThePlainComputationBitForBit)
{
    std::srand(3);
    for (int d : {1, 3, 16}) {
        for (int classes : {2, 3, 5}) {
            Dataset train;
            fillRandomly(train, 150, d, classes);
            for (int units : kUnitCounts) {
                ClassifierProblem classifier(units, classes, &train);
                classifier.setDecay(0.25);
                const Values w = randomValues(weightsOf(units, d, classes), 2.0);
                for (Activation activation : kActivations) {
                    SCOPED_TRACE("d " + std::to_string(d) + ", K " + std::to_string(classes) + ", H " +
                                 std::to_string(units) + ", " + activationName(activation));
                    classifier.setActivation(activation);
                    const Plain plain{train, w, units, classes, 0.25, activation};
                    EXPECT_TRUE(sameBits(classifier.funmin(w), plain.objective()));
                    EXPECT_TRUE(sameBits(classifier.gradient(w), plain.gradient()));
                    EXPECT_TRUE(sameBits(classifier.getTrainLoss(), plain.loss()));
                    double logSumExp;
                    const Values q = plain.softmax(plain.logits(plain.sigmoids(train.xRow(140))), logSumExp);
                    const Values all = classifier.getProbabilities(&train);
                    EXPECT_TRUE(sameBits(Values(all.begin() + 140 * classes, all.begin() + 141 * classes), q));
                }
            }
        }
    }
}

// Three patterns of one input, one unit, two classes. Every operation is an
// IEEE operation on doubles, rounded once, in the order written here, with
// no fused multiply-add (-ffp-contract=off here and in the library), and
// exp and log are the C library's: so the bits are fixed.
TEST(ClassifierProblem, HandComputedLossOfThreePatternsToTheLastBit)
{
    Dataset train;
    train.setData({{0.5}, {-1.0}, {2.0}}, {0, 1, 1});
    ClassifierProblem classifier(1, 2, &train);
    // unit: input weight 1.5, bias -0.25; class 0: 2.0, bias 0.5; class 1: -1.0, bias 0.125
    const Values w = {1.5, -0.25, 2.0, 0.5, -1.0, 0.125};
    double expected = 0.0;
    const double x[] = {0.5, -1.0, 2.0};
    const int y[] = {0, 1, 1};
    for (int i = 0; i < 3; i++) {
        const double s = 1.0 / (1.0 + std::exp(-(0.0 + 1.5 * x[i] + -0.25)));
        const double z[] = {(0.0 + s * 2.0) + 0.5, (0.0 + s * -1.0) + 0.125};
        const double m = z[0] > z[1] ? z[0] : z[1];
        const double sum = (0.0 + std::exp(z[0] - m)) + std::exp(z[1] - m);
        expected = expected + ((std::log(sum) + m) - z[y[i]]);
    }
    EXPECT_EQ(classifier.funmin(w), expected);
    EXPECT_EQ(classifier.getTrainLoss(), expected);
    EXPECT_NEAR(expected, 4.520183, 1e-6);  // the same figure to seven digits by another calculation
}

struct DifferenceCase {
    const char* name;
    int classes;
    double decay;
    double outputScale;  // of the output weights: 800 drives the logits far past exp's range
    Activation activation = Activation::Sigmoid;
};

void PrintTo(const DifferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class GradientAgainstDifferences : public testing::TestWithParam<DifferenceCase> {};

// Central differences of the objective agree with the analytic gradient;
// with output weights near 800 the logits reach thousands, where exp(z)
// overflows, and the loss and its gradient stay finite.
TEST_P(GradientAgainstDifferences, AgreeInEveryWeight)
{
    const DifferenceCase& c = GetParam();
    std::srand(5);
    const int d = 3;
    const int units = 4;
    Dataset train;
    fillRandomly(train, 12, d, c.classes);
    ClassifierProblem classifier(units, c.classes, &train);
    classifier.setDecay(c.decay);
    classifier.setActivation(c.activation);
    Values w = randomValues(weightsOf(units, d, c.classes), 1.0);
    for (size_t m = units * (d + 1); m < w.size(); m++)
        w[m] = w[m] * c.outputScale;
    const Plain plain{train, w, units, c.classes, 0.0, c.activation};
    double largest = 0.0;
    for (int i = 0; i < train.count(); i++) {
        for (double z : plain.logits(plain.sigmoids(train.xRow(i))))
            largest = std::max(largest, std::fabs(z));
    }
    if (c.outputScale > 1.0) {
        ASSERT_GT(largest, 710.0) << "exp(z) of the largest logit would not overflow";
    }

    const double value = classifier.funmin(w);
    const Values g = classifier.gradient(w);
    ASSERT_TRUE(std::isfinite(value));
    const double h = 1e-6;
    for (size_t m = 0; m < w.size(); m++) {
        ASSERT_TRUE(std::isfinite(g[m])) << m;
        Values up = w;
        Values down = w;
        up[m] = w[m] + h;
        down[m] = w[m] - h;
        const double difference = (classifier.funmin(up) - classifier.funmin(down)) / (2.0 * h);
        // The rounding of values near `value`, over 2h, and the curvature.
        const double tolerance = 1e-6 * (1.0 + std::fabs(g[m])) + 4e-16 * std::fabs(value) / h;
        EXPECT_NEAR(g[m], difference, tolerance) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, GradientAgainstDifferences,
                         testing::Values(DifferenceCase{"TwoClasses", 2, 0.0, 1.0},
                                         DifferenceCase{"TwoClassesWithDecay", 2, 0.3, 1.0},
                                         DifferenceCase{"FiveClasses", 5, 0.0, 1.0},
                                         DifferenceCase{"FiveClassesWithDecay", 5, 0.3, 1.0},
                                         DifferenceCase{"TwoClassesLargeLogits", 2, 0.0, 800.0},
                                         DifferenceCase{"FiveClassesLargeLogitsWithDecay", 5, 0.01, 800.0},
                                         DifferenceCase{"TanhThreeClassesWithDecay", 3, 0.3, 1.0, Activation::Tanh},
                                         DifferenceCase{"ReluThreeClassesWithDecay", 3, 0.3, 1.0, Activation::Relu}),
                         [](const testing::TestParamInfo<DifferenceCase>& info) { return info.param.name; });

class SmallClassifier : public testing::Test {
protected:
    void SetUp() override
    {
        std::srand(9);  // fixed data and weights
        fillRandomly(train, 70, 2, 3);
        w = randomValues(weightsOf(5, 2, 3), 1.5);
    }
    Dataset train;
    Values w;
};

// With the memo on and off, one pass gives what funmin and gradient give.
TEST_F(SmallClassifier, OnePassGivesTheBitsOfFunminAndGradient)
{
    for (bool memo : {false, true}) {
        for (double decay : {0.0, 0.5}) {
            ClassifierProblem classifier(5, 3, &train);
            classifier.setGradientMemo(memo);
            classifier.setDecay(decay);
            Values g;
            const double value = classifier.statFunminGradient(w, g);
            EXPECT_TRUE(sameBits(value, classifier.funmin(w))) << memo << " " << decay;
            EXPECT_TRUE(sameBits(g, classifier.gradient(w))) << memo << " " << decay;
            EXPECT_EQ(classifier.getFunctionCalls(), 1);
            EXPECT_TRUE(sameBits(classifier.getBesty(), value));
        }
    }
}

// After a change of the decay or of the training data, the memo's problem
// answers what a problem made afresh answers.
TEST_F(SmallClassifier, TheMemoNeverAnswersAChangedDecayOrChangedData)
{
    ClassifierProblem classifier(5, 3, &train);
    const Values before = classifier.gradient(w);
    const double valueBefore = classifier.funmin(w);
    classifier.setDecay(0.5);
    ClassifierProblem withDecay(5, 3, &train);
    withDecay.setDecay(0.5);
    EXPECT_TRUE(sameBits(classifier.gradient(w), withDecay.gradient(w)));
    EXPECT_FALSE(sameBits(classifier.gradient(w), before));
    EXPECT_TRUE(sameBits(classifier.funmin(w), withDecay.funmin(w)));

    classifier.setDecay(0.0);
    (void)classifier.gradient(w);
    std::vector<Values> rows;
    Values targets;
    for (int i = 0; i < train.count(); i++) {
        rows.push_back(train.getXPoint(i));
        targets.push_back((train.getYPoint(i) + 1) == 3 ? 0 : train.getYPoint(i) + 1);
    }
    train.setData(rows, targets);
    ClassifierProblem fresh(5, 3, &train);
    fresh.setGradientMemo(false);
    EXPECT_TRUE(sameBits(classifier.funmin(w), fresh.funmin(w)));
    EXPECT_TRUE(sameBits(classifier.gradient(w), fresh.gradient(w)));
    EXPECT_FALSE(sameBits(classifier.funmin(w), valueBefore));
}

// Four well separated groups of points in the plane, one class each.
void separableSet(Dataset& data)
{
    std::vector<Values> rows;
    Values targets;
    const double centre[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 40; i++) {
        const int c = i % 4;
        rows.push_back({centre[c][0] + 0.1 * std::sin(i), centre[c][1] + 0.1 * std::cos(i)});
        targets.push_back(c);
    }
    data.setData(rows, targets);
}

// Both solvers, through Problem alone, bring the loss down and the class
// error to 0.
TEST(ClassifierProblem, BothSolversFitASeparableSet)
{
    Dataset train;
    separableSet(train);
    for (const char* name : {"descent", "lbfgs"}) {
        std::srand(1);
        ClassifierProblem classifier(4, 4, &train);
        classifier.setDecay(0.001);
        auto solve = [&](GradientDescent& solver) {
            solver.setProgressOutput(nullptr);
            solver.setMaxIterations(2000);
            classifier.setWeights(solver.getbestx());
            const double start = classifier.getTrainLoss();
            (void)solver.Solve();
            classifier.setWeights(solver.getbestx());
            EXPECT_LT(classifier.getTrainLoss(), 0.1 * start) << name;
        };
        if (std::string(name) == "lbfgs") {
            LBFGS solver(&classifier);
            solve(solver);
        } else {
            GradientWithLS solver(&classifier);
            solve(solver);
        }
        EXPECT_EQ(classifier.getClassTestError(&train), 0.0) << name;
    }
}

// Equal probabilities go to the lowest of the classes that share them.
TEST(ClassifierProblem, ATieGoesToTheLowerClass)
{
    Dataset data;
    data.setData({{0.0}, {1.0}}, {0, 0});
    ClassifierProblem classifier(1, 3, &data);
    EXPECT_EQ(classifier.getClasses(&data), (std::vector<int>{0, 0}));  // all weights 0
    const Values third(3, 1.0 / 3.0);
    EXPECT_TRUE(sameBits(classifier.getProbabilities(&data), Values{third[0], third[1], third[2], third[0],
                                                                    third[1], third[2]}));
    // unit (0, 0); class 0 (0, bias -1), classes 1 and 2 (0, bias 2)
    classifier.setWeights({0, 0, 0, -1, 0, 2, 0, 2});
    EXPECT_EQ(classifier.getClasses(&data), (std::vector<int>{1, 1}));
    EXPECT_EQ(classifier.getClassTestError(&data), 100.0);
}

// A logit that overflows leaves no probabilities and no class: the pattern
// is wrong whatever its target.
TEST(ClassifierProblem, ALogitThatOverflowsLeavesNoClass)
{
    Dataset data;
    data.setData({{0.0}, {1.0}}, {0, 0});
    ClassifierProblem classifier(1, 3, &data);
    // class 0's logit is 1.7e308 * 0.5 + 1.7e308
    classifier.setWeights({0, 0, 1.7e308, 1.7e308, 0, 0, 0, 0});
    EXPECT_TRUE(std::isnan(classifier.getProbabilities(&data)[0]));
    EXPECT_EQ(classifier.getClasses(&data), (std::vector<int>{-1, -1}));
    EXPECT_EQ(classifier.getClassTestError(&data), 100.0);
}

// A target that is not a class number makes the loss infinite, the
// gradient NaN and the pattern wrong.
TEST(ClassifierProblem, ATargetThatIsNoClassNumber)
{
    for (double target : {2.5, 3.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        Dataset data;
        data.setData({{0.5}, {1.0}}, {0, target});  // all weights 0: class 0 for both
        ClassifierProblem classifier(2, 3, &data);
        EXPECT_EQ(classifier.getTrainLoss(), std::numeric_limits<double>::infinity()) << target;
        EXPECT_EQ(classifier.getClassTestError(&data), 50.0) << target;
        const Values g = classifier.gradient(Values(classifier.getDimension(), 0.25));
        EXPECT_TRUE(std::isnan(g.back())) << target;
    }
    EXPECT_TRUE(ClassifierProblem::isClassNumber(-0.0, 2));
    EXPECT_TRUE(ClassifierProblem::isClassNumber(1.0, 2));
    EXPECT_FALSE(ClassifierProblem::isClassNumber(2.0, 2));
    EXPECT_FALSE(ClassifierProblem::isClassNumber(INFINITY, 2));
}

TEST(ClassifierProblem, ConstructionAndItsLimits)
{
    Dataset train;
    train.setData({{1, 2, 3}}, {1});
    ClassifierProblem classifier(4, 3, &train);
    EXPECT_EQ(classifier.getDimension(), 4 * 4 + 3 * 5);
    EXPECT_EQ(classifier.getWeights(), Values(31, 0.0));
    EXPECT_EQ(classifier.getLeftMargin(), Values(31, -10.0));
    EXPECT_EQ(classifier.classCount(), 3);
    EXPECT_EQ(classifier.hiddenCount(), 4);
    EXPECT_EQ(classifier.getTrainLoss(), std::log(3.0));  // every class 1/3
    for (int classes : {-1, 0, 1, ClassifierProblem::kMaxClasses + 1})
        EXPECT_THROW(ClassifierProblem(4, classes, &train), std::invalid_argument) << classes;
    EXPECT_NO_THROW(ClassifierProblem(4, ClassifierProblem::kMaxClasses, &train));
    EXPECT_THROW(ClassifierProblem(1 << 30, 2, &train), std::length_error);
    EXPECT_EQ(ClassifierProblem::weightCount(-3, 3, 2), 2);  // no unit: the two biases
}

// A point of another length is neither installed nor evaluated.
TEST(ClassifierProblem, APointOfAnotherLength)
{
    Dataset train;
    train.setData({{1}}, {1});
    ClassifierProblem classifier(1, 2, &train);
    const Values wrong(5, 1.0);
    EXPECT_TRUE(std::isnan(classifier.funmin(wrong)));
    const Values g = classifier.gradient(wrong);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_TRUE(std::isnan(g[0]));
    classifier.setWeights(wrong);
    EXPECT_EQ(classifier.getWeights(), Values(6, 0.0));
}

// The weights are laid out for the inputs the training set had when the
// problem was made; a training set that has gained inputs since is read on
// its first ones, one that has lost some as if they were absent.
TEST(ClassifierProblem, ATrainingSetOfOtherInputsThanAtTheStart)
{
    Dataset train;
    train.setData({{0.5, 1.0}, {-1.0, 2.0}}, {0, 1});
    ClassifierProblem classifier(3, 2, &train);
    const Values w = randomValues(classifier.getDimension(), 1.0);
    Dataset wider;
    wider.setData({{0.5, 1.0, 7.0}, {-1.0, 2.0, -7.0}}, {0, 1});
    const double expected = classifier.funmin(w);
    EXPECT_TRUE(sameBits(classifier.getTestLoss(&wider), expected));
    train.setData({{0.5, 1.0, 7.0}, {-1.0, 2.0, -7.0}}, {0, 1});
    EXPECT_TRUE(sameBits(classifier.funmin(w), expected));
    EXPECT_EQ(classifier.gradient(w).size(), w.size());
    train.setData({{0.5}, {-1.0}}, {0, 1});
    Dataset narrower;
    narrower.setData({{0.5, 0.0}, {-1.0, 0.0}}, {0, 1});
    EXPECT_TRUE(sameBits(classifier.funmin(w), classifier.getTestLoss(&narrower)));
}

// Two units to a register or four, a classifier's layer gives the bits of
// the plain computation for every activation: its units' values and its
// gradient sums (four lanes give way to two on a CPU without AVX2).
TEST(HiddenLayer, UnitsWithoutOutputWeightsGiveThePlainBitsInBothWidths)
{
    std::srand(11);
    for (int d : {1, 3, 16}) {
        Dataset train;
        fillRandomly(train, 100, d, 2);
        for (int units : kUnitCounts) {
            const Values w = randomValues(static_cast<size_t>(units) * (d + 1), 2.0);
            const Values signals = randomValues(static_cast<size_t>(units) * train.count(), 3.0);
            for (Activation activation : kActivations) {
                SCOPED_TRACE(testing::Message() << d << " inputs, " << units << " units, " << activationName(activation));
                // The plain sums: the plain classifier's unit terms with the given signals.
                const Plain plain{train, w, units, 2, 0.0, activation};
                Values expected(w.size(), 0.0);
                for (int i = 0; i < train.count(); i++) {
                    const Values s = plain.sigmoids(train.xRow(i));
                    for (int k = 0; k < units; k++) {
                        const double t = plainSlope(activation, s[k]) * signals[i * units + k];
                        for (int j = 0; j < d; j++)
                            expected[k * (d + 1) + j] = expected[k * (d + 1) + j] + train.xRow(i)[j] * t;
                        expected[k * (d + 1) + d] = expected[k * (d + 1) + d] + t;
                    }
                }
                for (HiddenLayer::Lanes lanes : {HiddenLayer::Lanes::Two, HiddenLayer::Lanes::Four}) {
                    HiddenLayer layer({}, d, activation, lanes);
                    layer.assignUnits(w.data(), units, d, activation, lanes);
                    ASSERT_EQ(layer.used(), w.size());
                    for (int start = 0; start < train.count(); start += HiddenLayer::kBlock) {
                        const int count = std::min(HiddenLayer::kBlock, train.count() - start);
                        layer.forwardUnits(train.xRow(start), d, count, d);
                        // Rows of lanes() values: NaN in the extra ones, which take part in nothing.
                        Values signal(static_cast<size_t>(count) * layer.lanes(),
                                      std::numeric_limits<double>::quiet_NaN());
                        for (int p = 0; p < count; p++) {
                            const int i = start + p;
                            const Values s = plain.sigmoids(train.xRow(i));
                            for (int k = 0; k < units; k++)
                                ASSERT_EQ(layer.activation(p, k), s[k]) << i;
                            std::copy_n(signals.data() + i * units, units, signal.begin() + p * layer.lanes());
                        }
                        layer.addToGradient(train.xRow(start), d, count, d, signal.data());
                    }
                    Values sums(w.size());
                    layer.gradientSums(sums.data());
                    EXPECT_TRUE(sameBits(sums, expected));
                }
            }
        }
    }
}

}  // namespace

// The suggested decay is nearly its full value on a table of thousands of
// rows and falls with the rows, so that it never outweighs a few of them.
TEST(ClassifierProblem, TheSuggestedDecayGrowsWithThePatternsTowardsItsFullValue)
{
    EXPECT_EQ(ClassifierProblem::suggestedDecay(0), 0.0);
    EXPECT_EQ(ClassifierProblem::suggestedDecay(50), 0.15);
    EXPECT_EQ(ClassifierProblem::suggestedDecay(9), 0.3 * 9.0 / 59.0);
    EXPECT_GT(ClassifierProblem::suggestedDecay(100000), 0.2998);
    EXPECT_LT(ClassifierProblem::suggestedDecay(100000), 0.3);
}
