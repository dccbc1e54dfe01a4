#include "problems/mlpproblem.h"
#include "problems/hiddenlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "numeric_gradient.h"
#include "plain_units.h"
#include "same_bits.h"

namespace {

using Rows = std::vector<std::vector<double>>;
using Values = std::vector<double>;

// The worked example: d = 2, two units, the single pattern (1, 1) -> 1.
const Values kExampleWeights = {1, 0.5, -0.5, 0, 2, 0, 0, 1};

class MlpWorkedExample : public testing::Test {
protected:
    // Fills the data while the network's initializer is running, so that the constructor already
    // sees two inputs. SetUp would be too late for that, as it runs after the members are built.
    static Dataset& example(Dataset& data)
    {
        data.setData({{1, 1}}, {1});
        return data;
    }
    Dataset train;
    MlpProblem network{2, &example(train)};
};

TEST_F(MlpWorkedExample, OutputErrorAndDerivatives)
{
    network.setWeights(kExampleWeights);
    EXPECT_EQ(network.getOutput({1, 1}), 1.9621171572600098);  // 0.5 + 2 * sig(1)
    EXPECT_EQ(network.getTrainError(), 0.9256694242940824);
    // Four values per unit: the sigmoid s, then the output weight times s(1 - s) times each input
    // and times 1 for the bias. The first unit sums to 0.5 - 0.5 + 0 = 0, so s = 0.5 and the rest
    // are 1 * 0.25. The second sums to 1, so s = 0.731 and the rest are 2 * 0.1966 = 0.3932.
    EXPECT_EQ(network.getDerivative({1, 1}),
              (Values{0.5, 0.25, 0.25, 0.25, 0.7310585786300049, 0.3932238664829637,
                      0.3932238664829637, 0.3932238664829637}));
    // The derivatives above times twice the error, 2 * (1.96212 - 1) = 1.92423; the first is
    // 1.92423 * 0.5 = 0.96212.
    EXPECT_EQ(network.gradient(kExampleWeights),
              (Values{0.9621171572600098, 0.4810585786300049, 0.4810585786300049,
                      0.4810585786300049, 1.4067280029240874, 0.7566548571747573,
                      0.7566548571747573, 0.7566548571747573}));
}

// One unit, one input, one pattern: x = 0.5, target 0.25, output weight
// 1.5, input weight 0.8 and a bias that puts the sum at 0.5 or -0.2. The
// figures are those of another calculation (the library's tanh, the
// derivative of the sum's function rather than of the unit's value); relu's
// are exact.
TEST(MlpProblem, HandComputedUnitOfEveryActivation)
{
    const struct {
        Activation activation;
        double bias;
        double error;
        Values gradient;
    } cases[] = {
        {Activation::Sigmoid, 0.1, 0.4674306443491944, {0.8511371913998531, 0.24100417836005678, 0.48200835672011355}},
        {Activation::Tanh, 0.1, 0.19640473288165594, {0.40959822247221284, 0.5228018291943128, 1.0456036583886257}},
        {Activation::Tanh, -0.6, 0.29818477849491565, {0.21555871121410217, -0.7871849932661708, -1.5743699865323415}},
        {Activation::Relu, 0.1, 0.25, {0.5, 0.75, 1.5}},
        {Activation::Relu, -0.6, 0.0625, {0.0, 0.0, 0.0}},
    };
    Dataset train;
    train.setData({{0.5}}, {0.25});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << activationName(c.activation) << ", bias " << c.bias);
        MlpProblem network(1, &train);
        network.setActivation(c.activation);
        const Values w = {1.5, 0.8, c.bias};
        EXPECT_NEAR(network.funmin(w), c.error, 1e-15);
        const Values g = network.gradient(w);
        ASSERT_EQ(g.size(), 3u);
        for (size_t m = 0; m < g.size(); m++)
            EXPECT_NEAR(g[m], c.gradient[m], 1e-15) << m;
        if (c.activation == Activation::Relu) {
            EXPECT_EQ(network.funmin(w), c.error);
            EXPECT_EQ(g, c.gradient);
        }
    }
    // A sum that is not a number stays one through every function.
    Dataset notANumber;
    notANumber.setData({{NAN}}, {0.25});
    for (Activation activation : kActivations) {
        MlpProblem network(1, &notANumber);
        network.setActivation(activation);
        EXPECT_TRUE(std::isnan(network.funmin({1.5, 0.8, 0.1}))) << activationName(activation);
    }
}

TEST_F(MlpWorkedExample, FunminAndGradientInstallTheirPoint)
{
    EXPECT_EQ(network.funmin(kExampleWeights), 0.9256694242940824);
    EXPECT_EQ(network.getOutput({1, 1}), 1.9621171572600098);
    EXPECT_EQ(network.getFunctionCalls(), 0);  // only statFunmin counts

    Values other = kExampleWeights;
    other[0] = 3;
    (void)network.gradient(other);
    // The error at other is taken by way of setWeights first. The funmin call then moves the
    // network away again, so the last comparison holds only if gradient itself installs other.
    network.setWeights(other);
    const double afterSetWeights = network.getTrainError();
    (void)network.funmin(kExampleWeights);
    (void)network.gradient(other);
    EXPECT_EQ(network.getTrainError(), afterSetWeights);
}

TEST_F(MlpWorkedExample, SparePartOfAWeightVectorHasNoEffect)
{
    Values longer = kExampleWeights;
    longer.push_back(123.0);  // 2 * (d + 2) + 1 values: two units
    network.setWeights(longer);
    EXPECT_EQ(network.getOutput({1, 1}), 1.9621171572600098);
    const Values g = network.gradient(longer);
    ASSERT_EQ(g.size(), 9u);
    EXPECT_EQ(g[8], 0.0);
    EXPECT_EQ(g[4], 1.4067280029240874);

    // The number of units is the length divided by d + 2 and rounded down: 3 / 4 gives none, where
    // the nine values above gave 9 / 4 = 2. With no unit the output is an empty sum.
    const Values shorter = {1, 2, 3};  // below d + 2: no unit
    network.setWeights(shorter);
    EXPECT_EQ(network.getOutput({1, 1}), 0.0);
    EXPECT_EQ(network.gradient(shorter), (Values{0, 0, 0}));
    EXPECT_EQ(network.gradient({}), Values{});
}

// The values behind the last unit take part as the plain computation's
// zero derivatives do: 0 times a non-finite error is NaN there too, so that
// a run whose error overflowed is seen to diverge in every weight.
TEST_F(MlpWorkedExample, NonFiniteErrorReachesTheSpareValues)
{
    Values longer = kExampleWeights;
    longer.push_back(123.0);
    for (double target : {INFINITY, NAN}) {
        train.setData({{1, 1}}, {target});
        const Values g = network.gradient(longer);
        ASSERT_EQ(g.size(), 9u);
        EXPECT_TRUE(std::isnan(g[8])) << target;
    }
}

TEST(MlpProblem, ConstructionAndAllZeroWeights)
{
    Dataset train;
    train.setData({{1, 2}, {3, 4}, {5, 6}}, {1, -2, 4});
    Dataset test;
    test.setData({{0, 0}, {9, 9}}, {3, 5});
    MlpProblem network(3, &train);
    EXPECT_EQ(network.getDimension(), 12);
    EXPECT_EQ(network.getLeftMargin(), Values(12, -10.0));
    EXPECT_EQ(network.getRightMargin(), Values(12, 10.0));
    // No weights have been set, and the new network outputs 0 for each pattern, so the errors are
    // the sums of the squared targets.
    EXPECT_EQ(network.getTrainError(), 1.0 + 4.0 + 16.0);
    EXPECT_EQ(network.getTestError(&test), 9.0 + 25.0);

    const Values zero(12, 0.0);
    EXPECT_EQ(network.getDerivative({7, 8}), (Values{0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5, 0, 0, 0}));
    // With zero weights the output is 0 and each sigmoid 0.5, so an output weight's gradient is 2
    // * 0.5 * (0 - y) summed over the targets: -(1 - 2 + 4) = -3. The other derivatives carry the
    // output weight as a factor and vanish.
    const double minusSum = -(1.0 - 2.0 + 4.0);
    EXPECT_EQ(network.gradient(zero),
              (Values{minusSum, 0, 0, 0, minusSum, 0, 0, 0, minusSum, 0, 0, 0}));
}

TEST(MlpProblem, NoUnitsOrNoPatterns)
{
    Dataset train;
    train.setData({{1}, {2}}, {3, 4});
    MlpProblem none(0, &train);
    EXPECT_EQ(none.getDimension(), 0);
    EXPECT_TRUE(none.getLeftMargin().empty());
    EXPECT_EQ(none.getTrainError(), 25.0);
    MlpProblem negative(-3, &train);
    EXPECT_EQ(negative.getDimension(), 0);

    Dataset empty;
    MlpProblem overEmpty(2, &empty);
    // Data without patterns has no inputs either, so a unit is an output weight and a bias, and
    // two units make 4 values.
    EXPECT_EQ(overEmpty.getDimension(), 4);
    EXPECT_EQ(overEmpty.gradient({1, 2, 3, 4}), (Values{0, 0, 0, 0}));
    EXPECT_EQ(overEmpty.getTestError(&empty), 0.0);
    // No pattern wrong out of none is 0 / 0, which stays NaN instead of passing for a perfect
    // score.
    EXPECT_TRUE(std::isnan(overEmpty.getClassTestError(&empty)));
}

TEST(MlpProblem, SizeBeyondAnIntIsRefusedNotWrapped)
{
    // 10 * (214748363 + 2) is 3 more than the largest 32-bit int, so the count has to be formed in
    // a wider type. The last case stays below the limit: 10 * 214748364 = 2147483640, the largest
    // int less 7.
    EXPECT_EQ(MlpProblem::weightCount(10, 214748363), 2147483650LL);
    EXPECT_EQ(MlpProblem::weightCount(1 << 30, 0), 1LL << 31);
    EXPECT_EQ(MlpProblem::weightCount(-5, 3), 0);
    EXPECT_EQ(MlpProblem::weightCount(10, std::numeric_limits<int>::max() / 10 - 2),
              std::numeric_limits<int>::max() - 7LL);
    Dataset empty;
    EXPECT_THROW(MlpProblem(1 << 30, &empty), std::length_error);
}

// A network of three units over six patterns whose inputs, targets and
// weights all differ, so that a swapped index or a wrong factor shows.
class RandomNetwork : public testing::Test {
protected:
    void SetUp() override
    {
        std::srand(7);
        // Maps a rand() of 0 to -1 and one of 2147483647 to 1.
        auto draw = [] { return 2.0 * std::rand() / 2147483647.0 - 1.0; };
        Rows x(6, Values(3));
        Values y(6);
        for (size_t i = 0; i < x.size(); i++) {
            for (double& v : x[i])
                v = 2.0 * draw();
            y[i] = draw();
        }
        train.setData(x, y);
        w.resize(network.getDimension());
        for (double& v : w)
            v = draw();
    }
    Dataset train;
    MlpProblem network{3, &train};
    Values w;
};

// Every activation; no unit's sum comes near relu's kink at 0 for any
// pattern, where the differences would straddle it.
TEST_F(RandomNetwork, GradientAgreesWithFiniteDifferences)
{
    for (Activation activation : kActivations) {
        network.setActivation(activation);
        for (double decay : {0.0, 0.25}) {
            network.setDecay(decay);
            const Values analytic = network.gradient(w);
            const Values numeric = numericGradient(network, w);
            ASSERT_EQ(analytic.size(), numeric.size());
            for (size_t m = 0; m < w.size(); m++)
                EXPECT_NEAR(analytic[m], numeric[m], 1e-6 * std::max(1.0, std::fabs(numeric[m])))
                    << activationName(activation) << ", decay " << decay << ", weight " << m;
        }
    }
}

TEST_F(RandomNetwork, AnOutputBiasGradientAgreesWithFiniteDifferences)
{
    MlpProblem biased(3, &train, true);
    Values x(static_cast<size_t>(biased.getDimension()));
    for (double& v : x)
        v = 2.0 * std::rand() / 2147483647.0 - 1.0;
    for (double decay : {0.0, 0.25}) {
        biased.setDecay(decay);
        const Values analytic = biased.gradient(x);
        const Values numeric = numericGradient(biased, x);
        for (size_t m = 0; m < x.size(); m++)
            EXPECT_NEAR(analytic[m], numeric[m], 1e-6 * std::max(1.0, std::fabs(numeric[m])))
                << "decay " << decay << ", weight " << m;
    }
}

// One unit over one input and the pattern 1 -> 1, weights (2, 0, 0) and the
// output bias 0.25: the unit's value 0.5 and slope 0.25, the output
// 2 * 0.5 + 0.25 and the error 0.25, whose square and derivatives are exact.
TEST(MlpProblem, AnOutputBiasByHand)
{
    Dataset train;
    train.setData({{1}}, {1});
    MlpProblem network(1, &train, true);
    EXPECT_EQ(network.getDimension(), 4);
    const Values w = {2, 0, 0, 0.25};
    network.setWeights(w);
    EXPECT_EQ(network.getOutput({1}), 1.25);
    EXPECT_EQ(network.getOutputs(&train), Values{1.25});
    EXPECT_EQ(network.getTrainError(), 0.0625);
    EXPECT_EQ(network.getDerivative({1}), (Values{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(network.gradient(w), (Values{0.25, 0.25, 0.25, 0.5}));
    // The decay takes 0.5 * 2^2 and adds 2 * 0.5 * 2 to the output weight's
    // slope; the biases' squares and slopes it leaves alone.
    network.setDecay(0.5);
    EXPECT_EQ(network.funmin(w), 2.0625);
    EXPECT_EQ(network.gradient(w), (Values{2.25, 0.25, 0.25, 0.5}));
    EXPECT_EQ(network.getTrainError(), 0.0625);
    // Nor does it reach the unit's bias.
    const Values bent = {2, 0, 3, 0.25};
    const Values decayedSlope = network.gradient(bent);
    network.setDecay(0.0);
    const Values plainSlope = network.gradient(bent);
    EXPECT_EQ(decayedSlope, (Values{plainSlope[0] + 2.0, plainSlope[1], plainSlope[2], plainSlope[3]}));
    network.setWeights(w);
    // Only a point of the dimension is the network's.
    EXPECT_TRUE(std::isnan(network.funmin({2, 0, 0})));
    network.setWeights({2, 0, 0, 0.25, 7});
    EXPECT_EQ(network.getWeights(), w);
    EXPECT_EQ(MlpProblem::weightCount(3, 4, true), 19);
}

TEST_F(RandomNetwork, DecayJoinsTheObjectiveButNotTheErrors)
{
    const double plain = network.funmin(w);
    network.setDecay(-1.0);  // ignored
    EXPECT_EQ(network.getDecay(), 0.0);
    network.setDecay(0.5);
    // Summed in index order and multiplied by the decay once at the end, because the comparison
    // below is exact and another order could round differently.
    double squares = 0.0;
    for (double v : w)
        squares = squares + v * v;
    EXPECT_EQ(network.funmin(w), plain + 0.5 * squares);
    EXPECT_EQ(network.getTrainError(), plain);
    EXPECT_EQ(network.getTestError(&train), plain);
}

TEST_F(RandomNetwork, OnePassGivesTheValueAndGradientOfTwoCountedOnce)
{
    // A lower value each time, so that each one becomes the best.
    for (double decay : {0.125, 0.0}) {
        network.setDecay(decay);
        // Read anew in each round. The round asks about w three times, but funmin and gradient are
        // not counted, so the number grows by one.
        const int calls = network.getFunctionCalls();
        Values g;
        const double value = network.statFunminGradient(w, g);
        EXPECT_TRUE(sameBits(value, network.funmin(w))) << decay;
        EXPECT_EQ(g, network.gradient(w)) << decay;
        EXPECT_EQ(network.getFunctionCalls(), calls + 1);
        EXPECT_EQ(network.getBesty(), value);
        EXPECT_EQ(network.getBestx(), w);
    }
}

TEST(MlpProblem, SigmoidSaturatesWithoutError)
{
    Dataset train;
    train.setData({{0}}, {0});
    MlpProblem network(1, &train);
    EXPECT_EQ(network.sig(0.0), 0.5);
    EXPECT_EQ(network.sig(-1000.0), 0.0);
    // exp(-1000) underflows to 0, which gives exactly 1 here; exp(1000) overflows to infinity, and
    // 1 / infinity gives the 0 above.
    EXPECT_EQ(network.sig(1000.0), 1.0);
    EXPECT_EQ(network.sigder(0.0), 0.25);
    EXPECT_EQ(network.sigder(1000.0), 0.0);
}

TEST(MlpProblem, ClassErrorUsesTheTestSetsClasses)
{
    // One unit with output weight 1, input weight w and bias 0 outputs sig(w * x).
    Dataset train;
    train.setData({{0}}, {0});
    MlpProblem network(1, &train);
    // The inverse of the sigmoid at 0.6, about 0.405. As the input weight it turns the inputs 1, 0
    // and -1 into the outputs 0.6, 0.5 and 0.4.
    const double toOutput06 = std::log(0.6 / 0.4);
    const struct {
        Values targets;
        Values inputs;
        double expected;
    } cases[] = {
        {{0, 1}, {1, 0}, 100.0},                   // 0.6 for target 0 is wrong, 0.5 for 1 ties to 0
        {{0, 1}, {-1, 1}, 0.0},                    // 0.4 -> 0 and 0.6 -> 1
        {{0, 0.00001}, {-1, 1}, 0.0},              // classes exactly 1e-5 apart count as one
        {{0.3, 0.7, 0.3, 0.7}, {-1, 1, 1, -1}, 50.0},
    };
    for (const auto& c : cases) {
        Rows rows;
        for (double x : c.inputs)
            rows.push_back({x, 99.0});  // a second input, ignored: training d is 1
        Dataset test;
        test.setData(rows, c.targets);
        network.setWeights({1, toOutput06, 0});
        EXPECT_EQ(network.getClassTestError(&test), c.expected);
    }
}

TEST(MlpProblem, OutputWithoutClassCountsAsWrong)
{
    Dataset train;
    train.setData({{0}}, {0});
    MlpProblem network(1, &train);
    Dataset test;
    test.setData({{1}, {1}}, {0, 1});
    network.setWeights({NAN, 0, 0});
    // One pattern of each class: if a NaN output were given either class, one of the two would
    // count as right and the result would be 50.
    EXPECT_EQ(network.getClassTestError(&test), 100.0);
}

TEST(MlpProblem, ShortInputsContributeNothing)
{
    Dataset train;
    train.setData({{1, 1}}, {1});
    MlpProblem network(2, &train);
    network.setWeights(kExampleWeights);
    EXPECT_EQ(network.getOutput({1}), network.getOutput({1, 0}));
    EXPECT_EQ(network.getDerivative({}).size(), 8u);
}

// The operations as plainly written: a copy of every pattern, a separate
// derivative and forward pass per pattern.
struct Reference {
    const Dataset& train;
    Values w;
    Activation activation = Activation::Sigmoid;
    bool bias = false;  // w's last value is the output's bias
    int d() const { return train.dimension(); }
    double sig(double x) const { return plainUnit(activation, x); }
    double slope(double s) const { return plainSlope(activation, s); }
    double unitSum(int p, const Values& x) const
    {
        double a = 0.0;
        for (int j = 0; j < d(); j++)
            a = a + w[p + 1 + j] * x[j];
        return a + w[p + d() + 1];
    }
    double output(const Values& x) const
    {
        double out = 0.0;
        for (size_t k = 0; k < w.size() / (d() + 2); k++)
            out = out + sig(unitSum(static_cast<int>(k) * (d() + 2), x)) * w[k * (d() + 2)];
        return bias ? out + w.back() : out;
    }
    Values derivative(const Values& x) const
    {
        Values r(w.size(), 0.0);
        for (size_t k = 0; k < w.size() / (d() + 2); k++) {
            const int p = static_cast<int>(k) * (d() + 2);
            const double s = sig(unitSum(p, x));
            const double h = slope(s);
            r[p + d() + 1] = w[p] * h;
            r[p] = s;
            for (int j = 0; j < d(); j++)
                r[p + 1 + j] = (x[j] * h) * w[p];
        }
        if (bias)
            r.back() = 1.0;
        return r;
    }
    double error(const Dataset& t) const
    {
        double sum = 0.0;
        for (int i = 0; i < t.count(); i++) {
            const double e = output(t.getXPoint(i)) - t.getYPoint(i);
            sum = sum + e * e;
        }
        return sum;
    }
    double classError(const Dataset& t) const
    {
        double wrong = 0.0;
        for (int i = 0; i < t.count(); i++)
            if (std::fabs(t.getClass(output(t.getXPoint(i))) - t.getClass(i)) > 1e-5)
                wrong = wrong + 1.0;
        return wrong * 100.0 / t.count();
    }
    Values gradient() const
    {
        Values g(w.size(), 0.0);
        for (int i = 0; i < train.count(); i++) {
            const Values x = train.getXPoint(i);
            const Values r = derivative(x);
            const double e = output(x) - train.getYPoint(i);
            for (size_t m = 0; m < w.size(); m++)
                g[m] = r[m] * e + g[m];
        }
        for (double& v : g)
            v = v + v;
        return g;
    }
};

Values randomValues(size_t n, double spread)
{
    Values v(n);
    for (double& x : v)
        x = spread * (2.0 * std::rand() / 2147483647.0 - 1.0);
    return v;
}

// Patterns of d inputs: two whole blocks of the passes and a part of one.
void fillRandomly(Dataset& data, int d)
{
    Rows rows;
    Values targets;
    for (int i = 0; i < 2 * HiddenLayer::kBlock + 22; i++) {
        rows.push_back(randomValues(d, 3.0));
        targets.push_back(std::rand() % 3);
    }
    data.setData(rows, targets);
}

// Ten units; five, and values behind the last whole block; seventeen, more
// than four registers of four.
std::vector<size_t> weightLengths(int d)
{
    // For d = 3 these are 50, 28 and 85 values: 28 / 5 leaves 3 behind the fifth unit, and
    // seventeen units leave one over after four registers of four.
    return {size_t(10 * (d + 2)), size_t(5 * (d + 2) + d), size_t(17 * (d + 2))};
}

// Every activation at one point in turn: a change of it also drops what the
// gradient memo holds.
TEST(MlpProblem, MatchesThePlainComputationBitForBit)
{
    std::srand(7);  // fixed data and weights, the same in every run
    for (int d : {1, 3, 16}) {
        Dataset train;
        fillRandomly(train, d);
        const Values row = train.getXPoint(5);
        MlpProblem network(10, &train);
        for (size_t length : weightLengths(d)) {
            const Values w = randomValues(length, 2.0);
            for (Activation activation : kActivations) {
                network.setActivation(activation);
                const Reference reference{train, w, activation};
                const std::string where = std::to_string(d) + " " + activationName(activation);
                EXPECT_EQ(network.funmin(w), reference.error(train)) << where;
                EXPECT_EQ(network.gradient(w), reference.gradient()) << where;
                EXPECT_EQ(network.getTrainError(), reference.error(train)) << where;
                EXPECT_EQ(network.getTestError(&train), reference.error(train)) << where;
                EXPECT_EQ(network.getClassTestError(&train), reference.classError(train)) << where;
                EXPECT_EQ(network.getOutput(row), reference.output(row)) << where;
                EXPECT_EQ(network.getOutputs(&train)[5], reference.output(row)) << where;
                EXPECT_EQ(network.getDerivative(row), reference.derivative(row)) << where;
            }
        }
    }
}

// Units that fill registers, and do not, with the output's bias after them.
TEST(MlpProblem, AnOutputBiasMatchesThePlainComputationBitForBit)
{
    std::srand(9);
    for (int d : {1, 3, 16}) {
        Dataset train;
        fillRandomly(train, d);
        const Values row = train.getXPoint(5);
        for (int units : {10, 5, 17}) {
            MlpProblem network(units, &train, true);
            const Values w = randomValues(static_cast<size_t>(network.getDimension()), 2.0);
            const Reference reference{train, w, Activation::Sigmoid, true};
            EXPECT_EQ(network.funmin(w), reference.error(train)) << d;
            EXPECT_EQ(network.gradient(w), reference.gradient()) << d;
            EXPECT_EQ(network.getTestError(&train), reference.error(train)) << d;
            EXPECT_EQ(network.getClassTestError(&train), reference.classError(train)) << d;
            EXPECT_EQ(network.getOutput(row), reference.output(row)) << d;
            EXPECT_EQ(network.getOutputs(&train)[5], reference.output(row)) << d;
            EXPECT_EQ(network.getDerivative(row), reference.derivative(row)) << d;
        }
    }
}

// Two units to a register or four, the layer gives the plain bits, for
// every activation and every input count up to wider than a table's 64:
// the outputs, and the gradient sums of a block's patterns added in two
// calls, the second from the middle of the block.
TEST(HiddenLayer, BothRegisterWidthsGiveThePlainBits)
{
    std::vector<HiddenLayer::Lanes> widths = {HiddenLayer::Lanes::Two};
    if (HiddenLayer::widestLanes() == HiddenLayer::Lanes::Four)
        widths.push_back(HiddenLayer::Lanes::Four);
    std::srand(11);
    for (int d = 1; d <= 70; d++) {
        Dataset train;
        fillRandomly(train, d);
        for (size_t length : weightLengths(d)) {
            const Values w = randomValues(length, 2.0);
            for (Activation activation : kActivations) {
                const Reference reference{train, w, activation};
                const Values gradient = reference.gradient();
                for (HiddenLayer::Lanes lanes : widths) {
                    HiddenLayer layer(w, d, activation, lanes);
                    Values sums(w.size(), 0.0);
                    for (int start = 0; start < train.count(); start += HiddenLayer::kBlock) {
                        const int count = std::min(HiddenLayer::kBlock, train.count() - start);
                        double outputs[HiddenLayer::kBlock];
                        layer.forward(train.xRow(start), d, count, d, outputs);
                        double e[HiddenLayer::kBlock];
                        for (int p = 0; p < count; p++) {
                            const Values x = train.getXPoint(start + p);
                            ASSERT_EQ(outputs[p], reference.output(x)) << d << " " << start + p;
                            e[p] = outputs[p] - train.getYPoint(start + p);
                        }
                        const int half = count / 2;
                        layer.addErrorTerms(0, train.xRow(start), d, half, d, e);
                        layer.addErrorTerms(half, train.xRow(start + half), d, count - half, d, e + half);
                    }
                    layer.gradientSums(sums.data());
                    for (size_t m = 0; m < layer.used(); m++)
                        ASSERT_EQ(sums[m] + sums[m], gradient[m])
                            << d << " " << m << " " << activationName(activation);
                }
            }
        }
    }
}

}  // namespace
