// Loads the runs of two builds (run_library.cpp, built by before_after.py)
// and times them in alternation, the first one first in even rounds and the
// other in odd ones; prints per case the median seconds of each and whether
// every pair of runs made the same iterations to the same weights' bits.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runs.h"

namespace {

typedef bool TimedRunFunction(int index, double* seconds, long long* iterations, uint64_t* hash);

TimedRunFunction* load(const char* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "before_after: %s\n", dlerror());
        std::exit(2);
    }
    return reinterpret_cast<TimedRunFunction*>(dlsym(library, "mlptrainTimedRun"));
}

struct Result {
    double seconds;
    long long iterations;
    uint64_t hash;
};

Result timed(TimedRunFunction* run, int index)
{
    Result result{};
    if (run == nullptr || !run(index, &result.seconds, &result.iterations, &result.hash)) {
        std::fprintf(stderr, "before_after: no case %d\n", index);
        std::exit(2);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: before_after BEFORE.so AFTER.so CASE ROUNDS [CASE ROUNDS]...\n");
        return 2;
    }
    TimedRunFunction* const builds[] = {load(argv[1]), load(argv[2])};
    for (int a = 3; a < argc; a += 2) {
        const int index = std::atoi(argv[a]);
        const int rounds = std::atoi(argv[a + 1]);
        std::vector<double> seconds[2];
        bool same = true;
        for (int round = 0; round < rounds; round++) {
            Result results[2];
            for (int k = 0; k < 2; k++) {
                const int build = (round + k) % 2;
                results[build] = timed(builds[build], index);
                seconds[build].push_back(results[build].seconds);
            }
            same = same && results[0].iterations == results[1].iterations && results[0].hash == results[1].hash;
        }
        std::printf("%d %.9g %.9g %d\n", index, runs::median(seconds[0]), runs::median(seconds[1]), same ? 1 : 0);
    }
    return 0;
}
