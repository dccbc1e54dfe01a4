// Loads the runs of two builds (run_library.cpp, built by before_after.py)
// and times them in alternation, the first one first in even rounds and the
// other in odd ones; prints per case, tab-separated, its name, the median
// seconds of each, its target and whether every pair of runs made the same
// iterations to the same weights' bits (1) or not (0).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "timing.h"

namespace {

// These are function types, not pointers, so load can return Function*. dlsym gives an untyped
// address, so nothing checks that a library's symbol really has this signature; a change must be
// made on both sides.
typedef bool TimedRunFunction(int index, double* seconds, long long* iterations, uint64_t* hash);
typedef bool RunCaseFunction(int index, const char** name, int* rounds, double* target);

[[noreturn]] void fail(const char* problem)
{
    std::fprintf(stderr, "before_after: %s\n", problem);
    std::exit(2);
}

template <class Function>
Function* load(const char* path, const char* symbol)
{
    // RTLD_LOCAL keeps the two builds' equally named symbols from resolving into each other, and
    // RTLD_NOW makes an unresolved symbol fail here rather than during a timed run. The handle is
    // never closed, so the returned functions stay valid.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        fail(dlerror());
    // Clears any earlier error, so that the dlerror after dlsym speaks of this lookup alone.
    dlerror();
    void* function = dlsym(library, symbol);
    const char* problem = dlerror();
    if (function == nullptr)
        fail(problem != nullptr ? problem : symbol);
    return reinterpret_cast<Function*>(function);
}

struct Result {
    double seconds;
    long long iterations;
    uint64_t hash;
};

Result timed(TimedRunFunction* run, int index)
{
    Result result{};
    if (!run(index, &result.seconds, &result.iterations, &result.hash))
        fail(("no case " + std::to_string(index)).c_str());
    return result;
}

void compare(TimedRunFunction* const builds[2], int index, const char* name, int rounds, double target)
{
    std::vector<double> seconds[2];
    bool same = true;
    for (int round = 0; round < rounds; round++) {
        Result results[2];
        for (int k = 0; k < 2; k++) {
            // Round 0 runs builds 0, 1 and round 1 runs 1, 0. Results are stored by build, not by
            // order of running, so the columns keep their meaning.
            const int build = (round + k) % 2;
            results[build] = timed(builds[build], index);
            seconds[build].push_back(results[build].seconds);
        }
        // One differing round leaves this false for the rest of the case.
        same = same && results[0].iterations == results[1].iterations && results[0].hash == results[1].hash;
    }
    std::printf("%s\t%.9g\t%.9g\t%g\t%d\n", name, timing::median(seconds[0]), timing::median(seconds[1]), target,
                same ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: before_after BEFORE.so AFTER.so ROUNDS [CASE]...\n"
                             "  ROUNDS 0: each case's own; no CASE: every case\n");
        return 2;
    }
    TimedRunFunction* const builds[] = {load<TimedRunFunction>(argv[1], "mlptrainTimedRun"),
                                        load<TimedRunFunction>(argv[2], "mlptrainTimedRun")};
    RunCaseFunction* const runCase = load<RunCaseFunction>(argv[2], "mlptrainRunCase");
    // Text that is not a number gives 0, which also selects each case's own rounds.
    const int rounds = std::atoi(argv[3]);
    std::vector<int> indices;
    for (int a = 4; a < argc; a++)
        indices.push_back(std::atoi(argv[a]));
    const char* name = nullptr;
    int ownRounds = 0;
    double target = 0.0;
    // Without case arguments, indices are collected from 0 until runCase first returns false.
    for (int index = 0; argc == 4 && runCase(index, &name, &ownRounds, &target); index++)
        indices.push_back(index);
    for (int index : indices) {
        // Asked again here because name, ownRounds and target still hold what the last call left.
        if (!runCase(index, &name, &ownRounds, &target))
            fail(("no case " + std::to_string(index)).c_str());
        compare(builds, index, name, rounds > 0 ? rounds : ownRounds, target);
    }
    return 0;
}
