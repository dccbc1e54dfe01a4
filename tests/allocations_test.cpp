// Once warmed up, the passes, the solvers' iterations and the error passes
// allocate nothing. Its own executable: it replaces operator new to count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "problems/classifierproblem.h"
#include "problems/mlpproblem.h"
#include "problems/multitargetproblem.h"
#include "solvers/bfgs.h"
#include "solvers/gradientwithls.h"
#include "solvers/lbfgs.h"

#include "draws.h"

namespace {

// Atomic because the problems may run several threads, and an allocation on any of them has to
// count.
std::atomic<long long> allocations{0};

// Every replaceable form is replaced, so that each pair of new and delete
// is this file's (a sanitizer checks that they match).
void* counted(std::size_t size, std::size_t alignment = 0) noexcept
{
    // Relaxed order is enough, as only the total matters and no other data is published through
    // it. The request is counted before it is known to succeed.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // A new of zero bytes must still give a non-null pointer, while malloc(0) may return null,
    // which countedOrThrow would take for a failure.
    const std::size_t bytes = size == 0 ? 1 : size;
    // Zero stands for a form of new without an alignment argument.
    if (alignment == 0)
        return std::malloc(bytes);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at alignment 64 become (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

// Out of line, so that the compiler does not take a delete's free, inlined
// where a new's result is freed, for a mismatch.
[[gnu::noinline]] void release(void* p) noexcept
{
    // free takes memory from malloc and from aligned_alloc alike, so every form of delete below
    // can end here and ignore its size and alignment.
    std::free(p);
}

// For the forms of new that may not return null: a failure becomes bad_alloc. The nothrow forms
// call counted directly and pass its null on.
void* countedOrThrow(std::size_t size, std::size_t alignment = 0)
{
    if (void* p = counted(size, alignment))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return countedOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return countedOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return counted(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return counted(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return countedOrThrow(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return countedOrThrow(size, static_cast<std::size_t>(alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return counted(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return counted(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}

namespace {

using Values = std::vector<double>;

// Classes 0 to 2, or the draws themselves as targets.
void fillPatterns(Dataset& data, int n, int d, int targets, bool classes, std::uint64_t seed)
{
    // Inputs, targets and the extra targets take seed, seed + 1 and seed + 2, so the calls with
    // seeds 1 and 7 share no seed.
    Values y = draws(static_cast<std::size_t>(n), seed + 1);
    if (classes) {
        // The cast cuts the fraction off: a draw of -2 gives class 0, 0 gives 1.5 and so class 1,
        // and 1.5 gives 2.625 and so class 2.
        for (double& v : y)
            v = static_cast<double>(static_cast<int>((v + 2.0) * 0.75));
    }
    data.setData(d, draws(static_cast<std::size_t>(n) * d, seed), std::move(y));
    if (targets > 1)
        data.setTargets(targets, draws(static_cast<std::size_t>(n) * targets, seed + 2));
    if (classes)
        data.makePatternClass();
}

// The order is used: caseName indexes its array of names by these values.
enum class Kind { Regression, OutputBias, Classifier, Targets };

// A problem with its data sets. The problem is built on the address of train, so the struct is
// made on the heap and handed on by pointer. The data sets are declared first and thus destroyed
// after the problems.
struct Networks {
    Dataset train;
    Dataset held;
    // One of the three, problem pointing to it (a problem is destroyed
    // through its own type).
    std::unique_ptr<MlpProblem> regression;
    std::unique_ptr<ClassifierProblem> classifier;
    std::unique_ptr<MultiTargetProblem> targets;
    NetworkProblem* problem = nullptr;
    // The error passes that --validation and the reports make.
    double (*errors)(NetworkProblem& problem, Dataset& held);
};

// The cast holds only because networks() pairs this function with an MlpProblem. The sum has no
// meaning of its own; it makes each of the passes run. The two functions below follow the same
// rule.
double regressionErrors(NetworkProblem& problem, Dataset& held)
{
    MlpProblem& network = static_cast<MlpProblem&>(problem);
    return network.getTestError(&held) + network.getClassTestError(&held) + network.getTrainError();
}

double classifierErrors(NetworkProblem& problem, Dataset& held)
{
    ClassifierProblem& network = static_cast<ClassifierProblem&>(problem);
    return network.getTestLoss(&held) + network.getClassTestError(&held) + network.getTrainLoss();
}

double targetErrors(NetworkProblem& problem, Dataset& held)
{
    MultiTargetProblem& network = static_cast<MultiTargetProblem&>(problem);
    return network.getTestError(&held) + network.getTrainError();
}

// Builds 300 training and 70 held-out patterns of 4 inputs, then the one problem of that kind with
// 5 hidden units. The decay and the threads are set through the common base.
std::unique_ptr<Networks> networks(Kind kind, int threads)
{
    auto n = std::make_unique<Networks>();
    const bool classes = kind == Kind::Classifier;
    const int targets = kind == Kind::Targets ? 3 : 1;
    fillPatterns(n->train, 300, 4, targets, classes, 1);
    fillPatterns(n->held, 70, 4, targets, classes, 7);
    switch (kind) {
    case Kind::Regression:
    case Kind::OutputBias:
        n->regression = std::make_unique<MlpProblem>(5, &n->train, kind == Kind::OutputBias);
        n->problem = n->regression.get();
        n->errors = regressionErrors;
        break;
    case Kind::Classifier:
        n->classifier = std::make_unique<ClassifierProblem>(5, 3, &n->train);
        n->problem = n->classifier.get();
        n->errors = classifierErrors;
        break;
    case Kind::Targets:
        n->targets = std::make_unique<MultiTargetProblem>(5, targets, &n->train);
        n->problem = n->targets.get();
        n->errors = targetErrors;
        break;
    }
    n->problem->setDecay(0.01);
    n->problem->setThreads(threads);
    return n;
}

// Takes the count of allocations at every iteration, after the error
// passes of the point the move reached.
class CountingHeldOut final : public HeldOutError {
    Networks& n;

public:
    // The room is reserved up front, since a push_back that grew the vector in mid-run would
    // itself be counted as an allocation.
    explicit CountingHeldOut(Networks& networks) : n(networks) { counts.reserve(kIterations + 1); }

    double errorAt(const Values& x) override
    {
        n.problem->setWeights(x);
        const double error = n.errors(*n.problem, n.held);
        // Read after the error passes, so the difference of two counts covers both the solver's
        // iterations and their validation.
        counts.push_back(allocations.load());
        return error;
    }

    static constexpr int kIterations = 60;
    std::vector<long long> counts;
};

// The iterations that fill the solvers' storage: L-BFGS's pairs, and the
// longest line searches of the run's start.
constexpr int kWarmUp = 20;

// A run of the solver of that name to the iteration limit, measured by stopping.
SolveOutcome solve(GradientDescent& solver, EarlyStopping& stopping)
{
    solver.setEarlyStopping(&stopping);
    solver.setProgressOutput(nullptr);
    // A tolerance this small is there to keep convergence from ending the run before its 60
    // iterations.
    solver.setTolerance(1e-300);
    solver.setMaxIterations(CountingHeldOut::kIterations);
    return solver.Solve();
}

// A name other than lbfgs and bfgs is taken as the line search of the gradient descent, such as
// golden or armijo.
SolveOutcome solve(const std::string& name, Problem* problem, EarlyStopping& stopping)
{
    if (name == "lbfgs") {
        LBFGS solver(problem);
        return solve(solver, stopping);
    }
    if (name == "bfgs") {
        BFGS solver(problem);
        return solve(solver, stopping);
    }
    GradientWithLS solver(problem);
    solver.setLineSearchMethod(name);
    return solve(solver, stopping);
}

struct RunCase {
    Kind kind;
    int threads;
    const char* solver;
};

// Joins kind, threads and solver, as in Regression1golden. Test names must be unique and hold no
// spaces or punctuation.
std::string caseName(const testing::TestParamInfo<RunCase>& info)
{
    const char* kinds[] = {"Regression", "OutputBias", "Classifier", "Targets"};
    return std::string(kinds[static_cast<int>(info.param.kind)]) + std::to_string(info.param.threads) +
           info.param.solver;
}

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << static_cast<int>(c.kind) << " " << c.threads << " " << c.solver;
}

class SteadyRun : public testing::TestWithParam<RunCase> {};

TEST_P(SteadyRun, AnIterationAndItsValidationAllocateNothing)
{
    // Fixes the rand() sequence, so that a case repeats the same run each time.
    std::srand(3);
    std::unique_ptr<Networks> n = networks(GetParam().kind, GetParam().threads);
    CountingHeldOut heldOut(*n);
    // The 61 is one more than the run's iterations, so that early stopping does not come first;
    // the assertion on the outcome confirms it.
    EarlyStopping stopping(&heldOut, CountingHeldOut::kIterations + 1, 0.0);
    const SolveOutcome outcome = solve(GetParam().solver, n->problem, stopping);
    ASSERT_EQ(outcome.end, SolveEnd::IterationLimit);
    ASSERT_EQ(heldOut.counts.size(), static_cast<std::size_t>(CountingHeldOut::kIterations));
    // counts[20] is taken at the 21st of 60 measurements, so the difference spans the last 39
    // iterations, and a single allocation in them fails the test.
    EXPECT_EQ(heldOut.counts.back() - heldOut.counts[kWarmUp], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Allocations, SteadyRun,
    testing::Values(RunCase{Kind::Regression, 1, "golden"}, RunCase{Kind::Regression, 1, "armijo"},
                    RunCase{Kind::Regression, 1, "lbfgs"}, RunCase{Kind::Regression, 1, "bfgs"},
                    RunCase{Kind::Regression, 3, "golden"}, RunCase{Kind::Regression, 3, "lbfgs"},
                    RunCase{Kind::OutputBias, 1, "lbfgs"}, RunCase{Kind::OutputBias, 3, "golden"},
                    RunCase{Kind::Classifier, 1, "golden"}, RunCase{Kind::Classifier, 1, "lbfgs"},
                    RunCase{Kind::Classifier, 3, "armijo"}, RunCase{Kind::Classifier, 3, "bfgs"},
                    RunCase{Kind::Targets, 1, "golden"}, RunCase{Kind::Targets, 1, "lbfgs"},
                    RunCase{Kind::Targets, 3, "golden"}, RunCase{Kind::Targets, 3, "lbfgs"}),
    caseName);

// The passes the solvers ask for, each at new points and at the memo's:
// values, gradients into kept storage, and both at once.
TEST(Allocations, ThePassesAllocateNothing)
{
    for (Kind kind : {Kind::Regression, Kind::OutputBias, Kind::Classifier, Kind::Targets}) {
        for (int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", " << threads << " threads");
            std::unique_ptr<Networks> n = networks(kind, threads);
            NetworkProblem& problem = *n->problem;
            Values x = draws(static_cast<std::size_t>(problem.getDimension()), 11);
            Values g;
            auto passes = [&] {
                // Scaling moves x to a new point, so the first value is computed afresh; the calls
                // after it ask again at the same point. Halving x[0] then makes another new point
                // for the combined pass.
                for (double& v : x)
                    v = v * 0.999;
                (void)problem.statFunmin(x);
                problem.gradientInto(x, g);
                (void)problem.statFunmin(x);
                (void)problem.grms(x);
                x[0] = x[0] * 0.5;
                (void)problem.statFunminGradient(x, g);
            };
            // The first round may allocate: g is still empty and gets its size here.
            passes();
            // Read only after the trace message, the networks and the warm-up have done their
            // allocating; the ten rounds that follow must leave it unchanged.
            const long long before = allocations.load();
            for (int i = 0; i < 10; i++)
                passes();
            EXPECT_EQ(allocations.load() - before, 0);
        }
    }
}

}  // namespace
