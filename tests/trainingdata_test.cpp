/*
 * Checks how rows are held out of a data set and how a pair of tables becomes training and test
 * data. The hold-out tests build rows whose values identify them, split them by share and seed,
 * and read both parts back as plain lists. The loading test uses table files from the test data
 * directory and checks the columns and the coded inputs.
 */
#include "mlptrain/trainingdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// n patterns of one input, pattern i's input i and target 10 i.
void fill(Dataset& data, int n)
{
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    for (int i = 0; i < n; i++) {
        x.push_back({static_cast<double>(i)});
        y.push_back(10.0 * i);
    }
    data.setData(x, y);
}

std::vector<double> inputsOf(const Dataset& data)
{
    std::vector<double> inputs;
    for (int i = 0; i < data.count(); i++) {
        inputs.push_back(data.getXPoint(i)[0]);
        EXPECT_EQ(data.getYPoint(i), 10.0 * inputs.back());  // a row keeps its target
    }
    return inputs;
}

struct Split {
    std::vector<double> kept;
    std::vector<double> heldOut;
};

Split split(int n, double share, unsigned seed)
{
    Dataset train;
    Dataset validation;
    fill(train, n);
    // Shrinks train in place to the rows kept and puts the others in validation, so both are read
    // after it.
    holdOut(train, share, seed, validation);
    return {inputsOf(train), inputsOf(validation)};
}

TEST(HoldOut, TheSameRowsForTheSameSeedOthersForAnother)
{
    const Split first = split(50, 0.2, 1);
    EXPECT_EQ(first.heldOut.size(), 10u);
    EXPECT_EQ(first.kept.size(), 40u);
    const Split again = split(50, 0.2, 1);
    EXPECT_EQ(again.heldOut, first.heldOut);
    EXPECT_EQ(again.kept, first.kept);
    EXPECT_NE(split(50, 0.2, 2).heldOut, first.heldOut);
    // Every row in one part exactly.
    std::vector<double> all = first.kept;
    all.insert(all.end(), first.heldOut.begin(), first.heldOut.end());
    // Sorted, so that the check doesn't depend on the order of rows within the parts.
    std::sort(all.begin(), all.end());
    std::vector<double> rows;
    for (int i = 0; i < 50; i++)
        rows.push_back(i);
    EXPECT_EQ(all, rows);
}

TEST(HoldOut, HoldsOutTheRoundedShareOneAtLeastAndLeavesOne)
{
    const struct {
        int n;
        double share;
        // The share is rounded, then kept between 1 and n - 1: 2.5 gives 3, 2.4 gives 2, 0.02 is
        // raised to 1, and 9.9 is lowered to 9.
        size_t held;
    } cases[] = {{10, 0.25, 3}, {10, 0.24, 2}, {2, 0.01, 1}, {10, 0.99, 9}, {2, 0.99, 1}, {1000, 0.001, 1}};
    for (const auto& c : cases) {
        const Split s = split(c.n, c.share, 1);
        EXPECT_EQ(s.heldOut.size(), c.held) << c.n << " " << c.share;
        EXPECT_EQ(s.kept.size(), static_cast<size_t>(c.n) - c.held) << c.n << " " << c.share;
    }
}

// What --save keeps of a training table: its input columns and its target.
TEST(LoadTrainingData, KeepsTheTrainingTablesColumns)
{
    TrainOptions options;
    options.trainPath = TEST_DATA_DIR "/words/train.csv";
    options.testPath = TEST_DATA_DIR "/words/reordered.csv";
    options.table.columns.imputation = Imputation::Median;
    TrainingData data;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadTrainingData(options, data)) << testing::internal::GetCapturedStderr();
    // Ends the capture on success; on failure the message above has already done so.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(data.targetName, "price");
    ASSERT_EQ(data.columns.size(), 3u);
    EXPECT_EQ(data.columns[0].name, "size");
    EXPECT_EQ(data.columns[0].fill, 2.0);
    EXPECT_EQ(data.columns[1].levels, (std::vector<std::string>{"blue", "green", "red"}));
    EXPECT_EQ(data.columns[1].fillLevel, 0u);  // three of each: the first
    EXPECT_EQ(data.columns[2].name, "weight");
    // One input for size, one for each of the three levels, one for weight.
    EXPECT_EQ(data.train.dimension(), 5);
    EXPECT_EQ(data.test.getXPoint(0), (std::vector<double>{2.0, 0, 0, 1, 1.5}));
}

}  // namespace
