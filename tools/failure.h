#ifndef MLPTRAIN_TOOLS_FAILURE_H
#define MLPTRAIN_TOOLS_FAILURE_H

#include <string>

// A failure of a tool, with the message that follows "PROGRAM: "; main
// prints it and ends with status 1.
struct Failure {
    std::string message;
};

// Turns a framework operation's false into a Failure with its problem.
inline void require(bool done, const std::string& problem)
{
    if (!done)
        throw Failure{problem};
}

#endif
