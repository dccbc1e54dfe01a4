// The gradient memo of the network problem: a solver sees every call it
// makes and the same bits with the memo on and off, and nothing that
// changes the objective is answered from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "data/datafile.h"
#include "data/dataset.h"
#include "solvers/gradientwithls.h"
#include "solvers/bfgs.h"
#include "solvers/lbfgs.h"
#include "problems/mlpproblem.h"
#include "same_bits.h"
#include "temp_dir.h"

namespace {

using Values = std::vector<double>;

// The directory comes from the build as a string literal, so the slash joins it at compile time
// and a bare file name can be appended.
const std::string kData = TEST_DATA_DIR "/";

// The network, counting every call a solver makes and folding the bits of
// every answer into one hash.
class TracingNetwork : public MlpProblem {
public:
    TracingNetwork(int nodes, Dataset* train) : MlpProblem(nodes, train) {}

    // The three overrides count first and then hand on to MlpProblem, so a call is tallied whether
    // the base computes its answer or takes it from the memo.
    double funmin(const Values& x) override
    {
        valueCalls++;
        return fold(MlpProblem::funmin(x));
    }
    Values gradient(const Values& x) override
    {
        gradientCalls++;
        Values g = MlpProblem::gradient(x);
        for (double v : g)
            fold(v);
        return g;
    }
    double statFunminGradient(const Values& x, Values& g) override
    {
        // The value is folded before the gradient's entries. The order is part of the hash, so it
        // has to be the same in both runs that are compared.
        passCalls++;
        const double value = fold(MlpProblem::statFunminGradient(x, g));
        for (double v : g)
            fold(v);
        return value;
    }

    long long valueCalls = 0;
    long long gradientCalls = 0;
    long long passCalls = 0;
    uint64_t hash = 14695981039346656037ULL;

private:
    // Mixes one answer into the hash and returns it unchanged, so a call can be wrapped in it. The
    // copy takes the bits rather than the number: 0.0 and -0.0 hash differently, and a NaN equals
    // itself. The multiplication wraps modulo 2^64 and makes the result depend on the order of the
    // answers, not just on their set.
    double fold(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ULL;
        return v;
    }
};

// What one run leaves behind. evaluations is the problem's own count, while the three call counts
// and the hash come from TracingNetwork's overrides.
struct Trace {
    SolveOutcome outcome;
    Values weights;
    double best;
    int evaluations;
    long long valueCalls;
    long long gradientCalls;
    long long passCalls;
    uint64_t hash;
};

struct RunCase {
    const char* train;
    int hidden;
    unsigned seed;
    const char* solver;  // "golden", "armijo", "lbfgs" or "bfgs"
    double decay;
};

// GoogleTest finds this by its name and the argument's namespace, and prints a failing parameter
// with it, as in "xor.dat --hidden 10 --seed 1 golden --decay 0".
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.train << " --hidden " << c.hidden << " --seed " << c.seed << " " << c.solver << " --decay " << c.decay;
}

// A run as the program makes it, without its printing.
Trace traceRun(const RunCase& c, bool memo)
{
    Dataset train;
    DataFileReport report;
    // An EXPECT, because ASSERT can only be used in a function that returns void. After a failed
    // read the run therefore goes on with whatever train holds.
    EXPECT_TRUE(readDataFile((kData + c.train).c_str(), train, report)) << report.problem;
    // Seeded on every call and before the network and solver are made: the start point is drawn
    // from rand(), and both runs of a pair must start from the same one.
    std::srand(c.seed);
    TracingNetwork network(c.hidden, &train);
    // Decay and memo are set before a solver exists, since GradientWithLS evaluates its start in
    // its constructor and would otherwise do so under another objective.
    network.setDecay(c.decay);
    network.setGradientMemo(memo);
    SolveOutcome outcome{};
    Values weights;
    // Takes the solver by its base class, so one body serves all three kinds. The point is copied
    // out here because each solver lives only inside its own branch below.
    auto solve = [&](GradientDescent& solver) {
        solver.setProgressOutput(nullptr);
        outcome = solver.Solve();
        weights = solver.getbestx();
    };
    if (std::string(c.solver) == "lbfgs") {
        LBFGS solver(&network);
        solve(solver);
    } else if (std::string(c.solver) == "bfgs") {
        BFGS solver(&network);
        solve(solver);
    } else {
        // Every other name lands here and is passed on as the line search, so "golden" and
        // "armijo" share this branch.
        GradientWithLS solver(&network);
        solver.setLineSearchMethod(c.solver);
        solve(solver);
    }
    // The values follow the order of Trace's fields. The three call counts have the same type, so
    // swapping two of them would still compile.
    return {outcome, weights, network.getBesty(), network.getFunctionCalls(), network.valueCalls,
            network.gradientCalls, network.passCalls, network.hash};
}

class EveryGoldenRun : public testing::TestWithParam<RunCase> {};

// The recorded runs of the program, and two with a decay.
TEST_P(EveryGoldenRun, SeesEveryCallAndTheSameBitsWithAndWithoutTheMemo)
{
    // The two runs share nothing but the case: each reads the file, reseeds and builds its own
    // network.
    const Trace off = traceRun(GetParam(), false);
    const Trace on = traceRun(GetParam(), true);
    EXPECT_EQ(on.outcome.end, off.outcome.end);
    EXPECT_EQ(on.outcome.iteration, off.outcome.iteration);
    EXPECT_TRUE(sameBits(on.outcome.highestValue, off.outcome.highestValue));
    EXPECT_TRUE(sameBits(on.weights, off.weights));
    EXPECT_TRUE(sameBits(on.best, off.best));
    EXPECT_EQ(on.evaluations, off.evaluations);
    EXPECT_EQ(on.valueCalls, off.valueCalls);
    EXPECT_EQ(on.gradientCalls, off.gradientCalls);
    EXPECT_EQ(on.passCalls, off.passCalls);
    // Catches a differing answer in the middle of a run even when the end point, the best value
    // and the counts all agree.
    EXPECT_EQ(on.hash, off.hash) << "an answer of other bits";
    // Without this, a run that never asked for a gradient would pass without having tried the
    // memo.
    EXPECT_GT(on.gradientCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Data, EveryGoldenRun,
                         testing::Values(RunCase{"xor.dat", 10, 1, "golden", 0.0},
                                         RunCase{"linear3.train", 10, 1, "golden", 0.0},
                                         RunCase{"wide16.train", 10, 1, "golden", 0.0},
                                         RunCase{"xor.dat", 3, 7, "golden", 0.0},
                                         RunCase{"linear3.train", 4, 5, "golden", 0.0},
                                         RunCase{"xor.dat", 10, 1, "armijo", 0.0},
                                         RunCase{"xor.dat", 10, 1, "lbfgs", 0.0},
                                         RunCase{"quadrants.train", 10, 1, "lbfgs", 0.0},
                                         RunCase{"xor.dat", 10, 1, "bfgs", 0.0},
                                         RunCase{"xor.dat", 10, 1, "golden", 0.01},
                                         RunCase{"xor.dat", 10, 1, "lbfgs", 0.01}));

// The first golden iteration from seed 1 at the start rate: nine search
// steps of two trials, so 2 * 9 + 2 gradient calls, all at one point but
// the last, and 2 * 9 + 1 counted evaluations after the start.
TEST(GradientMemo, AGoldenIterationStillMakesEveryCall)
{
    Dataset train;
    DataFileReport report;
    ASSERT_TRUE(readDataFile((kData + "xor.dat").c_str(), train, report));
    std::srand(1);
    TracingNetwork network(10, &train);
    GradientWithLS solver(&network);
    // The one evaluation so far is that of the start, made by the solver's constructor.
    ASSERT_EQ(network.getFunctionCalls(), 1);
    solver.updateRate();
    solver.updatePoint();
    (void)network.grms(solver.getbestx());
    // The twentieth gradient call is the one grms makes at the point just reached.
    EXPECT_EQ(network.gradientCalls, 20);
    EXPECT_EQ(network.valueCalls, 20);
    // The start's evaluation and the 19 after it.
    EXPECT_EQ(network.getFunctionCalls(), 20);
}

// Three patterns of two inputs, and a point of three units.
class MemoChanges : public testing::Test {
protected:
    // Gives the weights the cycle -0.5, -0.25, 0, 0.25, 0.5, all exact in binary, and asks for one
    // gradient at w, so that each test begins after a pass at that point.
    void SetUp() override
    {
        train.setData({{0.5, -1}, {2, 0.25}, {-1.5, 1}}, {1, 0, 2});
        for (size_t m = 0; m < w.size(); m++)
            w[m] = 0.25 * static_cast<double>(m % 5) - 0.5;
        network.setDecay(0.125);
        (void)network.gradient(w);
    }

    // What a new pass gives at w: the problem's answers against a problem
    // without a memo over the same data and decay.
    void expectNewPass(const char* change)
    {
        // Made anew on each call, so it works from the data and the decay as they stand after the
        // change.
        MlpProblem fresh(3, &train);
        fresh.setGradientMemo(false);
        fresh.setDecay(network.getDecay());
        const Values g = fresh.gradient(w);
        EXPECT_TRUE(sameBits(network.gradient(w), g)) << change;
        EXPECT_TRUE(sameBits(network.funmin(w), fresh.funmin(w))) << change;
        Values passed;
        EXPECT_TRUE(sameBits(network.statFunminGradient(w, passed), fresh.funmin(w))) << change;
        EXPECT_TRUE(sameBits(passed, g)) << change;
    }

    Dataset train;
    // Declared after train, whose address it takes, and built while train is still empty. The
    // length of w is therefore written out: 3 units of 2 inputs + 2 values make 12.
    MlpProblem network{3, &train};
    Values w = Values(12);
};

TEST_F(MemoChanges, AChangedDecayIsNeverAnsweredFromTheMemo)
{
    const Values before = network.gradient(w);
    const double valueBefore = network.funmin(w);
    // The squares of w sum to 1.5625, so the decay's share of the value goes from 0.1953125 to
    // 3.125, and its share of the first weight's slope from -0.125 to -2.
    network.setDecay(2.0);
    EXPECT_NE(network.gradient(w), before);
    EXPECT_NE(network.funmin(w), valueBefore);
    expectNewPass("decay 2");
    network.setDecay(0.0);
    expectNewPass("decay 0");
}

TEST_F(MemoChanges, ChangedDataIsNeverAnsweredFromTheMemo)
{
    TempDir dir;
    // Two inputs and three patterns again, so w still fits and the sizes give no hint that the
    // data changed.
    const std::string file = dir.write("other.dat", "2 3\n1 1 0.5\n-2 0.5 3\n0 0 -1\n");
    const struct {
        const char* name;
        // A plain function pointer, which a lambda converts to only if it captures nothing; hence
        // the data and the path come as arguments.
        void (*change)(Dataset& data, const std::string& file);
    } changes[] = {
        {"setData of rows",
         [](Dataset& data, const std::string&) { data.setData({{0.5, -1}, {2, 0.25}, {-1.5, 1}}, {1, 0, 3}); }},
        {"setData of a matrix",
         [](Dataset& data, const std::string&) { data.setData(2, {0.5, -1, 2, 0.5, -1.5, 1}, {1, 0, 3}); }},
        {"normalizeMinMax", [](Dataset& data, const std::string&) { data.normalizeMinMax(); }},
        {"readDataFile",
         [](Dataset& data, const std::string& path) {
             DataFileReport report;
             EXPECT_TRUE(readDataFile(path.c_str(), data, report)) << report.problem;
         }},
    };
    // The changes build on one another: each starts from the data the one before it left, so
    // before is taken anew every time.
    for (const auto& c : changes) {
        const Values before = network.gradient(w);
        c.change(train, file);
        EXPECT_NE(network.gradient(w), before) << c.name << ": the change must change the gradient";
        expectNewPass(c.name);
    }
}

TEST_F(MemoChanges, OnlyTheSameBitsOfTheSameLengthAreAnswered)
{
    Values shorter = w;
    shorter.pop_back();  // the same units, one value fewer
    const Values full = network.gradient(w);
    // A gradient has one value for each value of its point, so an answer kept for the 12 values of
    // w would show here by its size.
    EXPECT_EQ(network.gradient(shorter).size(), shorter.size());
    Values nearby = w;
    // From -0.5 this is the nearest double towards zero, the smallest move a comparison with a
    // tolerance would miss.
    nearby[0] = std::nextafter(w[0], 1.0);  // one bit of an output weight
    EXPECT_NE(network.gradient(nearby), full);
    // Going back to w after other points must give the first answer again, whether it was kept or
    // is computed anew.
    EXPECT_EQ(network.gradient(w), full);
}

TEST_F(MemoChanges, AnswersFromTheMemoAreCountedAndRecorded)
{
    Values g;
    const double value = network.statFunminGradient(w, g);
    EXPECT_TRUE(sameBits(network.statFunminGradient(w, g), value));
    // The gradient asked for in SetUp does not count, so these are exactly the two passes above,
    // the repeated one included.
    EXPECT_EQ(network.getFunctionCalls(), 2);
    EXPECT_EQ(network.getBestx(), w);
    EXPECT_TRUE(sameBits(network.getBesty(), value));
}

}  // namespace
