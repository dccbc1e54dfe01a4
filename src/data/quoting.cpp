// Printable UTF-8 told apart from other bytes, and the quotations and lists
// made of the characters.
#include "data/quoting.h"

#include <cstdio>
#include <vector>

namespace {

// Text longer than this is cut in a quotation.
constexpr size_t kQuotedLength = 40;

bool isContinuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xbf;
}

// The length of the printable UTF-8 character at text[at]; 0 for a byte
// that does not start one: ASCII and C1 control characters, stray or
// overlong sequences, surrogates, code points beyond U+10FFFF.
size_t printableLength(const std::string& text, size_t at)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(at + k < text.size() ? text[at + k] : 0); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7f)
        return 1;
    size_t length = 0;
    unsigned char least = 0x80;  // the second byte's range, narrower after some leads
    unsigned char most = 0xbf;
    if (lead == 0xc2) {
        length = 2;
        least = 0xa0;  // C2 80 to C2 9F are the C1 controls
    } else if (lead > 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        least = lead == 0xe0 ? 0xa0 : least;
        most = lead == 0xed ? 0x9f : most;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        least = lead == 0xf0 ? 0x90 : least;
        most = lead == 0xf4 ? 0x8f : most;
    }
    if (length == 0 || byte(1) < least || byte(1) > most)
        return 0;
    for (size_t k = 2; k < length; k++)
        if (!isContinuation(byte(k)))
            return 0;
    return length;
}

// The first `count` of the characters, joined.
std::string joined(const std::vector<std::string>& characters, size_t count)
{
    std::string text;
    for (size_t k = 0; k < characters.size() && k < count; k++)
        text += characters[k];
    return text;
}

}  // namespace

std::vector<std::string> shownCharacters(const std::string& text)
{
    std::vector<std::string> characters;
    for (size_t at = 0; at < text.size();) {
        const size_t length = printableLength(text, at);
        if (length > 0) {
            characters.push_back(text.substr(at, length));
            at += length;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(text[at]));
        characters.push_back(code);
        at++;
    }
    return characters;
}

std::string quoted(const std::string& text)
{
    const std::vector<std::string> characters = shownCharacters(text);
    const bool cut = characters.size() > kQuotedLength;
    return "'" + joined(characters, kQuotedLength) + (cut ? "...'" : "'");
}

std::string quotedList(const std::vector<std::string>& items, size_t shown)
{
    std::string list;
    for (size_t k = 0; k < items.size() && k < shown; k++)
        list += (k == 0 ? "" : ", ") + quoted(items[k]);
    if (items.size() > shown)
        list += " and " + std::to_string(items.size() - shown) + " more";
    return list;
}

std::string shownName(const std::string& name)
{
    const std::vector<std::string> characters = shownCharacters(name);
    return joined(characters, characters.size());
}

std::string problemAt(const std::string& path, long long line, const std::string& problem)
{
    if (line > 0)
        return shownName(path) + ":" + std::to_string(line) + ": " + problem;
    return shownName(path) + ": cannot read: " + problem;
}
