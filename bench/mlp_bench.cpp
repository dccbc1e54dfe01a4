// Speed of the network problem against the least work an exact pass must
// do, written plainly below ("floors"), measured in the same run: every
// measured benchmark times its floor in alternation with itself and reports
// the ratio of the medians as the counter "ratio".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "problems/classifierproblem.h"
#include "data/datafile.h"
#include "data/dataset.h"
#include "solvers/gradientwithls.h"
#include "solvers/lbfgs.h"
#include "problems/mlpproblem.h"
#include "runs.h"

namespace {

using runs::kHiddenUnits;
using runs::kSeed;
using runs::Random;
using runs::writeDataFile;
using timing::median;
using timing::secondsOf;

struct Size {
    int n;
    int d;
};
const Size kSizes[] = {{1000, 4}, {100000, 4}, {1000000, 4}, {100000, 16}, {1000000, 8}, {100000, 64}};
constexpr int kSizeCount = static_cast<int>(sizeof kSizes / sizeof kSizes[0]);

// One synthetic training set: the Dataset that the library reads and a
// flat copy for the floors, two classes of targets.
struct Workload {
    explicit Workload(Size size) : d(size.d), n(size.n)
    {
        Random random(kSeed + size.n + size.d);
        std::vector<std::vector<double>> rows(n, std::vector<double>(d));
        std::vector<double> targets(n);
        for (int i = 0; i < n; i++) {
            for (double& value : rows[i])
                value = random.next();
            targets[i] = rows[i][0] + rows[i][d - 1] > 0 ? 1.0 : 0.0;
            flat.insert(flat.end(), rows[i].begin(), rows[i].end());
        }
        y = targets;
        data.setData(rows, targets);
        network = std::make_unique<MlpProblem>(kHiddenUnits, &data);
        network->setGradientMemo(false);  // every call a pass: these benchmarks time passes
        weights.resize(kHiddenUnits * (d + 2));
        for (double& w : weights)
            w = random.next();
    }
    int d;
    int n;
    Dataset data;
    std::vector<double> flat;  // row after row, for the floors
    std::vector<double> y;
    std::unique_ptr<MlpProblem> network;
    std::vector<double> weights;
};

Workload& workload(int index)
{
    static std::map<int, std::unique_ptr<Workload>> made;
    std::unique_ptr<Workload>& w = made[index];
    if (!w)
        w = std::make_unique<Workload>(kSizes[index]);
    return *w;
}

double sig(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

// The least work of one pattern: for each unit, the weighted sum in the
// specified order and one sigmoid (kept in s); the output sum.
double floorOutput(const double* x, const std::vector<double>& w, int d, double* s)
{
    double out = 0.0;
    for (int k = 0; k < kHiddenUnits; k++) {
        const double* block = &w[k * (d + 2)];
        double a = 0.0;
        for (int j = 0; j < d; j++)
            a = a + block[1 + j] * x[j];
        a = a + block[d + 1];
        s[k] = sig(a);
        out = out + s[k] * block[0];
    }
    return out;
}

// The objective floor: the output of every pattern and its squared error.
double objectiveFloor(const Workload& work, const std::vector<double>& w)
{
    const int d = work.d;
    double s[kHiddenUnits];
    double sum = 0.0;
    for (int i = 0; i < work.n; i++) {
        const double e = floorOutput(&work.flat[static_cast<size_t>(i) * d], w, d, s) - work.y[i];
        sum = sum + e * e;
    }
    return sum;
}

// The gradient floor: the same pass, and from the same sigmoid values the
// output, the error and the derivative terms added into the gradient.
std::vector<double> gradientFloor(const Workload& work, const std::vector<double>& w)
{
    const int d = work.d;
    std::vector<double> g(w.size(), 0.0);
    double s[kHiddenUnits];
    for (int i = 0; i < work.n; i++) {
        const double* x = &work.flat[static_cast<size_t>(i) * d];
        const double e = floorOutput(x, w, d, s) - work.y[i];
        for (int k = 0; k < kHiddenUnits; k++) {
            const int p = k * (d + 2);
            const double h = (1.0 - s[k]) * s[k];
            g[p] = s[k] * e + g[p];
            for (int j = 0; j < d; j++)
                g[p + 1 + j] = ((x[j] * h) * w[p]) * e + g[p + 1 + j];
            g[p + d + 1] = (w[p] * h) * e + g[p + d + 1];
        }
    }
    for (double& v : g)
        v = v + v;
    return g;
}

// The fastest exact pass written plainly: the ten units' sums as ten
// independent chains, each in the specified order (the weights laid out
// input by input), then exp over a block of patterns, then the output, the
// error and the gradient terms. It gives the library's bits; a ratio to it
// says how far from the limit of the scalar exp the library is.
constexpr int kBlock = 64;

struct FastWeights {
    FastWeights(const std::vector<double>& w, int d) : byInput(static_cast<size_t>(d) * kHiddenUnits)
    {
        for (int k = 0; k < kHiddenUnits; k++) {
            const double* block = &w[k * (d + 2)];
            out[k] = block[0];
            bias[k] = block[d + 1];
            for (int j = 0; j < d; j++)
                byInput[static_cast<size_t>(j) * kHiddenUnits + k] = block[1 + j];
        }
    }
    std::vector<double> byInput;  // [j * H + k]
    double out[kHiddenUnits];
    double bias[kHiddenUnits];
};

// The sigmoid values of `count` patterns from `start`, s[p * H + k].
void fastSigmoids(const Workload& work, const FastWeights& fw, int start, int count, double* s)
{
    const int d = work.d;
    for (int p = 0; p < count; p++) {
        const double* x = &work.flat[static_cast<size_t>(start + p) * d];
        double a[kHiddenUnits] = {};
        for (int j = 0; j < d; j++) {
            const double* wj = &fw.byInput[static_cast<size_t>(j) * kHiddenUnits];
            for (int k = 0; k < kHiddenUnits; k++)
                a[k] = a[k] + wj[k] * x[j];
        }
        for (int k = 0; k < kHiddenUnits; k++)
            s[p * kHiddenUnits + k] = -(a[k] + fw.bias[k]);
    }
    for (int m = 0; m < count * kHiddenUnits; m++)
        s[m] = std::exp(s[m]);
    for (int m = 0; m < count * kHiddenUnits; m++)
        s[m] = 1.0 / (1.0 + s[m]);
}

double fastOutput(const FastWeights& fw, const double* s)
{
    double out = 0.0;
    for (int k = 0; k < kHiddenUnits; k++)
        out = out + s[k] * fw.out[k];
    return out;
}

double fastObjective(const Workload& work, const std::vector<double>& w)
{
    const FastWeights fw(w, work.d);
    double s[kBlock * kHiddenUnits];
    double sum = 0.0;
    for (int start = 0; start < work.n; start += kBlock) {
        const int count = std::min(kBlock, work.n - start);
        fastSigmoids(work, fw, start, count, s);
        for (int p = 0; p < count; p++) {
            const double e = fastOutput(fw, s + p * kHiddenUnits) - work.y[start + p];
            sum = sum + e * e;
        }
    }
    return sum;
}

std::vector<double> fastGradient(const Workload& work, const std::vector<double>& w)
{
    const int d = work.d;
    const FastWeights fw(w, d);
    std::vector<double> g(w.size(), 0.0);
    double s[kBlock * kHiddenUnits];
    for (int start = 0; start < work.n; start += kBlock) {
        const int count = std::min(kBlock, work.n - start);
        fastSigmoids(work, fw, start, count, s);
        for (int p = 0; p < count; p++) {
            const double* x = &work.flat[static_cast<size_t>(start + p) * d];
            const double* sp = s + p * kHiddenUnits;
            const double e = fastOutput(fw, sp) - work.y[start + p];
            for (int k = 0; k < kHiddenUnits; k++) {
                double* block = &g[k * (d + 2)];
                const double v = fw.out[k];
                const double h = (1.0 - sp[k]) * sp[k];
                block[0] = sp[k] * e + block[0];
                for (int j = 0; j < d; j++)
                    block[1 + j] = ((x[j] * h) * v) * e + block[1 + j];
                block[d + 1] = (v * h) * e + block[d + 1];
            }
        }
    }
    for (double& v : g)
        v = v + v;
    return g;
}

// Ratios measured in this run, for the summary after all benchmarks; a
// benchmark runs more than once while its iteration count is chosen, and
// the last run, the longest, is the one that counts.
struct Target {
    double limit;
    double measured;
};
std::map<std::string, Target>& targets()
{
    static std::map<std::string, Target> all;
    return all;
}

void record(const std::string& name, double limit, double measured)
{
    targets()[name] = {limit, measured};
}

std::string sizeName(int index)
{
    return std::to_string(kSizes[index].n) + "x" + std::to_string(kSizes[index].d);
}

// Times `measured` (the benchmark's own time) and `floor` in alternation
// and reports median(measured) / median(floor) as "ratio".
template <class Measured, class Floor>
void againstFloor(benchmark::State& state, const std::string& target, double limit, Measured measured,
                  Floor floor)
{
    std::vector<double> measuredTimes;
    std::vector<double> floorTimes;
    for (auto _ : state) {
        floorTimes.push_back(secondsOf(floor));
        const double seconds = secondsOf(measured);
        measuredTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double ratio = median(measuredTimes) / median(floorTimes);
    state.counters["ratio"] = ratio;
    if (!target.empty())
        record(target, limit, ratio);
}

void BM_Funmin(benchmark::State& state)
{
    Workload& work = workload(static_cast<int>(state.range(0)));
    againstFloor(state, "funmin / objective floor, " + sizeName(state.range(0)), 1.10,
                 [&] { benchmark::DoNotOptimize(work.network->funmin(work.weights)); },
                 [&] { benchmark::DoNotOptimize(objectiveFloor(work, work.weights)); });
}

void BM_Gradient(benchmark::State& state)
{
    Workload& work = workload(static_cast<int>(state.range(0)));
    againstFloor(state, "gradient / gradient floor, " + sizeName(state.range(0)), 1.10,
                 [&] { benchmark::DoNotOptimize(work.network->gradient(work.weights)); },
                 [&] { benchmark::DoNotOptimize(gradientFloor(work, work.weights)); });
}

// Against the fastest exact loop; checked bit for bit first.
void BM_FunminFast(benchmark::State& state)
{
    Workload& work = workload(static_cast<int>(state.range(0)));
    const double library = work.network->funmin(work.weights);
    const double fast = fastObjective(work, work.weights);
    if (std::memcmp(&library, &fast, sizeof library) != 0)
        state.SkipWithError("the fast objective loop does not give the library's bits");
    againstFloor(state, "funmin / fast objective loop, " + sizeName(state.range(0)), 0.50,
                 [&] { benchmark::DoNotOptimize(work.network->funmin(work.weights)); },
                 [&] { benchmark::DoNotOptimize(fastObjective(work, work.weights)); });
}

void BM_GradientFast(benchmark::State& state)
{
    Workload& work = workload(static_cast<int>(state.range(0)));
    if (work.network->gradient(work.weights) != fastGradient(work, work.weights))
        state.SkipWithError("the fast gradient loop does not give the library's bits");
    againstFloor(state, "gradient / fast gradient loop, " + sizeName(state.range(0)), 0.55,
                 [&] { benchmark::DoNotOptimize(work.network->gradient(work.weights)); },
                 [&] { benchmark::DoNotOptimize(fastGradient(work, work.weights)); });
}

void BM_ClassTestError(benchmark::State& state)
{
    Workload& work = workload(static_cast<int>(state.range(0)));
    work.network->setWeights(work.weights);
    againstFloor(state, "", 0.0,
                 [&] { benchmark::DoNotOptimize(work.network->getClassTestError(&work.data)); },
                 [&] { benchmark::DoNotOptimize(objectiveFloor(work, work.weights)); });
}

void BM_ObjectiveFloor(benchmark::State& state)
{
    Workload& work = workload(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(objectiveFloor(work, work.weights));
}

void BM_GradientFloor(benchmark::State& state)
{
    Workload& work = workload(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(gradientFloor(work, work.weights));
}

// The network problem, keeping every point it is asked about, so that the
// floors can be run at the very points a descent iteration evaluates (the
// cost of exp depends on its argument).
class RecordingNetwork : public MlpProblem {
public:
    RecordingNetwork(Dataset* train) : MlpProblem(kHiddenUnits, train) { setGradientMemo(false); }
    double funmin(const std::vector<double>& x) override
    {
        valuePoints.push_back(x);
        return MlpProblem::funmin(x);
    }
    std::vector<double> gradient(const std::vector<double>& x) override
    {
        gradientPoints.push_back(x);
        return MlpProblem::gradient(x);
    }
    std::vector<std::vector<double>> valuePoints;
    std::vector<std::vector<double>> gradientPoints;
};

// Time of the loops `objective` and `gradient` at the points the network
// was asked about.
double secondsAtPoints(const RecordingNetwork& network, const Workload& work,
                       double (*objective)(const Workload&, const std::vector<double>&),
                       std::vector<double> (*gradient)(const Workload&, const std::vector<double>&))
{
    return secondsOf([&] {
        for (const std::vector<double>& point : network.valuePoints)
            benchmark::DoNotOptimize(objective(work, point));
        for (const std::vector<double>& point : network.gradientPoints)
            benchmark::DoNotOptimize(gradient(work, point));
    });
}

// The first descent iteration of the solver from the start point of seed 1
// at rate 0.001 (19 counted objective and 20 gradient evaluations, every one
// a pass: the memo is off), against the fast loops and the floors at the
// same points. Every time from the same start: iterations that follow one
// another march the weights of the larger sets out to sums beyond the
// vector range of exp, where the scalar call takes every value.
void BM_GoldenIteration(benchmark::State& state)
{
    Workload& work = workload(static_cast<int>(state.range(0)));
    RecordingNetwork network(&work.data);
    std::vector<double> iterationTimes;
    std::vector<double> fastTimes;
    std::vector<double> floorTimes;
    for (auto _ : state) {
        std::srand(1);
        GradientWithLS solver(&network);
        network.valuePoints.clear();
        network.gradientPoints.clear();
        const double seconds = secondsOf([&] {
            solver.setRate(0.001);
            solver.updateRate();
            solver.updatePoint();
            benchmark::DoNotOptimize(network.grms(solver.getbestx()));
        });
        iterationTimes.push_back(seconds);
        state.SetIterationTime(seconds);
        fastTimes.push_back(secondsAtPoints(network, work, fastObjective, fastGradient));
        floorTimes.push_back(secondsAtPoints(network, work, objectiveFloor, gradientFloor));
        if (network.valuePoints.size() != 19 || network.gradientPoints.size() != 20)
            state.SkipWithError("not 19 objective and 20 gradient evaluations");
    }
    const double fastRatio = median(iterationTimes) / median(fastTimes);
    const double floorRatio = median(iterationTimes) / median(floorTimes);
    state.counters["ratio"] = fastRatio;
    state.counters["floor_ratio"] = floorRatio;
    record("golden iteration / (19 objective + 20 gradient fast loops), " + sizeName(state.range(0)), 0.50,
           fastRatio);
    record("golden iteration / (19 objective + 20 gradient floors), " + sizeName(state.range(0)), 1.10,
           floorRatio);
}

// The classifier's value and gradient in one pass against the network's
// (statFunminGradient, memo off), on the same inputs, with the same ten
// hidden units and the same hidden weights, timed in alternation: what the
// K outputs, their softmax and their log-sum-exp cost beyond the hidden
// layer. Two classes tell what one logistic output in their place would
// save at most: the softmax pair's cost beyond the network's one output.
struct ClassifierCase {
    int size;  // of kSizes
    int classes;
    double limit;  // of the ratio
};
const ClassifierCase kClassifierCases[] = {{3, 3, 1.3}, {3, 2, 1.3}, {3, 10, 2.5}};
constexpr int kClassifierCaseCount = static_cast<int>(sizeof kClassifierCases / sizeof kClassifierCases[0]);

struct ClassifierWork {
    ClassifierWork(const Workload& work, int classes)
    {
        const int d = work.d;
        std::vector<double> targets(work.n);
        for (int i = 0; i < work.n; i++) {
            const double x = work.flat[static_cast<size_t>(i) * d];
            targets[i] = std::min(classes - 1, static_cast<int>((x + 1.0) * 0.5 * classes));
        }
        data.setData(d, std::vector<double>(work.flat), std::move(targets));
        classifier = std::make_unique<ClassifierProblem>(kHiddenUnits, classes, &data);
        classifier->setGradientMemo(false);
        // The network's hidden weights without their output weights, then
        // output weights drawn afresh.
        for (int k = 0; k < kHiddenUnits; k++) {
            const auto block = work.weights.begin() + k * (d + 2);
            weights.insert(weights.end(), block + 1, block + d + 2);
        }
        Random random(kSeed + static_cast<uint64_t>(classes));
        weights.resize(classifier->getDimension());
        for (size_t m = static_cast<size_t>(kHiddenUnits) * (d + 1); m < weights.size(); m++)
            weights[m] = random.next();
    }
    Dataset data;
    std::unique_ptr<ClassifierProblem> classifier;
    std::vector<double> weights;
};

void BM_ClassifierPass(benchmark::State& state)
{
    const ClassifierCase& c = kClassifierCases[state.range(0)];
    Workload& work = workload(c.size);
    ClassifierWork classify(work, c.classes);
    ClassifierProblem& classifier = *classify.classifier;
    std::vector<double> g;
    const std::string name = std::to_string(c.classes) + " classes, " + sizeName(c.size);
    againstFloor(state, "classifier / network value and gradient, " + name, c.limit,
                 [&] { benchmark::DoNotOptimize(classifier.statFunminGradient(classify.weights, g)); },
                 [&] { benchmark::DoNotOptimize(work.network->statFunminGradient(work.weights, g)); });
}

// funmin's cost per pattern on 1 000 000 x 4 against 100 000 x 4.
void BM_FunminScaling(benchmark::State& state)
{
    Workload& large = workload(2);
    Workload& small = workload(1);
    std::vector<double> largeTimes;
    std::vector<double> smallTimes;
    for (auto _ : state) {
        smallTimes.push_back(secondsOf([&] { benchmark::DoNotOptimize(small.network->funmin(small.weights)); }));
        const double seconds = secondsOf([&] { benchmark::DoNotOptimize(large.network->funmin(large.weights)); });
        largeTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double ratio = (median(largeTimes) / large.n) / (median(smallTimes) / small.n);
    state.counters["ratio"] = ratio;
    record("funmin per pattern, 1000000x4 / 100000x4", 1.15, ratio);
}

// Reading a 1 000 000 x 8 data file with the program's checking reader.
void BM_ReadDataFile(benchmark::State& state)
{
    const std::string path = "/tmp/mlptrain-bench-1000000x8.dat";
    workload(4).data.saveData(path.c_str());
    FILE* file = std::fopen(path.c_str(), "r");
    std::fseek(file, 0, SEEK_END);
    const long bytes = std::ftell(file);
    std::fclose(file);
    for (auto _ : state) {
        Dataset data;
        DataFileReport report;
        if (!readDataFile(path.c_str(), data, report))
            state.SkipWithError(report.problem.c_str());
        benchmark::DoNotOptimize(data.count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    std::remove(path.c_str());
}

// Runs argv[0] with stdout to /dev/null and answers its peak resident size
// in KiB, or -1 when it cannot be started.
long peakOfChild(const char* const* argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child)
        return -1;
    return usage.ru_maxrss;
}

// A process started from this one begins with its peak resident size, as
// it shares this one's memory until it replaces its program; so the run is
// started from a fresh copy of this program that holds nothing, in this
// mode, which writes the peak to `result`.
constexpr const char* kPeakMode = "--peak-memory-of";

int reportPeakOfChild(const char* result, const char* const* argv)
{
    FILE* out = std::fopen(result, "w");
    if (out == nullptr)
        return 1;
    std::fprintf(out, "%ld\n", peakOfChild(argv));
    return std::fclose(out) == 0 ? 0 : 1;
}

// Peak resident size of a whole run of the program (one iteration) on
// 1 000 000 training patterns of d inputs and 1 000 test patterns, in MiB,
// against 1.25 times the size of the training values, 8 n (d + 1) bytes,
// and 16 MiB; with two classes of targets, or as many as patterns.
void BM_PeakMemory(benchmark::State& state)
{
    const int d = static_cast<int>(state.range(0));
    const bool continuous = state.range(1) != 0;
    const int n = 1000000;
    const std::string name = "1000000x" + std::to_string(d) + (continuous ? ", a class a pattern" : "");
    const std::string prefix = "/tmp/mlptrain-bench-memory-" + std::to_string(d) + (continuous ? "c" : "");
    const std::string train = prefix + ".train";
    const std::string test = prefix + ".test";
    const std::string result = prefix + ".peak";
    writeDataFile(train, n, d, continuous);
    writeDataFile(test, 1000, d, continuous);
    double peak = 0.0;
    for (auto _ : state) {
        const char* argv[] = {"/proc/self/exe", kPeakMode, result.c_str(), MLPTRAIN_BINARY, "--max-iter", "1",
                              train.c_str(), test.c_str(), nullptr};
        long kib = -1;
        FILE* in = peakOfChild(argv) >= 0 ? std::fopen(result.c_str(), "r") : nullptr;
        if (in != nullptr) {
            if (std::fscanf(in, "%ld", &kib) != 1)
                kib = -1;
            std::fclose(in);
        }
        if (kib < 0) {
            state.SkipWithError("mlptrain could not be run");
            break;
        }
        peak = static_cast<double>(kib) / 1024.0;
    }
    for (const std::string& path : {train, test, result})
        std::remove(path.c_str());
    const double limit = (1.25 * 8.0 * n * (d + 1) + 16.0 * 1048576.0) / 1048576.0;
    state.counters["peak_MiB"] = peak;
    record("peak memory of a run in MiB, " + name, limit, peak);
}

// Time to fit: both solvers from the same start. Descent runs to its stop
// test or its iteration budget, which keeps each case to seconds; lbfgs then
// runs until it reaches descent's training error, and once more to its own
// stop test or budget. Descent does not converge on the smooth targets
// within its budget (on 100 000 patterns its fixed start rate overshoots);
// on the small linear one it does.
double smooth(const std::vector<double>& x)
{
    return std::sin(2.0 * x[0]) + 0.5 * x[1] * x[x.size() - 1];
}

double linear(const std::vector<double>& x)
{
    return 0.5 * x[0] - 0.3 * x[1];
}

struct FitCase {
    int n;
    int d;
    double (*target)(const std::vector<double>& x);
    long long descentBudget;  // iterations
    long long lbfgsBudget;
};
const FitCase kFitCases[] = {{1000, 4, smooth, 3000, 100000},
                             {1000, 16, smooth, 3000, 100000},
                             {100000, 4, smooth, 20, 300},
                             {100000, 16, smooth, 20, 300},
                             {100, 2, linear, 50000, 100000}};

struct Fit {
    bool converged;
    long long evaluations;
    double seconds;
    double trainError;
};

Dataset& fitData(int index)
{
    static std::map<int, std::unique_ptr<Dataset>> made;
    std::unique_ptr<Dataset>& data = made[index];
    if (!data) {
        const FitCase& c = kFitCases[index];
        Random random(kSeed + 7 * c.n + c.d);
        std::vector<std::vector<double>> rows(c.n, std::vector<double>(c.d));
        std::vector<double> targets(c.n);
        for (int i = 0; i < c.n; i++) {
            for (double& value : rows[i])
                value = random.next();
            targets[i] = c.target(rows[i]);
        }
        data = std::make_unique<Dataset>();
        data->setData(rows, targets);
    }
    return *data;
}

// The network, asking the run to end once a value reaches the target.
class ReachingNetwork : public MlpProblem {
public:
    ReachingNetwork(Dataset* train, double target) : MlpProblem(kHiddenUnits, train), target_(target) {}
    double statFunminGradient(const std::vector<double>& x, std::vector<double>& g) override
    {
        const double value = MlpProblem::statFunminGradient(x, g);
        if (value <= target_)
            reached = 1;
        return value;
    }
    volatile std::sig_atomic_t reached = 0;

private:
    double target_;
};

template <class Solver>
Fit fitWith(Dataset& data, long long budget, double target = -1.0)
{
    std::srand(1);
    ReachingNetwork network(&data, target);
    Solver solver(&network);
    solver.setProgressOutput(nullptr);
    solver.setMaxIterations(budget);
    SolveOutcome outcome{SolveEnd::Converged, 0, 0.0, 0.0};
    const double seconds = secondsOf([&] { outcome = solver.Solve(&network.reached); });
    network.setWeights(solver.getbestx());
    return {outcome.end == SolveEnd::Converged, network.getFunctionCalls(), seconds, network.getTrainError()};
}

void report(benchmark::State& state, const char* name, const Fit& fit)
{
    const std::string prefix = name;
    state.counters[prefix + "_converged"] = fit.converged;
    state.counters[prefix + "_evals"] = static_cast<double>(fit.evaluations);
    state.counters[prefix + "_s"] = fit.seconds;
    state.counters[prefix + "_error"] = fit.trainError;
}

// The runs of runs.h with the gradient memo off and on, in alternation, in
// the same binary: what the memo alone saves. The time before this
// library's speed work (the memo, and the storage its passes and L-BFGS
// reuse) is measured by before_after.py, against a build of that commit.
void BM_GradientMemo(benchmark::State& state)
{
    const runs::RunCase& c = runs::kRunCases[state.range(0)];
    Dataset& data = runs::runData(c);
    std::FILE* progress = std::fopen("/dev/null", "w");
    std::vector<double> offTimes;
    std::vector<double> onTimes;
    runs::TimedRun on{};
    auto withMemo = [&](bool memo) {
        return runs::timedRun(c, data, [memo](MlpProblem& network) { network.setGradientMemo(memo); }, progress);
    };
    bool offFirst = true;
    for (auto _ : state) {
        // Each goes first in every other round, so that neither gains from
        // the order.
        runs::TimedRun off{};
        if (offFirst) {
            off = withMemo(false);
            on = withMemo(true);
        } else {
            on = withMemo(true);
            off = withMemo(false);
        }
        offFirst = !offFirst;
        const bool same = off.iterations == on.iterations && off.weights.size() == on.weights.size() &&
                          std::memcmp(off.weights.data(), on.weights.data(), on.weights.size() * sizeof(double)) == 0;
        if (!same)
            state.SkipWithError("the memo changed the run");
        offTimes.push_back(off.seconds);
        onTimes.push_back(on.seconds);
        state.SetIterationTime(on.seconds);
    }
    std::fclose(progress);
    state.counters["ratio"] = median(onTimes) / median(offTimes);
    state.counters["iterations"] = static_cast<double>(on.iterations);
    state.counters["off_s"] = median(offTimes);
    state.counters["on_s"] = median(onTimes);
}

void BM_TimeToFit(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const FitCase& c = kFitCases[index];
    Dataset& data = fitData(index);
    Fit descent{};
    Fit toDescent{};
    Fit lbfgs{};
    for (auto _ : state) {
        descent = fitWith<GradientWithLS>(data, c.descentBudget);
        toDescent = fitWith<LBFGS>(data, c.lbfgsBudget, descent.trainError);
        lbfgs = fitWith<LBFGS>(data, c.lbfgsBudget);
        state.SetIterationTime(lbfgs.seconds);
    }
    report(state, "descent", descent);
    report(state, "lbfgs_to_descent", toDescent);
    report(state, "lbfgs", lbfgs);
    const std::string size = std::to_string(c.n) + "x" + std::to_string(c.d);
    record("lbfgs / descent time to descent's training error, " + size, 0.1, toDescent.seconds / descent.seconds);
    record("lbfgs / descent training error, " + size, 1.0, lbfgs.trainError / descent.trainError);
    if (descent.converged) {
        record("lbfgs / descent evaluations to converge, " + size, 0.02,
               static_cast<double>(lbfgs.evaluations) / static_cast<double>(descent.evaluations));
    }
}

void allSizes(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < kSizeCount; i++)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

void smallerSizes(benchmark::internal::Benchmark* b)
{
    for (int i : {0, 1, 3, 5})
        b->Arg(i);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ObjectiveFloor)->Apply(allSizes);
BENCHMARK(BM_Funmin)->Apply(allSizes)->UseManualTime();
BENCHMARK(BM_GradientFloor)->Apply(allSizes);
BENCHMARK(BM_Gradient)->Apply(allSizes)->UseManualTime();
BENCHMARK(BM_ClassTestError)->Apply(allSizes)->UseManualTime();
BENCHMARK(BM_FunminFast)->Apply(allSizes)->UseManualTime();
BENCHMARK(BM_GradientFast)->Apply(allSizes)->UseManualTime();
BENCHMARK(BM_ClassifierPass)->DenseRange(0, kClassifierCaseCount - 1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_GoldenIteration)->Apply(smallerSizes)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_FunminScaling)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PeakMemory)->Args({1, 0})->Args({1, 1})->Args({8, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond)->Iterations(3);
// Each case as many rounds as runs.h gives it.
const bool kGradientMemoRegistered = [] {
    for (int i = 0; i < runs::kRunCaseCount; i++) {
        benchmark::RegisterBenchmark("BM_GradientMemo", BM_GradientMemo)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(runs::kRunCases[i].rounds);
    }
    return true;
}();
BENCHMARK(BM_TimeToFit)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void printTargets()
{
    std::printf("\n%-70s %8s %8s  %s\n", "target", "limit", "measured", "");
    bool allMet = true;
    for (const auto& [name, t] : targets()) {
        const bool met = t.measured <= t.limit;
        allMet = allMet && met;
        std::printf("%-70s %8.2f %8.3f  %s\n", name.c_str(), t.limit, t.measured, met ? "met" : "NOT MET");
    }
    std::printf("%s\n", allMet ? "every target met" : "some targets not met");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], kPeakMode) == 0)
        return reportPeakOfChild(argv[2], argv + 3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTargets();
    return 0;
}
