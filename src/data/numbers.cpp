// The C locale's reading and writing of numbers, through one newlocale kept
// for the life of the process.
#include "data/numbers.h"

#include <stdlib.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// newlocale's result is kept for the life of the process: it holds no
// data of the caller, only the C locale's rules.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool startsWithNumber(std::string_view text)
{
    return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

// Both factors are doubles exactly, so one multiplication or division
// rounds the number as strtod does, correctly (Clinger).
std::size_t readShortDecimalPrefix(std::string_view text, double& value)
{
    constexpr int kMostDigits = 19;
    constexpr int kMostExponentDigits = 4;
    constexpr int kMostScale = 22;
    constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;
    static const double kPowers[kMostScale + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* const first = text.data();
    const char* const last = first + text.size();
    const char* p = first;
    const bool negative = p != last && *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0;
    for (; p != last && isDigit(*p) && digits <= kMostDigits; p++, digits++)
        mantissa = 10 * mantissa + static_cast<unsigned>(*p - '0');
    if (p != last && *p == '.') {
        for (p++; p != last && isDigit(*p) && digits <= kMostDigits; p++, digits++, scale--)
            mantissa = 10 * mantissa + static_cast<unsigned>(*p - '0');
    }
    if (digits == 0 || digits > kMostDigits || mantissa > kExactMantissa)
        return 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        p++;
        const bool negativeExponent = p != last && *p == '-';
        p += p != last && (*p == '-' || *p == '+') ? 1 : 0;
        int exponent = 0;
        int exponentDigits = 0;
        for (; p != last && isDigit(*p) && exponentDigits <= kMostExponentDigits; p++, exponentDigits++)
            exponent = 10 * exponent + (*p - '0');
        if (exponentDigits == 0 || exponentDigits > kMostExponentDigits)
            return 0;
        scale += negativeExponent ? -exponent : exponent;
    }
    if (scale < -kMostScale || scale > kMostScale)
        return 0;
    const double exact = static_cast<double>(mantissa);
    const double magnitude = scale < 0 ? exact / kPowers[-scale] : exact * kPowers[scale];
    value = negative ? -magnitude : magnitude;
    return static_cast<std::size_t>(p - first);
}

namespace {

// The numbers of data files have the short decimal form.
bool readShortDecimal(std::string_view text, double& value)
{
    double read = 0.0;
    const std::size_t taken = readShortDecimalPrefix(text, read);
    if (taken == 0 || taken != text.size())
        return false;
    value = read;
    return true;
}

// from_chars reads a decimal number correctly rounded, as strtod does, at
// several times its speed. It is given only the form in which the two agree
// by their definitions: a minus or nothing, then a digit or a point, the
// whole text read, the result a double. A plus, hexadecimal, inf and nan
// and a result beyond the range of the doubles are left to strtod; it also
// refuses and leaves its value as it did.
bool readPlainDecimal(std::string_view text, double& value)
{
    const char* const first = text.data();
    const char* const last = first + text.size();
    const char* const body = *first == '-' ? first + 1 : first;
    if (body == last || !(isDigit(*body) || *body == '.'))
        return false;
    double parsed = 0.0;
    const std::from_chars_result result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    value = parsed;
    return true;
}

bool readAnyForm(std::string_view text, double& value)
{
    const std::string terminated(text);
    char* end = nullptr;
    value = strtod_l(terminated.c_str(), &end, cLocale());
    return end == terminated.c_str() + terminated.size();
}

}  // namespace

bool readDouble(std::string_view text, double& value)
{
    return startsWithNumber(text) &&
           (readShortDecimal(text, value) || readPlainDecimal(text, value) || readAnyForm(text, value));
}

double unsignedNaN(double value)
{
    return std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value;
}

std::string exactNumber(double value)
{
    const CNumericScope cNumbers;
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", unsignedNaN(value));
    return text;
}

std::string shortestNumber(double value, int leastDigits)
{
    constexpr int kExactDigits = 17;
    const CNumericScope cNumbers;
    char text[32];
    for (int digits = leastDigits; digits < kExactDigits; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        double back = 0.0;
        if (readDouble(text, back) && back == value)
            return text;
    }
    return exactNumber(value);
}

bool readInteger(const std::string& text, long long& value)
{
    if (!startsWithNumber(text))
        return false;
    char* end = nullptr;
    value = strtoll_l(text.c_str(), &end, 10, cLocale());
    return end == text.c_str() + text.size();
}

CNumericScope::CNumericScope() : previous_(uselocale(cLocale()))
{
}

CNumericScope::~CNumericScope()
{
    uselocale(previous_);
}
