// Whole runs of the solvers as the program makes them, and what generates
// and times them; shared by the benchmark and by run_library.cpp, which is
// built against the library of an earlier commit too, so this file uses
// only what the library has offered since before the gradient memo.
#ifndef MLPTRAIN_BENCH_RUNS_H
#define MLPTRAIN_BENCH_RUNS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/datafile.h"
#include "data/dataset.h"
#include "solvers/gradientwithls.h"
#include "solvers/lbfgs.h"
#include "problems/mlpproblem.h"
#include "timing.h"

namespace runs {

constexpr uint64_t kSeed = 20261222;

// Doubles in [-1, 1) from a fixed seed: the same data in every run.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    double next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) * 0x1p-52 - 1.0;
    }

private:
    uint64_t state_;
};

// n random patterns of d inputs from `seed`, and targets of two classes or
// (`continuous`) as many as patterns.
inline void fillRandom(Dataset& data, int n, int d, bool continuous, uint64_t seed)
{
    Random random(seed);
    std::vector<double> inputs(static_cast<size_t>(n) * d);
    std::vector<double> targets(n);
    for (double& value : inputs)
        value = random.next();
    for (double& target : targets)
        target = continuous ? 1000.0 * random.next() : random.next() > 0 ? 1.0 : 0.0;
    data.setData(d, std::move(inputs), std::move(targets));
}

// Those of the seed of n and d as a data file.
inline void writeDataFile(const std::string& path, int n, int d, bool continuous)
{
    Dataset data;
    fillRandom(data, n, d, continuous, kSeed + n + d);
    data.saveData(path.c_str());
}

// n random patterns of d inputs and targets of `classes` classes, the class
// of the sum of the first two inputs' band.
inline void fillBanded(Dataset& data, int n, int d, int classes)
{
    Random random(kSeed + n + d + classes);
    std::vector<double> inputs(static_cast<size_t>(n) * d);
    std::vector<double> targets(n);
    for (double& value : inputs)
        value = random.next();
    for (int i = 0; i < n; i++) {
        const double* x = inputs.data() + static_cast<size_t>(i) * d;
        const double band = (x[0] + x[1] + 2.0) / 4.0;
        targets[i] = static_cast<double>(static_cast<int>(band * classes) % classes);
    }
    data.setData(d, std::move(inputs), std::move(targets));
}

// The program's default run, as it makes it (seed 1, ten units, descent with
// the golden search, progress lines written and flushed to /dev/null), and
// L-BFGS iterations the same way, on a file of the examples or (no file) a
// generated one of `patterns` x `inputs` (two classes of targets drawn at
// random), read as the program reads it. Descent ends on the generated
// 1000 x 4 file at its stop test after 116 iterations; L-BFGS runs to an
// iteration budget (0: none), which keeps it short. A case of more than one
// thread shares its passes out over them where the library can (since the
// threads came, after c43a050). `rounds` pairs of runs give a steady median
// of the case's length; `target` bounds its time now over its time at c43a050.
enum class Solver { Descent, Lbfgs };
struct RunCase {
    const char* name;
    const char* example;
    int patterns;
    int inputs;
    Solver solver;
    long long budget;
    int threads;
    int rounds;
    double target;
};
const RunCase kRunCases[] = {
    {"default run, quadrants", "quadrants.train", 0, 0, Solver::Descent, 0, 1, 7, 0.55},
    {"default run, 1000x4 file", nullptr, 1000, 4, Solver::Descent, 0, 1, 21, 0.55},
    {"lbfgs iterations, quadrants", "quadrants.train", 0, 0, Solver::Lbfgs, 0, 1, 1001, 0.65},
    {"lbfgs iterations, 1000x4 file", nullptr, 1000, 4, Solver::Lbfgs, 300, 1, 51, 0.65},
    {"lbfgs, 100000x8 file, 8 threads", nullptr, 100000, 8, Solver::Lbfgs, 30, 8, 15, 1.0}};
constexpr int kRunCaseCount = static_cast<int>(sizeof kRunCases / sizeof kRunCases[0]);
constexpr int kHiddenUnits = 10;

// The case's data, read once.
inline Dataset& runData(const RunCase& c)
{
    static std::map<std::string, Dataset> read;
    const std::string size = std::to_string(c.patterns) + "x" + std::to_string(c.inputs);
    const std::string key = c.example == nullptr ? size : c.example;
    Dataset& data = read[key];
    if (data.count() > 0)
        return data;
    const std::string written = "/tmp/mlptrain-bench-run-" + size + "-" + std::to_string(getpid()) + ".dat";
    if (c.example == nullptr)
        writeDataFile(written, c.patterns, c.inputs, false);
    const std::string path = c.example == nullptr ? written : std::string(EXAMPLES_DIR) + "/" + key;
    DataFileReport report;
    if (!readDataFile(path.c_str(), data, report))
        std::fprintf(stderr, "%s: %s\n", path.c_str(), report.problem.c_str());
    if (c.example == nullptr)
        std::remove(written.c_str());
    return data;
}

// setThreads(n) where the problem has it.
template <class Network>
auto shareOut(Network& network, int threads, int) -> decltype(network.setThreads(threads))
{
    network.setThreads(threads);
}
template <class Network>
void shareOut(Network&, int, long)
{
}

struct TimedRun {
    double seconds;
    std::vector<double> weights;
    long long iterations;
};

// One run of case c from seed 1; `configure` is given the network first.
// Only Solve is timed.
template <class Configure>
TimedRun timedRun(const RunCase& c, Dataset& data, Configure configure, std::FILE* progress)
{
    std::srand(1);
    MlpProblem network(kHiddenUnits, &data);
    shareOut(network, c.threads, 0);
    configure(network);
    TimedRun run{0.0, {}, 0};
    auto solve = [&](GradientDescent& solver) {
        solver.setProgressOutput(progress);
        solver.setMaxIterations(c.budget);
        run.seconds = timing::secondsOf([&] { run.iterations = solver.Solve().iteration; });
        run.weights = solver.getbestx();
    };
    if (c.solver == Solver::Lbfgs) {
        LBFGS solver(&network);
        solve(solver);
    } else {
        GradientWithLS solver(&network);
        solve(solver);
    }
    return run;
}

}  // namespace runs

#endif
