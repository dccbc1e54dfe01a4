// What a tool throws when it fails, and runTool, which makes it the message
// and the exit status.
#ifndef MLPTRAIN_TOOLS_FAILURE_H
#define MLPTRAIN_TOOLS_FAILURE_H

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "outputfile.h"

// A failure of a tool, with the message that follows "PROGRAM: "; status 1.
struct Failure {
    std::string message;
};

// A command line the tool cannot take; status 2, with the usage text.
struct UsageError {
    std::string message;
};

// Turns a framework operation's false into a Failure with its problem.
inline void require(bool done, const std::string& problem)
{
    if (!done)
        throw Failure{problem};
}

// Runs a tool's work, which returns its status, and turns what it throws
// into a message on stderr and a status: "PROGRAM: MESSAGE" and the usage
// text for a UsageError (2), the message of a Failure (1), "out of memory"
// when an allocation failed (1).
template <typename Work>
int runTool(const char* program, const char* usage, Work work)
{
    std::string message;
    try {
        return work();
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s: %s\n%s", program, error.message.c_str(), usage);
        return 2;
    } catch (const Failure& failure) {
        message = failure.message;
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    } catch (const std::length_error&) {
        message = "out of memory";
    }
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

// Writes text to stdout and returns status 0; a Failure when it cannot.
inline int printOut(const std::string& text)
{
    std::string problem;
    require(writeStdout(text, problem), problem);
    return 0;
}

#endif
