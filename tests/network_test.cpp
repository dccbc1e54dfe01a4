#include "network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mlpproblem.h"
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

// Two units over one input.
SavedNetwork small()
{
    SavedNetwork network;
    network.inputs = 1;
    network.hidden = 2;
    network.weights = {1, 2, 3, 4, 5, 6};
    network.classes = {0.5};
    return network;
}

TEST(NetworkFile, LaysOutOneUnitPerLine)
{
    EXPECT_EQ(networkText(small()),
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

struct Damage {
    const char* name;
    std::string text;
    long long line;
    std::string problem;
};

void expectRefused(const std::vector<Damage>& cases)
{
    TempDir dir;
    for (const Damage& c : cases) {
        const std::string path = dir.write("net.txt", c.text);
        SavedNetwork read;
        read.hidden = 42;
        NetworkFileReport report;
        EXPECT_FALSE(readNetworkFile(path.c_str(), read, report)) << c.name;
        EXPECT_EQ(report.line, c.line) << c.name;
        EXPECT_EQ(report.problem, c.problem) << c.name;
        EXPECT_EQ(read.hidden, 42) << c.name << ": the network is left as it was";
        NetworkFileReport fromText;
        EXPECT_FALSE(readNetworkText(c.text, read, fromText)) << c.name;
        EXPECT_EQ(fromText.line, c.line) << c.name;
        EXPECT_EQ(fromText.problem, c.problem) << c.name;
        EXPECT_EQ(read.hidden, 42) << c.name;
    }
}

TEST(NetworkFile, DamageIsRefusedWithItsLine)
{
    const std::string whole = networkText(example());
    const std::vector<Damage> cases = {
        {"NotANetwork", "2 1\n0.5 1\n", 1,
         "'2' is not 'mlptrain-network' (the first line names the format and its version: mlptrain-network 1 or 2)"},
        {"NewerVersion", withLine(1, "mlptrain-network 3"), 1,
         "version 3 is newer than this program reads (versions 1 and 2): update mlptrain to read it"},
        {"NotAVersion", withLine(1, "mlptrain-network 1.0"), 1, "'1.0' is not a version of the format (1 or 2)"},
        {"VersionWithALeadingZero", withLine(1, "mlptrain-network 02"), 1,
         "'02' is not a version of the format (1 or 2)"},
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
        {"LastLineCut", whole.substr(0, whole.size() - 2), 13, "the file ends early: the last class is not followed by a line break"},
        {"NoLastLineBreak", whole.substr(0, whole.size() - 1) + " \t", 13,
         "the file ends early: the last class is not followed by a line break"},
        {"Empty", "", 1, "the file ends before the first line names the format and its version: mlptrain-network 1 or 2"},
    };
    expectRefused(cases);
    SavedNetwork read;
    NetworkFileReport report;
    EXPECT_FALSE(readNetworkFile("/nonexistent/net.txt", read, report));
    EXPECT_EQ(report.line, 0);
    EXPECT_EQ(report.problem, "No such file or directory");
}

// What follows the last line break is only blanks, as an editor leaves
// them; a CR ends a line as a LF does.
TEST(NetworkFile, BlanksAfterTheLastLineBreakAreTaken)
{
    const std::string whole = networkText(example());
    const std::string crlf = whole.substr(0, whole.size() - 1) + "\r\n";
    for (const std::string& text : {whole + "   ", whole + "\n \t", whole + "\n\n", crlf}) {
        SavedNetwork read;
        NetworkFileReport report;
        EXPECT_TRUE(readNetworkText(text, read, report)) << report.line << ": " << report.problem;
    }
}

TEST(NetworkFile, ATargetMapMakesARegressionNetworkVersion2)
{
    SavedNetwork network = small();
    network.target = TargetScaling(-0.1, 2.5e6);
    const std::string text = networkText(network);
    EXPECT_EQ(text, "mlptrain-network 2\ntask regress\ninputs 1\nhidden 2\nscaling none\n"
                    "target minmax -0.10000000000000001 2500000\nweights 6\n1 2 3\n4 5 6\nclasses 1\n0.5\n");
    TempDir dir;
    for (bool scaled : {false, true}) {
        network.scaling = scaled ? InputScaling({-1.5}, {1.0 / 3.0}) : InputScaling();
        const std::string path = dir.write("net.txt", networkText(network));
        SavedNetwork read;
        NetworkFileReport report;
        ASSERT_TRUE(readNetworkFile(path.c_str(), read, report)) << report.line << ": " << report.problem;
        EXPECT_FALSE(read.classifier);
        EXPECT_TRUE(sameBits(read.target.getMinimum(), -0.1));
        EXPECT_TRUE(sameBits(read.target.getMaximum(), 2.5e6));
        EXPECT_TRUE(sameBits(read.weights, network.weights));
        EXPECT_EQ(read.scaling.columns(), scaled ? 1 : 0);
        EXPECT_EQ(networkText(read), networkText(network));
    }
}

TEST(NetworkFile, DamagedTargetMapIsRefusedWithItsLine)
{
    const std::string head = "mlptrain-network 2\ntask regress\ninputs 1\nhidden 1\nscaling none\n";
    const std::string tail = "weights 3\n1 2 3\nclasses 1\n0\n";
    const std::vector<Damage> cases = {
        {"NoTargetLine", head + tail, 6, "'weights' is not 'target' (the target map)"},
        {"OtherMap", head + "target zscore 1 2\n" + tail, 6, "'zscore' is not 'minmax' (the target map)"},
        {"MinimumAboveMaximum", head + "target minmax 2 1\n" + tail, 6, "the minimum 2 is above the maximum 1"},
        {"InfiniteMaximum", head + "target minmax 1 inf\n" + tail, 6,
         "'inf' is not a finite number (the target's minimum and maximum)"},
        {"OneValue", head + "target minmax 1\n" + tail, 7, "'weights' is not a number (the target's minimum and maximum)"},
        {"OtherTask", "mlptrain-network 2\ntask cluster\n", 2,
         "'cluster' is not 'classify' or 'regress' (the task of a version 2 network)"},
    };
    expectRefused(cases);
}

// The version 1 files were written by earlier releases.
TEST(NetworkFile, SavedNetworksLoadAndWriteTheirTextAgain)
{
    const struct {
        const char* name;
        std::vector<std::string> classNames;  // empty: a version 1 network
    } cases[] = {
        {"xor.net", {}},
        {"linear3-scaled.net", {}},
        {"three-classes.net", {"setosa", "versi,color \"x\"", "na\xc3\xafve%"}},
    };
    for (const auto& c : cases) {
        const std::string path = std::string(TEST_DATA_DIR) + "/networks/" + c.name;
        SavedNetwork read;
        NetworkFileReport report;
        ASSERT_TRUE(readNetworkFile(path.c_str(), read, report)) << c.name << ":" << report.line << ": " << report.problem;
        EXPECT_EQ(read.classifier, !c.classNames.empty()) << c.name;
        EXPECT_EQ(read.classNames, c.classNames) << c.name;
        EXPECT_EQ(networkText(read), readFile(path)) << c.name;
        SavedNetwork fromText;
        ASSERT_TRUE(readNetworkText(readFile(path), fromText, report)) << c.name << ":" << report.problem;
        EXPECT_EQ(networkText(fromText), readFile(path)) << c.name;
    }
}

// Names that a table may hold and a file must keep apart from its items.
const std::vector<std::string> kAwkwardNames = {
    "setosa", "a,b", "say \"hi\"", "two words", "line\nbreak\r\n", "100%", "%41", "tab\there",
    "na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac", "\x7f\x01", "'", "0",
};

SavedNetwork classifierExample()
{
    SavedNetwork network;
    network.classifier = true;
    network.inputs = 2;
    network.hidden = 2;
    network.classNames = {"a b", "100%", "c"};
    network.weights = {0.1, -2.0 / 3.0, 1e-300, 5e-324, -0.0, 1.0 / 7.0, 1e300, M_PI, 3, 4, 5, 6, 7, 8, 9};
    return network;
}

TEST(ClassifierFile, LaysOutUnitsThenClassesAndEscapesTheNames)
{
    SavedNetwork network = classifierExample();
    network.scaling = InputScaling({-1, 0}, {1, 2});
    network.weights = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(networkText(network), "mlptrain-network 2\ntask classify\ninputs 2\nhidden 2\nclasses 3\n"
                                    "a%20b\n100%25\nc\n"
                                    "scaling minmax\n-1 1\n0 2\n"
                                    "weights 15\n1 2 3\n4 5 6\n7 8 9\n10 11 12\n13 14 15\n");
}

TEST(ClassifierFile, ReadsBackTheSameNamesAndDoubles)
{
    SavedNetwork written = classifierExample();
    written.classNames = kAwkwardNames;
    written.hidden = 1;
    written.inputs = 3;
    written.weights.assign(4 + kAwkwardNames.size() * 2, 0.0);
    for (size_t k = 0; k < written.weights.size(); k++)
        written.weights[k] = 1.0 / (static_cast<double>(k) - 4.5);
    TempDir dir;
    const std::string path = dir.write("net.txt", networkText(written));
    SavedNetwork read;
    NetworkFileReport report;
    ASSERT_TRUE(readNetworkFile(path.c_str(), read, report)) << report.line << ": " << report.problem;
    EXPECT_TRUE(read.classifier);
    EXPECT_EQ(read.inputs, 3);
    EXPECT_EQ(read.hidden, 1);
    EXPECT_EQ(read.classNames, kAwkwardNames);
    EXPECT_TRUE(read.classes.empty());
    EXPECT_TRUE(sameBits(read.weights, written.weights));
    EXPECT_EQ(read.scaling.columns(), 0);
}

TEST(ClassifierFile, DamageIsRefusedWithItsLine)
{
    const std::string whole = networkText(classifierExample());
    const std::string head = "mlptrain-network 2\ntask classify\ninputs 2\nhidden 2\n";
    const std::string tail = whole.substr(whole.find("scaling"));
    const std::string longest(kMaxClassNameLength, 'x');
    const std::vector<Damage> cases = {
        {"NoTask", "mlptrain-network 2\ninputs 2\n", 2, "'inputs' is not 'task' (the task of the network)"},
        {"OneClass", head + "classes 1\na\n" + tail, 5, "'1' is not a whole number from 2 up (the number of classes)"},
        {"TooManyClasses", head + "classes 1001\n", 5, "'1001' is more than 1000 (the number of classes)"},
        {"NamesShort", head + "classes 3\na\nb\n" + tail, 8, "'none' is not 'scaling' (the input scaling)"},
        {"EndsInTheNames", head + "classes 3\na\nb\n", 7, "the file ends before the class names"},
        {"LoneEscape", head + "classes 3\na\n%\nc\n" + tail, 7,
         "'%': a '%' is not followed by two hexadecimal digits (the class names)"},
        {"BadEscape", head + "classes 3\na\nb%2\nc\n" + tail, 7,
         "'b%2': a '%' is not followed by two hexadecimal digits (the class names)"},
        {"NotHex", head + "classes 3\na\nb%G0\nc\n" + tail, 7,
         "'b%G0': a '%' is not followed by two hexadecimal digits (the class names)"},
        {"ControlByteUnescaped", head + "classes 3\na\nb\x01\nc\n" + tail, 7,
         "'b\\x01' holds a control character not written as %XX (the class names)"},
        {"SameNameTwice", head + "classes 3\na\nb\n%61\n" + tail, 8, "class 2 has the name of class 0, 'a'"},
        {"NameTooLong", head + "classes 3\na\nb\n" + longest + "x\n" + tail, 8,
         "a class name longer than 4096 bytes (the class names)"},
        {"EscapedNameTooLong", head + "classes 3\na\nb\n" + longest.substr(1) + "%78%78\n" + tail, 8,
         "a class name longer than 4096 bytes (the class names)"},
        {"WeightCountWrong", head + "classes 3\na\nb\nc\nscaling none\nweights 16\n", 10,
         "the number of weights 16 is not hidden * (inputs + 1) + classes * (hidden + 1) = 15"},
        {"WeightsShort", whole.substr(0, whole.rfind("7 8 9")), 14, "the file ends before the weights"},
        {"AfterTheLastWeight", whole + "7\n", 16, "'7' follows the last weight"},
        {"LastWeightCut", whole.substr(0, whole.size() - 1), 15,
         "the file ends early: the last weight is not followed by a line break"},
    };
    expectRefused(cases);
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

TEST(TargetScaling, MapsToTheUnitRangeAndBack)
{
    const double big = 1.7e308;
    const struct {
        const char* name;
        Values targets;
        double target, mapped;  // map(target) == mapped
        double output, unmapped;  // unmap(output) == unmapped
    } cases[] = {
        {"prices", {2e6, 1e6, 3e6}, 2.5e6, 0.75, 0.25, 1.5e6},
        {"beyond the range", {2e6, 1e6, 3e6}, 5e6, 2.0, -1.0, -1e6},
        {"a span beyond the doubles", {-big, big, 0}, 0.0, 0.5, 1.0, big},
        {"a constant is shifted only", {5, 5}, 7.0, 2.0, 0.5, 5.5},
    };
    for (const auto& c : cases) {
        Dataset data;
        data.setData(std::vector<Values>(c.targets.size(), Values{1.0}), c.targets);
        const TargetScaling map = TargetScaling::fit(data);
        EXPECT_EQ(map.map(c.target), c.mapped) << c.name;
        EXPECT_EQ(map.unmap(c.output), c.unmapped) << c.name;
        Dataset mapped;
        map.apply(data, mapped);
        EXPECT_TRUE(sameBits(mapped.getXPoint(0), data.getXPoint(0))) << c.name;
        for (int i = 0; i < data.count(); i++)
            EXPECT_EQ(mapped.getYPoint(i), map.map(data.getYPoint(i))) << c.name << " target " << i;
    }
    EXPECT_TRUE(TargetScaling::fit(Dataset()).empty());
    EXPECT_TRUE(TargetScaling(2, 1).empty());
    EXPECT_EQ(TargetScaling().unmap(3e6), 3e6);
}

// Without a map the errors are MlpProblem's own, bit for bit; with one,
// they are those of the outputs mapped back.
TEST(TargetScaling, ErrorsAreThoseOfTheOutputsMappedBack)
{
    Dataset train;
    train.setData({{0.1, 0.9}, {0.4, 0.2}, {0.8, 0.5}}, {0.2, 0.5, 1.0});
    Dataset test;
    test.setData({{0.3, 0.3}, {0.7, 0.1}, {0.9, 0.9}, {0.0, 0.6}}, {0.4, 1.0, 0.2, 0.5});
    MlpProblem network(2, &train);
    network.setWeights({0.7, -1.3, 0.4, 0.2, 1.1, 0.9, -0.6, -0.3});
    const Values outputs = network.getOutputs(&test);
    const TargetScaling none;
    EXPECT_TRUE(sameBits(none.squaredError(outputs, test), network.getTestError(&test)));
    EXPECT_TRUE(sameBits(none.classError(outputs, test), network.getClassTestError(&test)));
    const TargetScaling map(100.0, 300.0);
    double sum = 0.0;
    double wrong = 0.0;
    for (int i = 0; i < test.count(); i++) {
        const double output = 100.0 + outputs[static_cast<size_t>(i)] * 200.0;
        sum = sum + (output - test.getYPoint(i)) * (output - test.getYPoint(i));
        wrong += test.getClass(output) == test.getClass(i) ? 0.0 : 1.0;
    }
    EXPECT_EQ(map.squaredError(outputs, test), sum);
    EXPECT_EQ(map.classError(outputs, test), wrong * 100.0 / 4.0);
    EXPECT_EQ(map.classError(Values(4, NAN), test), 100.0);  // an output without a class is wrong
}

}  // namespace
