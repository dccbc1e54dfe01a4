/*
 * Checks the text format of saved networks by writing networks with networkText, reading them back
 * from a string or a file, and comparing seeds, names and the bits of doubles. Small builder
 * functions give the networks, and string helpers damage their text or turn it into an earlier
 * version's. Each damaged text then goes with its expected line and message through one shared
 * check, so those line numbers depend on the exact layout of the builders' text. The later
 * versions of the format get the same treatment for table columns, ensembles and output biases.
 * The input and target scalings are tested on their own, by values worked out by hand and against
 * the errors that MlpProblem gives.
 */
#include "data/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "problems/mlpproblem.h"
#include "same_bits.h"
#include "temp_dir.h"

namespace {

using Values = std::vector<double>;

// The weights are hidden * (inputs + 2) = 2 * 4 = 8 values, two lines of four in the text. They
// include a negative zero, the smallest positive double and values near both ends of the range, so
// that a loss of digits, sign or range on the way through text would show.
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

// Compares bits rather than values, since -0.0 == 0.0 holds and would hide a lost sign. The round
// with an empty InputScaling covers the text without rows of minima and maxima.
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

// Each unit has inputs + 2 = 3 weights here, so six weights fill two lines. A lone '%' stands for
// the empty target name, which keeps an item in its place for a reader that goes item by item.
TEST(NetworkFile, LaysOutOneUnitPerLine)
{
    EXPECT_EQ(networkText(small()), "mlptrain-network 3\ntask regress\ninputs 1\nhidden 2\ncolumns 0\ntarget-name %\n"
                                    "scaling none\ntarget none\nweights 6\n1 2 3\n4 5 6\nclasses 1\n0.5\nabout 0\n");
}

// Takes out the first occurrence and returns the text unchanged if there is none. earlierText
// relies on that, as a network with a target map has no "target none" line to remove.
std::string erased(std::string text, const std::string& part)
{
    const size_t at = text.find(part);
    return at == std::string::npos ? text : text.erase(at, part.size());
}

// The text an earlier release wrote of a network that has none of what
// version 3 added: version 1 for a regression network without a target
// map, else version 2.
std::string earlierText(const SavedNetwork& network)
{
    // Version 1 has no line for a task or a target map, so a classifier or a network with a map
    // needs version 2.
    const bool version1 = !network.classifier && network.target.empty();
    std::string text = networkText(network);
    // These are the lines as networkText writes them when the network has no columns, target name,
    // map or about pairs. A network that has any of these keeps the line, and the result is then
    // not a valid earlier text.
    for (const char* item : {"columns 0\n", "target-name %\n", "target none\n", "about 0\n"})
        text = erased(text, item);
    if (version1)
        text = erased(text, "task regress\n");
    // The text starts with this word and a blank, so the size of the string is the index of the
    // version digit, 17. One character is overwritten, which needs both versions to have a single
    // digit.
    text[std::string("mlptrain-network ").size()] = version1 ? '1' : '2';
    return text;
}

// The example's version 1 text with one line replaced (1-based).
std::string withLine(int number, const std::string& replacement)
{
    const std::string text = earlierText(example());
    size_t start = 0;
    for (int k = 1; k < number; k++)
        start = text.find('\n', start) + 1;
    // The end stays on the line break, which the replacement therefore keeps. An empty replacement
    // leaves a blank line and the number of lines does not change.
    const size_t end = text.find('\n', start);
    return text.substr(0, start) + replacement + text.substr(end);
}

// One damaged text and the refusal it must give. The line counts from 1, and the problem is
// compared as a whole, so a change of wording in the reader has to be made here too.
struct Damage {
    const char* name;
    std::string text;
    long long line;
    std::string problem;
};

// Reads each text once through a file and once from the string, and wants the same line and
// message from both. The checks are EXPECT rather than ASSERT, so one failing case does not stop
// the others, and the case's name tells them apart.
void expectRefused(const std::vector<Damage>& cases)
{
    TempDir dir;
    for (const Damage& c : cases) {
        const std::string path = dir.write("net.txt", c.text);
        SavedNetwork read;
        // A mark that no case's text has as its number of hidden units. If a failed read stored
        // what it had parsed so far, the 42 would be gone.
        read.hidden = 42;
        NetworkFileReport report;
        EXPECT_FALSE(readNetworkFile(path.c_str(), read, report)) << c.name;
        EXPECT_EQ(report.line, c.line) << c.name;
        EXPECT_EQ(report.problem, c.problem) << c.name;
        EXPECT_EQ(read.hidden, 42) << c.name << ": the network is left as it was";
        // A fresh report, so that the line and message of the file read cannot pass for those of
        // the string read.
        NetworkFileReport fromText;
        EXPECT_FALSE(readNetworkText(c.text, read, fromText)) << c.name;
        EXPECT_EQ(fromText.line, c.line) << c.name;
        EXPECT_EQ(fromText.problem, c.problem) << c.name;
        EXPECT_EQ(read.hidden, 42) << c.name;
    }
}

TEST(NetworkFile, DamageIsRefusedWithItsLine)
{
    const std::string whole = earlierText(example());
    const std::vector<Damage> cases = {
        {"NotANetwork", "2 1\n0.5 1\n", 1,
         "'2' is not 'mlptrain-network' (the first line names the format and its version: mlptrain-network 1 to 5)"},
        {"NewerVersion", withLine(1, "mlptrain-network 6"), 1,
         "version 6 is newer than this program reads (versions 1 to 5): update mlptrain to read it"},
        {"NotAVersion", withLine(1, "mlptrain-network 1.0"), 1, "'1.0' is not a version of the format (1 to 5)"},
        {"VersionWithALeadingZero", withLine(1, "mlptrain-network 02"), 1,
         "'02' is not a version of the format (1 to 5)"},
        {"NoHiddenUnits", withLine(3, "hidden 0"), 3, "'0' is not a whole number from 1 up (the number of hidden units)"},
        {"UnknownScaling", withLine(4, "scaling zscore"), 4, "'zscore' is not 'none' or 'minmax' (the input scaling)"},
        {"MinimumAboveMaximum", withLine(5, "3 2"), 5,
         "the minimum 3 is above the maximum 2"},
        {"WeightCountWrong", withLine(7, "weights 9"), 7, "the number of weights 9 is not hidden * (inputs + 2) = 8"},
        {"WordAsWeight", withLine(8, "0.1 abc 1 1"), 8, "'abc' is not a number (the weights)"},
        {"InfiniteWeight", withLine(9, "1 1 inf 1"), 9, "'inf' is not a finite number (the weights)"},
        {"Truncated", whole.substr(0, whole.find("classes")), 9, "the file ends before the number of classes"},
        {"ClassesShort", withLine(13, ""), 12, "the file ends before the classes"},
        {"NoClassesBeforeVersion3", withLine(10, "classes 0"), 10,
         "'0' is not a whole number from 1 up (the number of classes)"},
        {"AfterTheLastClass", whole + "7\n", 14, "'7' follows the last class"},
        {"LastLineCut", whole.substr(0, whole.size() - 2), 13, "the file ends early: the last class is not followed by a line break"},
        {"NoLastLineBreak", whole.substr(0, whole.size() - 1) + " \t", 13,
         "the file ends early: the last class is not followed by a line break"},
        {"Empty", "", 1,
         "the file ends before the first line names the format and its version: mlptrain-network 1 to 5"},
    };
    expectRefused(cases);
    SavedNetwork read;
    NetworkFileReport report;
    // A file that cannot be opened has no line to blame, so the line is 0 and the problem is the
    // system's own text for the error.
    EXPECT_FALSE(readNetworkFile("/nonexistent/net.txt", read, report));
    EXPECT_EQ(report.line, 0);
    EXPECT_EQ(report.problem, "No such file or directory");
}

// A network of another activation than the sigmoid is written as version
// 5, one network or an ensemble, and reads back as it was.
TEST(NetworkFile, AnActivationLineMakesVersion5)
{
    for (Activation activation : {Activation::Tanh, Activation::Relu}) {
        for (bool ensemble : {false, true}) {
            SavedNetwork written = small();
            written.activation = activation;
            // An ensemble's weights are its members' weights one after the other, here two blocks
            // of six, with one seed for each member.
            if (ensemble) {
                written.weights.insert(written.weights.end(), {7, 8, 9, 10, 11, 12});
                written.seeds = {3, 4};
            }
            const std::string text = networkText(written);
            const std::string head = "mlptrain-network 5\ntask regress\ninputs 1\nhidden 2\nactivation " +
                                     std::string(activationName(activation)) + "\ncolumns 0\n";
            // Only the start is compared, because the rest differs between one network and an
            // ensemble. The activation has its line between the hidden units and the columns.
            EXPECT_EQ(text.substr(0, head.size()), head);
            SavedNetwork read;
            NetworkFileReport report;
            ASSERT_TRUE(readNetworkText(text, read, report)) << report.line << ": " << report.problem;
            EXPECT_EQ(read.activation, activation);
            EXPECT_TRUE(sameBits(read.weights, written.weights));
            EXPECT_EQ(read.seeds, written.seeds);
            // Writing the read network again must give the same text, which also covers the fields
            // that are not compared one by one.
            EXPECT_EQ(networkText(read), text);
        }
    }
}

// The example as version 5 with `shape` as its lines of the shape.
std::string withShape(const std::string& shape)
{
    SavedNetwork network = example();
    network.activation = Activation::Tanh;
    const std::string text = networkText(network);
    const std::string line = "activation tanh\n";
    return text.substr(0, text.find(line)) + shape + text.substr(text.find(line) + line.size());
}

TEST(NetworkFile, AShapeLineTwiceUnknownOrOfTheDefaultIsRefused)
{
    const std::string tail = "(the activation; the sigmoid has no line)";
    const std::vector<Damage> cases = {
        {"Twice", withShape("activation tanh\nactivation relu\n"), 6, "'activation' is given twice"},
        {"Unknown", withShape("dropout 0.5\n"), 5,
         "'dropout' is not a line of the network's shape ('activation', 'output-bias', 'targets') or 'columns'"},
        {"UnknownName", withShape("activation softplus\n"), 5, "'softplus' is not tanh or relu " + tail},
        {"TheDefault", withShape("activation sigmoid\n"), 5, "'sigmoid' is not tanh or relu " + tail},
        {"EndsInTheShape", withShape("activation tanh\n").substr(0, withShape("").find("columns")), 4,
         "the file ends before the number of input columns"},
    };
    expectRefused(cases);
}

// What follows the last line break is only blanks, as an editor leaves
// them; a CR ends a line as a LF does.
TEST(NetworkFile, BlanksAfterTheLastLineBreakAreTaken)
{
    const std::string whole = networkText(example());
    // Takes off the final LF and puts CR LF in its place; the earlier lines keep their plain LF.
    const std::string crlf = whole.substr(0, whole.size() - 1) + "\r\n";
    for (const std::string& text : {whole + "   ", whole + "\n \t", whole + "\n\n", crlf}) {
        SavedNetwork read;
        NetworkFileReport report;
        EXPECT_TRUE(readNetworkText(text, read, report)) << report.line << ": " << report.problem;
    }
}

// Version 2 kept the map as version 3 does.
TEST(NetworkFile, ATargetMapIsKeptInEitherVersion)
{
    SavedNetwork network = small();
    network.target = TargetScaling(-0.1, 2.5e6);
    // Numbers are written with up to 17 significant digits, enough to get the same double back:
    // -0.1 becomes -0.10000000000000001, while 2.5e6 needs no more than 2500000.
    EXPECT_EQ(networkText(network), "mlptrain-network 3\ntask regress\ninputs 1\nhidden 2\ncolumns 0\ntarget-name %\n"
                                    "scaling none\ntarget minmax -0.10000000000000001 2500000\nweights 6\n1 2 3\n4 5 6\n"
                                    "classes 1\n0.5\nabout 0\n");
    TempDir dir;
    // The map is read right after the scaling, so both forms of the scaling, with and without
    // rows, are tried before it in both versions.
    for (const bool scaled : {false, true})
    for (const bool version2 : {false, true}) {
        network.scaling = scaled ? InputScaling({-1.5}, {1.0 / 3.0}) : InputScaling();
        const std::string path = dir.write("net.txt", version2 ? earlierText(network) : networkText(network));
        SavedNetwork read;
        NetworkFileReport report;
        ASSERT_TRUE(readNetworkFile(path.c_str(), read, report)) << report.line << ": " << report.problem;
        EXPECT_FALSE(read.classifier);
        EXPECT_TRUE(sameBits(read.target.getMinimum(), -0.1));
        EXPECT_TRUE(sameBits(read.target.getMaximum(), 2.5e6));
        EXPECT_TRUE(sameBits(read.weights, network.weights));
        EXPECT_EQ(read.scaling.columns(), scaled ? 1 : 0);
        // Also holds after reading version 2, so the items that version lacks must come back as
        // the same empty values that the network was built with.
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
    // An empty list of class names marks a regression network, so it also gives the expected value
    // of the classifier flag.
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
        // Compares with the whole file, so a stored file must be exactly what earlierText makes of
        // the network, down to the digits of its numbers.
        EXPECT_EQ(earlierText(read), readFile(path)) << c.name;
        SavedNetwork fromText;
        ASSERT_TRUE(readNetworkText(readFile(path), fromText, report)) << c.name << ":" << report.problem;
        EXPECT_EQ(earlierText(fromText), readFile(path)) << c.name;
        // Written again as version 3, it reads back to the same network.
        SavedNetwork upgraded;
        // Goes through the current version and back to the earlier text, so a value lost by the
        // newer layout would show as a difference from the stored file.
        ASSERT_TRUE(readNetworkText(networkText(read), upgraded, report)) << c.name << ":" << report.problem;
        EXPECT_EQ(earlierText(upgraded), readFile(path)) << c.name;
    }
}

// Names that a table may hold and a file must keep apart from its items.
const std::vector<std::string> kAwkwardNames = {
    "setosa", "a,b", "say \"hi\"", "two words", "line\nbreak\r\n", "100%", "%41", "tab\there",
    "na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac", "\x7f\x01", "'", "0",
};

// A classifier has hidden * (inputs + 1) weights for its units and classes * (hidden + 1) for its
// outputs: 2 * 3 + 3 * 3 = 15. Two of the names hold a blank or a '%', which must be escaped in
// the text.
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

// The first two weight lines are the units, each with inputs + 1 = 3 values, and the next three
// are the classes, each with hidden + 1 = 3. The scaling has one line per input with its minimum
// and maximum. A blank in a name becomes %20, as items end at blanks, and '%' becomes %25, as it
// starts an escape.
TEST(ClassifierFile, LaysOutUnitsThenClassesAndEscapesTheNames)
{
    SavedNetwork network = classifierExample();
    network.scaling = InputScaling({-1, 0}, {1, 2});
    network.weights = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(networkText(network), "mlptrain-network 3\ntask classify\ninputs 2\nhidden 2\ncolumns 0\ntarget-name %\n"
                                    "classes 3\na%20b\n100%25\nc\n"
                                    "scaling minmax\n-1 1\n0 2\n"
                                    "weights 15\n1 2 3\n4 5 6\n7 8 9\n10 11 12\n13 14 15\nabout 0\n");
}

TEST(ClassifierFile, ReadsBackTheSameNamesAndDoubles)
{
    SavedNetwork written = classifierExample();
    written.classNames = kAwkwardNames;
    written.hidden = 1;
    written.inputs = 3;
    // One unit over three inputs takes 4 weights and each class 1 + 1 = 2, so the twelve names
    // make 4 + 24 = 28. A name added to the list changes the count with it.
    written.weights.assign(4 + kAwkwardNames.size() * 2, 0.0);
    // The half keeps the divisor from ever being zero. The values differ from one another and have
    // both signs, for example -2 at index 4 and 2 at index 5, so a swap of two weights would be
    // seen.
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
    const std::string whole = earlierText(classifierExample());
    const std::string head = "mlptrain-network 2\ntask classify\ninputs 2\nhidden 2\n";
    const std::string tail = whole.substr(whole.find("scaling"));
    const std::string longest(kMaxClassNameLength, 'x');
    // In NamesShort the word 'scaling' is taken as the missing third name, so the error falls on
    // the 'none' after it. Names are compared once unescaped: %61 is 'a' and clashes with class 0.
    // EscapedNameTooLong unescapes to 4095 + 2 = 4097 bytes, one above the limit. The messages
    // count classes from 0.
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

// A regression network of a table: a column of numbers with a fill, a
// column of words with its levels and fill, the target's name, how it was
// made.
SavedNetwork tableExample()
{
    // The inputs must add up over the columns: one for the column of numbers and one for each of
    // the three levels of words, 4 in all. The single unit then has 4 + 2 = 6 weights.
    SavedNetwork network;
    network.inputs = 4;
    network.hidden = 1;
    network.weights = {1, 2, 3, 4, 5, 6};
    InputColumn numbers{"x 1", {}, true, 2.5, 0};
    // The fill of a column of words is the index of a level, here 1 for "green", and the number
    // before it is not used. The levels are in byte order, as the reader demands.
    InputColumn words{"colour", {"blue", "green", "red"}, true, 0.0, 1};
    network.columns = {numbers, words};
    network.targetName = "price %";
    network.about = {{"version", "0.1.0"}, {"command", "mlptrain 'a b'"}, {"empty", ""}};
    return network;
}

// Written out by hand rather than built, so that a change in the writer cannot alter both sides of
// the comparison. The damage cases count its lines: columns at 6 and 7, levels at 8 to 10, the
// target's name at 11, weights at 14, classes at 16 and about pairs at 18 to 20.
const char* const kTableText = "mlptrain-network 3\ntask regress\ninputs 4\nhidden 1\ncolumns 2\n"
                               "column x%201 numbers fill 2.5\ncolumn colour words 3 fill 1\nblue\ngreen\nred\n"
                               "target-name price%20%25\nscaling none\ntarget none\nweights 6\n1 2 3 4 5 6\nclasses 0\n"
                               "about 3\nversion 0.1.0\ncommand mlptrain%20'a%20b'\nempty %\n";

void expectSameColumns(const std::vector<InputColumn>& read, const std::vector<InputColumn>& written)
{
    // Stops this function when the sizes differ, since the loop indexes both lists by the size of
    // the first. The calling test goes on.
    ASSERT_EQ(read.size(), written.size());
    for (size_t k = 0; k < read.size(); k++) {
        EXPECT_EQ(read[k].name, written[k].name) << k;
        EXPECT_EQ(read[k].levels, written[k].levels) << k;
        EXPECT_EQ(read[k].filled, written[k].filled) << k;
        EXPECT_TRUE(sameBits(read[k].fill, written[k].fill)) << k;
        EXPECT_EQ(read[k].fillLevel, written[k].fillLevel) << k;
    }
}

// A headerless table's columns have empty names; levels and values hold
// any bytes; a classifier keeps the columns as a regression network does.
TEST(TableNetworkFile, ReadsBackItsColumnsTargetAndAboutPairs)
{
    EXPECT_EQ(networkText(tableExample()), kTableText);
    SavedNetwork headerless = classifierExample();
    // One input for the column of numbers and one for each level of the other column, 1 + 12 = 13.
    // With two units and three classes the weights number 2 * 14 + 3 * 3 = 37.
    headerless.inputs = 1 + static_cast<int>(kAwkwardNames.size());
    headerless.weights.assign(static_cast<size_t>(headerless.hidden * (headerless.inputs + 1) + 3 * 3), 0.5);
    std::vector<std::string> levels = kAwkwardNames;
    // The reader refuses levels that are not in ascending byte order, and std::string compares its
    // characters as unsigned bytes, so a plain sort gives that order for bytes above 0x7f too.
    std::sort(levels.begin(), levels.end());
    // Both names are empty, which must not count as the same name given twice. The fill is the
    // last level, the highest index allowed.
    headerless.columns = {{"", {}, false, 0.0, 0}, {"", levels, true, 0.0, levels.size() - 1}};
    headerless.about = {{"line-break", "a\nb"}, {"K9", "100% \x01"}};
    for (const SavedNetwork& written : {tableExample(), headerless}) {
        SavedNetwork read;
        NetworkFileReport report;
        ASSERT_TRUE(readNetworkText(networkText(written), read, report)) << report.line << ": " << report.problem;
        expectSameColumns(read.columns, written.columns);
        EXPECT_EQ(read.targetName, written.targetName);
        EXPECT_EQ(read.about, written.about);
        EXPECT_EQ(read.classifier, written.classifier);
        EXPECT_TRUE(read.classes.empty());
        EXPECT_EQ(networkText(read), networkText(written));
    }
}

// Replaces the first occurrence. If there is none, std::string::replace throws std::out_of_range,
// so a case whose pattern no longer matches the text fails instead of testing undamaged text.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

TEST(TableNetworkFile, DamageIsRefusedWithItsLine)
{
    const std::string whole = kTableText;
    // One byte above the limit, the shortest value that has to be refused.
    const std::string longValue(kMaxAboutValueLength + 1, 'v');
    const std::vector<Damage> cases = {
        {"NoTask", "mlptrain-network 3\ninputs 4\n", 2, "'inputs' is not 'task' (the task of the network)"},
        {"OtherTask", "mlptrain-network 3\ntask cluster\n", 2,
         "'cluster' is not 'classify' or 'regress' (the task of a version 3 network)"},
        {"NoColumns", replaced(whole, "columns 2", "scaling none"), 5,
         "'scaling' is not 'columns' (the number of input columns)"},
        {"MoreColumnsThanInputs", replaced(whole, "columns 2", "columns 5"), 5,
         "'5' is more than 4 (the number of input columns)"},
        {"InputsDoNotAddUp", replaced(whole, "words 3 fill 1\nblue\n", "words 2 fill 1\n"), 9,
         "the input columns give 3 inputs; the network has 4"},
        {"OtherKind", replaced(whole, "numbers", "dates"), 6,
         "'dates' is not 'numbers' or 'words' (the kind of the column)"},
        {"SameColumnName", replaced(whole, "colour", "x%201"), 7, "column 2 has the name of column 1, 'x 1'"},
        {"NoLevels", replaced(whole, "words 3", "words 0"), 7,
         "'0' is not a whole number from 1 up (the number of levels)"},
        {"TooManyLevels", replaced(whole, "words 3", "words 101"), 7, "'101' is more than 100 (the number of levels)"},
        {"LevelsOutOfOrder", replaced(whole, "blue\ngreen\n", "green\nblue\n"), 9,
         "level 1, 'blue', does not come after level 0, 'green', in byte order"},
        {"LevelTwice", replaced(whole, "green\n", "blue\n"), 9,
         "level 1, 'blue', does not come after level 0, 'blue', in byte order"},
        {"EmptyLevel", replaced(whole, "green\n", "%\n"), 9,
         "'%': a '%' is not followed by two hexadecimal digits (the column's levels)"},
        {"FillNotFinite", replaced(whole, "fill 2.5", "fill inf"), 6,
         "'inf' is not a finite number (the column's fill)"},
        {"NoFill", replaced(whole, "fill 2.5", "2.5"), 6, "'2.5' is not 'fill' (the column's fill)"},
        {"FillLevelBeyond", replaced(whole, "fill 1", "fill 3"), 7,
         "'3' is more than 2 (the index of the fill's level)"},
        {"FillLevelAWord", replaced(whole, "fill 1", "fill green"), 7,
         "'green' is not a whole number from 0 up (the index of the fill's level)"},
        {"NoTargetName", replaced(whole, "target-name price%20%25\n", ""), 11,
         "'scaling' is not 'target-name' (the target column's name)"},
        {"NoTargetMap", replaced(whole, "target none\n", ""), 13, "'weights' is not 'target' (the target map)"},
        {"OtherTargetMap", replaced(whole, "target none", "target zscore"), 13,
         "'zscore' is not 'none' or 'minmax' (the target map)"},
        {"NegativeClasses", replaced(whole, "classes 0", "classes -1"), 16,
         "'-1' is not a whole number from 0 up (the number of classes)"},
        {"NoAbout", whole.substr(0, whole.find("about")), 16, "the file ends before the number of about pairs"},
        {"AboutShort", replaced(whole, "about 3", "about 4"), 20, "the file ends before the key of an about pair"},
        {"KeyNotAWord", replaced(whole, "empty %", "em/pty %"), 20,
         "'em/pty' is not a word of letters, digits and '-' (the key of an about pair)"},
        {"KeyOfADigit", replaced(whole, "empty %", "9lives %"), 20,
         "'9lives' is not a word of letters, digits and '-' (the key of an about pair)"},
        {"KeyTwice", replaced(whole, "empty %", "version %"), 20, "about pair 3 has the key of pair 1, 'version'"},
        {"ValueTooLong", replaced(whole, "empty %", "empty " + longValue), 20,
         "an about value longer than 65536 bytes (the value of an about pair)"},
        {"AfterTheLastPair", whole + "x\n", 21, "'x' follows the last about pair"},
        {"LastPairCut", whole.substr(0, whole.size() - 1), 20,
         "the file ends early: the last about pair is not followed by a line break"},
        {"AfterNoPairs", replaced(whole.substr(0, whole.find("version")), "about 3", "about 0") + "x\n", 18,
         "'x' follows the last line"},
    };
    expectRefused(cases);
}

TEST(InputScaling, MapsByTheFittedExtremes)
{
    // The columns are an ordinary range, a constant and a span of 3.4e308, which is more than a
    // double holds. The constant must give 0 rather than a division by zero, and the middle of the
    // wide one must still give 0.5.
    std::vector<Values> rows = {{1, 5, -1.7e308}, {3, 5, 1.7e308}, {2, 5, 0}};
    const InputScaling scaling = InputScaling::fit(rows);
    scaling.apply(rows);
    EXPECT_EQ(rows, (std::vector<Values>{{0, 0, 0}, {1, 0, 1}, {0.5, 0, 0.5}}));
    EXPECT_EQ(scaling.map(0, 5.0), 2.0);   // outside the fitted range
    EXPECT_EQ(scaling.map(3, 7.0), 7.0);   // a column beyond the map
    // Lists of different lengths give an empty map instead of one for the columns they share.
    EXPECT_EQ(InputScaling({1}, {2, 3}).columns(), 0);
}

// With the minimum 1e6 and maximum 3e6, the target 2.5e6 maps to 1.5e6 / 2e6 = 0.75, and the
// output 0.25 goes back to 1e6 + 0.25 * 2e6 = 1.5e6. Values outside the range are carried on along
// the same line, not clamped. A constant has no span to divide by, so 7 less 5 stays 2.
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
        // Only the targets are mapped; the inputs are copied bit for bit.
        EXPECT_TRUE(sameBits(mapped.getXPoint(0), data.getXPoint(0))) << c.name;
        for (int i = 0; i < data.count(); i++)
            EXPECT_EQ(mapped.getYPoint(i), map.map(data.getYPoint(i))) << c.name << " target " << i;
    }
    // With no targets to fit, or a minimum above the maximum, the map is empty, and an empty map
    // hands values back as they are.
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
    // The outputs are taken once and shared by all the comparisons below, so any difference comes
    // from the error functions and not from the network.
    const Values outputs = network.getOutputs(&test);
    const TargetScaling none;
    EXPECT_TRUE(sameBits(none.squaredError(outputs, test), network.getTestError(&test)));
    EXPECT_TRUE(sameBits(none.classError(outputs, test), network.getClassTestError(&test)));
    const TargetScaling map(100.0, 300.0);
    double sum = 0.0;
    double wrong = 0.0;
    for (int i = 0; i < test.count(); i++) {
        // The map from 100 to 300 written out: an output of 0.5 becomes 100 + 0.5 * 200 = 200. The
        // sums below are compared exactly, so the form of this expression and the order of adding
        // matter to the last bit.
        const double output = 100.0 + outputs[static_cast<size_t>(i)] * 200.0;
        sum = sum + (output - test.getYPoint(i)) * (output - test.getYPoint(i));
        // One call finds the class nearest to an output value and the other takes the class of a
        // pattern by its index; the argument's type picks between them.
        wrong += test.getClass(output) == test.getClass(i) ? 0.0 : 1.0;
    }
    EXPECT_EQ(map.squaredError(outputs, test), sum);
    EXPECT_EQ(map.classError(outputs, test), wrong * 100.0 / 4.0);
    EXPECT_EQ(map.classError(Values(4, NAN), test), 100.0);  // an output without a class is wrong
}

}  // namespace

namespace {

// Two members of six weights each on the table's network. The second seed is the largest that the
// format takes, 2^32 - 1.
SavedNetwork ensembleExample()
{
    SavedNetwork network = tableExample();
    network.weights = {1, 2, 3, 4, 5, 6, -1.0 / 3.0, 5e-324, 7, 8, 9, 10};
    network.seeds = {7, 4294967295u};
    return network;
}

const char* const kEnsembleText = "mlptrain-network 4\ntask regress\ninputs 4\nhidden 1\ncolumns 2\n"
                                  "column x%201 numbers fill 2.5\ncolumn colour words 3 fill 1\nblue\ngreen\nred\n"
                                  "target-name price%20%25\nscaling none\ntarget none\nmembers 2\n"
                                  "member 1 seed 7\nweights 6\n1 2 3 4 5 6\n"
                                  "member 2 seed 4294967295\nweights 6\n"
                                  "-0.33333333333333331 4.9406564584124654e-324 7 8 9 10\n"
                                  "classes 0\nabout 3\nversion 0.1.0\ncommand mlptrain%20'a%20b'\nempty %\n";

// The network that written's text reads back to: its members' seeds and
// weights, and the same text again.
void expectReadBack(const SavedNetwork& written)
{
    SavedNetwork read;
    NetworkFileReport report;
    ASSERT_TRUE(readNetworkText(networkText(written), read, report)) << report.line << ": " << report.problem;
    EXPECT_EQ(read.seeds, written.seeds);
    EXPECT_TRUE(sameBits(read.weights, written.weights));
    EXPECT_EQ(networkText(read), networkText(written));
}

}  // namespace

// Version 4 only for more than one member; each member's weights and seed
// read back, a classifier's blocks in its own layout.
TEST(EnsembleNetworkFile, HoldsEachMemberInABlockOfItsOwn)
{
    EXPECT_EQ(networkText(ensembleExample()), kEnsembleText);
    SavedNetwork classifier = classifierExample();
    // A copy is needed because inserting a vector's own elements into itself through its iterators
    // is undefined. The second member gets the weights in reverse, so that swapped or repeated
    // blocks would be noticed.
    const std::vector<double> one = classifier.weights;
    classifier.weights.insert(classifier.weights.end(), one.rbegin(), one.rend());
    classifier.seeds = {1, 2};
    for (const SavedNetwork& written : {ensembleExample(), classifier}) {
        expectReadBack(written);
        EXPECT_EQ(memberCount(written), 2);
    }
    // Members are indexed from 0 here, though the text numbers them from 1.
    EXPECT_TRUE(sameBits(memberWeights(classifier, 1), Values(one.rbegin(), one.rend())));
    // The first 19 characters are the format's name, a blank, the version digit and the line
    // break.
    EXPECT_EQ(networkText(classifierExample()).substr(0, 19), "mlptrain-network 3\n");
}

TEST(EnsembleNetworkFile, DamageIsRefusedWithItsLine)
{
    const std::string whole = kEnsembleText;
    // With too few blocks the reader meets 'classes' where it wants a member; with one too many it
    // meets 'member' where it wants the classes. MemberShort has "-0.33" in its pattern to reach
    // the second block, as "weights 6" alone would match the first. Its count is checked against
    // one member's 6 weights, not the 12 of both.
    const std::vector<Damage> cases = {
        {"OneMember", replaced(whole, "members 2", "members 1"), 14,
         "'1' is not a whole number from 2 up (the number of members of an ensemble)"},
        {"NoMembers", replaced(whole, "members 2\n", ""), 14, "'member' is not 'members' (the number of members)"},
        {"FewerBlocks", replaced(whole, "members 2", "members 3"), 21, "'classes' is not 'member' (member 3 of 3)"},
        {"MoreBlocks",
         replaced(whole, "member 2 seed", "member 2 seed 8\nweights 6\n1 2 3 4 5 6\nmember 3 seed"), 21,
         "'member' is not 'classes' (the number of classes)"},
        {"OutOfTurn", replaced(whole, "member 2 seed", "member 3 seed"), 18,
         "member 3 is not numbered 2 (member 2 of 2)"},
        {"SeedBeyond", replaced(whole, "seed 4294967295", "seed 4294967296"), 18,
         "'4294967296' is not a whole number from 0 to 4294967295 (the member's seed)"},
        {"MemberShort", replaced(whole, "weights 6\n-0.33", "weights 7\n-0.33"), 19,
         "the number of weights 7 is not hidden * (inputs + 2) = 6"},
    };
    expectRefused(cases);
}

namespace {

// small() with an output bias: its weight after the units' blocks.
SavedNetwork biased()
{
    SavedNetwork network = small();
    network.outputBias = true;
    network.weights.push_back(-0.25);
    return network;
}

// The bias adds one to the count, 2 * (1 + 2) + 1 = 7, and has a line of its own after the units.
// The output-bias line has no value: its presence is what sets the flag.
const char* const kBiasedText = "mlptrain-network 5\ntask regress\ninputs 1\nhidden 2\noutput-bias\ncolumns 0\n"
                                "target-name %\nscaling none\ntarget none\nweights 7\n1 2 3\n4 5 6\n-0.25\n"
                                "classes 1\n0.5\nabout 0\n";

}  // namespace

// Version 5 only for a shape other than the default; an ensemble of such
// networks keeps version 4's members block.
TEST(ShapedNetworkFile, AnOutputBiasIsKeptAfterTheHiddenLine)
{
    EXPECT_EQ(networkText(biased()), kBiasedText);
    SavedNetwork ensemble = biased();
    // Each member carries its own bias at the end of its block, so the second adds seven values,
    // not six.
    ensemble.weights.insert(ensemble.weights.end(), {7, 8, 9, 10, 11, 12, 0.5});
    ensemble.seeds = {3, 4};
    for (const SavedNetwork& written : {biased(), ensemble})
        expectReadBack(written);
    EXPECT_EQ(networkText(ensemble).substr(0, 19), "mlptrain-network 5\n");
    EXPECT_NE(describeNetwork(biased()).find("hidden units: 2\noutput bias: yes\n"), std::string::npos);
    // The description names the bias just for a network that has one.
    EXPECT_EQ(describeNetwork(small()).find("output bias"), std::string::npos);
}

TEST(ShapedNetworkFile, DamageIsRefusedWithItsLine)
{
    const std::string whole = kBiasedText;
    // The line is put into a version 3 text, and the case itself changes the version to 5. Without
    // that change the line would be refused as not being 'columns', as in InVersion3, and the rule
    // about classifiers would not be reached.
    const std::string classifier = replaced(networkText(classifierExample()), "hidden 2\n", "hidden 2\noutput-bias\n");
    const std::vector<Damage> cases = {
        {"Twice", replaced(whole, "output-bias\n", "output-bias\noutput-bias\n"), 6, "'output-bias' is given twice"},
        {"Unknown", replaced(whole, "output-bias\n", "output-bias\nsoftplus\n"), 6,
         "'softplus' is not a line of the network's shape ('activation', 'output-bias', 'targets') or 'columns'"},
        {"OutOfOrder", replaced(whole, "output-bias\n", "output-bias\nactivation tanh\n"), 6,
         "'activation' comes after 'output-bias'; the shape's lines are in the order 'activation', 'output-bias', 'targets'"},
        {"InVersion3", replaced(whole, "network 5", "network 3"), 5,
         "'output-bias' is not 'columns' (the number of input columns)"},
        {"WeightsWithoutTheBias", replaced(whole, "weights 7", "weights 6"), 10,
         "the number of weights 6 is not hidden * (inputs + 2) + 1 = 7"},
        {"OfAClassifier", replaced(classifier, "network 3", "network 5"), 5,
         "'output-bias' is a regression's line: a classifier's outputs have biases already"},
    };
    expectRefused(cases);
}
