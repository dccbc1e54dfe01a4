// Arbitrary tokens through readDouble, and the short decimal they start
// with through readShortDecimalPrefix, and through strtod in the C locale:
// any difference in what is taken or in the bits of the value aborts, as
// does a short form that stops before its end.
// Half of the inputs are first mapped onto the characters of decimal
// numbers, so that long mantissas, exponents and their edges come often.
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "data/numbers.h"
#include "../same_bits.h"
#include "../strtod_reads.h"

namespace {

// The bytes as characters of decimal numbers, digits most often, and the
// blank that ends one in a file, so that the short form is read with more
// after it as the data file's reader reads it.
std::string decimalToken(const uint8_t* data, size_t size)
{
    static const char kAlphabet[] = "0123456789012345678901234567890123456789..eE+-- ";
    std::string token;
    for (size_t i = 0; i < size; i++)
        token.push_back(kAlphabet[data[i] % (sizeof kAlphabet - 1)]);
    return token;
}

// Nothing that follows what the short form took could have been part of
// it: a digit, a point where it has none, an exponent where it has none.
bool takesAllOfIt(const std::string& token, size_t length)
{
    if (length == 0 || length == token.size())
        return true;
    const std::string taken = token.substr(0, length);
    const char next = token[length];
    const bool exponent = taken.find_first_of("eE") != std::string::npos;
    const bool point = taken.find('.') != std::string::npos;
    return !std::isdigit(static_cast<unsigned char>(next)) &&
           (exponent || (next != 'e' && next != 'E' && (point || next != '.')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string token =
        data[0] % 2 == 1 ? decimalToken(data + 1, size - 1) : std::string(data + 1, data + size);
    double expected = 0.0;
    double value = 0.0;
    const bool taken = strtodReads(token, expected);
    if (readDouble(token, value) != taken || (taken && !sameBits(value, expected)))
        abort();
    // The short form read where it stands, whatever follows it: what it
    // takes is a whole number of strtod's to the same bits, and all of it.
    const size_t length = readShortDecimalPrefix(token, value);
    if (length > 0 && (!strtodReads(token.substr(0, length), expected) || !sameBits(value, expected)))
        abort();
    if (!takesAllOfIt(token, length))
        abort();
    return 0;
}
