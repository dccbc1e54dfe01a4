// One process of before_after.py: times the runs of runs.h with the library
// it is linked with, and prints per case the median seconds of `repeats`
// runs, the iterations and a hash of the final weights' bits, so that two
// builds can be seen to make the same runs.
#include <cstdio>
#include <cstdlib>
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

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: before_after CASE REPEATS\n");
        return 2;
    }
    const int index = std::atoi(argv[1]);
    const int repeats = std::atoi(argv[2]);
    if (index < 0 || index >= runs::kRunCaseCount || repeats < 1) {
        std::fprintf(stderr, "before_after: no case %s or no repeats %s\n", argv[1], argv[2]);
        return 2;
    }
    const runs::RunCase& c = runs::kRunCases[index];
    Dataset& data = runs::runData(index);
    std::FILE* progress = std::fopen("/dev/null", "w");
    std::vector<double> times;
    runs::TimedRun run{};
    for (int r = 0; r < repeats; r++) {
        run = runs::timedRun(c, data, [](MlpProblem&) {}, progress);
        times.push_back(run.seconds);
    }
    std::fclose(progress);
    std::printf("%.9g %lld %016llx\n", runs::median(times), run.iterations,
                static_cast<unsigned long long>(hashOfBits(run.weights)));
    return 0;
}
