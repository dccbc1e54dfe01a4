// mlptrain --jobs: the runs of a series side by side print what they print
// one after another, and a signal ends them all with their results.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bare_solver.h"
#include "run_program.h"
#include "sanitized.h"
#include "temp_dir.h"

namespace {

const std::string kProgram = MLPTRAIN_BINARY;
const std::string kData = TEST_DATA_DIR "/";

struct SeriesCase {
    const char* name;
    std::vector<std::string> options;
    const char* train;
    const char* test;
};

// With --save, both ways write the same network; the folds and the
// combinations of a search are trained side by side too.
TEST(Jobs, PrintAndSaveWhatOneRunAfterAnotherDoes)
{
    const SeriesCase cases[] = {
        {"descent", {"--max-iter", "300"}, "quadrants.train", "quadrants.test"},
        {"lbfgs", {"--solver", "lbfgs", "--summary"}, "quadrants.train", "quadrants.test"},
        {"threads shared out", {"--solver", "lbfgs", "--threads", "3", "--jobs", "2"}, "linear3.train", "linear3.test"},
        {"classifier", {"--task", "classify", "--solver", "lbfgs", "--jobs", "0"}, "classify/three.train",
         "classify/three.train"},
        {"folds", {"--solver", "lbfgs", "--cv", "3"}, "quadrants.train", "quadrants.test"},
        {"search", {"--task", "classify", "--solver", "lbfgs", "--hidden", "2,5", "--decay", "0,0.01", "--cv", "3"},
         "classify/three.train", "classify/three.train"},
        {"search by validation", {"--hidden", "2,5", "--decay", "0,0.01", "--validation", "0.3", "--max-iter", "300"},
         "quadrants.train", "quadrants.test"},
        {"folds stopped early", {"--task", "classify", "--solver", "lbfgs", "--hidden", "2,5", "--cv", "3", "--validation",
                                 "0.3"},
         "classify/three.train", "classify/three.train"},
    };
    for (const SeriesCase& c : cases) {
        TempDir dir;
        RunResult results[2];
        for (int side = 0; side < 2; side++) {
            std::vector<std::string> args = {"--runs", "5", "--save", dir.path(std::to_string(side) + ".net")};
            if (side == 1)
                args.insert(args.end(), {"--jobs", "3"});
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(kData + c.train);
            args.push_back(kData + c.test);
            results[side] = runProgram(kProgram, args);
        }
        EXPECT_NE(results[0].out.find("Run 5 (seed 5)\n"), std::string::npos) << c.name;
        EXPECT_EQ(results[1].out, results[0].out) << c.name;
        EXPECT_EQ(results[1].err, results[0].err) << c.name;
        EXPECT_EQ(results[1].status, results[0].status) << c.name;
        const std::string saved = withoutCommandLine(readFile(dir.path("0.net")));
        EXPECT_FALSE(saved.empty()) << c.name;
        EXPECT_EQ(withoutCommandLine(readFile(dir.path("1.net"))), saved) << c.name;
    }
}

// An output that cannot be written ends the series as it ends one run
// after another: the same complaint and status, a network saved only when
// one after another saves it (--quiet writes nothing before the end).
TEST(Jobs, AFullOutputEndsTheSeriesAsOneAfterAnother)
{
    for (const char* progress : {"--max-iter=50", "--quiet"}) {
        TempDir dir;
        RunOptions options;
        options.stdoutPath = "/dev/full";
        RunResult results[2];
        for (int side = 0; side < 2; side++) {
            const std::string saved = dir.path(std::to_string(side) + ".net");
            results[side] = runProgram(kProgram,
                                       {progress, "--runs", "4", "--jobs", side == 0 ? "1" : "3", "--save", saved,
                                        kData + "xor.dat", kData + "xor.dat"},
                                       options);
            results[side].out = readFile(saved);
        }
        EXPECT_NE(results[0].err.find("cannot write the output"), std::string::npos) << results[0].err;
        EXPECT_EQ(results[1].err, results[0].err) << progress;
        EXPECT_EQ(results[1].status, results[0].status) << progress;
        EXPECT_EQ(results[1].out, results[0].out) << progress;
    }
}

// A fit that goes on until it is stopped: the bare lbfgs (no relative
// rule) with no reachable tolerance on many patterns.
std::string longFit(const TempDir& dir)
{
    std::string text = "3 20000\n";
    char line[96];
    for (int i = 0; i < 20000; i++) {
        const double a = (i % 97) / 48.5 - 1.0;
        const double b = (i % 89) / 44.5 - 1.0;
        const double c = (i % 83) / 41.5 - 1.0;
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f\n", a, b, c, a * b - c * c + 0.3 * a);
        text += line;
    }
    return dir.write("long.dat", text);
}

// Options that send `signal` 700 ms after the start, while the runs train.
RunOptions signalWhileTraining(int signal)
{
    RunOptions options;
    options.signalAfterStart = signal;
    options.startSignalAfterMs = 700;
    return options;
}

// The two runs that had started end after their iteration and are
// reported in order, then the series' report; the other runs never start.
TEST(Jobs, ASignalEndsTheRunsThatStartedWithTheirResults)
{
    TempDir dir;
    const std::string data = longFit(dir);
    const std::vector<std::string> args =
        bareRegression("lbfgs", {"--tolerance", "1e-300", "--quiet", "--runs", "6", "--jobs", "2", data, data});
    const RunResult result = runProgram(kProgram, args, signalWhileTraining(SIGTERM));
    EXPECT_EQ(result.status, 128 + SIGTERM);
    const size_t second = result.err.find("\nmlptrain: run 2: training interrupted at iteration ");
    EXPECT_EQ(result.err.rfind("mlptrain: run 1: training interrupted at iteration ", 0), 0u) << result.err;
    ASSERT_NE(second, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n', second + 1), result.err.size() - 1) << result.err;
    const size_t run2 = result.out.find("Class Error: ", result.out.find("Run 2 (seed 2)\n"));
    EXPECT_EQ(result.out.rfind("Run 1 (seed 1)\nTrain Error: ", 0), 0u) << result.out;
    ASSERT_NE(run2, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Run 3"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Executions:    2\n", run2), std::string::npos) << result.out;
}

// The folds that had started end; the combinations whose folds had all
// ended are printed, marked partial, and nothing is chosen or fitted.
// Decay 1e300 diverges at once, decay 0 trains for seconds. Without
// --no-cut the search waits for every first fold before any other, so
// decay 1e300 has only its first when the signal comes.
TEST(Jobs, ASignalEndsTheFoldsThatStartedAndLeavesWhatWasScored)
{
    TempDir dir;
    const std::string data = longFit(dir);
    const struct {
        const char* cut;
        std::string out;
        std::string err;
    } cases[] = {
        {"--no-cut",
         "  Hidden        Decay         CV Error               SD\n"
         "       2       1e+300              inf              nan\n"
         "Partial: 1 of 2 combinations scored\n",
         "mlptrain: 2 of 2 fits of the search did not converge: 2 diverged\n"},
        {"--quiet", "Partial: 0 of 2 combinations scored\n",
         "mlptrain: 1 of 1 fits of the search did not converge: 1 diverged\n"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = {c.cut, "--tolerance", "1e-300", "--hidden", "2", "--decay", "1e300,0",
                                               "--cv", "2", "--jobs", "2", data, data};
        const RunResult result = runProgram(kProgram, args, signalWhileTraining(SIGINT));
        EXPECT_EQ(result.out, c.out) << c.cut;
        EXPECT_EQ(result.err, c.err + "mlptrain: search interrupted\n") << c.cut;
        EXPECT_EQ(result.status, 128 + SIGINT) << c.cut;
    }
}

// Under a limit on the address space, 300 jobs print what one job prints.
// The report's limit, 600 000 KiB, held a tenth of the threads at the
// default stack; 80 000 KiB holds about half of them, and what the runs
// allocate after the refusal must still find room; 200 000 KiB holds them
// all, but not an arena of the C library's for each.
TEST(Jobs, GoOnWithTheThreadsAnAddressSpaceLimitLeaves)
{
#ifdef MLPTRAIN_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit leaves";
#else
    const std::vector<std::string> series = {"--quiet", "--solver", "lbfgs", "--runs", "300", "--jobs"};
    const std::string files[] = {kData + "quadrants.train", kData + "quadrants.test"};
    auto run = [&](const char* jobs, rlim_t addressSpace) {
        std::vector<std::string> args = series;
        args.insert(args.end(), {jobs, files[0], files[1]});
        RunOptions options;
        options.addressSpace = addressSpace;
        return runProgram(kProgram, args, options);
    };
    const RunResult one = run("1", RLIM_INFINITY);
    ASSERT_NE(one.out.find("Run 300 (seed 300)\n"), std::string::npos) << one.err;
    for (rlim_t kib : {600000, 80000, 200000}) {
        const RunResult many = run("300", kib << 10);
        EXPECT_TRUE(many.out == one.out) << kib << " KiB: " << many.out.size() << " bytes, not " << one.out.size();
        EXPECT_EQ(many.err, one.err) << kib << " KiB";
        EXPECT_EQ(many.status, 0) << kib << " KiB";
    }
#endif
}

TEST(Jobs, ACountOutOfRangeIsRefused)
{
    for (const char* count : {"-1", "1025", "two"}) {
        const RunResult result = runProgram(kProgram, {"--jobs", count, kData + "xor.dat", kData + "xor.dat"});
        EXPECT_EQ(result.err.rfind(std::string("mlptrain: --jobs: '") + count +
                                       "' is not a whole number from 0 to 1024\n",
                                   0),
                  0u)
            << result.err;
        EXPECT_EQ(result.status, 2);
    }
}

}  // namespace
