#include "data/numbers.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "strtod_reads.h"

namespace {

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(Numbers, EveryFormReadsAsStrtodReadsIt)
{
    const char* const tokens[] = {
        // the short decimals and their edges
        "0", "-0", "0.000000", "-0.000000", "1", "-0.821424", "1.", ".5", "-.5", "007", "1e5", "1E+5", "1e-5",
        "123456789e-22", "1e22", "1e23", "9007199254740992", "9007199254740993", "0.1", "3.14159265358979",
        "1234567890123456789", "1e0001", "9007199254740993e-3", "123456789012345678e-10", "18014398509481987e1", "63815934133954191e-3",
        // long mantissas, beyond the exact factors
        "12345678901234567890", "0.12345678901234567890123", "9007199254740993.000000000000000000001",
        "2.2250738585072011e-308", "2.2250738585072014e-308", "1.7976931348623157e308",
        "0.30000000000000001665334536937734810635447502136230468750",
        // beyond the range and below it, subnormals
        "1e400", "-1e400", "1.7976931348623159e308", "1e-400", "-1e-400", "4.9e-324", "2e-324", "3e-324",
        "1e-310", "1e99999", "2E00022013220135",
        // strtod's other forms
        "+1", "+.5", "0x1p3", "-0x1.8p1", "inf", "-inf", "infinity", "nan", "-nan", "nan(123)", "INF",
        // refused
        "", " 1", "\t1", "1 ", "1e", "1e+", "-", ".", "-.", "1..2", "1.2.3", "e5", ".e5", "--1", "1e5e5", "1,5",
        "0x", "abc", "1-2", "1e-"};
    for (const char* token : tokens) {
        double expected = 0.0;
        double value = 0.0;
        const bool strtodAccepts = strtodReads(token, expected);
        EXPECT_EQ(readDouble(token, value), strtodAccepts) << "'" << token << "'";
        if (strtodAccepts) {
            EXPECT_EQ(bitsOf(value), bitsOf(expected)) << "'" << token << "'";
        }
    }
}

}  // namespace
