// The runs of runs.h as a shared object of their own, built by
// before_after.py once with this tree's library and once with an earlier
// commit's, so that one process can load both and time them in alternation.
#include <cstdio>
#include <vector>

#include "runs.h"

namespace {

uint64_t hashOfBits(const std::vector<double>& values)
{
    uint64_t hash = 14695981039346656037ULL;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (size_t i = 0; i < values.size() * sizeof(double); i++)
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    return hash;
}

}  // namespace

// One run of case `index` of runs.h: its seconds, its iterations and a hash
// of the bits of its final weights. False when there is no such case.
extern "C" __attribute__((visibility("default"))) bool mlptrainTimedRun(int index, double* seconds,
                                                                       long long* iterations, uint64_t* hash)
{
    if (index < 0 || index >= runs::kRunCaseCount)
        return false;
    static std::FILE* progress = std::fopen("/dev/null", "w");
    const runs::RunCase& c = runs::kRunCases[index];
    const runs::TimedRun run = runs::timedRun(c, runs::runData(c), [](MlpProblem&) {}, progress);
    *seconds = run.seconds;
    *iterations = run.iterations;
    *hash = hashOfBits(run.weights);
    return true;
}

// Case `index` of runs.h: its name, its rounds and its target. False when
// there is no such case.
extern "C" __attribute__((visibility("default"))) bool mlptrainRunCase(int index, const char** name, int* rounds,
                                                                      double* target)
{
    if (index < 0 || index >= runs::kRunCaseCount)
        return false;
    const runs::RunCase& c = runs::kRunCases[index];
    *name = c.name;
    *rounds = c.rounds;
    *target = c.target;
    return true;
}
