// The classifier's passes shared over threads, each timed in alternation
// with the same pass on one thread in the same run: "ratio" is the median
// time with the threads over the median with one, "cores" what the process
// may use (a count of threads above it shares cores).
#include <benchmark/benchmark.h>

#include <vector>

#include "problems/classifierproblem.h"
#include "data/dataset.h"
#include "runs.h"
#include "threads/threadpool.h"

namespace {

using runs::kSeed;
using runs::Random;
using timing::median;
using timing::secondsOf;

constexpr int kUnits = 10;

struct Workload {
    Workload(int n, int d, int classes) { runs::fillBanded(data, n, d, classes); }
    Dataset data;
};

enum class Pass { Gradient, Value };

// Arguments: patterns, inputs, classes, threads.
template <Pass pass>
void BM_ClassifierThreads(benchmark::State& state)
{
    Workload work(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  static_cast<int>(state.range(2)));
    const int threads = static_cast<int>(state.range(3));
    const int classes = static_cast<int>(state.range(2));
    ClassifierProblem one(kUnits, classes, &work.data);
    ClassifierProblem shared(kUnits, classes, &work.data);
    shared.setThreads(threads);
    one.setGradientMemo(false);
    shared.setGradientMemo(false);
    Random random(kSeed);
    std::vector<double> x(one.getDimension());
    for (double& value : x)
        value = random.next();
    auto run = [&x](ClassifierProblem& problem) {
        if (pass == Pass::Gradient)
            benchmark::DoNotOptimize(problem.gradient(x));
        else
            benchmark::DoNotOptimize(problem.funmin(x));
    };
    std::vector<double> sharedTimes;
    std::vector<double> oneTimes;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { run(shared); });
        oneTimes.push_back(secondsOf([&] { run(one); }));
        sharedTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = median(sharedTimes) / median(oneTimes);
    state.counters["median_ms"] = 1e3 * median(sharedTimes);
    state.counters["one_thread_ms"] = 1e3 * median(oneTimes);
    state.counters["cores"] = ThreadPool::availableCores();
}

void threadCounts(benchmark::internal::Benchmark* b, int n, int d, int classes)
{
    for (int threads : {1, 2, 4, 8})
        b->Args({n, d, classes, threads});
}

BENCHMARK_TEMPLATE(BM_ClassifierThreads, Pass::Gradient)
    ->Apply([](benchmark::internal::Benchmark* b) {
        threadCounts(b, 100000, 16, 5);
        threadCounts(b, 1000, 4, 3);
    })
    ->ArgNames({"n", "d", "classes", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_ClassifierThreads, Pass::Value)
    ->Apply([](benchmark::internal::Benchmark* b) { threadCounts(b, 100000, 16, 5); })
    ->ArgNames({"n", "d", "classes", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
