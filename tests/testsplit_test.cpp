/*
 * Checks testRows, which marks the rows of a table to hold out for testing. Rows are built from
 * class counts, passed through testRows, and the marked ones counted back per class to compare
 * with the expected shares. A second test compares whole selections across seeds.
 */
#include "mlptrain/testsplit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// count rows of each class, the classes interleaved as a table's rows may be.
std::vector<std::string> rowsOf(const std::map<std::string, int>& counts)
{
    std::vector<std::string> rows;
    std::map<std::string, int> left = counts;
    for (bool added = true; added;) {
        added = false;
        for (auto& entry : left) {
            // A spent class keeps counting below zero and adds nothing; a=5, b=2 gives a b a b a a
            // a.
            if (entry.second-- > 0) {
                rows.push_back(entry.first);
                added = true;
            }
        }
    }
    return rows;
}

std::map<std::string, int> testedCounts(const std::vector<std::string>& rows, const std::vector<bool>& tested)
{
    // A class with no tested row gets no entry, so expected maps must omit it, not list zero.
    std::map<std::string, int> counts;
    for (size_t i = 0; i < rows.size(); i++)
        if (tested[i])
            counts[rows[i]]++;
    return counts;
}

TEST(TestSplit, EachClassGivesRoundedShareAndKeepsATrainingRow)
{
    const struct {
        std::map<std::string, int> rows;
        double share;
        std::map<std::string, int> tested;
    } cases[] = {
        {{{"a", 5}, {"b", 4}, {"c", 3}}, 0.5, {{"a", 3}, {"b", 2}, {"c", 2}}},  // 2.5 and 1.5 away from zero
        {{{"a", 5}, {"b", 2}}, 0.9, {{"a", 4}, {"b", 1}}},                      // one row left to train on
        {{{"a", 10}, {"b", 1}}, 0.3, {{"a", 3}}},                               // a class of one row trains
        {{{"", 7}}, 0.25, {{"", 2}}},                                           // a regression: one class
    };
    for (const auto& c : cases) {
        const std::vector<std::string> rows = rowsOf(c.rows);
        const std::vector<bool> tested = testRows(rows, c.share, 1);
        // Must stop here on a mismatch, since testedCounts indexes tested by row.
        ASSERT_EQ(tested.size(), rows.size()) << c.share;
        EXPECT_EQ(testedCounts(rows, tested), c.tested) << c.share;
    }
    // 0.1 of 3 rounds to 0 in both classes, and no tested row at all gives an empty vector.
    EXPECT_TRUE(testRows(rowsOf({{"a", 3}, {"b", 3}}), 0.1, 1).empty());
    EXPECT_TRUE(testRows({"a"}, 0.9, 1).empty());
}

TEST(TestSplit, TheSameSeedPicksTheSameRows)
{
    const std::vector<std::string> rows(40, "");
    const std::vector<bool> first = testRows(rows, 0.25, 7);
    EXPECT_EQ(testRows(rows, 0.25, 7), first);
    EXPECT_NE(testRows(rows, 0.25, 8), first);
}

}  // namespace
