/*
 * Exercises Dataset and ClassIndex through their public methods: reading and writing data files,
 * several targets a pattern, statistics, normalization, and the list of pattern classes with its
 * nearest-class lookup. Files are written into a TempDir owned by the test, so tests share no
 * files. Where the expected classes are too many to write down, a slow walk over the same targets
 * computes them, and sameBits compares the two, because == would reject equal NaNs and take -0.0
 * for 0.0. The random targets come from std::rand after a fixed seed, so a failing seed can be run
 * again.
 */
#include "data/dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "problems/mlpproblem.h"
#include "same_bits.h"
#include "temp_dir.h"

namespace {

using Rows = std::vector<std::vector<double>>;
using Values = std::vector<double>;

// The number of patterns expected is targets.size(), so rows must hold as many entries as targets.
// The dimension is listed apart because a file without patterns leaves no row to take it from.
struct ReadCase {
    const char* name;
    const char* text;
    int dimension;
    Rows rows;
    Values targets;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing case by its
// name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class DatasetRead : public testing::TestWithParam<ReadCase> {};

TEST_P(DatasetRead, HoldsThePatternsOfTheFile)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    Dataset data(dir.write("data.dat", c.text).c_str());
    // An ASSERT, since the loop below indexes c.rows and c.targets up to data.count(); a dataset
    // with more patterns than expected would read past their ends.
    ASSERT_EQ(data.count(), static_cast<int>(c.targets.size()));
    EXPECT_EQ(data.dimension(), c.dimension);
    for (int i = 0; i < data.count(); i++) {
        EXPECT_EQ(data.getXPoint(i), c.rows[i]) << "pattern " << i;
        EXPECT_EQ(data.getYPoint(i), c.targets[i]) << "pattern " << i;
    }
}

// Values are taken in order whatever the line breaks: "3 2" calls for two patterns of 3 inputs and
// a target. In EndsEarlyWithZeros the 4 begins the second row and zeros fill the rest. In the case
// of lone signs, "- 5 -+6 7" gives 0 and 5, then 0 for the second '-' and 6 for "+6", and the 7 is
// left over. Under a huge count, 1 2 3 4 5 yields two whole patterns and the 5 is dropped. A
// header with no usable pattern also leaves the dimension 0, as "4 0" shows.
INSTANTIATE_TEST_SUITE_P(
    Files, DatasetRead,
    testing::Values(
        ReadCase{"SpreadOverLines", "3 2\n1\n2 3 4 5\n6 7 8", 3, {{1, 2, 3}, {5, 6, 7}}, {4, 8}},
        ReadCase{"NumbersAfterTheLastPatternIgnored", "1 2\n1 2 3 4 5 6 7", 1, {{1}, {3}}, {2, 4}},
        ReadCase{"EndsEarlyWithZeros", "2 3\n1 2 3\n4", 2, {{1, 2}, {4, 0}, {0, 0}}, {3, 0, 0}},
        ReadCase{"WordStopsTheReading", "2 2\n1 abc 3\n4 5 6", 2, {{1, 0}, {0, 0}}, {0, 0}},
        ReadCase{"AnyStrtodForm", "1 2\n-1.5e2 0x10\n+.25 7", 1, {{-150}, {0.25}}, {16, 7}},
        ReadCase{"DimensionZero", "0 3\n5 6 7", 0, {{}, {}, {}}, {5, 6, 7}},
        ReadCase{"CountZero", "4 0\n1 2 3", 0, {}, {}},
        ReadCase{"HeaderNotTwoIntegers", "x 2\n1 2 3", 0, {}, {}},
        ReadCase{"NegativeCount", "2 -1\n1 2 3", 0, {}, {}},
        ReadCase{"NegativeDimension", "-2 1\n1 2 3", 0, {}, {}},
        ReadCase{"EmptyFile", "", 0, {}, {}},
        ReadCase{"SignAloneIsUnreadableAndReadingGoesOn", "1 2\n- 5 -+6 7", 1, {{0}, {0}}, {5, 6}},
        ReadCase{"HugeHeaderKeepsThePatternsReadWhole", "1 2000000000\n1 2 3 4 5", 1, {{1}, {3}}, {2, 4}},
        ReadCase{"HugeRowsAndCount", "2000000000 2000000000\n1 2 3", 0, {}, {}},
        ReadCase{"HugeHeaderStopsAtAWord", "2000000000 2000000000\nabc", 0, {}, {}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A file that ends early is padded to its header's count while the values
// it lacks are no more than those read, or than 1 << 16.
TEST(Dataset, PaddingOfAShortFileIsBounded)
{
    const int floor = 1 << 16;
    // Each pair of cases sits on both sides of the bound. With 3 values read, a header of floor +
    // 3 lacks exactly floor values and is padded, while floor + 4 lacks one more and keeps the 3.
    // With floor + 5 read, the number read is the larger bound: 2 * floor + 10 lacks just that
    // many and is padded, 2 * floor + 11 is not.
    const struct {
        int read;
        int header;
        int count;
    } cases[] = {
        {0, floor, floor}, {0, floor + 1, 0}, {3, floor + 3, floor + 3}, {3, floor + 4, 3},
        {floor + 5, 2 * floor + 10, 2 * floor + 10}, {floor + 5, 2 * floor + 11, floor + 5},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Dimension 0 makes a pattern a single target, so values and patterns are counted alike.
        std::string text = "0 " + std::to_string(c.header) + "\n";
        for (int i = 0; i < c.read; i++)
            text += "7\n";
        const Dataset data(dir.write("short.dat", text).c_str());
        EXPECT_EQ(data.count(), c.count) << c.read << " of " << c.header;
        if (c.read > 0) {
            EXPECT_EQ(data.getYPoint(c.read - 1), 7.0);
        }
        // Index c.read is the first pattern the file did not hold: 0.0 when it was padded, -1.0,
        // the answer for an index outside the dataset, when it was not.
        EXPECT_EQ(data.getYPoint(c.read), c.count > c.read ? 0.0 : -1.0);
    }
}

TEST(Dataset, MissingFileIsEmpty)
{
    Dataset data("/nonexistent/mlptrain/data.dat");
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(data.dimension(), 0);
    EXPECT_TRUE(data.getPatternClass().empty());
    EXPECT_TRUE(data.getXPoint(0).empty());
}

TEST(Dataset, SaveWritesSixDecimalsAndReadsBackRounded)
{
    TempDir dir;
    Dataset data;
    data.setData({{0.5, 1}, {-2, 0.25}}, {3, 1});
    data.saveData(dir.path("a.dat").c_str());
    EXPECT_EQ(readFile(dir.path("a.dat")),
              "2\n2\n0.500000 1.000000 3.000000\n-2.000000 0.250000 1.000000\n");

    // Values that six decimals cannot hold: 1.23456789 is written as 1.234568 and 2e-7 as
    // 0.000000, while the targets 1.0000004 and 1.0000006 fall on either side of a rounding step
    // and come back as 1.0 and 1.000001.
    data.setData({{1.23456789}, {2e-7}}, {1.0000004, 1.0000006});
    data.saveData(dir.path("b.dat").c_str());
    Dataset back(dir.path("b.dat").c_str());
    EXPECT_EQ(back.count(), 2);
    EXPECT_EQ(back.dimension(), 1);
    EXPECT_EQ(back.getXPoint(0), Values{1.234568});
    EXPECT_EQ(back.getXPoint(1), Values{0.0});
    EXPECT_EQ(back.getYPoint(0), 1.0);
    EXPECT_EQ(back.getYPoint(1), 1.000001);
    // The two targets read back differ by 1e-6, less than the 1e-5 within which a target joins a
    // class, so the first stands for both.
    EXPECT_EQ(back.getPatternClass(), Values{1.0});
}

// Every copy of chosen rows and the data file carry each pattern's targets
// whole; setData leaves one target again.
TEST(Dataset, SeveralTargetsGoWithTheirRows)
{
    TempDir dir;
    Dataset data;
    // This form takes the dimension and the inputs as one flat list. setTargets then replaces the
    // three zeros by two targets a pattern: {1, 2}, {3, 4} and {5, 6}.
    data.setData(1, {0.5, -2.0, 4.0}, {0.0, 0.0, 0.0});
    data.setTargets(2, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    data.setTargets(2, {1.0});  // ignored: not two a pattern
    ASSERT_EQ(data.targetCount(), 2);
    EXPECT_EQ(data.getYPoint(1), 3.0);
    EXPECT_EQ(data.getYPoint(1, 1), 4.0);
    EXPECT_EQ(data.getYPoint(1, 2), -1.0);
    Dataset part;
    // The rows come out in the order asked for, not in the order of the source: pattern 2 with 5
    // and 6 first, then pattern 0 with 1 and 2.
    part.takeRows(data, {2, 0});
    EXPECT_EQ(part.targetValues(), (Values{5.0, 6.0, 1.0, 2.0}));
    EXPECT_EQ(part.getXPoint(0), Values{4.0});
    part.saveData(dir.path("two.dat").c_str());
    EXPECT_EQ(readFile(dir.path("two.dat")), "targets 2\n1\n2\n4.000000 5.000000 6.000000\n0.500000 1.000000 2.000000\n");
    part.setData(1, {1.0}, {7.0});
    EXPECT_EQ(part.targetCount(), 1);
    EXPECT_EQ(part.getYPoint(0, 0), 7.0);
}

TEST(Dataset, SaveOfEmptyAndDimensionZero)
{
    TempDir dir;
    Dataset empty;
    empty.saveData(dir.path("empty.dat").c_str());
    EXPECT_EQ(readFile(dir.path("empty.dat")), "0\n0\n");

    Dataset targetsOnly;
    targetsOnly.setData({{}, {}}, {1.5, -2});
    targetsOnly.saveData(dir.path("targets.dat").c_str());
    EXPECT_EQ(readFile(dir.path("targets.dat")), "0\n2\n1.500000\n-2.000000\n");
}

struct ClassCase {
    Values targets;
    Values classes;
};

TEST(Dataset, PatternClassesAreFirstOfEachGroupWithoutChaining)
{
    // In the second case 0.000008 lies within 1e-5 of class 0 and joins it. 0.000016 is compared
    // with class 0 alone, not with the member 0.000008, so it starts a class of its own.
    const ClassCase cases[] = {
        {{1, 2, 1.000001, 3, 2}, {1, 2, 3}},
        {{0, 0.000008, 0.000016}, {0, 0.000016}},
        {{}, {}},
    };
    for (const ClassCase& c : cases) {
        Dataset data;
        data.setData(Rows(c.targets.size(), Values{0.0}), c.targets);
        EXPECT_EQ(data.getPatternClass(), c.classes);
    }
}

TEST(Dataset, NaNTargetIsANewClassEveryTime)
{
    Dataset data;
    data.setData({{0}, {0}}, {NAN, NAN});
    const Values classes = data.getPatternClass();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_TRUE(std::isnan(classes[0]) && std::isnan(classes[1]));
}

TEST(Dataset, GetClassIsNearestAndTiesGoToTheEarlier)
{
    Dataset data;
    data.setData({{0}, {0}, {0}}, {1, 2, 3});
    const struct {
        double value;
        double expected;
    } cases[] = {{2.4, 2}, {2.5, 2}, {-100.0, 1}, {1e9, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(data.getClass(c.value), c.expected) << c.value;
    // An int argument selects by place in the class list: place 1 of {1, 2, 3} is 2.0. The nearest
    // class to the value 1.0 would be 1.
    EXPECT_EQ(data.getClass(1), 2.0);
}

TEST(Dataset, GetClassHasNoAnswerWithoutANearClass)
{
    Dataset data;
    data.setData({{0}, {0}}, {1, 2});
    EXPECT_TRUE(std::isnan(data.getClass(NAN)));
    EXPECT_TRUE(std::isnan(data.getClass(INFINITY)));
    EXPECT_TRUE(std::isnan(data.getClass(2e100)));
    // With int arguments these are places outside a list of two classes, not values to be matched.
    EXPECT_TRUE(std::isnan(data.getClass(-1)));
    EXPECT_TRUE(std::isnan(data.getClass(2)));
    EXPECT_TRUE(std::isnan(Dataset().getClass(0.0)));
}

TEST(Dataset, IndexOutsideTheDataset)
{
    Dataset data;
    data.setData({{1, 2}, {3, 4}}, {5, 6});
    EXPECT_EQ(data.getYPoint(-1), -1.0);
    EXPECT_EQ(data.getYPoint(2), -1.0);
    // Inputs asked for outside the dataset are those of pattern 0, whereas xRow answers with a
    // null pointer and getYPoint with -1.0.
    EXPECT_EQ(data.getXPoint(-1), (Values{1, 2}));
    EXPECT_EQ(data.getXPoint(2), (Values{1, 2}));
    EXPECT_EQ(data.xRow(2), nullptr);
}

TEST(Dataset, SetDataRules)
{
    Dataset data;
    // The first row sets the dimension, 2 here: the longer second row is cut to it, and further
    // down a shorter one is filled with 0.
    data.setData({{1, 2}, {3, 4, 5}}, {6, 7});
    EXPECT_EQ(data.dimension(), 2);
    EXPECT_EQ(data.getXPoint(1), (Values{3, 4}));
    EXPECT_EQ(data.getPatternClass(), (Values{6, 7}));

    // Three rows against two targets are refused as a whole, so the dataset and its classes stay
    // as the call before left them.
    data.setData({{1}, {2}, {3}}, {8, 9});
    EXPECT_EQ(data.count(), 2);
    EXPECT_EQ(data.getXPoint(1), (Values{3, 4}));
    EXPECT_EQ(data.getPatternClass(), (Values{6, 7}));

    data.setData({{1, 2}, {3}}, {0, 0});
    EXPECT_EQ(data.getXPoint(1), (Values{3, 0}));

    data.setData({}, {});
    EXPECT_EQ(data.count(), 0);
    EXPECT_TRUE(data.getPatternClass().empty());
}

TEST(Dataset, GettersReturnCopies)
{
    Dataset data;
    data.setData({{1}}, {2});
    // Bound to references: a getter that handed out its member would show
    // the change made through it, and the later change of the dataset.
    auto&& row = data.getXPoint(0);
    row[0] = 9;
    auto&& classes = data.getPatternClass();
    classes[0] = 9;
    EXPECT_EQ(data.getXPoint(0), Values{1});
    EXPECT_EQ(data.getPatternClass(), Values{2});
    const auto& kept = data.getXPoint(0);
    const auto& keptClasses = data.getPatternClass();
    data.setData({{5}, {6}}, {7, 8});
    EXPECT_EQ(kept, Values{1});
    EXPECT_EQ(keptClasses, Values{2});
}

}  // namespace

namespace {

// NaN compares unequal to itself, so EXPECT_EQ cannot check for it. An empty list counts as all
// NaN.
bool allNaN(const Values& values)
{
    for (double v : values)
        if (!std::isnan(v))
            return false;
    return true;
}

class DatasetStatistics : public testing::Test {
protected:
    DatasetStatistics() { data.setData({{1, 10}, {3, 10}, {2, 10}}, {5, 7, 6}); }
    Dataset data;
};

TEST_F(DatasetStatistics, ColumnsAndTargets)
{
    EXPECT_EQ(data.meanx(0), 2.0);
    EXPECT_EQ(data.stdx(0), 0.816496580927726);  // sqrt((1/3) * 2)
    EXPECT_EQ(data.minx(0), 1.0);
    EXPECT_EQ(data.maxx(0), 3.0);
    EXPECT_EQ(data.meanx(1), 10.0);
    EXPECT_EQ(data.stdx(1), 0.0);
    EXPECT_EQ(data.meany(), 6.0);
    EXPECT_EQ(data.stdy(), data.stdx(0));
    EXPECT_EQ(data.miny(), 5.0);
    EXPECT_EQ(data.maxy(), 7.0);
}

TEST_F(DatasetStatistics, NormalizationIsReversedAndKeepsTheClasses)
{
    // The scale runs backwards: the smallest value becomes 1 and the largest 0, so 1, 3, 2 turn
    // into 1, 0, 0.5. The second column is constant, has no range to divide by and becomes NaN.
    // The classes are not computed anew and keep the old units.
    data.normalizeMinMax();
    EXPECT_EQ((Values{data.getXPoint(0)[0], data.getXPoint(1)[0], data.getXPoint(2)[0]}),
              (Values{1, 0, 0.5}));
    EXPECT_TRUE(allNaN({data.getXPoint(0)[1], data.getXPoint(1)[1], data.getXPoint(2)[1]}));
    EXPECT_EQ((Values{data.getYPoint(0), data.getYPoint(1), data.getYPoint(2)}), (Values{1, 0, 0.5}));
    EXPECT_EQ(data.getPatternClass(), (Values{5, 7, 6}));
}

TEST_F(DatasetStatistics, InvalidColumns)
{
    for (int j : {-1, 2}) {
        EXPECT_EQ(data.meanx(j), -1.0) << j;
        EXPECT_EQ(data.stdx(j), -1.0) << j;
        EXPECT_TRUE(std::isnan(data.minx(j))) << j;
        EXPECT_TRUE(std::isnan(data.maxx(j))) << j;
    }
    Dataset wide;
    wide.setData({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 7}}, {0, 0});
    EXPECT_EQ(wide.meanx(4), 6.0);
    EXPECT_EQ(wide.stdx(4), 1.0);
    EXPECT_EQ(wide.meanx(5), -1.0);
}

TEST(Dataset, StatisticsWithoutPatterns)
{
    Dataset empty;
    EXPECT_EQ(empty.meanx(0), -1.0);
    EXPECT_EQ(empty.stdx(0), -1.0);
    EXPECT_TRUE(allNaN({empty.meany(), empty.stdy(), empty.minx(0), empty.maxx(0), empty.miny(),
                        empty.maxy()}));
    empty.normalizeMinMax();
    EXPECT_EQ(empty.count(), 0);
}

TEST(Dataset, NaNIsAnExtremeOnlyInPatternZero)
{
    // A NaN in pattern 0 is the starting extreme, and since comparisons with NaN are false, no
    // later value replaces it. In a later pattern the same rule makes the NaN lose.
    Dataset first;
    first.setData({{NAN}, {1}, {2}}, {NAN, 1, 2});
    EXPECT_TRUE(allNaN({first.minx(0), first.maxx(0), first.miny(), first.maxy()}));
    Dataset later;
    later.setData({{3}, {NAN}, {1}, {5}}, {3, NAN, 1, 5});
    EXPECT_EQ((Values{later.minx(0), later.maxx(0), later.miny(), later.maxy()}), (Values{1, 5, 1, 5}));
}

}  // namespace

namespace {

// The pattern classes as plainly described: every target compared with
// every class listed so far.
Values plainPatternClasses(const Values& targets)
{
    Values classes;
    for (double y : targets) {
        bool known = false;
        // A target is held against the value that founded each class, and a NaN difference is not
        // below 1e-5, so every NaN founds another class.
        for (double c : classes)
            known = known || std::fabs(c - y) < 1e-5;
        if (!known)
            classes.push_back(y);
    }
    return classes;
}

// Targets that make groups, chains of near values, exact ties, signed
// zeros, infinities and NaN, from a fixed seed.
Values awkwardTargets(unsigned seed, size_t n)
{
    std::srand(seed);
    Values targets;
    const double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 1e300, -1e300, 1e-5, -1e-5};
    for (size_t i = 0; i < n; i++) {
        // Kind 1 gives multiples of 4e-6: if 0 founds a class, 4e-6 and 8e-6 join it and 1.2e-5
        // does not, so the order of the targets decides where a chain breaks.
        const int kind = std::rand() % 4;
        if (kind == 0)
            targets.push_back(specials[std::rand() % 9]);
        else if (kind == 1)
            targets.push_back((std::rand() % 50) * 0.4e-5);  // chains within the tolerance
        else if (kind == 2)
            targets.push_back(std::rand() % 7);
        else
            targets.push_back((std::rand() - 1073741824.0) * 1e-3);
    }
    return targets;
}

TEST(Dataset, PatternClassesAreThoseOfThePlainWalk)
{
    for (unsigned seed = 1; seed <= 20; seed++) {
        const Values targets = awkwardTargets(seed, 400);
        Dataset data;
        data.setData(Rows(targets.size(), Values{}), targets);
        EXPECT_TRUE(sameBits(data.getPatternClass(), plainPatternClasses(targets))) << seed;
    }
}

// Over 262 144 distinct targets, so that every level of the lookup of
// classes is used: clusters far apart, so dense that a class absorbs
// targets many thousands of places away in value order, two of them in
// chains of a few classes.
TEST(Dataset, ManyTargetsMakeThePlainWalksClasses)
{
    std::srand(3);
    Values targets;
    for (int i = 0; i < 400000; i++) {
        const int cluster = std::rand() % 4;
        // 300000 steps of 1e-11 span 3e-6, so each of the first two clusters fits in a single
        // class. Steps of 1e-9 span 3e-4, thirty times the tolerance, and break into a chain.
        const double spacing = cluster < 2 ? 1e-11 : 1e-9;
        targets.push_back(cluster * 1000.0 + (std::rand() % 300000) * spacing);
    }
    const Values specials = awkwardTargets(5, 50);
    targets.insert(targets.begin() + 12345, specials.begin(), specials.end());
    Dataset data;
    data.setData(Rows(targets.size(), Values{}), targets);
    EXPECT_TRUE(sameBits(data.getPatternClass(), plainPatternClasses(targets)));
}

// The nearest class as plainly described: every class in list order, a
// strictly nearer one replacing the one chosen, starting from 1e100.
double plainNearest(const Values& classes, double value)
{
    // Starting from 1e100 leaves NaN chosen when no class is nearer than that, which also covers
    // NaN and infinite queries. The strict comparison keeps the earlier class on a tie.
    double best = 1e100;
    double chosen = NAN;
    for (double c : classes) {
        if (std::fabs(value - c) < best) {
            best = std::fabs(value - c);
            chosen = c;
        }
    }
    return chosen;
}

TEST(ClassIndex, AnswersAsThePlainWalk)
{
    for (unsigned seed = 1; seed <= 20; seed++) {
        const Values targets = awkwardTargets(seed, 300);
        Dataset data;
        data.setData(Rows(targets.size(), Values{}), targets);
        const Values classes = data.getPatternClass();
        const ClassIndex index(classes);
        Values queries = awkwardTargets(seed + 100, 300);
        // Written as i + 1 < size so that an empty list ends the loop at once; size() - 1 is
        // unsigned and would wrap to a huge number.
        for (size_t i = 0; i + 1 < classes.size(); i++)
            queries.push_back(0.5 * (classes[i] + classes[i + 1]));  // ties between neighbours
        for (double q : {1e20, -1e20, 5e99, 2e100, 1e308, 3.5, 3.0 + 1e-12})
            queries.push_back(q);
        for (double q : queries) {
            EXPECT_TRUE(sameBits(index.nearest(q), plainNearest(classes, q))) << seed << " " << q;
            EXPECT_TRUE(sameBits(data.getClass(q), plainNearest(classes, q))) << seed << " " << q;
        }
    }
    EXPECT_TRUE(std::isnan(ClassIndex({}).nearest(1.0)));
    EXPECT_EQ(ClassIndex({2.0, 1.0, 3.0}).nearest(2.5), 2.0);  // the tie goes to the earlier
    EXPECT_EQ(ClassIndex({3.0, 1.0, 2.0}).nearest(2.5), 3.0);
    // Both zeros are equally near, so the earlier must win, and the sign of the zero returned
    // shows which one did. The NaN class ahead of them is never nearer than anything.
    EXPECT_TRUE(sameBits(ClassIndex({NAN, -0.0, 0.0}).nearest(1.0), -0.0));
    EXPECT_TRUE(sameBits(ClassIndex({NAN, 0.0, -0.0}).nearest(-1.0), 0.0));
    EXPECT_TRUE(std::isnan(ClassIndex({-1e100, 1e100}).nearest(0.0)));  // 1e100 away is too far
}

}  // namespace
