#ifndef MLPTRAIN_TESTS_RUN_PROGRAM_H
#define MLPTRAIN_TESTS_RUN_PROGRAM_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

extern char** environ;

struct RunResult {
    std::string out;
    std::string err;
    int status;  // the exit status, or 128 + the signal that ended the program
};

struct RunOptions {
    std::string stdoutPath;             // where stdout goes; a private file when empty
    bool stdoutReaderGone = false;      // stdout is a pipe whose reading end is closed, as after `| head`
    std::vector<std::string> extraEnv;  // NAME=VALUE entries that replace or add to the environment
    int signalAfterFirstLine = 0;       // sent once stdout holds a whole line
    int repeatSignalAfterMs = -1;       // and once more this many milliseconds later, from 0
    int signalAfterStart = 0;           // sent startSignalAfterMs milliseconds after the start
    int startSignalAfterMs = 0;
    std::string stdinPath;              // where stdin comes from; /dev/null when empty
    rlim_t addressSpace = RLIM_INFINITY;  // the bytes the program's address space may take
};

namespace run_program_detail {

inline pid_t spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::string& outPath, const std::string& errPath, const std::string& inPath,
                   const std::vector<std::string>& extraEnv, rlim_t addressSpace, bool readerGone)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // A given entry replaces an inherited one of the same name, which would
    // otherwise come first and win.
    auto given = [&](const char* entry) {
        for (const std::string& extra : extraEnv) {
            const size_t name = extra.find('=') + 1;
            if (std::strncmp(entry, extra.c_str(), name) == 0)
                return true;
        }
        return false;
    };
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; entry++)
        if (!given(*entry))
            envp.push_back(*entry);
    for (const std::string& entry : extraEnv)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int pipeEnds[2] = {-1, -1};
        if (readerGone && (pipe(pipeEnds) != 0 || close(pipeEnds[0]) != 0))
            _exit(127);
        const int out = readerGone ? pipeEnds[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open(inPath.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        const rlimit limit{addressSpace, addressSpace};
        if (addressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(127);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits up to ten seconds for a whole line in the file, then sends the signal.
inline void signalAfterFirstLine(pid_t pid, const std::string& outPath, int signal)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readFile(outPath).find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, signal);
}

}  // namespace run_program_detail

// Runs a program with the given arguments and waits for it; a program that
// takes longer than a minute is killed, so a hang fails instead of blocking.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options = {})
{
    TempDir dir;
    const std::string outPath = options.stdoutPath.empty() ? dir.path("stdout") : options.stdoutPath;
    const std::string errPath = dir.path("stderr");
    const std::string inPath = options.stdinPath.empty() ? "/dev/null" : options.stdinPath;
    const pid_t pid = run_program_detail::spawn(program, args, outPath, errPath, inPath, options.extraEnv,
                                                options.addressSpace, options.stdoutReaderGone);
    if (options.signalAfterFirstLine != 0)
        run_program_detail::signalAfterFirstLine(pid, outPath, options.signalAfterFirstLine);
    if (options.signalAfterStart != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.startSignalAfterMs));
        kill(pid, options.signalAfterStart);
    }
    if (options.signalAfterFirstLine != 0 && options.repeatSignalAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.repeatSignalAfterMs));
        kill(pid, options.signalAfterFirstLine);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const bool ownOutput = options.stdoutPath.empty() && !options.stdoutReaderGone;
    return {ownOutput ? readFile(outPath) : "", readFile(errPath), code};
}

// The number after the label on the line that begins with it; empty when
// there is none.
inline std::string figure(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return "";
    std::istringstream line(text.substr(at + label.size()));
    std::string value;
    line >> value;
    return value;
}

#endif
