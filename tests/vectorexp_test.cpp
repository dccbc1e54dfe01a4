// Run by CTest as it is, with MLPTRAIN_EXP=scalar, and on x86-64 with
// GLIBC_TUNABLES telling the C library to pass over its FMA and AVX2 build,
// and then its AVX one too, so that each replica is checked against the
// builds it copies.
#include "problems/vectorexp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "problems/hiddenlayer.h"

namespace {

// The kernel that gives the library's bits in this process: the library
// takes its FMA build when the CPU has FMA and AVX2 and they are not turned
// off, and its FMA4 build (which no kernel copies) on a CPU with FMA4 only.
ExpKernel libraryBuild()
{
#if defined(__x86_64__)
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool turnedOff = tunables != nullptr && std::string(tunables).find("-AVX2") != std::string::npos;
    if (cpuRuns(ExpKernel::FourLanes) && !turnedOff)
        return ExpKernel::FourLanes;
    return __builtin_cpu_supports("fma4") ? ExpKernel::Scalar : ExpKernel::TwoLanes;
#else
    return ExpKernel::Scalar;
#endif
}

bool switchedToScalar()
{
    return namesScalarExp(std::getenv("MLPTRAIN_EXP"));
}

double fromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::vector<double> specialValues()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {inf,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::signaling_NaN(),
                                  fromBits(0x7ff8000000000123),  // a NaN with a payload
                                  std::numeric_limits<double>::denorm_min(),
                                  fromBits(0x000fffffffffffff),  // the largest subnormal
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  0x1p-54,
                                  512.0,
                                  1024.0,
                                  709.782712893384,
                                  745.1332191019411,
                                  0.0};
    for (double end : {0x1p-54, 512.0, 1024.0}) {
        values.push_back(std::nextafter(end, 0.0));
        values.push_back(std::nextafter(end, inf));
    }
    for (double x = 708.0; x <= 746.0; x += 0.25)
        values.push_back(x);
    const size_t positive = values.size();
    for (size_t i = 0; i < positive; i++)
        values.push_back(-values[i]);
    return values;
}

constexpr size_t kLanes = 4;

// The special values, each in every lane, among 10 000 000 inputs over the
// whole double range. The other inputs draw their kind at random, so that
// every lane meets every kind: random bit patterns (every exponent, NaNs and
// infinities among them), values within the range of exp's results, values
// of every exponent of the vector range, and small ones.
std::vector<double> testInputs()
{
    uint64_t state = 20261222;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    auto unit = [&] { return static_cast<double>(next() >> 11) * 0x1p-53; };
    const size_t total = 10000003;  // not a whole number of registers
    std::vector<double> inputs;
    inputs.reserve(total);
    while (inputs.size() < total) {
        switch (next() >> 62) {
        case 0:
            inputs.push_back(fromBits(next()));
            break;
        case 1:
            inputs.push_back(-746.0 + 1492.0 * unit());
            break;
        case 2: {
            const uint64_t exponent = 0x3c9 + next() % (0x408 - 0x3c9);
            inputs.push_back(fromBits((next() & 0x800fffffffffffffULL) | (exponent << 52)));
            break;
        }
        default:
            inputs.push_back(-1.0 + 2.0 * unit());
            break;
        }
    }
    const std::vector<double> specials = specialValues();
    for (size_t n = 0; n < specials.size(); n++)
        for (size_t lane = 0; lane < kLanes; lane++)
            inputs[1000 * (kLanes * n + lane) + lane] = specials[n];
    return inputs;
}

uint64_t bitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Where a kernel's bits and the library's part, and by how much.
struct Mismatches {
    size_t inLane[kLanes] = {};
    size_t total = 0;
    size_t beyondOneUlp = 0;
};

Mismatches mismatches(ExpKernel kernel, const std::vector<double>& inputs, const std::vector<double>& expected)
{
    std::vector<double> results = inputs;
    expInPlace(kernel, results.data(), results.size());
    Mismatches found;
    for (size_t i = 0; i < inputs.size(); i++) {
        const uint64_t got = bitsOf(results[i]);
        const uint64_t want = bitsOf(expected[i]);
        if (got == want)
            continue;
        found.inLane[i % kLanes]++;
        found.total++;
        if (got - want != 1 && want - got != 1)
            found.beyondOneUlp++;
    }
    return found;
}

std::string perLane(const Mismatches& found)
{
    std::string text;
    for (size_t lane = 0; lane < kLanes; lane++)
        text += " lane " + std::to_string(lane) + ": " + std::to_string(found.inLane[lane]);
    return text;
}

TEST(VectorExp, ChoosesTheLibrarysBuild)
{
    const ExpKernel expected = switchedToScalar() ? ExpKernel::Scalar : libraryBuild();
    EXPECT_STREQ(expKernelName(chosenExpKernel()), expKernelName(expected));
}

TEST(VectorExp, TheSwitchTakesEveryVectorPathOff)
{
    EXPECT_EQ(scalarExpForced(), switchedToScalar());
    if (!switchedToScalar())
        return;
    EXPECT_EQ(chosenExpKernel(), ExpKernel::Scalar);
    EXPECT_EQ(HiddenLayer::widestLanes(), HiddenLayer::Lanes::Two);
}

// "scalar" alone switches; anything else leaves the choice to the self-check.
TEST(VectorExp, OnlyScalarIsTheSwitch)
{
    const struct {
        const char* setting;
        bool scalar;
    } cases[] = {{"scalar", true},   {nullptr, false},  {"", false},      {"auto", false},
                 {"Scalar", false},  {"SCALAR", false}, {"scalar ", false}, {" scalar", false},
                 {"scalars", false}, {"scal", false},   {"sse2", false},  {"1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(namesScalarExp(c.setting), c.scalar) << (c.setting != nullptr ? c.setting : "unset");
}

// Of these inputs the library's two builds give different bits on exactly
// this many, each by one unit in the last place.
constexpr size_t kBuildsDifferOn = 3720;

// The kernel of the library's build gives its bits on every input in every
// lane; the other replica, copying the other build, differs from it where
// the builds differ and nowhere else.
TEST(VectorExp, EveryKernelAgainstTheLibrary)
{
    const std::vector<double> inputs = testInputs();
    std::vector<double> expected(inputs.size());
    for (size_t i = 0; i < inputs.size(); i++)
        expected[i] = std::exp(inputs[i]);
    std::vector<double> chosen = inputs;
    expInPlace(chosen.data(), chosen.size());
    EXPECT_EQ(std::memcmp(chosen.data(), expected.data(), chosen.size() * sizeof(double)), 0);
    for (ExpKernel kernel : {ExpKernel::Scalar, ExpKernel::TwoLanes, ExpKernel::FourLanes}) {
        if (!cpuRuns(kernel))
            continue;
        const Mismatches found = mismatches(kernel, inputs, expected);
        if (kernel == ExpKernel::Scalar || kernel == libraryBuild()) {
            EXPECT_EQ(found.total, 0u) << expKernelName(kernel) << perLane(found);
        } else if (libraryBuild() != ExpKernel::Scalar) {
            EXPECT_EQ(found.total, kBuildsDifferOn) << expKernelName(kernel) << perLane(found);
            EXPECT_EQ(found.beyondOneUlp, 0u) << expKernelName(kernel);
        }
    }
}

// The steps as the plain pass forms them, one value at a time.
double plainStep(ExpStep step, double x)
{
    switch (step) {
    case ExpStep::Sigmoid:
        return 1.0 / (1.0 + std::exp(x));
    case ExpStep::Tanh:
        return 2.0 / (1.0 + std::exp(x + x)) - 1.0;
    case ExpStep::Exp:
        break;
    }
    return std::exp(x);
}

// Doubles in their numeric order as integers, so that bisection and
// neighbourhoods step one double at a time.
int64_t orderOf(double x)
{
    const int64_t bits = static_cast<int64_t>(bitsOf(x));
    return bits < 0 ? -(bits & INT64_MAX) : bits;
}

double ofOrder(int64_t order)
{
    return fromBits(order < 0 ? static_cast<uint64_t>(-order) | (1ULL << 63) : static_cast<uint64_t>(order));
}

// The last double from `low` on for which `holds` does, by bisection:
// holds(low) is true, holds(high) false.
template <class Holds>
double lastWhere(double low, double high, Holds holds)
{
    int64_t yes = orderOf(low);
    int64_t no = orderOf(high);
    while (no - yes > 1) {
        const int64_t middle = yes + (no - yes) / 2;
        (holds(ofOrder(middle)) ? yes : no) = middle;
    }
    return ofOrder(yes);
}

// Where the library's exp and the steps change their kind of result, found
// against the library itself, and the ends of the kernels' paths.
std::vector<double> thresholds()
{
    const double lastFinite = lastWhere(700.0, 710.0, [](double x) { return std::isfinite(std::exp(x)); });
    const double lastZero = lastWhere(-750.0, -740.0, [](double x) { return std::exp(x) == 0.0; });
    const double lastSubnormal =
        lastWhere(-710.0, -700.0, [](double x) { return std::exp(x) < std::numeric_limits<double>::min(); });
    const double lastSigmoidOne =
        lastWhere(-40.0, -30.0, [](double m) { return plainStep(ExpStep::Sigmoid, m) == 1.0; });
    const double lastTanhOne = lastWhere(-20.0, -15.0, [](double m) { return plainStep(ExpStep::Tanh, m) == 1.0; });
    const double lastTanhAboveMinusOne =
        lastWhere(15.0, 20.0, [](double m) { return plainStep(ExpStep::Tanh, m) != -1.0; });
    std::vector<double> found = {lastFinite,     lastZero,    lastSubnormal,
                                 lastSigmoidOne, lastTanhOne, lastTanhAboveMinusOne};
    for (double end : {0x1p-54, 512.0, 1024.0, 256.0, 0x1p-55}) {
        found.push_back(end);
        found.push_back(-end);
    }
    return found;
}

// Every double within kNear places of each threshold, in order, then
// random ones of every kind: bit patterns, exp's range, the sigmoid's
// saturation, and beyond overflow and underflow, so that registers mix
// known and computed lanes.
constexpr int64_t kNear = 3000;

std::vector<double> thresholdInputs()
{
    std::vector<double> inputs;
    for (double threshold : thresholds())
        for (int64_t step = -kNear; step <= kNear; step++)
            inputs.push_back(ofOrder(orderOf(threshold) + step));
    uint64_t state = 20270102;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    auto uniform = [&](double low, double high) { return low + (high - low) * (static_cast<double>(next() >> 11) * 0x1p-53); };
    for (int n = 0; n < 400000; n++) {
        switch (next() >> 62) {
        case 0:
            inputs.push_back(fromBits(next()));
            break;
        case 1:
            inputs.push_back(uniform(-760.0, 760.0));
            break;
        case 2:
            inputs.push_back(uniform(-45.0, 45.0));
            break;
        default:
            inputs.push_back((next() & 1 ? -1.0 : 1.0) * uniform(700.0, 2000.0));
            break;
        }
    }
    return inputs;
}

// Each kernel of this process's library build, and the scalar call, gives
// the plain step's bits on every input, in every lane and in the tail:
// starting 0 to 3 values in, each input meets each place in a register and
// the tails meet every length.
TEST(VectorExp, TheStepsAtTheThresholdsAndBeyond)
{
    const std::vector<double> inputs = thresholdInputs();
    for (ExpStep step : {ExpStep::Exp, ExpStep::Sigmoid, ExpStep::Tanh}) {
        std::vector<double> expected(inputs.size());
        for (size_t i = 0; i < inputs.size(); i++)
            expected[i] = plainStep(step, inputs[i]);
        for (ExpKernel kernel : {ExpKernel::Scalar, libraryBuild()}) {
            for (size_t start = 0; start < kLanes; start++) {
                std::vector<double> results = inputs;
                expStepInPlace(kernel, step, results.data() + start, results.size() - start);
                size_t wrong = 0;
                for (size_t i = start; i < inputs.size(); i++) {
                    if (bitsOf(results[i]) == bitsOf(expected[i]))
                        continue;
                    if (wrong++ == 0)
                        ADD_FAILURE() << expKernelName(kernel) << " step " << static_cast<int>(step) << " start "
                                      << start << ": " << std::hexfloat << inputs[i] << " gives " << results[i]
                                      << ", not " << expected[i];
                }
                EXPECT_EQ(wrong, 0u);
            }
        }
    }
}

TEST(VectorExp, CountsOfNoWholeRegister)
{
    const std::vector<double> inputs = {0.5, -700.0, 800.0, 3.0, -2.0, 1e-300, 40.0};
    for (size_t count = 0; count <= inputs.size(); count++) {
        std::vector<double> values(inputs.begin(), inputs.begin() + count);
        values.push_back(123.0);  // beyond the count: untouched
        expInPlace(values.data(), count);
        for (size_t i = 0; i < count; i++)
            EXPECT_EQ(values[i], std::exp(inputs[i])) << count << " " << i;
        EXPECT_EQ(values[count], 123.0);
    }
}

double expWrongAtOne(double x)
{
    const double y = std::exp(x);
    return x == 1.0 ? std::nextafter(y, 0.0) : y;
}

double libraryExp(double x)
{
    return std::exp(x);
}

TEST(VectorExp, AFailedSelfCheckChoosesTheScalarCall)
{
    EXPECT_EQ(chooseExpKernel(expWrongAtOne), ExpKernel::Scalar);
    EXPECT_EQ(chooseExpKernel(libraryExp), libraryBuild());
}

// The self-check holds a dozen inputs on which the two builds differ, so
// that the choice between the replicas never rests on one input that its
// other inputs happen to meet.
TEST(VectorExp, TheSelfCheckTellsTheBuildsApart)
{
    if (!cpuRuns(ExpKernel::FourLanes))
        GTEST_SKIP() << "the CPU runs one replica only";
    const std::vector<double> inputs = expSelfCheckInputs();
    std::vector<double> two = inputs;
    std::vector<double> four = inputs;
    expInPlace(ExpKernel::TwoLanes, two.data(), two.size());
    expInPlace(ExpKernel::FourLanes, four.data(), four.size());
    size_t differ = 0;
    for (size_t i = 0; i < inputs.size(); i++)
        if (bitsOf(two[i]) != bitsOf(four[i]))
            differ++;
    EXPECT_GE(differ, 12u);
}

}  // namespace
