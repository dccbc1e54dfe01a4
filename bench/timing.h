// What the benchmarks time with, on the standard library alone, so that
// before_after.cpp needs nothing of the framework.
#ifndef MLPTRAIN_BENCH_TIMING_H
#define MLPTRAIN_BENCH_TIMING_H

#include <algorithm>
#include <chrono>
#include <vector>

namespace timing {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

template <class Work>
double secondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace timing

#endif
