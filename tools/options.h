// The programs' command line: one rule for options and operands, --help and
// --version, read by a table of options.
#ifndef MLPTRAIN_TOOLS_OPTIONS_H
#define MLPTRAIN_TOOLS_OPTIONS_H

#include <functional>
#include <string>
#include <vector>

#include "failure.h"

// The command line of every program, read by one rule:
// - Options and operands (the file names) may come in any order: an option
//   after the file names is taken as an option all the same.
// - "--" ends the options: every argument after it is an operand, even one
//   that starts with '-'. A lone "-" is an operand too (standard input).
// - An option that takes a value takes it after '=' (--hidden=5) or as the
//   next argument (--hidden 5), whatever that argument looks like.
// - "-h" or "--help" asks for the help text, "--version" for the version
//   line: the first of them ends the reading, nothing after it is looked at.
// - Operands beyond the program's count are ignored; the program says so
//   on stderr with ignoredWarning.
// What the line does not allow throws UsageError (failure.h) with the
// problem: "'--x' is not an option", "--hidden: needs a value", or what an
// option's handler throws for its value.
//
// A program adopts it with a table of its options, each handler writing
// into the program's own settings:
//     Settings s;
//     const CommandLine line = readCommandLine(argc, argv, {
//         {"--quiet", false, [&](const std::string&, const std::string&) { s.quiet = true; }},
//         {"--seed", true, [&](const std::string& name, const std::string& v) { s.seed = seedOf(name, v); }},
//     }, 2);
// then answers the line with answerRequest (the four-argument runTool
// below does it). A program that needs all its operands gives the
// message for fewer after the count.

// One option of a program.
struct Option {
    std::string name;  // with its dashes: "--hidden"
    bool takesValue;
    // Called with the name and the value ("" for an option without one);
    // throws UsageError to refuse the value.
    std::function<void(const std::string& name, const std::string& value)> take;
};

enum class Request { Run, Help, Version };

struct CommandLine {
    Request request = Request::Run;
    std::vector<std::string> operands;  // in order, at most the program's count
    std::vector<std::string> ignored;   // the operands after those
};

// Reads argv[1..argc) by the table; `operands` is the most the program uses.
CommandLine readCommandLine(int argc, char** argv, const std::vector<Option>& options, size_t operands);
// The same for a program that needs all of them: a run with fewer throws
// UsageError{missing}.
CommandLine readCommandLine(int argc, char** argv, const std::vector<Option>& options, size_t operands,
                            const std::string& missing);

// "warning: 1 extra argument ignored: 'c'", for "PROGRAM: " to precede;
// more than one are counted and the first shown.
std::string ignoredWarning(const std::vector<std::string>& ignored);

// Says ignoredWarning on stderr, after "PROGRAM: ", when there is one.
void warnOfIgnored(const std::string& program, const std::vector<std::string>& ignored);

// "PROGRAM VERSION\n", the answer to --version.
std::string versionLine(const std::string& program);

// Prints what the line asks for, the usage for help or the version line,
// and returns true: the program is done, with status 0. For a run, says
// the ignored operands on stderr and returns false. A Failure (failure.h)
// when stdout cannot be written.
bool answerRequest(const std::string& program, const std::string& usage, const CommandLine& line);

// Runs a tool whose command line parse() reads: the help or the version
// when the line asks for it (answerRequest), work(line)'s status otherwise.
template <typename Parse, typename Work>
int runTool(const char* program, const char* usage, Parse parse, Work work)
{
    return runTool(program, usage, [&] {
        const CommandLine line = parse();
        return answerRequest(program, usage, line) ? 0 : work(line);
    });
}

#endif
