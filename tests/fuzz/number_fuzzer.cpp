// Arbitrary tokens through readDouble and through strtod in the C locale:
// any difference in what is taken or in the bits of the value aborts.
// Half of the inputs are first mapped onto the characters of decimal
// numbers, so that long mantissas, exponents and their edges come often.
#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/numbers.h"

namespace {

bool strtodReads(const std::string& text, double& value)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    value = strtod_l(text.c_str(), &end, c);
    return end == text.c_str() + text.size();
}

// The bytes as characters of decimal numbers, digits most often.
std::string decimalToken(const uint8_t* data, size_t size)
{
    static const char kAlphabet[] = "0123456789012345678901234567890123456789..eE+--";
    std::string token;
    for (size_t i = 0; i < size; i++)
        token.push_back(kAlphabet[data[i] % (sizeof kAlphabet - 1)]);
    return token;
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
    if (readDouble(token, value) != taken || (taken && std::memcmp(&value, &expected, sizeof value) != 0))
        abort();
    return 0;
}
