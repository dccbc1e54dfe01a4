// A command line read by its table of options, and the answers to --help and
// --version.
#include "options.h"

#include <cstdio>

#include "failure.h"
#include "data/quoting.h"

namespace {

// A linear search in which the first of two equal names wins. The pointer leads into the caller's
// table, so it holds only as long as that vector is alive and unchanged.
const Option* find(const std::vector<Option>& options, const std::string& name)
{
    for (const Option& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

// A lone "-" is an operand. "--" passes this test too, so readCommandLine must check for it before
// it calls takeOption.
bool isOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// Takes argv[i] as an option, with its value; returns the index of the
// last argument used.
int takeOption(int argc, char** argv, int i, const std::vector<Option>& options)
{
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    // Without "=", equals is npos and substr yields the whole argument; "--seed=7" is looked up as
    // "--seed".
    const Option* option = find(options, arg.substr(0, equals));
    if (option == nullptr)
        throw UsageError{quoted(arg) + " is not an option"};
    if (!option->takesValue && equals != std::string::npos)
        throw UsageError{option->name + ": takes no value"};
    if (!option->takesValue) {
        option->take(option->name, "");
        return i;
    }
    if (equals != std::string::npos) {
        // Only the first "=" splits: "--class-weight=a=2" hands over "a=2", and "--save=" an empty
        // value.
        option->take(option->name, arg.substr(equals + 1));
        return i;
    }
    if (i + 1 >= argc)
        throw UsageError{option->name + ": needs a value"};
    // The next argument is the value whatever it looks like, so "-1", "--" or "--help" is consumed
    // here and not read as an option.
    option->take(option->name, argv[i + 1]);
    return i + 1;
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv, const std::vector<Option>& options, size_t operands)
{
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (optionsEnded || !isOption(arg)) {
            (line.operands.size() < operands ? line.operands : line.ignored).push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help" || arg == "--version") {
            // Help or version ends the reading at once: later arguments go unchecked, but a bad
            // option before it has already thrown.
            line.request = arg == "--version" ? Request::Version : Request::Help;
            return line;
        } else {
            // i becomes the last argument used, so the loop's i++ steps past a separate value.
            i = takeOption(argc, argv, i, options);
        }
    }
    return line;
}

CommandLine readCommandLine(int argc, char** argv, const std::vector<Option>& options, size_t operands,
                            const std::string& missing)
{
    CommandLine line = readCommandLine(argc, argv, options, operands);
    // A request for help or the version passes without its operands.
    if (line.request == Request::Run && line.operands.size() < operands)
        throw UsageError{missing};
    return line;
}

std::string ignoredWarning(const std::vector<std::string>& ignored)
{
    if (ignored.empty())
        return "";
    if (ignored.size() == 1)
        return "warning: 1 extra argument ignored: " + quoted(ignored[0]);
    return "warning: " + std::to_string(ignored.size()) + " extra arguments ignored, from " + quoted(ignored[0]) +
           " on";
}

void warnOfIgnored(const std::string& program, const std::vector<std::string>& ignored)
{
    if (!ignored.empty())
        std::fprintf(stderr, "%s: %s\n", program.c_str(), ignoredWarning(ignored).c_str());
}

std::string versionLine(const std::string& program)
{
    return program + " " + MLPTRAIN_VERSION + "\n";
}

// True means the request was answered and no run is wanted; false lets the run go ahead, after any
// warning of ignored operands.
bool answerRequest(const std::string& program, const std::string& usage, const CommandLine& line)
{
    if (line.request == Request::Run) {
        warnOfIgnored(program, line.ignored);
        return false;
    }
    printOut(line.request == Request::Help ? usage : versionLine(program));
    return true;
}
