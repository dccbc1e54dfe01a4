#ifndef MLPTRAIN_TESTS_STRTOD_READS_H
#define MLPTRAIN_TESTS_STRTOD_READS_H

#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <string>

// What strtod in the C locale makes of the whole text: the reading that
// readDouble's own paths must repeat bit for bit.
inline bool strtodReads(const std::string& text, double& value)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    value = strtod_l(text.c_str(), &end, c);
    return end == text.c_str() + text.size();
}

#endif
