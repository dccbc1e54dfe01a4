/*
 * Checks the text form of a command line: shellQuoted on single arguments, then commandLineOf on
 * whole argument vectors from argvOf, one of them too long to be kept whole.
 */
#include "mlptrain/about.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argv.h"
#include "data/network.h"

namespace {

TEST(About, ArgumentsAreQuotedAsAShellReadsThemBack)
{
    // A single quote cannot stand inside single quotes, so the quoting closes, adds an escaped
    // quote and reopens. An empty argument becomes a pair of quotes, or it would vanish from the
    // line.
    const struct {
        std::string argument;
        std::string quoted;
    } cases[] = {
        {"--hidden=5,10", "--hidden=5,10"},
        {"/data/train_2.csv", "/data/train_2.csv"},
        {"", "''"},
        {"two words", "'two words'"},
        {"it's", "'it'\\''s'"},
        {"$HOME*", "'$HOME*'"},
        {"line\nbreak", "'line\nbreak'"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shellQuoted(c.argument), c.quoted) << c.argument;
}

TEST(About, ACommandLineLongerThanAValueIsCut)
{
    std::vector<std::string> shortArgs = {"--save", "a net", "train.dat"};
    std::vector<char*> shortLine = argvOf("mlptrain", shortArgs);
    EXPECT_EQ(commandLineOf(static_cast<int>(shortLine.size()), shortLine.data()), "mlptrain --save 'a net' train.dat");
    // With the program's name and a space the line is 9 characters over the limit; the dots count
    // within the limit.
    std::vector<std::string> longArgs = {std::string(kMaxAboutValueLength, 'x')};
    std::vector<char*> longLine = argvOf("mlptrain", longArgs);
    const std::string line = commandLineOf(static_cast<int>(longLine.size()), longLine.data());
    EXPECT_EQ(line.size(), kMaxAboutValueLength);
    EXPECT_EQ(line.substr(0, 10), "mlptrain x");
    EXPECT_EQ(line.substr(line.size() - 4), "x...");
}

}  // namespace
