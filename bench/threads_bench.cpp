// The network problem's gradient and value over threads against one thread,
// measured side by side in one run: each round times every thread count
// once, in turn, and the table shows the medians and their ratios to one
// thread. Every thread count's gradient and value are checked to have the
// bits of one thread's. Beside them, a loop that shares nothing but the
// pool, each thread calling exp on its own numbers, shows the ratio this
// machine gives a split with nothing to wait for at each count, at the
// same moment: what the cores themselves allow.
//
// Then the whole program, mlptrain --solver lbfgs --max-iter 100 on a data
// file of 400 000 x 8 of two classes, at 4 and 8 threads against one, each
// round all three in turn, with the loop measured just before: its targets
// are printed as a limit, the ratio measured and whether it is met.
//
// threads_bench [rounds]   (default 15)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "problems/mlpproblem.h"
#include "runs.h"
#include "threads/threadpool.h"
#include "timing.h"

namespace {

using runs::Random;
using timing::median;
using timing::secondsOf;

constexpr int kUnits = 10;
// Patterns times weights that one timed sample evaluates at least, so that
// small sets are timed over many evaluations.
constexpr double kSampleWork = 4e6;

struct Size {
    int n;
    int d;
};
const Size kSizes[] = {{1000000, 8}, {100000, 16}, {10000, 64}, {1000, 4}};

std::vector<int> threadCounts(int cores)
{
    std::vector<int> counts;
    for (int n : {1, 2, 4, 8})
        if (n < cores)
            counts.push_back(n);
    counts.push_back(cores);
    return counts;
}

struct Workload {
    explicit Workload(Size size, const std::vector<int>& counts)
    {
        Random random(runs::kSeed + size.n + size.d);
        std::vector<double> inputs(static_cast<std::size_t>(size.n) * size.d);
        std::vector<double> targets(size.n);
        for (double& value : inputs)
            value = random.next();
        for (double& target : targets)
            target = random.next() > 0 ? 1.0 : 0.0;
        data.setData(size.d, std::move(inputs), std::move(targets));
        weights.resize(static_cast<std::size_t>(kUnits) * (size.d + 2));
        for (double& w : weights)
            w = random.next();
        for (int threads : counts) {
            networks.push_back(std::make_unique<MlpProblem>(kUnits, &data));
            networks.back()->setGradientMemo(false);  // every call a pass
            networks.back()->setThreads(threads);
        }
        const double work = static_cast<double>(size.n) * static_cast<double>(weights.size());
        evaluations = work >= kSampleWork ? 1 : static_cast<int>(kSampleWork / work);
    }
    Dataset data;
    std::vector<double> weights;
    std::vector<std::unique_ptr<MlpProblem>> networks;  // one for each thread count
    int evaluations;                                      // in one sample
};

// Seconds of one evaluation, medians over the rounds: [thread count].
struct Timings {
    std::vector<double> gradient;
    std::vector<double> value;
};

// The exp calls of the loop that shares nothing, about 40 ms on one core.
constexpr int kLoopCalls = 8000000;

double privateLoop(int first, int last)
{
    double sum = 0.0;
    for (int i = first; i < last; i++)
        sum = sum + std::exp(-1e-7 * i);
    return sum;
}

// Medians of the loop's seconds at each thread count, over the rounds, each
// round starting at another count.
std::vector<double> loopSeconds(const std::vector<int>& counts, int rounds)
{
    std::vector<std::unique_ptr<ThreadPool>> pools;
    for (int threads : counts)
        pools.push_back(std::make_unique<ThreadPool>(threads));
    std::vector<std::vector<double>> seconds(counts.size());
    std::vector<double> sums(static_cast<std::size_t>(counts.back()));
    for (int round = 0; round < rounds; round++) {
        for (std::size_t turn = 0; turn < counts.size(); turn++) {
            const std::size_t i = (turn + static_cast<std::size_t>(round)) % counts.size();
            ThreadPool& pool = *pools[i];
            seconds[i].push_back(secondsOf([&] {
                pool.run([&](int part) {
                    const ThreadPool::Range mine = ThreadPool::share(kLoopCalls, part, pool.threads());
                    sums[static_cast<std::size_t>(part)] = privateLoop(mine.first, mine.last);
                });
            }));
        }
    }
    std::vector<double> medians;
    for (const std::vector<double>& s : seconds)
        medians.push_back(median(s));
    return medians;
}

// The speed targets on 1 000 000 x 8 (ratios to one thread at 4 and 8
// threads) and on 1 000 x 4 (any count); false and a line for each missed.
struct Target {
    int n;
    int threads;  // 0: every count
    double most;
};
const Target kTargets[] = {{1000000, 4, 0.35}, {1000000, 8, 0.22}, {1000, 0, 1.05}};

bool meets(const Target& target, const Size& size, const std::vector<int>& counts, const Timings& t,
           const std::vector<double>& loop)
{
    if (target.n != size.n)
        return true;
    bool met = true;
    for (std::size_t i = 1; i < counts.size(); i++) {
        if (target.threads != 0 && target.threads != counts[i])
            continue;
        for (const auto& [name, seconds] : {std::pair{"gradient", &t.gradient}, std::pair{"value", &t.value}}) {
            const double ratio = (*seconds)[i] / (*seconds)[0];
            if (ratio > target.most) {
                std::printf("target missed: %d x %d, %s at %d threads %.3f (at most %.2f; the loop: %.3f)\n",
                            size.n, size.d, name, counts[i], ratio, target.most, loop[i] / loop[0]);
                met = false;
            }
        }
    }
    return met;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Timings measure(Workload& work, int rounds)
{
    const std::size_t counts = work.networks.size();
    std::vector<std::vector<double>> gradient(counts);
    std::vector<std::vector<double>> value(counts);
    for (int round = 0; round < rounds; round++) {
        // Each round starts at another thread count, so that none is always
        // timed first or after the same one.
        for (std::size_t turn = 0; turn < counts; turn++) {
            const std::size_t i = (turn + static_cast<std::size_t>(round)) % counts;
            MlpProblem& network = *work.networks[i];
            gradient[i].push_back(secondsOf([&] {
                                      for (int e = 0; e < work.evaluations; e++)
                                          (void)network.gradient(work.weights);
                                  }) /
                                  work.evaluations);
            value[i].push_back(secondsOf([&] {
                                   for (int e = 0; e < work.evaluations; e++)
                                       (void)network.funmin(work.weights);
                               }) /
                               work.evaluations);
        }
    }
    Timings t;
    for (std::size_t i = 0; i < counts; i++) {
        t.gradient.push_back(median(gradient[i]));
        t.value.push_back(median(value[i]));
    }
    return t;
}

bool checkBits(Workload& work)
{
    MlpProblem& one = *work.networks[0];
    const std::vector<double> gradient = one.gradient(work.weights);
    const double value = one.funmin(work.weights);
    for (const std::unique_ptr<MlpProblem>& network : work.networks)
        if (!sameBits(network->gradient(work.weights), gradient) || !sameBits(network->funmin(work.weights), value))
            return false;
    return true;
}

// The program's status for a run that stopped at --max-iter.
constexpr int kStoppedAtLimit = 3;

// Seconds of the program's run with its output to /dev/null; -1 when it
// could not be run or failed.
double processSeconds(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = -1;
    const double seconds = secondsOf([&] {
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            waitpid(child, &status, 0);
    });
    posix_spawn_file_actions_destroy(&actions);
    const bool ran = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kStoppedAtLimit);
    return ran ? seconds : -1.0;
}

const int kProcessThreads[] = {1, 4, 8};
constexpr double kProcessAtEight = 0.30;   // at most, of one thread
constexpr double kProcessOverLoop = 1.2;   // at 4 threads, at most times the loop's ratio

bool printTarget(const char* name, double limit, double measured)
{
    const bool met = measured >= 0.0 && measured <= limit;
    std::printf("%-60s %8.3f %8.3f  %s\n", name, limit, measured, met ? "met" : "NOT MET");
    return met;
}

// The whole program's ratios to one thread and their targets; false when
// one is not met.
bool processTargets(int rounds)
{
    const std::string path = "/tmp/mlptrain-threads-bench-400000x8.dat";
    Dataset data;
    runs::fillBanded(data, 400000, 8, 2);
    data.saveData(path.c_str());
    const std::vector<int> counts(std::begin(kProcessThreads), std::end(kProcessThreads));
    const std::vector<double> loop = loopSeconds(counts, rounds);
    std::vector<std::vector<double>> seconds(counts.size());
    for (int round = 0; round < rounds; round++) {
        for (std::size_t turn = 0; turn < counts.size(); turn++) {
            const std::size_t i = (turn + static_cast<std::size_t>(round)) % counts.size();
            seconds[i].push_back(processSeconds({MLPTRAIN_BINARY, "--solver", "lbfgs", "--max-iter", "100",
                                                 "--threads", std::to_string(counts[i]), path}));
        }
    }
    std::remove(path.c_str());
    std::vector<double> medians;
    for (const std::vector<double>& s : seconds)
        medians.push_back(*std::min_element(s.begin(), s.end()) < 0.0 ? -1.0 : median(s));
    std::printf("\nmlptrain --solver lbfgs --max-iter 100, 400000 x 8 of two classes, whole process, medians of %d\n",
                rounds);
    for (std::size_t i = 0; i < counts.size(); i++)
        std::printf("%7d threads %8.3f s  ratio %6.3f  loop %6.3f\n", counts[i], medians[i], medians[i] / medians[0],
                    loop[i] / loop[0]);
    std::printf("%-60s %8s %8s\n", "target", "limit", "measured");
    const double atFour = medians[1] / medians[0];
    const bool eight = printTarget("whole process, 8 threads / 1 thread", kProcessAtEight, medians[2] / medians[0]);
    const bool four = printTarget("whole process, 4 threads / 1 thread, over the loop's ratio", kProcessOverLoop,
                                  atFour / (loop[1] / loop[0]));
    return eight && four;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds < 1) {
        std::fprintf(stderr, "threads_bench: '%s' is not a number of rounds\n", argv[1]);
        return 2;
    }
    const int cores = ThreadPool::availableCores();
    const std::vector<int> counts = threadCounts(cores);
    std::printf("cores used: %d; %d units; medians of %d rounds, ms an evaluation\n", cores, kUnits, rounds);
    const std::vector<double> loop = loopSeconds(counts, rounds);
    std::printf("%-12s %7s %10s %7s %10s %7s %7s\n", "set", "threads", "gradient", "ratio", "value", "ratio", "loop");
    bool same = true;
    bool met = true;
    for (const Size& size : kSizes) {
        Workload work(size, counts);
        same = checkBits(work) && same;
        const Timings t = measure(work, rounds);
        for (std::size_t i = 0; i < counts.size(); i++) {
            char set[32];
            std::snprintf(set, sizeof set, "%d x %d", size.n, size.d);
            std::printf("%-12s %7d %10.3f %7.3f %10.3f %7.3f %7.3f\n", set, counts[i], 1e3 * t.gradient[i],
                        t.gradient[i] / t.gradient[0], 1e3 * t.value[i], t.value[i] / t.value[0],
                        loop[i] / loop[0]);
        }
        for (const Target& target : kTargets)
            met = meets(target, size, counts, t, loop) && met;
    }
    std::printf("loop: the ratio of a loop that shares nothing, what this machine's cores give\n");
    met = processTargets(std::min(rounds, 5)) && met;
    if (met)
        std::printf("every target met\n");
    std::printf("%s\n", same ? "every thread count: the bits of one thread" : "BITS DIFFER from one thread");
    return same ? 0 : 1;
}
