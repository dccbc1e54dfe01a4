// One pass of each hidden units' function, timed in alternation with the
// same pass of sigmoid units in the same run: "ratio" is the median time of
// the function's pass over the median of the sigmoid's.
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "problems/classifierproblem.h"
#include "problems/mlpproblem.h"
#include "data/dataset.h"
#include "runs.h"

namespace {

using runs::kSeed;
using runs::Random;
using timing::median;
using timing::secondsOf;

constexpr int kUnits = 10;
constexpr int kClasses = 3;

enum class Pass { Value, ValueAndGradient };

// Builds either problem with the same units on the same data; only the classifier also takes a
// class count.
template <class Problem>
std::unique_ptr<Problem> made(Dataset& data)
{
    // The branches return different pointer types, and a plain if would have to compile both of
    // them for each Problem.
    if constexpr (std::is_same_v<Problem, ClassifierProblem>)
        return std::make_unique<ClassifierProblem>(kUnits, kClasses, &data);
    else
        return std::make_unique<MlpProblem>(kUnits, &data);
}

// Arguments: patterns, inputs, activation (as its enum's number).
template <class Problem, Pass pass>
void BM_Activation(benchmark::State& state)
{
    // Declared before the two problems that are given its address, so it is destroyed after them.
    Dataset data;
    runs::fillBanded(data, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kClasses);
    const Activation activation = static_cast<Activation>(state.range(2));
    std::unique_ptr<Problem> function = made<Problem>(data);
    // Never given an activation: the baseline is whatever the constructor sets, which the ratio
    // takes to be the sigmoid.
    std::unique_ptr<Problem> sigmoid = made<Problem>(data);
    function->setActivation(activation);
    // The point x is the same in every call, so with the memo on a repeated call could skip the
    // pass being timed.
    function->setGradientMemo(false);
    sigmoid->setGradientMemo(false);
    Random random(kSeed);
    // Both problems have the same shape, so one weight vector fits both.
    std::vector<double> x(function->getDimension());
    for (double& value : x)
        value = random.next();
    std::vector<double> g;
    auto run = [&](Problem& problem) {
        if (pass == Pass::Value)
            benchmark::DoNotOptimize(problem.funmin(x));
        else
            benchmark::DoNotOptimize(problem.statFunminGradient(x, g));
    };
    std::vector<double> times;
    std::vector<double> sigmoidTimes;
    for (auto _ : state) {
        // Both passes run once per iteration, so the two lists stay equally long and slow drifts
        // of the machine touch both.
        const double seconds = secondsOf([&] { run(*function); });
        sigmoidTimes.push_back(secondsOf([&] { run(*sigmoid); }));
        times.push_back(seconds);
        // Only the function's pass counts as benchmark time; the sigmoid's pass adds to the real
        // duration of the run.
        state.SetIterationTime(seconds);
    }
    state.SetLabel(activationName(activation));
    // Below 1 the function is faster than the sigmoid: medians of 3 ms and 4 ms give 0.75.
    state.counters["ratio"] = median(times) / median(sigmoidTimes);
    state.counters["median_ms"] = 1e3 * median(times);
    state.counters["sigmoid_ms"] = 1e3 * median(sigmoidTimes);
}

// The order of the values must match the state.range indices and the names given to ArgNames.
void sizes(benchmark::internal::Benchmark* b)
{
    for (Activation activation : {Activation::Tanh, Activation::Relu}) {
        b->Args({1000, 4, static_cast<int>(activation)});
        b->Args({100000, 16, static_cast<int>(activation)});
    }
}

BENCHMARK_TEMPLATE(BM_Activation, MlpProblem, Pass::Value)
    ->Apply(sizes)->ArgNames({"n", "d", "activation"})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Activation, MlpProblem, Pass::ValueAndGradient)
    ->Apply(sizes)->ArgNames({"n", "d", "activation"})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Activation, ClassifierProblem, Pass::Value)
    ->Apply(sizes)->ArgNames({"n", "d", "activation"})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Activation, ClassifierProblem, Pass::ValueAndGradient)
    ->Apply(sizes)->ArgNames({"n", "d", "activation"})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
