// The network problem's passes shared out over threads give the bits of one
// thread, for counts that do not divide the sets and for more threads than
// cores.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "data/dataset.h"
#include "problems/mlpproblem.h"
#include "same_bits.h"
#include "threads/threadpool.h"

namespace {

using Values = std::vector<double>;

constexpr int kInputs = 5;

// `count` patterns of `inputs` values in [-1, 1) and targets in {0, 0.5, 1}:
// sizes that no block or lane width divides.
void fill(Dataset& data, int count, unsigned seed, int inputs = kInputs)
{
    std::mt19937 random(seed);
    auto uniform = [&random] { return static_cast<double>(random()) / 2147483648.0 - 1.0; };
    std::vector<std::vector<double>> rows(count, Values(inputs));
    Values targets(count);
    for (int i = 0; i < count; i++) {
        for (double& x : rows[i])
            x = uniform();
        targets[i] = 0.5 * static_cast<double>(random() % 3);
    }
    data.setData(rows, targets);
    data.makePatternClass();
}

Values point(int length, double scale, unsigned seed)
{
    std::mt19937 random(seed);
    Values w(length);
    for (double& value : w)
        value = scale * (static_cast<double>(random()) / 2147483648.0 - 1.0);
    return w;
}

// Everything a pass gives at one point.
struct PassResults {
    double value;
    Values gradient;
    double statValue;
    Values statGradient;
    double trainError;
    double testError;
    double classError;
    Values outputs;
};

PassResults evaluate(MlpProblem& network, const Values& x, Dataset& test)
{
    PassResults r;
    r.value = network.funmin(x);
    r.gradient = network.gradient(x);
    r.statValue = network.statFunminGradient(x, r.statGradient);
    r.trainError = network.getTrainError();
    r.testError = network.getTestError(&test);
    r.classError = network.getClassTestError(&test);
    r.outputs = network.getOutputs(&test);
    return r;
}

void expectSameBits(const PassResults& threaded, const PassResults& one, const std::string& where)
{
    EXPECT_TRUE(sameBits(threaded.value, one.value)) << where;
    EXPECT_TRUE(sameBits(threaded.gradient, one.gradient)) << where;
    EXPECT_TRUE(sameBits(threaded.statValue, one.statValue)) << where;
    EXPECT_TRUE(sameBits(threaded.statGradient, one.statGradient)) << where;
    EXPECT_TRUE(sameBits(threaded.trainError, one.trainError)) << where;
    EXPECT_TRUE(sameBits(threaded.testError, one.testError)) << where;
    EXPECT_TRUE(sameBits(threaded.classError, one.classError)) << where;
    EXPECT_TRUE(sameBits(threaded.outputs, one.outputs)) << where;
}

class ThreadedNetwork : public testing::Test {
protected:
    void SetUp() override
    {
        // These sets are small: without the setting they would be passed on
        // the calling thread alone, and the tests would not meet the threaded path.
        ASSERT_TRUE(ThreadPool::splitsEverySet()) << "runs with MLPTRAIN_THREADED=always";
        fill(train, 9001, 11);  // many ranges of patterns for two and three threads
        fill(test, 1237, 12);
    }
    Dataset train;
    Dataset test;
};

// Seven units fill two registers of four unevenly, one unit leaves three
// lanes empty; large weights drive the sigmoids to 0 and 1; a point longer
// than its whole units has weights that take part in nothing; a decay adds
// its terms after the pass; the other activations, tanh driven to -1 and 1
// too; an output bias joins every output and the last group's sums.
TEST_F(ThreadedNetwork, EveryPassHasTheBitsOfOneThread)
{
    for (int units : {7, 1}) {
        const int width = units * (kInputs + 2);
        const struct {
            const char* name;
            Values x;
            double decay;
            Activation activation = Activation::Sigmoid;
            bool outputBias = false;
        } points[] = {
            {"ordinary", point(width, 1.0, 1), 0.0},
            {"large", point(width, 40.0, 2), 0.0},
            {"with unused weights", point(width + 3, 1.0, 3), 0.0},
            {"decay", point(width, 1.0, 4), 0.01},
            {"tanh", point(width + 3, 1.0, 7), 0.01, Activation::Tanh},
            {"large tanh", point(width, 40.0, 8), 0.0, Activation::Tanh},
            {"relu", point(width + 3, 1.0, 9), 0.01, Activation::Relu},
            {"output bias", point(width + 1, 1.0, 5), 0.0, Activation::Sigmoid, true},
            {"output bias and decay", point(width + 1, 1.0, 6), 0.01, Activation::Sigmoid, true},
            {"output bias, relu", point(width + 1, 1.0, 10), 0.01, Activation::Relu, true},
        };
        for (const auto& at : points) {
            MlpProblem one(units, &train, at.outputBias);
            one.setDecay(at.decay);
            one.setActivation(at.activation);
            one.setGradientMemo(false);
            const PassResults expected = evaluate(one, at.x, test);
            for (int threads : {1, 2, 3, 7, 16}) {
                MlpProblem network(units, &train, at.outputBias);
                network.setDecay(at.decay);
                network.setActivation(at.activation);
                network.setGradientMemo(false);
                network.setThreads(threads);
                ASSERT_EQ(network.getThreads(), threads);
                expectSameBits(evaluate(network, at.x, test), expected,
                               std::to_string(units) + " units, " + at.name + ", " + std::to_string(threads) +
                                   " threads");
            }
        }
    }
}

// More inputs than one pass over the patterns holds for a register of
// units: each register's chains go in several passes, cut at other places
// by each thread count, and the output weights' and biases' chains join
// the last.
TEST_F(ThreadedNetwork, WideInputsHaveTheBitsOfOneThread)
{
    constexpr int kWide = 19;
    constexpr int kUnits = 7;
    Dataset wide;
    Dataset wideTest;
    fill(wide, 3001, 13, kWide);
    fill(wideTest, 301, 14, kWide);
    const Values x = point(kUnits * (kWide + 2), 1.0, 15);
    MlpProblem one(kUnits, &wide);
    one.setGradientMemo(false);
    const PassResults expected = evaluate(one, x, wideTest);
    for (int threads : {2, 3, 7}) {
        MlpProblem network(kUnits, &wide);
        network.setGradientMemo(false);
        network.setThreads(threads);
        expectSameBits(evaluate(network, x, wideTest), expected, std::to_string(threads) + " threads");
    }
}

// The memo answers from a threaded pass only at its own point.
TEST_F(ThreadedNetwork, TheMemoAnswersAsAFreshPassUnderThreads)
{
    const int width = 7 * (kInputs + 2);
    const Values x = point(width, 1.0, 5);
    const Values y = point(width, 1.0, 6);
    MlpProblem one(7, &train);
    one.setGradientMemo(false);
    const double valueX = one.funmin(x);
    const Values gradientX = one.gradient(x);
    const double valueY = one.funmin(y);
    const Values gradientY = one.gradient(y);

    MlpProblem network(7, &train);
    network.setThreads(3);
    EXPECT_TRUE(sameBits(network.gradient(x), gradientX));
    EXPECT_TRUE(sameBits(network.funmin(x), valueX));
    Values g;
    EXPECT_TRUE(sameBits(network.statFunminGradient(y, g), valueY));
    EXPECT_TRUE(sameBits(g, gradientY));
    EXPECT_TRUE(sameBits(network.funmin(x), valueX));
    EXPECT_TRUE(sameBits(network.gradient(y), gradientY));
}

}  // namespace
