/*
 * Checks how a command line is split into options, operands and ignored extras, and which message
 * a refused one gives. A helper builds argv from a list of strings and runs readCommandLine with a
 * small option table, whose handlers record what they are called with. Refusals arrive as a thrown
 * UsageError, so those tests catch it and compare the message.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argv.h"
#include "failure.h"

namespace {

// What a table of one flag and one option with a value made of a line.
struct Read {
    CommandLine line;
    bool flag = false;
    std::vector<std::string> values;  // each value given to --value, in order
};

Read readLine(std::vector<std::string> args)
{
    std::vector<char*> argv = argvOf("program", args);
    Read read;
    // The handlers write into read by reference while readCommandLine runs, so read has to exist
    // before the table is built.
    const std::vector<Option> options = {
        {"--flag", false, [&](const std::string&, const std::string&) { read.flag = true; }},
        {"--value", true,
         [&](const std::string& name, const std::string& value) {
             // A handler refuses a value by throwing. It puts the option's name in front itself,
             // so the name must arrive with its dashes.
             if (value == "bad")
                 throw UsageError{name + ": 'bad' is refused"};
             read.values.push_back(value);
         }},
    };
    // The 2 is the number of operands to keep; further ones go to ignored.
    read.line = readCommandLine(static_cast<int>(argv.size()), argv.data(), options, 2);
    return read;
}

using Strings = std::vector<std::string>;

TEST(CommandLine, OptionsAnywhereDashesEndThem)
{
    // An option with a value takes the next argument whatever it looks like, so in the fourth case
    // "--flag" becomes a value and the flag stays off. "--value=x=y" splits at the first '=' only.
    // After "--" nothing is an option, and a second "--" is an operand; a lone "-" is one too.
    const struct {
        Strings args;
        Strings operands;
        Strings ignored;
        bool flag;
        Strings values;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}, {}, false, {}},
        {{"a", "--flag", "b", "--value", "v"}, {"a", "b"}, {}, true, {"v"}},
        {{"a", "b", "c", "--flag", "d"}, {"a", "b"}, {"c", "d"}, true, {}},
        {{"--value=x=y", "--value", "--flag", "--value="}, {}, {}, false, {"x=y", "--flag", ""}},
        {{"--", "-x", "--flag"}, {"-x", "--flag"}, {}, false, {}},
        {{"a", "--", "--", "b"}, {"a", "--"}, {"b"}, false, {}},
        {{"-", "b"}, {"-", "b"}, {}, false, {}},
    };
    for (const auto& c : cases) {
        const Read read = readLine(c.args);
        EXPECT_EQ(read.line.request, Request::Run);
        EXPECT_EQ(read.line.operands, c.operands) << c.args[0];
        EXPECT_EQ(read.line.ignored, c.ignored) << c.args[0];
        EXPECT_EQ(read.flag, c.flag) << c.args[0];
        EXPECT_EQ(read.values, c.values) << c.args[0];
    }
}

TEST(CommandLine, HelpAndVersionEndTheReading)
{
    EXPECT_EQ(readLine({"a", "-h"}).line.request, Request::Help);
    // Reading stops at the request, so the unknown option after it goes unreported, as does the
    // missing value in the next check.
    EXPECT_EQ(readLine({"--help", "--bogus"}).line.request, Request::Help);
    EXPECT_EQ(readLine({"--version", "--value"}).line.request, Request::Version);
    EXPECT_EQ(readLine({"--", "--help"}).line.request, Request::Run);
    EXPECT_EQ(versionLine("program"), "program " MLPTRAIN_VERSION "\n");
}

TEST(CommandLine, RefusalsSayWhatIsWrong)
{
    // Arguments are judged from left to right: in the last case the unknown option is refused
    // before --help is reached.
    const struct {
        Strings args;
        std::string problem;
    } cases[] = {
        {{"--bogus", "a", "b"}, "'--bogus' is not an option"},
        {{"a", "b", "-x"}, "'-x' is not an option"},
        {{"--flag=yes"}, "--flag: takes no value"},
        {{"--help=yes"}, "'--help=yes' is not an option"},
        {{"a", "--value"}, "--value: needs a value"},
        {{"a", "b", "--value=bad"}, "--value: 'bad' is refused"},
        {{"--bogus", "--help"}, "'--bogus' is not an option"},
    };
    for (const auto& c : cases) {
        try {
            readLine(c.args);
            // Reached only when nothing was thrown; without it an accepted line would pass
            // unnoticed.
            ADD_FAILURE() << "accepted: " << c.problem;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.message, c.problem);
        }
    }
}

TEST(CommandLine, AProgramNeedingAllItsOperandsRefusesFewerForARunOnly)
{
    // The last argument is the message for too few operands. Giving it makes both operands
    // required.
    const auto read = [](Strings args) {
        std::vector<char*> argv = argvOf("program", args);
        return readCommandLine(static_cast<int>(argv.size()), argv.data(), {}, 2, "give A and B");
    };
    EXPECT_EQ(read({"a", "b", "c"}).operands, (Strings{"a", "b"}));
    EXPECT_EQ(read({"--help"}).request, Request::Help);
    // The third list has two arguments but one operand, as "--" itself does not count.
    for (const Strings& args : {Strings{}, Strings{"a"}, Strings{"a", "--"}}) {
        try {
            read(args);
            ADD_FAILURE() << "accepted " << args.size() << " arguments";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.message, "give A and B");
        }
    }
}

TEST(CommandLine, TheWarningOfIgnoredArgumentsCountsThem)
{
    EXPECT_EQ(ignoredWarning({}), "");
    EXPECT_EQ(ignoredWarning({"c"}), "warning: 1 extra argument ignored: 'c'");
    // Several extras are counted but only the first is shown, with its newline written as \x0a to
    // keep the warning on one line.
    EXPECT_EQ(ignoredWarning({"c\n", "d", "e"}), "warning: 3 extra arguments ignored, from 'c\\x0a' on");
}

}  // namespace
