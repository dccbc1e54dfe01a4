#include "data/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a message shows of outside text: readable names in any script, and
// never a byte that a terminal would act on.
TEST(Quoting, ShowsPrintableCharactersAndEscapesTheRest)
{
    const std::string forty(40, 'a');
    const std::string fortyAccents = [] {
        std::string text;
        for (int k = 0; k < 40; k++)
            text += "\xc3\xa9";
        return text;
    }();
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"setosa", "'setosa'"},
        {"\xc3\x91" "and\xc3\xba", "'\xc3\x91" "and\xc3\xba'"},
        {"\xe6\x97\xa5\xf0\x9f\x8c\xb8", "'\xe6\x97\xa5\xf0\x9f\x8c\xb8'"},
        {"\x1b[31m", "'\\x1b[31m'"},
        {"\xc2\x9b" "1m", "'\\xc2\\x9b1m'"},  // a C1 control character
        {"\xff\xc3", "'\\xff\\xc3'"},         // no character, and one cut short
        {forty, "'" + forty + "'"},
        {forty + "b", "'" + forty + "...'"},
        {fortyAccents, "'" + fortyAccents + "'"},  // forty characters, eighty bytes
        {fortyAccents + "\xc3\xa9", "'" + fortyAccents + "...'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoted(c.text), c.shown) << c.shown;
    EXPECT_EQ(shownName(forty + "\xc3\xa9\n"), forty + "\xc3\xa9\\x0a");
}

}  // namespace
