// Run three times by CTest: as it is, and with GLIBC_TUNABLES telling the C
// library to pass over its FMA and AVX2 build, and then its AVX one too, so
// that each replica is checked against the builds it copies.
#include "vectorexp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The kernel that gives the library's bits in this process: the library
// takes its FMA build when the CPU has FMA and AVX2 and they are not turned
// off, and its FMA4 build (which no kernel copies) on a CPU with FMA4 only.
ExpKernel libraryBuild()
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const bool turnedOff = tunables != nullptr && std::string(tunables).find("-AVX2") != std::string::npos;
    if (cpuRuns(ExpKernel::FourLanes) && !turnedOff)
        return ExpKernel::FourLanes;
    return __builtin_cpu_supports("fma4") ? ExpKernel::Scalar : ExpKernel::TwoLanes;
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

// The special values, spread among 10 000 000 inputs over the whole double
// range: random bit patterns (every exponent, NaNs and infinities among
// them), values within the range of exp's results, values of every exponent
// of the vector range, and small ones.
std::vector<double> testInputs()
{
    const std::vector<double> specials = specialValues();
    std::vector<double> inputs;
    uint64_t state = 20261222;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    auto unit = [&] { return static_cast<double>(next() >> 11) * 0x1p-53; };
    const size_t total = 10000003;  // not a whole number of registers
    inputs.reserve(total);
    for (size_t i = 0; inputs.size() < total; i++) {
        if (i % 1000 == 0 && i / 1000 < specials.size()) {
            inputs.push_back(specials[i / 1000]);
            continue;
        }
        switch (i % 4) {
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
    return inputs;
}

size_t mismatches(ExpKernel kernel, const std::vector<double>& inputs, const std::vector<double>& expected)
{
    std::vector<double> results = inputs;
    expInPlace(kernel, results.data(), results.size());
    size_t count = 0;
    for (size_t i = 0; i < inputs.size(); i++)
        if (std::memcmp(&results[i], &expected[i], sizeof(double)) != 0)
            count++;
    return count;
}

TEST(VectorExp, ChoosesTheLibrarysBuild)
{
    EXPECT_STREQ(expKernelName(chosenExpKernel()), expKernelName(libraryBuild()));
}

// The kernel of the library's build gives its bits on every input; the
// other replica, copying the other build, is told apart by the inputs.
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
        const size_t wrong = mismatches(kernel, inputs, expected);
        if (kernel == ExpKernel::Scalar || kernel == libraryBuild())
            EXPECT_EQ(wrong, 0u) << expKernelName(kernel);
        else
            EXPECT_GT(wrong, 0u) << expKernelName(kernel);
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
    EXPECT_EQ(chooseExpKernel(libraryExp), chosenExpKernel());
}

}  // namespace
