// The C locale's reading and writing of numbers, through one newlocale kept
// for the life of the process.
#include "data/numbers.h"

#include <stdlib.h>

#include <cctype>
#include <cmath>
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

bool startsWithNumber(const std::string& text)
{
    return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
}

}  // namespace

bool readDouble(const std::string& text, double& value)
{
    if (!startsWithNumber(text))
        return false;
    char* end = nullptr;
    value = strtod_l(text.c_str(), &end, cLocale());
    return end == text.c_str() + text.size();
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
