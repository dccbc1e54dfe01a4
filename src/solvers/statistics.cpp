// The summary of the runs, nan where there is nothing to take a figure from.
#include "solvers/statistics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "data/numbers.h"

namespace {

// A run whose best value lies this close to the lowest one found it too.
constexpr double kMatchTolerance = 1e-6;
// Printed where there is no figure. Unsigned, so that printf writes "nan":
// 0.0 / 0.0 has its sign bit set on x86-64 and would print "-nan".
const double kNoFigure = std::numeric_limits<double>::quiet_NaN();

// Whether a value entered the run's record.
bool recorded(double best)
{
    return best != Problem::kNoValue;
}

double shown(double best)
{
    return recorded(best) ? best : kNoFigure;
}

// The quotient, or no figure when there are no runs to divide by.
double perRun(double total, int runs)
{
    return runs > 0 ? total / static_cast<double>(runs) : kNoFigure;
}

}  // namespace

Statistics::Statistics() = default;

void Statistics::addProblem(const Problem* p)
{
    bestValues.push_back(p->getBesty());
    functionCalls.push_back(p->getFunctionCalls());
}

void Statistics::append(const Statistics& other)
{
    bestValues.insert(bestValues.end(), other.bestValues.begin(), other.bestValues.end());
    functionCalls.insert(functionCalls.end(), other.functionCalls.begin(), other.functionCalls.end());
}

void Statistics::printStatistics() const
{
    const CNumericScope cNumbers;
    const int runs = static_cast<int>(bestValues.size());
    std::printf("Executions: %4d\n===================\n", runs);
    double minimum = kNoFigure;
    // 64 bits: the total of many long runs passes 2^31.
    std::int64_t totalCalls = 0;
    for (int i = 0; i < runs; i++) {
        std::printf("RUN: %4d BEST VALUE: %20.10lg FUNCTION CALLS: %4d\n", i + 1, shown(bestValues[i]),
                    functionCalls[i]);
        totalCalls += functionCalls[i];
        if (recorded(bestValues[i]) && (std::isnan(minimum) || minimum > bestValues[i]))
            minimum = bestValues[i];
    }
    int matches = 0;
    for (int i = 0; i < runs; i++)
        if (recorded(bestValues[i]) && std::fabs(bestValues[i] - minimum) < kMatchTolerance)
            matches++;
    std::printf("Average Function calls: %20.2lf\n", perRun(static_cast<double>(totalCalls), runs));
    std::printf("Minimum Function Value: %20.10lg\n", minimum);
    std::printf("Percent Minimum  Found: %20.2lf%%\n", perRun(static_cast<double>(matches) * 100.0, runs));
}

Statistics::~Statistics() = default;
