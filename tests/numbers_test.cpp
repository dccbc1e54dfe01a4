#include "data/numbers.h"

#include <gtest/gtest.h>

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

// The short decimal read where it stands in a file, the item after it in
// the same text: the eight characters of a word read at once where they are
// there, a character at a time where not. Each takes what strtod reads of
// it, to the same bits, and no less.
TEST(Numbers, TheShortDecimalThatTextStartsWithIsReadWholeAsStrtodReadsIt)
{
    const struct {
        const char* text;
        std::size_t taken;
    } cases[] = {
        // seven digits and a point in a word, the point anywhere in it
        {"0.558578 0.5", 8}, {"-0.420626\n1", 9}, {"1.000000 ", 8}, {"-0.000000 ", 9}, {".1234567 ", 8},
        {"1234567. ", 8}, {"12.34567\t", 8}, {"0.123456.5 1", 8}, {"0.123456e5 ", 10}, {"0.123456E-2 ", 11},
        {"0.1234567", 9},
        // digits of a word up to a character next to the digits, or one of the high bit
        {"0.12/456 0.5", 4}, {"0.12:456 0.5", 4}, {"0.12\xb9" "456 0.5", 4}, {"0.1234.6 0.5", 6},
        {"1234567.1234567 1", 15}, {"12.5e-3 0.5 0.5", 7}, {"5.       x", 2}, {".       5", 0},
        // eight digits or more on either side of the point
        {"00000000.5 1", 10}, {"9.00719925 1", 10}, {"12345678.87654321 1", 17},
        {"1.2345678901234567 1", 0}, {"12345678901234567890 1", 0},
        // no short decimal
        {"+0.123456 1", 0}, {"--0.12345 1", 0}, {"0x12345678 1", 1}};
    for (const auto& c : cases) {
        const std::string text = c.text;
        double value = 0.0;
        ASSERT_EQ(readShortDecimalPrefix(text, value), c.taken) << "'" << text << "'";
        double expected = 0.0;
        if (c.taken > 0) {
            ASSERT_TRUE(strtodReads(text.substr(0, c.taken), expected)) << "'" << text << "'";
            EXPECT_EQ(bitsOf(value), bitsOf(expected)) << "'" << text << "'";
        }
    }
}

}  // namespace
