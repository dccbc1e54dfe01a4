// Statistics: the best values and evaluation counts of several runs, and
// their printed summary.
#ifndef MLPTRAIN_STATISTICS_H
#define MLPTRAIN_STATISTICS_H

#include <vector>

#include "problems/problem.h"

// The outcome of several independent runs, one Problem each: every run's
// best value and evaluation count, taken when the run is added, and a
// printed summary of them.
class Statistics {
    std::vector<double> bestValues;   // getBesty of each run, in the order added
    std::vector<int> functionCalls;   // getFunctionCalls of each run, same order

public:
    Statistics();
    Statistics(const Statistics&) = delete;
    Statistics& operator=(const Statistics&) = delete;

    // Records the problem's figures as they are now; the pointer is not kept.
    void addProblem(const Problem* p);
    // Records the runs of other after those recorded here, in their order.
    void append(const Statistics& other);
    // Prints every run, the average evaluation count, the lowest best value
    // and the percentage of runs within 1e-6 of it, on stdout. A run whose
    // record no value entered (every value NaN or at least
    // Problem::kNoValue) shows its best value as nan, takes no part in the
    // minimum and never counts as reaching it; with no such value in any
    // run the minimum is nan and the percentage 0.00. A report of no runs
    // prints nan (never -nan) for the average, the minimum and the
    // percentage: there is nothing to take them from. Numbers are written
    // in the C locale, whatever locale the caller has set.
    void printStatistics() const;

    ~Statistics();
};

#endif
