#include "network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "same_bits.h"
#include "temp_dir.h"

namespace {

using Values = std::vector<double>;

SavedNetwork example()
{
    SavedNetwork network;
    network.inputs = 2;
    network.hidden = 2;
    network.scaling = InputScaling({-1.5, 0.1}, {2.0, 1.0 / 3.0});
    network.weights = {0.1, -2.0 / 3.0, 1e-300, 5e-324, -0.0, 1.0 / 7.0, 1e300, M_PI};
    network.classes = {0.0, 1.0, 0.1};
    return network;
}

TEST(NetworkFile, ReadsBackTheSameDoubles)
{
    TempDir dir;
    for (bool scaled : {true, false}) {
        SavedNetwork written = example();
        if (!scaled)
            written.scaling = InputScaling();
        const std::string path = dir.write("net.txt", networkText(written));
        SavedNetwork read;
        NetworkFileReport report;
        ASSERT_TRUE(readNetworkFile(path.c_str(), read, report)) << report.line << ": " << report.problem;
        EXPECT_EQ(read.inputs, 2);
        EXPECT_EQ(read.hidden, 2);
        EXPECT_TRUE(sameBits(read.weights, written.weights));
        EXPECT_TRUE(sameBits(read.classes, written.classes));
        EXPECT_TRUE(sameBits(read.scaling.getMinimum(), written.scaling.getMinimum()));
        EXPECT_TRUE(sameBits(read.scaling.getMaximum(), written.scaling.getMaximum()));
    }
}

TEST(NetworkFile, LaysOutOneUnitPerLine)
{
    SavedNetwork network;
    network.inputs = 1;
    network.hidden = 2;
    network.weights = {1, 2, 3, 4, 5, 6};
    network.classes = {0.5};
    EXPECT_EQ(networkText(network),
              "mlptrain-network 1\ninputs 1\nhidden 2\nscaling none\nweights 6\n1 2 3\n4 5 6\nclasses 1\n0.5\n");
}

// The example's text with one line replaced (1-based).
std::string withLine(int number, const std::string& replacement)
{
    const std::string text = networkText(example());
    size_t start = 0;
    for (int k = 1; k < number; k++)
        start = text.find('\n', start) + 1;
    const size_t end = text.find('\n', start);
    return text.substr(0, start) + replacement + text.substr(end);
}

TEST(NetworkFile, DamageIsRefusedWithItsLine)
{
    const std::string whole = networkText(example());
    const struct {
        const char* name;
        std::string text;
        long long line;
        std::string problem;
    } cases[] = {
        {"NotANetwork", "2 1\n0.5 1\n", 1,
         "'2' is not 'mlptrain-network' (the first line names the format: mlptrain-network 1)"},
        {"UnknownVersion", withLine(1, "mlptrain-network 2"), 1,
         "'2' is not '1' (the version of the format that this program reads)"},
        {"NoHiddenUnits", withLine(3, "hidden 0"), 3, "'0' is not a whole number from 1 up (the number of hidden units)"},
        {"UnknownScaling", withLine(4, "scaling zscore"), 4, "'zscore' is not 'none' or 'minmax' (the input scaling)"},
        {"MinimumAboveMaximum", withLine(5, "3 2"), 5,
         "the minimum 3 is above the maximum 2"},
        {"WeightCountWrong", withLine(7, "weights 9"), 7, "the number of weights 9 is not hidden * (inputs + 2) = 8"},
        {"WordAsWeight", withLine(8, "0.1 abc 1 1"), 8, "'abc' is not a number (the weights)"},
        {"InfiniteWeight", withLine(9, "1 1 inf 1"), 9, "'inf' is not a finite number (the weights)"},
        {"Truncated", whole.substr(0, whole.find("classes")), 9, "the file ends before the number of classes"},
        {"ClassesShort", withLine(13, ""), 12, "the file ends before the classes"},
        {"AfterTheLastClass", whole + "7\n", 14, "'7' follows the last class"},
        {"Empty", "", 1, "the file ends before the first line names the format: mlptrain-network 1"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.write("net.txt", c.text);
        SavedNetwork read;
        read.hidden = 42;
        NetworkFileReport report;
        EXPECT_FALSE(readNetworkFile(path.c_str(), read, report)) << c.name;
        EXPECT_EQ(report.line, c.line) << c.name;
        EXPECT_EQ(report.problem, c.problem) << c.name;
        EXPECT_EQ(read.hidden, 42) << c.name << ": the network is left as it was";
    }
    SavedNetwork read;
    NetworkFileReport report;
    EXPECT_FALSE(readNetworkFile("/nonexistent/net.txt", read, report));
    EXPECT_EQ(report.line, 0);
    EXPECT_EQ(report.problem, "No such file or directory");
}

TEST(InputScaling, MapsByTheFittedExtremes)
{
    std::vector<Values> rows = {{1, 5, -1.7e308}, {3, 5, 1.7e308}, {2, 5, 0}};
    const InputScaling scaling = InputScaling::fit(rows);
    scaling.apply(rows);
    EXPECT_EQ(rows, (std::vector<Values>{{0, 0, 0}, {1, 0, 1}, {0.5, 0, 0.5}}));
    EXPECT_EQ(scaling.map(0, 5.0), 2.0);   // outside the fitted range
    EXPECT_EQ(scaling.map(3, 7.0), 7.0);   // a column beyond the map
    EXPECT_EQ(InputScaling({1}, {2, 3}).columns(), 0);
}

}  // namespace
