// The vector exp and the sigmoid step taken with it against the scalar
// call (the plain formula with the C library's exp), on a hidden layer's
// block of values of each kind, timed in alternation in the same run:
// "ratio" is the median time of the chosen kernel over the scalar call's.
#include <benchmark/benchmark.h>

#include <vector>

#include "problems/vectorexp.h"
#include "runs.h"

namespace {

using runs::kSeed;
using runs::Random;
using timing::median;
using timing::secondsOf;

// A block of 64 patterns of ten units.
constexpr int kValues = 640;

enum class Inputs {
    Unsaturated,  // in (-10, 10)
    Saturated,    // beyond exp's overflow, as the units of a saturated run's sums give
    Mixed,        // each value one of those, at random
    OneSide       // in (-500, -40): the sigmoid is 1, the exp is computed
};

const char* nameOf(Inputs inputs)
{
    switch (inputs) {
    case Inputs::Saturated:
        return "saturated";
    case Inputs::Mixed:
        return "mixed";
    case Inputs::OneSide:
        return "sigmoid one";
    case Inputs::Unsaturated:
        break;
    }
    return "unsaturated";
}

std::vector<double> drawn(Inputs inputs)
{
    Random random(kSeed);
    std::vector<double> values(kValues);
    for (double& value : values) {
        const double unit = random.next();
        const bool saturated = inputs == Inputs::Saturated || (inputs == Inputs::Mixed && random.next() > 0);
        if (inputs == Inputs::OneSide)
            value = -270.0 + 230.0 * unit;
        else
            value = saturated ? 1000.0 + 250.0 * unit : 10.0 * unit;
    }
    return values;
}

// Arguments: the inputs' kind and the step, as their enums' numbers.
void BM_ExpStep(benchmark::State& state)
{
    const Inputs inputs = static_cast<Inputs>(state.range(0));
    const ExpStep step = static_cast<ExpStep>(state.range(1));
    const std::vector<double> values = drawn(inputs);
    std::vector<double> work(values.size());
    constexpr int kBlocks = 100;
    auto run = [&](ExpKernel kernel) {
        return secondsOf([&] {
            for (int b = 0; b < kBlocks; b++) {
                work = values;
                expStepInPlace(kernel, step, work.data(), work.size());
                benchmark::DoNotOptimize(work.data());
            }
        });
    };
    std::vector<double> times;
    std::vector<double> scalarTimes;
    for (auto _ : state) {
        const double seconds = run(chosenExpKernel());
        scalarTimes.push_back(run(ExpKernel::Scalar));
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.SetLabel(std::string(nameOf(inputs)) + (step == ExpStep::Exp ? ", exp" : ", sigmoid") + ", " +
                   expKernelName(chosenExpKernel()));
    state.counters["ratio"] = median(times) / median(scalarTimes);
    state.counters["ns_per_value"] = 1e9 * median(times) / (kBlocks * kValues);
    state.counters["scalar_ns"] = 1e9 * median(scalarTimes) / (kBlocks * kValues);
}

void kinds(benchmark::internal::Benchmark* b)
{
    for (ExpStep step : {ExpStep::Exp, ExpStep::Sigmoid})
        for (Inputs inputs : {Inputs::Unsaturated, Inputs::Saturated, Inputs::Mixed, Inputs::OneSide})
            b->Args({static_cast<int>(inputs), static_cast<int>(step)});
}

BENCHMARK(BM_ExpStep)->Apply(kinds)->ArgNames({"inputs", "step"})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
