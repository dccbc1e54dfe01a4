/*
 * Keeps two parallel vectors, one entry per run, and prints a summary of them on stdout. A
 * problem's figures are read when it is added, so add it once its run has ended.
 */
#include "statistics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// A run whose best value lies this close to the lowest one found it too.
constexpr double kMatchTolerance = 1e-6;
constexpr double kNoValue = 1e100;

}  // namespace

Statistics::Statistics() = default;

void Statistics::addProblem(const Problem* p)
{
    bestValues.push_back(p->getBesty());
    functionCalls.push_back(p->getFunctionCalls());
}

void Statistics::printStatistics() const
{
    const int runs = static_cast<int>(bestValues.size());
    std::printf("Executions: %4d\n===================\n", runs);
    double minimum = kNoValue;
    // 64 bits: the total of many long runs passes 2^31.
    std::int64_t totalCalls = 0;
    for (int i = 0; i < runs; i++) {
        std::printf("RUN: %4d BEST VALUE: %20.10lg FUNCTION CALLS: %4d\n", i + 1, bestValues[i],
                    functionCalls[i]);
        totalCalls += functionCalls[i];
        // The first run's value is taken whatever its size, so the starting kNoValue is left in
        // place only when no run was added.
        if (i == 0 || minimum > bestValues[i])
            minimum = bestValues[i];
    }
    // Needs a second pass, as the minimum is settled only after the last run. Best values 1.0,
    // 1.0000005 and 1.1 give two matches of three, printed as 66.67%.
    int matches = 0;
    for (int i = 0; i < runs; i++)
        if (std::fabs(bestValues[i] - minimum) < kMatchTolerance)
            matches++;
    std::printf("Average Function calls: %20.2lf\n",
                static_cast<double>(totalCalls) / static_cast<double>(runs));
    std::printf("Minimum Function Value: %20.10lg\n", minimum);
    std::printf("Percent Minimum  Found: %20.2lf%%\n",
                static_cast<double>(matches) * 100.0 / static_cast<double>(runs));
}

Statistics::~Statistics() = default;
