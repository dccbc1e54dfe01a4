/*
 * Checks the exact text that Statistics prints for a set of solver runs. A FinishedRun stands in
 * for a run already over: it is built with its lowest value and call count in place, and its
 * address is passed to addProblem. report() then captures what printStatistics writes to stdout
 * and returns it as a string. The table-driven test compares whole reports, while the other two
 * search a report for single lines.
 */
#include "solvers/statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A finished run: the record that `calls` evaluations with the lowest
// value `best` leave behind.
class FinishedRun : public Problem {
public:
    // The inherited record is written directly, so no evaluation is needed to produce it:
    // FinishedRun(0.25, 40) looks like 40 calls whose lowest value was 0.25.
    FinishedRun(double best, int calls) : Problem(1)
    {
        besty = best;
        functionCalls = calls;
    }
    // Returns a value above the record, 1.25 for a best of 0.25, so evaluating the run again finds
    // nothing better.
    double funmin(const std::vector<double>&) override { return besty + 1.0; }
    std::vector<double> gradient(const std::vector<double>& x) override { return x; }
};

std::string report(const Statistics& statistics)
{
    // The capture has to start before the printing and is ended by GetCapturedStdout. GoogleTest
    // allows one stdout capture at a time, so calls of report() cannot be nested.
    testing::internal::CaptureStdout();
    statistics.printStatistics();
    return testing::internal::GetCapturedStdout();
}

// best[i] and calls[i] describe the same run, so both lists need the same length; the loop below
// takes its bound from best alone.
struct ReportCase {
    const char* name;
    std::vector<double> best;
    std::vector<int> calls;
    std::string expected;
};

TEST(Statistics, PrintsEveryRunAndTheSummary)
{
    // A run without a value still counts in the average and the percentage: calls of 20 and 40
    // average 30.00, and one run of two holding the minimum is 50.00%. In the tolerance cases
    // 0.2500005 lies 5e-7 from 0.25 and counts as found, two of four, while 0.250002 lies 2e-6
    // away and leaves one of four. With no runs even the percentage is nan; with runs but no
    // values it is 0.00%.
    const ReportCase cases[] = {
        {"no runs: no figures", {}, {},
         "Executions:    0\n===================\n"
         "Average Function calls:                  nan\n"
         "Minimum Function Value:                  nan\n"
         "Percent Minimum  Found:                  nan%\n"},
        {"a run that recorded no value is not the minimum", {Problem::kNoValue, 0.25}, {20, 40},
         "Executions:    2\n===================\n"
         "RUN:    1 BEST VALUE:                  nan FUNCTION CALLS:   20\n"
         "RUN:    2 BEST VALUE:                 0.25 FUNCTION CALLS:   40\n"
         "Average Function calls:                30.00\n"
         "Minimum Function Value:                 0.25\n"
         "Percent Minimum  Found:                50.00%\n"},
        {"no run recorded a value", {Problem::kNoValue, Problem::kNoValue}, {20, 20},
         "Executions:    2\n===================\n"
         "RUN:    1 BEST VALUE:                  nan FUNCTION CALLS:   20\n"
         "RUN:    2 BEST VALUE:                  nan FUNCTION CALLS:   20\n"
         "Average Function calls:                20.00\n"
         "Minimum Function Value:                  nan\n"
         "Percent Minimum  Found:                 0.00%\n"},
        {"a value just below the bound is one", {9.999999999e99}, {1},
         "Executions:    1\n===================\n"
         "RUN:    1 BEST VALUE:      9.999999999e+99 FUNCTION CALLS:    1\n"
         "Average Function calls:                 1.00\n"
         "Minimum Function Value:      9.999999999e+99\n"
         "Percent Minimum  Found:               100.00%\n"},
        {"one run", {0.25}, {40},
         "Executions:    1\n===================\n"
         "RUN:    1 BEST VALUE:                 0.25 FUNCTION CALLS:   40\n"
         "Average Function calls:                40.00\n"
         "Minimum Function Value:                 0.25\n"
         "Percent Minimum  Found:               100.00%\n"},
        {"within 1e-6 matches", {0.5, 0.25, 0.2500005, 0.3}, {1, 2, 3, 4},
         "Executions:    4\n===================\n"
         "RUN:    1 BEST VALUE:                  0.5 FUNCTION CALLS:    1\n"
         "RUN:    2 BEST VALUE:                 0.25 FUNCTION CALLS:    2\n"
         "RUN:    3 BEST VALUE:            0.2500005 FUNCTION CALLS:    3\n"
         "RUN:    4 BEST VALUE:                  0.3 FUNCTION CALLS:    4\n"
         "Average Function calls:                 2.50\n"
         "Minimum Function Value:                 0.25\n"
         "Percent Minimum  Found:                50.00%\n"},
        {"2e-6 away does not", {0.5, 0.25, 0.250002, 0.3}, {1, 1, 1, 1},
         "Executions:    4\n===================\n"
         "RUN:    1 BEST VALUE:                  0.5 FUNCTION CALLS:    1\n"
         "RUN:    2 BEST VALUE:                 0.25 FUNCTION CALLS:    1\n"
         "RUN:    3 BEST VALUE:             0.250002 FUNCTION CALLS:    1\n"
         "RUN:    4 BEST VALUE:                  0.3 FUNCTION CALLS:    1\n"
         "Average Function calls:                 1.00\n"
         "Minimum Function Value:                 0.25\n"
         "Percent Minimum  Found:                25.00%\n"},
        {"average and equal bests", {2, 1, 1}, {10, 20, 25},
         "Executions:    3\n===================\n"
         "RUN:    1 BEST VALUE:                    2 FUNCTION CALLS:   10\n"
         "RUN:    2 BEST VALUE:                    1 FUNCTION CALLS:   20\n"
         "RUN:    3 BEST VALUE:                    1 FUNCTION CALLS:   25\n"
         "Average Function calls:                18.33\n"
         "Minimum Function Value:                    1\n"
         "Percent Minimum  Found:                66.67%\n"},
    };
    for (const ReportCase& c : cases) {
        Statistics statistics;
        for (size_t i = 0; i < c.best.size(); i++) {
            // The run is destroyed at the end of each turn, before report() is called, so
            // Statistics must take its figures inside addProblem. Reading through a kept pointer
            // when printing would touch a dead object.
            FinishedRun run(c.best[i], c.calls[i]);
            statistics.addProblem(&run);
        }
        EXPECT_EQ(report(statistics), c.expected) << c.name;
        // Printing must leave the totals as they were; a sum carried over from the first report
        // would show here.
        EXPECT_EQ(report(statistics), c.expected) << c.name << ", printed twice";
    }
}

TEST(Statistics, RecordsTheFiguresOfTheMomentOfAdding)
{
    FinishedRun run(0.25, 40);
    Statistics statistics;
    statistics.addProblem(&run);
    // Adding the same object again makes a second entry. The evaluation that follows comes after
    // both, so the report must still show 40 calls for run 2 and an average of (40 + 40) / 2 =
    // 40.00.
    statistics.addProblem(&run);
    (void)run.statFunmin({0.0});
    const std::string printed = report(statistics);
    EXPECT_NE(printed.find("RUN:    2 BEST VALUE:                 0.25 FUNCTION CALLS:   40\n"),
              std::string::npos);
    EXPECT_NE(printed.find("Average Function calls:                40.00\n"), std::string::npos);
}

TEST(Statistics, AverageStaysRightPastTwoToThe31Calls)
{
    Statistics statistics;
    // Each count fits a 32-bit int, but their sum of 4000000000 exceeds its maximum of 2147483647,
    // so the total has to be kept in a wider type for the average to come out as 2000000000.00.
    FinishedRun run(1.0, 2000000000);
    statistics.addProblem(&run);
    statistics.addProblem(&run);
    EXPECT_NE(report(statistics).find("Average Function calls:        2000000000.00\n"),
              std::string::npos);
}

}  // namespace
