#ifndef MLPTRAIN_TESTS_RUN_PROGRAM_H
#define MLPTRAIN_TESTS_RUN_PROGRAM_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_dir.h"

struct RunResult {
    std::string out;
    std::string err;
    int status;  // the exit status, or 128 + the signal that ended the program
};

// Runs a program with the given arguments, its stdout going to stdoutPath
// (a file of a private directory when empty), and waits for it.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& stdoutPath = "")
{
    TempDir dir;
    const std::string outPath = stdoutPath.empty() ? dir.path("stdout") : stdoutPath;
    const std::string errPath = dir.path("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {stdoutPath.empty() ? readFile(outPath) : "", readFile(errPath), code};
}

#endif
