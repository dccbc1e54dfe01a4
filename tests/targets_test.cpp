// A regression of several targets from end to end: mlptrain's runs over
// threads, its network file read back by mlppredict, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bare_solver.h"
#include "data/network.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// TEST_DATA_DIR has to be a string literal, since it is joined to the next one by the
// preprocessor's neighbour rule. The constants below build on this one and must stay after it,
// because globals of a file are initialised in order.
const std::string kData = TEST_DATA_DIR "/targets/";
const std::string kTable = kData + "train.csv";
const std::string kTestTable = kData + "test.csv";
const std::string kDataFile = kData + "train.dat";
const std::string kTestDataFile = kData + "test.dat";

// The line of out that starts with prefix, with its line break.
std::string lineOf(const std::string& out, const std::string& prefix)
{
    // The first match counts wherever it stands, so prefix should be a text that first occurs at
    // the start of a line. A match at 5 with the line break at 20 gives 20 + 1 - 5 = 16
    // characters, break included. With no match the result is empty.
    const size_t at = out.find(prefix);
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) + 1 - at);
}

// first is taken by value and extended, so the caller's list stays as it was. The order is kept,
// which lets options come first and the files after them.
std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// A table and its data files: the test error mlptrain prints is the one
// mlppredict prints of the saved network, bit for bit, and every output
// has its column (a table's named after its target) or its place on the line.
TEST(SeveralTargets, MlppredictGivesMlptrainsFiguresFromTheSavedNetwork)
{
    // The table's predictions start with a line of target names and its error line carries the
    // program's name; the data file's have neither, so both of those fields are empty.
    const struct {
        std::vector<std::string> train;
        std::string test;
        std::string firstLine;  // of mlppredict's stdout
        std::string errorFrom;  // what comes before its error line
    } cases[] = {
        {{"--ignore", "id", "--target", "y,z,w", kTable, kTestTable}, kTestTable, "y,z,w\n", "mlppredict: "},
        {{kDataFile, kTestDataFile}, kTestDataFile, "", ""},
    };
    for (const auto& c : cases) {
        // Both settings are run because the saved network must carry the scaling along:
        // predictions in the wrong units would change the error.
        for (const char* scale : {"--no-scale-target", "--scale-target"}) {
            SCOPED_TRACE(c.test + " " + scale);
            TempDir dir;
            const std::string net = dir.path("several.net");
            const RunResult trained = runProgram(
                MLPTRAIN_BINARY, joined({"--quiet", "--solver", "lbfgs", "--hidden", "4", scale, "--save", net}, c.train));
            ASSERT_EQ(trained.status, 0) << trained.err;
            const std::string testError = lineOf(trained.out, "Test  Error:");
            ASSERT_FALSE(testError.empty()) << trained.out;
            const RunResult predicted = runProgram(MLPPREDICT_BINARY, {net, c.test});
            ASSERT_EQ(predicted.status, 0) << predicted.err;
            // The error line may be on either stream, so both are searched. Comparing it as text
            // with the line from training demands the same printed digits, not merely close ones.
            const std::string both = predicted.out + predicted.err;
            EXPECT_EQ(lineOf(both, c.errorFrom + "Test  Error:"), c.errorFrom + testError);
            if (!c.firstLine.empty()) {
                EXPECT_EQ(predicted.out.substr(0, predicted.out.find('\n') + 1), c.firstLine);
            }
            // Cuts off the line of names, if there is one, so that the first row holds
            // predictions. Three outputs on a row have two separators between them, commas for a
            // table and blanks for a data file.
            const std::string rows = predicted.out.substr(c.firstLine.size());
            const std::string firstRow = rows.substr(0, rows.find('\n'));
            EXPECT_EQ(std::count(firstRow.begin(), firstRow.end(), c.firstLine.empty() ? ' ' : ','), 2) << firstRow;
        }
    }
}

// Each run's every byte at 1, 3 and 16 threads, the sets shared out
// however small: the descent, a validation share and a search's folds.
TEST(SeveralTargets, ThreadsChangeNoByte)
{
    const std::vector<std::string> table = {"--ignore", "id", "--target", "y,z,w", kTable, kTestTable};
    const std::vector<std::vector<std::string>> runs = {
        joined({"--max-iter", "30"}, table),
        joined(bareRegression("lbfgs", {"--validation", "0.2", "--hidden", "3"}), table),
        joined({"--solver", "lbfgs", "--hidden", "2,3", "--cv", "3"}, table),
    };
    // Set only for the runs with several threads, to have even these small sets shared out. The
    // run on one thread that they are compared with goes without it.
    RunOptions shared;
    shared.extraEnv = {"MLPTRAIN_THREADED=always"};
    for (const std::vector<std::string>& run : runs) {
        const RunResult one = runProgram(MLPTRAIN_BINARY, joined({"--threads", "1"}, run));
        // Status 1 is what a refusal gives, and comparing refusals would prove nothing. Other
        // statuses are let through here and must only be the same at every thread count.
        ASSERT_NE(one.status, 1) << one.err;
        for (const char* threads : {"3", "16"}) {
            const RunResult many = runProgram(MLPTRAIN_BINARY, joined({"--threads", threads}, run), shared);
            EXPECT_EQ(many.out, one.out) << threads << " threads";
            EXPECT_EQ(many.err, one.err) << threads << " threads";
            EXPECT_EQ(many.status, one.status) << threads << " threads";
        }
    }
}

TEST(SeveralTargets, RefusesWhatItCannotFit)
{
    TempDir dir;
    // Each of these files breaks one rule: this one lacks the target w, the next has words in z,
    // and the third announces a single target in the form meant for several.
    const std::string lacking = dir.write("lacking.csv", "id,a,b,y,z\nr0,0.1,0.2,0.3,0.4\n");
    const std::string named = dir.write("named.csv", "a,b,y,z\n0.1,0.2,0.3,red\n0.2,0.1,0.5,blue\n0.3,0.3,0.1,red\n");
    const std::string oneTarget = dir.write("one.dat", "targets 1\n2 1\n0 0 0\n");
    const std::string net = dir.path("several.net");
    // Two of the refusals below come from mlppredict and need a saved network, so this training
    // and the next must succeed first. This network has three targets without names from a table.
    ASSERT_EQ(runProgram(MLPTRAIN_BINARY, {"--quiet", "--tolerance", "1e9", "--save", net, kDataFile}).status, 0);
    const std::string columns = "; the columns are 'id', 'a', 'b', 'y', 'z', 'w'\n";
    const std::string tableNet = dir.path("table.net");
    // This network is trained on a and b for the targets y and z, so a table without y lacks its
    // first target.
    ASSERT_EQ(runProgram(MLPTRAIN_BINARY, {"--quiet", "--tolerance", "1e9", "--ignore", "id,w", "--target", "y,z",
                                           "--save", tableNet, kTable})
                  .status,
              0);
    const std::string noFirst = dir.write("nofirst.csv", "id,a,b,z,w\nr0,0.1,0.2,0.4,1\n");
    // err is the whole of stderr, so a warning or a second message beside the refusal would fail
    // the case too.
    const struct {
        std::string program;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {MLPTRAIN_BINARY, {"--task", "classify", "--ignore", "id", "--target", "y,z", kTable},
         "mlptrain: " + kTable + ": --task classify: a classifier has one target, not the 2 targets of the training file\n"},
        {MLPTRAIN_BINARY, {"--summary", kDataFile},
         "mlptrain: " + kDataFile + ": --summary: its baseline is one target's, not the 3 targets of the training file\n"},
        {MLPTRAIN_BINARY, {"--output-bias", kDataFile},
         "mlptrain: " + kDataFile + ": --output-bias: the outputs of several targets have biases already, not the 3 "
                                    "targets of the training file\n"},
        {MLPTRAIN_BINARY, {"--target", "y,q", kTable}, "mlptrain: " + kTable + ":1: no column 'q'" + columns},
        {MLPTRAIN_BINARY, {"--target", "y,z,y", kTable},
         "mlptrain: " + kTable + ":1: --target names the column 'y' twice\n"},
        {MLPTRAIN_BINARY, {"--target", "y,z", "--ignore", "z", kTable},
         "mlptrain: " + kTable + ":1: the target column 'z' cannot be ignored\n"},
        {MLPTRAIN_BINARY, {"--target", "y,z", named},
         "mlptrain: " + named + ": the target column 'z' holds no number: each of several targets is a column of "
                                "numbers\n"},
        {MLPTRAIN_BINARY, {"--ignore", "id", "--target", "y,z,w", kTable, lacking},
         "mlptrain: " + lacking + ":1: the target column is missing: no column 'w', a target of the training table; "
                                  "the columns are 'id', 'a', 'b', 'y', 'z'\n"},
        {MLPTRAIN_BINARY, {kDataFile, kData + "../linear3.test"},
         "mlptrain: " + kData + "../linear3.test:1: the test patterns have 1 target, the training patterns 3\n"},
        {MLPTRAIN_BINARY, {oneTarget}, "mlptrain: " + oneTarget + ":1: a file of several targets has 2 to 1000, not 1\n"},
        {MLPPREDICT_BINARY, {tableNet, noFirst},
         "mlppredict: " + noFirst + ":1: the target column is missing: no column 'y', the training table's target; the "
                                    "columns are 'id', 'a', 'b', 'z', 'w'\n"},
        {MLPPREDICT_BINARY, {net, kData + "../linear3.test"},
         "mlppredict: " + kData + "../linear3.test: the patterns have 1 target, the network 3\n"},
    };
    // The program's status is checked along with its text, since scripts see a refusal only
    // through the status.
    for (const auto& c : cases) {
        const RunResult result = runProgram(c.program, c.args);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1) << c.err;
    }
}

// A version 5 network with its targets line read back whole, and the
// line refused where it does not belong.
TEST(SeveralTargets, TheNetworkFilesTargetsLine)
{
    // The first target sits in targetName and target, the others in moreTargets, so the file says
    // 3 for 1 + 2. One input and one hidden unit with biases need 2 weights, and three outputs
    // need 2 each, which makes the 8 below.
    SavedNetwork network;
    network.inputs = 1;
    network.hidden = 1;
    network.targetName = "y";
    network.target = TargetScaling(-1.0, 2.0);
    network.moreTargets = {{"z", TargetScaling()}, {"", TargetScaling(0.0, 0.5)}};
    network.weights = {0.5, -0.25, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    // The lines after 'targets 3' describe only the second and third target. A target without a
    // name is written as %, so that its line still has a first word.
    const std::string text = networkText(network);
    ASSERT_EQ(text.substr(0, text.find("columns")),
              "mlptrain-network 5\ntask regress\ninputs 1\nhidden 1\ntargets 3\nz none\n% minmax 0 0.5\n");
    SavedNetwork back;
    NetworkFileReport report;
    ASSERT_TRUE(readNetworkText(text, back, report)) << report.problem;
    // Writing the network again and comparing the text covers every field the format holds without
    // listing them.
    EXPECT_EQ(networkText(back), text);
    // head and tail are the parts before and after the targets line, so each refused text can put
    // its own lines between them while the rest stays valid.
    const std::string head = "mlptrain-network 5\ntask regress\ninputs 1\nhidden 1\n";
    const std::string tail = text.substr(text.find("columns"));
    const size_t classes = tail.find("classes 0\n");
    // The 10 skipped characters are the length of 'classes 0' with its line break. In its place
    // comes a list of one class, which a regression of several targets may not have.
    const std::string withClasses = tail.substr(0, classes) + "classes 1\n0.5\n" + tail.substr(classes + 10);
    const struct {
        std::string text;
        std::string problem;
    } refused[] = {
        {head + "targets 3\nz none\n% minmax 0 0.5\ntargets 2\nz none\n" + tail,
         "'targets' is given twice"},
        {head + "targets 1\n" + tail, "'1' is not a whole number from 2 up (the number of targets)"},
        {"mlptrain-network 5\ntask classify\ninputs 1\nhidden 1\ntargets 2\n",
         "'targets' is a regression's line: a classifier has one target, its class"},
        {head + "targets 3\nz none\n% minmax 0 0.5\n" + withClasses,
         "'1' is more than 0 (the classes of a regression of several targets)"},
        {head + "output-bias\ntargets 2\nz none\n" + tail,
         "'targets' follows 'output-bias': the outputs of several targets have biases already"},
    };
    // back and report are used again for every text, so each refusal must replace the problem left
    // by the one before. The classify text ends right after its targets line: that line must be
    // refused before the missing rest is noticed.
    for (const auto& c : refused) {
        EXPECT_FALSE(readNetworkText(c.text, back, report));
        EXPECT_EQ(report.problem, c.problem);
    }
}

}  // namespace
