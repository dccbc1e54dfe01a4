/*
 * One escaping loop serves both quotations, which are cut, and file names, which are kept whole
 * and begin each problem message.
 */
#include "quoting.h"

#include <cstdio>

namespace {

// Text longer than this is cut in a quotation.
constexpr size_t kQuotedLength = 40;

std::string escaped(const std::string& text, size_t length)
{
    std::string shown;
    for (size_t i = 0; i < text.size() && i < length; i++) {
        // Without the cast, a byte such as 0xe9 could be negative where char is signed, and print
        // as \xffffffe9.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            shown.push_back(static_cast<char>(c));
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            shown += code;
        }
    }
    return shown;
}

}  // namespace

std::string quoted(const std::string& text)
{
    // The limit counts bytes before escaping, so 40 control bytes show as 160 characters.
    return "'" + escaped(text, kQuotedLength) + (text.size() > kQuotedLength ? "...'" : "'");
}

std::string shownName(const std::string& name)
{
    return escaped(name, name.size());
}

std::string problemAt(const std::string& path, long long line, const std::string& problem)
{
    // Zero or a negative line means the problem has no line.
    if (line > 0)
        return shownName(path) + ":" + std::to_string(line) + ": " + problem;
    return shownName(path) + ": cannot read: " + problem;
}
