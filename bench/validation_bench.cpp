// What --validation costs an iteration: a run's iteration with the
// held-out error measured after every move, against a plain run's iteration
// plus one error pass, measured side by side in one run. Each round times a
// plain run, a validated run and the error passes once, in turn; the table
// shows the medians. The runs are the program's default (seed 1, ten units,
// descent with the golden search, progress lines to /dev/null) on generated
// sets, a fifth held out as --validation 0.2 holds it out of the whole.
//
// validation_bench [rounds]   (default 15)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "problems/classifierproblem.h"
#include "problems/mlpproblem.h"
#include "runs.h"
#include "solvers/gradientwithls.h"
#include "timing.h"

namespace {

using timing::median;
using timing::secondsOf;

constexpr int kUnits = 10;
constexpr int kClasses = 3;
// Error passes a timed sample makes at least, so that one is timed over many.
constexpr long long kSampleWork = 4000000;
// The validated iteration over the plain one plus an error pass.
constexpr double kLimit = 1.05;

enum class Kind { Regression, Classifier };
struct Case {
    const char* name;
    Kind kind;
    int train;
    int held;  // a quarter of train: --validation 0.2 of the whole
    int inputs;
    int threads;
    long long iterations;  // short of the stop test
};
// The last is large enough that its passes, the error pass's too, are shared out.
const Case kCases[] = {{"regression 1000x4", Kind::Regression, 800, 200, 4, 1, 100},
                       {"classifier 1000x4", Kind::Classifier, 800, 200, 4, 1, 100},
                       {"regression 50000x8, 4 threads", Kind::Regression, 40000, 10000, 8, 4, 30}};

// The held-out error the program stops on, as its --validation measures it.
template <class Network>
class HeldOut final : public HeldOutError {
    Network& network;
    Dataset& held;

public:
    HeldOut(Network& n, Dataset& d) : network(n), held(d) {}
    double errorAt(const std::vector<double>& x) override
    {
        network.setWeights(x);
        return error(network, held);
    }
    static double error(MlpProblem& n, Dataset& d) { return n.getTestError(&d); }
    static double error(ClassifierProblem& n, Dataset& d) { return n.getTestLoss(&d); }
};

struct Sets {
    Dataset train;
    Dataset held;
    int threads;
};

std::unique_ptr<MlpProblem> makeNetwork(Sets& sets, MlpProblem*)
{
    auto network = std::make_unique<MlpProblem>(kUnits, &sets.train);
    network->setThreads(sets.threads);
    return network;
}

std::unique_ptr<ClassifierProblem> makeNetwork(Sets& sets, ClassifierProblem*)
{
    auto network = std::make_unique<ClassifierProblem>(kUnits, kClasses, &sets.train);
    network->setThreads(sets.threads);
    return network;
}

// Seconds an iteration of one run from seed 1, validated or not, and the
// run's last point.
template <class Network>
double iterationSeconds(Sets& sets, long long budget, bool validated, std::FILE* progress, std::vector<double>& last)
{
    std::srand(1);
    std::unique_ptr<Network> network = makeNetwork(sets, static_cast<Network*>(nullptr));
    GradientWithLS solver(network.get());
    HeldOut<Network> heldOut(*network, sets.held);
    EarlyStopping stopping(&heldOut, budget + 1, 0.0);
    if (validated)
        solver.setEarlyStopping(&stopping);
    solver.setProgressOutput(progress);
    solver.setMaxIterations(budget);
    long long iterations = 0;
    const double seconds = secondsOf([&] { iterations = solver.Solve().iteration; });
    last = solver.getbestx();
    return seconds / static_cast<double>(iterations);
}

volatile double errorKept;  // so that the passes are made

template <class Network>
double errorPassSeconds(Sets& sets, const std::vector<double>& x)
{
    std::unique_ptr<Network> network = makeNetwork(sets, static_cast<Network*>(nullptr));
    HeldOut<Network> heldOut(*network, sets.held);
    const long long work = static_cast<long long>(sets.held.count()) * static_cast<long long>(x.size());
    const long long passes = std::max(1LL, kSampleWork / work);
    const double seconds = secondsOf([&] {
        for (long long i = 0; i < passes; i++)
            errorKept = heldOut.errorAt(x);
    });
    return seconds / static_cast<double>(passes);
}

struct Result {
    const char* name;
    double ratio;
};
std::vector<Result> results;

// Prints the case's medians; whether it met the limit.
template <class Network>
bool measure(const Case& c, Sets& sets, int rounds, std::FILE* progress)
{
    std::vector<double> plain;
    std::vector<double> validated;
    std::vector<double> pass;
    std::vector<double> last;
    // Each goes first in every other round.
    for (int round = 0; round < rounds; round++) {
        const bool plainFirst = round % 2 == 0;
        std::vector<double>& first = plainFirst ? plain : validated;
        std::vector<double>& second = plainFirst ? validated : plain;
        first.push_back(iterationSeconds<Network>(sets, c.iterations, !plainFirst, progress, last));
        second.push_back(iterationSeconds<Network>(sets, c.iterations, plainFirst, progress, last));
        pass.push_back(errorPassSeconds<Network>(sets, last));
    }
    // The ratio of each round, of runs made close in time: the threads'
    // times drift with the machine's other work more than they differ.
    std::vector<double> ratios;
    for (int round = 0; round < rounds; round++)
        ratios.push_back(validated[round] / (plain[round] + pass[round]));
    const double plainIteration = median(plain);
    const double validatedIteration = median(validated);
    const double errorPass = median(pass);
    const double ratio = median(ratios);
    const bool met = ratio <= kLimit;
    std::printf("%-32s %12.2f %12.2f %12.2f %8.3f\n", c.name, 1e6 * plainIteration, 1e6 * errorPass,
                1e6 * validatedIteration, ratio);
    results.push_back({c.name, ratio});
    return met;
}

// Fills the case's sets and measures it.
bool measure(const Case& c, int rounds, std::FILE* progress)
{
    Sets sets;
    sets.threads = c.threads;
    if (c.kind == Kind::Classifier) {
        runs::fillBanded(sets.train, c.train, c.inputs, kClasses);
        // One pattern more draws another set.
        runs::fillBanded(sets.held, c.held + 1, c.inputs, kClasses);
        return measure<ClassifierProblem>(c, sets, rounds, progress);
    }
    runs::fillRandom(sets.train, c.train, c.inputs, false, runs::kSeed + 1);
    runs::fillRandom(sets.held, c.held, c.inputs, false, runs::kSeed + 2);
    return measure<MlpProblem>(c, sets, rounds, progress);
}

void printTargets()
{
    std::printf("\n%-70s %8s %8s  %s\n", "target", "limit", "measured", "");
    for (const Result& r : results) {
        const std::string name = std::string("--validation iteration / (iteration + error pass), ") + r.name;
        std::printf("%-70s %8.2f %8.3f  %s\n", name.c_str(), kLimit, r.ratio, r.ratio <= kLimit ? "met" : "NOT MET");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds < 1) {
        std::fprintf(stderr, "validation_bench: '%s' is not a number of rounds\n", argv[1]);
        return 2;
    }
    std::FILE* progress = std::fopen("/dev/null", "w");
    if (progress == nullptr) {
        std::perror("validation_bench: /dev/null");
        return 2;
    }
    std::printf("medians of %d rounds, us an iteration or a pass; the ratio the median of the rounds'\n", rounds);
    std::printf("%-32s %12s %12s %12s %8s\n", "case", "iteration", "error pass", "validated", "ratio");
    bool met = true;
    for (const Case& c : kCases)
        met = measure(c, rounds, progress) && met;
    printTargets();
    std::printf("%s\n", met ? "every target met" : "some targets not met");
    std::fclose(progress);
    return 0;
}
