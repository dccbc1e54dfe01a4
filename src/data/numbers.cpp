// The C locale's reading and writing of numbers, through one newlocale kept
// for the life of the process.
#include "data/numbers.h"

#include <stdlib.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

constexpr int kMostScale = 22;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = kEveryByte * 0x80;

// The high bit of each byte of a word of the bytes' differences from '0'
// that is not a digit's: one that differs by 10 or more in its seven low
// bits or in its high one, a test that carries into no other byte.
std::uint64_t notDigitBytes(std::uint64_t offsets)
{
    return (((offsets & ~kHighBits) + kEveryByte * (0x80 - 10)) | offsets) & kHighBits;
}

// The digits that the eight characters at p start with, read as one
// little-endian word: their count, and their bytes' differences from '0'
// in offsets.
int leadingDigits(const char* p, std::uint64_t& offsets)
{
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    offsets = word ^ (kEveryByte * '0');
    const std::uint64_t notDigits = notDigitBytes(offsets);
    return notDigits == 0 ? 8 : __builtin_ctzll(notDigits) / 8;
}

// The value of the first `count` digits, 1 to 7, of leadingDigits' offsets:
// moved up to the last bytes, zeros before them, then pairs, fours and the
// eight of them combined, no lane carrying into the next.
std::uint64_t digitsValue(std::uint64_t offsets, int count)
{
    std::uint64_t lanes = offsets << (64 - 8 * count);
    lanes = (lanes * 10 + (lanes >> 8)) & 0x00FF00FF00FF00FF;
    lanes = (lanes * 100 + (lanes >> 16)) & 0x0000FFFF0000FFFF;
    return (lanes * 10000 + (lanes >> 32)) & 0xFFFFFFFF;
}

// Seven digits and a point in the eight characters at p, as a number below
// ten written with six decimals is: p moves past them and the number is
// mantissa times ten to the scale. They are told by one word, and what
// they take is known before their digits are, so that the next item can
// be sought while they are read. False, p untouched, for any other form.
bool readPointedWord(const char*& p, const char* last, std::uint64_t& mantissa, int& scale)
{
    if (!kLittleEndian || last - p < 9 || isDigit(p[8]) || p[8] == 'e' || p[8] == 'E')
        return false;
    std::uint64_t offsets = 0;
    std::memcpy(&offsets, p, sizeof offsets);
    offsets ^= kEveryByte * '0';
    const std::uint64_t notDigits = notDigitBytes(offsets);
    const int point = __builtin_ctzll(notDigits | kHighBits << 56) / 8;
    if (notDigits != std::uint64_t{0x80} << 8 * point || p[point] != '.')
        return false;
    const std::uint64_t before = (std::uint64_t{1} << 8 * point) - 1;
    mantissa = digitsValue((offsets & before) | (offsets >> 8 & ~before), 7);
    scale = point - 7;
    p += 8;
    return true;
}

// The common short decimal, at most seven digits, a point and at most seven
// more, read as two words where the text has them: p moves past it and the
// number is mantissa times ten to the scale. False, p untouched, for any
// other form, an exponent after it among them.
bool readWordDecimal(const char*& p, const char* last, std::uint64_t& mantissa, int& scale)
{
    static const std::uint64_t kScales[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    if (!kLittleEndian || last - p < 8)
        return false;
    std::uint64_t wholeOffsets = 0;
    const int whole = leadingDigits(p, wholeOffsets);
    if (whole == 8 || p[whole] != '.' || last - p < whole + 9)
        return false;
    std::uint64_t fractionOffsets = 0;
    const char* const fraction = p + whole + 1;
    const int fractional = leadingDigits(fraction, fractionOffsets);
    const char after = fraction[fractional];
    if (whole + fractional == 0 || fractional == 8 || after == 'e' || after == 'E')
        return false;
    const std::uint64_t wholeValue = whole == 0 ? 0 : digitsValue(wholeOffsets, whole);
    mantissa = wholeValue * kScales[fractional] + (fractional == 0 ? 0 : digitsValue(fractionOffsets, fractional));
    scale = -fractional;
    p = fraction + fractional;
    return true;
}

// Any short decimal, a character at a time: p moves past it and the number
// is mantissa times ten to the scale, both within the exact factors. False
// when text does not start with one.
bool readDigitDecimal(const char*& p, const char* last, std::uint64_t& mantissa, int& scale)
{
    constexpr int kMostDigits = 19;
    constexpr int kMostExponentDigits = 4;
    constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;
    mantissa = 0;
    scale = 0;
    int digits = 0;
    for (; p != last && isDigit(*p) && digits <= kMostDigits; p++, digits++)
        mantissa = 10 * mantissa + static_cast<unsigned>(*p - '0');
    if (p != last && *p == '.') {
        for (p++; p != last && isDigit(*p) && digits <= kMostDigits; p++, digits++, scale--)
            mantissa = 10 * mantissa + static_cast<unsigned>(*p - '0');
    }
    if (digits == 0 || digits > kMostDigits || mantissa > kExactMantissa)
        return false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        p++;
        const bool negativeExponent = p != last && *p == '-';
        p += p != last && (*p == '-' || *p == '+') ? 1 : 0;
        int exponent = 0;
        int exponentDigits = 0;
        for (; p != last && isDigit(*p) && exponentDigits <= kMostExponentDigits; p++, exponentDigits++)
            exponent = 10 * exponent + (*p - '0');
        if (exponentDigits == 0 || exponentDigits > kMostExponentDigits)
            return false;
        scale += negativeExponent ? -exponent : exponent;
    }
    return scale >= -kMostScale && scale <= kMostScale;
}

}  // namespace

// Both factors are doubles exactly, so one multiplication or division
// rounds the number as strtod does, correctly (Clinger).
std::size_t readShortDecimalPrefix(std::string_view text, double& value)
{
    static const double kPowers[kMostScale + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* const first = text.data();
    const char* const last = first + text.size();
    // The sign is taken and given without a branch: in a file of both
    // signs at random a branch on it is mispredicted at every other number.
    const std::uint64_t negative = first != last && *first == '-' ? 1 : 0;
    const char* p = first + negative;
    std::uint64_t mantissa = 0;
    int scale = 0;
    if (!readPointedWord(p, last, mantissa, scale) && !readWordDecimal(p, last, mantissa, scale) &&
        !readDigitDecimal(p, last, mantissa, scale))
        return 0;
    // The mantissa is below 2^53: the signed conversion is exact and needs
    // no test of the high bit.
    const double exact = static_cast<double>(static_cast<std::int64_t>(mantissa));
    const double magnitude = scale < 0 ? exact / kPowers[-scale] : exact * kPowers[scale];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits |= negative << 63;
    std::memcpy(&value, &bits, sizeof value);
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
