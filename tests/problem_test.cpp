#include "problems/problem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using Values = std::vector<double>;

// Answers the values and gradients it is given, one call after another.
class Scripted : public Problem {
public:
    explicit Scripted(int n) : Problem(n) {}
    double funmin(const Values&) override { return values.at(calls++); }
    Values gradient(const Values&) override { return fixedGradient; }

    Values values;
    Values fixedGradient;
    size_t calls = 0;
};

TEST(Problem, NewProblemHasAnEmptyRecord)
{
    Scripted p(3);
    EXPECT_EQ(p.getDimension(), 3);
    EXPECT_EQ(p.getLeftMargin(), (Values{0, 0, 0}));
    EXPECT_EQ(p.getRightMargin(), (Values{0, 0, 0}));
    EXPECT_TRUE(p.getBestx().empty());
    EXPECT_EQ(p.getBesty(), 1e100);
    EXPECT_EQ(Problem::kNoValue, 1e100);
    EXPECT_EQ(p.getFunctionCalls(), 0);

    Scripted negative(-4);
    EXPECT_EQ(negative.getDimension(), 0);
    EXPECT_TRUE(negative.getLeftMargin().empty());
}

TEST(Problem, StatFunminKeepsOnlyStrictlySmallerValues)
{
    Scripted p(2);
    p.values = {1e100, 5.0, 5.0, NAN, 7.0, 4.0};
    const Values points[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6, 6}};
    const struct {
        double besty;
        Values bestx;
    } after[] = {
        {1e100, {}},        // 1e100 never enters
        {5.0, {2, 2}},      // the first value below it does
        {5.0, {2, 2}},      // an equal value does not
        {5.0, {2, 2}},      // nor a NaN
        {5.0, {2, 2}},      // nor a larger one
        {4.0, {6, 6, 6}},   // a smaller one does, with its own length
    };
    for (int i = 0; i < 6; i++) {
        const double v = p.statFunmin(points[i]);
        EXPECT_TRUE(v == p.values[i] || (std::isnan(v) && std::isnan(p.values[i]))) << i;
        EXPECT_EQ(p.getBesty(), after[i].besty) << i;
        EXPECT_EQ(p.getBestx(), after[i].bestx) << i;
        EXPECT_EQ(p.getFunctionCalls(), i + 1);
    }
}

TEST(Problem, GrmsIsTheRootMeanSquareAndIsNotCounted)
{
    const struct {
        Values gradient;
        double expected;
    } cases[] = {{{1, 1, 1, 1}, 1.0}, {{3, 4}, std::sqrt(12.5)}};
    for (const auto& c : cases) {
        Scripted p(static_cast<int>(c.gradient.size()));
        p.fixedGradient = c.gradient;
        EXPECT_EQ(p.grms(Values(c.gradient.size(), 0.0)), c.expected);
        EXPECT_EQ(p.getFunctionCalls(), 0);
    }
    Scripted empty(0);
    EXPECT_TRUE(std::isnan(empty.grms({})));
}

TEST(Problem, GetSampleScalesRandIntoMinusOneToOne)
{
    // The C library's first draws after srand(1) are 1804289383, 846930886,
    // 1681692777 and 1714636915; these are 2 r / 2147483647 - 1 of them,
    // worked out apart from the code.
    std::srand(1);
    Scripted p(3);
    EXPECT_EQ(p.getSample(), (Values{0.680375434309419, -0.21123414636181392, 0.5661984475172117}));
    EXPECT_EQ(p.getSample()[0], 0.5968800669521466);  // the sequence goes on

    Scripted wide(20000);
    const Values sample = wide.getSample();
    const auto [lowest, highest] = std::minmax_element(sample.begin(), sample.end());
    EXPECT_GE(*lowest, -1.0);
    EXPECT_LT(*lowest, -0.999);
    EXPECT_LE(*highest, 1.0);
    EXPECT_GT(*highest, 0.999);

    std::srand(1);
    Scripted none(0);
    EXPECT_TRUE(none.getSample().empty());
    EXPECT_EQ(std::rand(), 1804289383);  // no draw was made
}

TEST(Problem, MarginsTakeAnyLengthAndAreCopied)
{
    Scripted p(3);
    Values given = {1, 2, 3, 4, 5};
    p.setLeftMargin(given);
    given[0] = 7;
    p.setRightMargin({9});
    // Bound to references: a getter that handed out its member would show
    // the change made through it, and the later change of the problem.
    auto&& left = p.getLeftMargin();
    EXPECT_EQ(left, (Values{1, 2, 3, 4, 5}));
    left[0] = 0;
    EXPECT_EQ(p.getLeftMargin()[0], 1.0);
    const auto& right = p.getRightMargin();
    p.setRightMargin({8, 8});
    EXPECT_EQ(right, Values{9});
    EXPECT_EQ(p.getRightMargin(), (Values{8, 8}));
}

TEST(Problem, ValueAndGradientByDefaultAreStatFunminThenGradient)
{
    Scripted p(2);
    p.values = {5, 3};
    p.fixedGradient = {1, -1};
    Values g;
    EXPECT_EQ(p.statFunminGradient({1, 2}, g), 5.0);
    EXPECT_EQ(g, (Values{1, -1}));
    EXPECT_EQ(p.getFunctionCalls(), 1);
    EXPECT_EQ(p.getBestx(), (Values{1, 2}));
}

// A problem whose evaluation count stands where a long run takes it.
class Counted : public Scripted {
public:
    explicit Counted(long long calls) : Scripted(1) { functionCalls = calls; }
};

TEST(Problem, EvaluationCountSaturatesInItsIntResult)
{
    Counted p(std::numeric_limits<int>::max() - 1LL);
    p.values = {3, 2, 1};
    (void)p.statFunmin({0});
    EXPECT_EQ(p.getFunctionCalls(), std::numeric_limits<int>::max());
    (void)p.statFunmin({0});
    (void)p.statFunmin({0});
    EXPECT_EQ(p.getFunctionCalls(), std::numeric_limits<int>::max());
    EXPECT_EQ(p.getBesty(), 1.0);
}

}  // namespace
