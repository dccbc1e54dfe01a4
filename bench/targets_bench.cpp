// One fit of K targets against one fit of one target on the same inputs,
// timed in alternation in the same run: "ratio" is the median time of the
// K targets' fit over the median of the one target's. Both run lbfgs for
// the same iterations from the same start, so that the time is the passes'.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "data/dataset.h"
#include "problems/mlpproblem.h"
#include "problems/multitargetproblem.h"
#include "runs.h"
#include "solvers/lbfgs.h"

namespace {

using runs::kSeed;
using runs::Random;
using timing::median;
using timing::secondsOf;

constexpr int kUnits = 10;
constexpr int kIterations = 40;

// n random patterns of d inputs and K targets, each a smooth function of
// the inputs; `first` holds target 0 alone.
struct Workload {
    Workload(int n, int d, int k)
    {
        Random random(kSeed + n + d + k);
        std::vector<double> inputs(static_cast<std::size_t>(n) * d);
        for (double& value : inputs)
            value = random.next();
        std::vector<double> targets(static_cast<std::size_t>(n) * k);
        for (int i = 0; i < n; i++) {
            const double* x = inputs.data() + static_cast<std::size_t>(i) * d;
            for (int t = 0; t < k; t++)
                targets[static_cast<std::size_t>(i) * k + t] = x[t % d] * x[(t + 1) % d] + 0.5 * x[0];
        }
        std::vector<double> y0(n);
        for (int i = 0; i < n; i++)
            y0[i] = targets[static_cast<std::size_t>(i) * k];
        first.setData(d, std::vector<double>(inputs), std::vector<double>(y0));
        several.setData(d, std::move(inputs), std::move(y0));
        several.setTargets(k, std::move(targets));
    }
    Dataset first;
    Dataset several;
};

template <class Problem>
void fit(Problem& problem)
{
    std::srand(kSeed);
    LBFGS solver(&problem);
    solver.setMaxIterations(kIterations);
    solver.setTolerance(0.0);
    solver.setProgressOutput(nullptr);
    benchmark::DoNotOptimize(solver.Solve());
}

// Arguments: patterns, inputs, targets.
void BM_SeveralTargets(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(2));
    Workload work(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), k);
    std::vector<double> severalTimes;
    std::vector<double> oneTimes;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            MultiTargetProblem problem(kUnits, k, &work.several);
            fit(problem);
        });
        oneTimes.push_back(secondsOf([&] {
            MlpProblem problem(kUnits, &work.first);
            fit(problem);
        }));
        severalTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = median(severalTimes) / median(oneTimes);
    state.counters["median_ms"] = 1e3 * median(severalTimes);
    state.counters["one_target_ms"] = 1e3 * median(oneTimes);
}

BENCHMARK(BM_SeveralTargets)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int k : {2, 3, 4}) {
            b->Args({20000, 8, k});
            b->Args({2000, 4, k});
        }
    })
    ->ArgNames({"n", "d", "targets"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
