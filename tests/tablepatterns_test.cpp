// The patterns taken from a table: the columns chosen by name or number,
// missing values and class names in the target.
#include "tablepatterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset.h"

namespace {

struct Taken {
    bool read;
    TablePatterns patterns;
    CsvReport report;
};

const std::string kName = "t.csv";

Taken take(const std::string& text, const ColumnChoice& choice)
{
    Taken taken;
    CsvTable table;
    taken.read = readCsvText(kName, text, CsvSettings(), table, taken.report) &&
                 takePatterns(kName, table, choice, taken.patterns, taken.report);
    return taken;
}

ColumnChoice target(const std::string& col)
{
    ColumnChoice choice;
    choice.target = col;
    return choice;
}

TEST(TablePatterns, ANameTwoColumnsHaveIsRefusedTheirNumbersAreNot)
{
    const std::string table = "a,x,x\n1,2,3\n4,5,6\n";
    const Taken byName = take(table, target("x"));
    EXPECT_FALSE(byName.read);
    EXPECT_EQ(byName.report.problem, kName + ":1: 'x' names columns 2 and 3; give the number of the one meant");
    ColumnChoice ignored;
    ignored.ignore = {"x"};
    EXPECT_EQ(take(table, ignored).report.problem, byName.report.problem);

    const Taken byNumber = take(table, target("2"));
    ASSERT_TRUE(byNumber.read) << byNumber.report.problem;
    EXPECT_EQ(byNumber.patterns.inputs, (std::vector<std::vector<double>>{{1, 3}, {4, 6}}));
    EXPECT_EQ(byNumber.patterns.targets, (std::vector<double>{2, 5}));
}

TEST(TablePatterns, ANameThatIsTheNumberOfAnotherColumnIsRefused)
{
    const std::string ambiguous = kName + ":1: '3' names column 2 and is the number of column 3; give 2 for column 2 "
                                          "or the name of column 3";
    ColumnChoice ignoring;
    ignoring.ignore = {"3"};
    const struct {
        const char* header;
        ColumnChoice choice;
        std::string problem;          // empty: taken
        std::vector<double> targets;  // when taken
    } cases[] = {
        {"a,3,b", target("3"), ambiguous, {}},
        {"a,3,b", ignoring, ambiguous, {}},
        {"a,3,b", target("2"), "", {2, 5}},
        {"a,3,b", target("b"), "", {3, 6}},
        {"a,2,b", target("2"), "", {2, 5}},  // both readings are column 2
        {"a,7,b", target("7"), "", {2, 5}},  // a name only
        {"a,x,b", target("3"), "", {3, 6}},  // a number only
    };
    for (const auto& c : cases) {
        const Taken taken = take(std::string(c.header) + "\n1,2,3\n4,5,6\n", c.choice);
        const std::string shown = std::string(c.header) + " " + c.choice.target;
        EXPECT_EQ(taken.read, c.problem.empty()) << shown;
        EXPECT_EQ(taken.report.problem, c.problem) << shown;
        if (taken.read) {
            EXPECT_EQ(taken.patterns.targets, c.targets) << shown;
        }
    }
}

TEST(TablePatterns, NaAmongClassNamesIsAMissingValue)
{
    const std::string table = "x,y\n1,yes\n2,NA\n3,no\n4,yes\n";
    const Taken refused = take(table, ColumnChoice());
    EXPECT_FALSE(refused.read);
    EXPECT_EQ(refused.report.problem, kName + ":3: column 'y' holds 'NA', a missing value (--drop-missing leaves "
                                               "out the rows with a missing value)");

    ColumnChoice dropping;
    dropping.dropMissing = true;
    const Taken dropped = take(table, dropping);
    ASSERT_TRUE(dropped.read) << dropped.report.problem;
    EXPECT_EQ(dropped.patterns.classes, (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(dropped.patterns.targets, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(dropped.report.notes, (std::vector<std::string>{kName + ": 1 row with a missing value left out",
                                                               "classes of 'y': 'yes'=0 'no'=1"}));
}

TEST(TablePatterns, NumberTargetsMakeADataset)
{
    const Taken taken = take("a,b,y\n1,2,0.5\n3,4,-1\n", ColumnChoice());
    ASSERT_TRUE(taken.read) << taken.report.problem;
    EXPECT_TRUE(taken.patterns.classes.empty());
    Dataset data;
    data.setData(taken.patterns.inputs, taken.patterns.targets);
    EXPECT_EQ(data.count(), 2);
    EXPECT_EQ(data.dimension(), 2);
    EXPECT_EQ(data.getXPoint(1), (std::vector<double>{3, 4}));
    EXPECT_EQ(data.getYPoint(1), -1.0);
}

}  // namespace
