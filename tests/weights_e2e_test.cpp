// mlptrain's --weights and --class-weight end to end: a row of weight 0 as
// the row dropped, class weights of 1 as none, a fold's rows keeping their
// weights, a test table without the column, the about pairs, the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

const std::string kProgram = MLPTRAIN_BINARY;
const std::string kData = TEST_DATA_DIR "/weights/";

using Args = std::vector<std::string>;

Args regression(Args more)
{
    Args args = {"--quiet", "--weights", "w", "--target", "y", "--ignore", "kind"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

Args classifier(Args more)
{
    Args args = {"--quiet", "--target", "kind", "--ignore", "y"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The lines of a table, each with its newline.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1)
        lines.push_back(text.substr(start, text.find('\n', start) + 1 - start));
    return lines;
}

// rows.csv with the weight `cell` in line `line` (1-based, the header 1),
// or in every row for 0.
std::string withWeight(const std::string& cell, int line)
{
    std::string table;
    int number = 1;
    for (std::string row : linesOf(readFile(kData + "rows.csv"))) {
        if (number == line || (line == 0 && number > 1)) {
            const size_t first = row.find(',', row.find(',') + 1) + 1;
            row = row.substr(0, first) + cell + row.substr(row.find(',', first));
        }
        table += row;
        number++;
    }
    return table;
}

// rows.csv without line `line`.
std::string withoutLine(int line)
{
    std::vector<std::string> lines = linesOf(readFile(kData + "rows.csv"));
    lines.erase(lines.begin() + (line - 1));
    std::string table;
    for (const std::string& row : lines)
        table += row;
    return table;
}

// Both tasks, on one thread and on sixteen that share out every set. Line 14
// holds the smallest x2 and the largest y, which --scale and --scale-target
// map by.
TEST(Weights, ARowOfWeightZeroIsTheRowDropped)
{
    TempDir dir;
    const std::string zeroed = dir.write("zeroed.csv", withWeight("0", 14));
    const std::string dropped = dir.write("dropped.csv", withoutLine(14));
    ASSERT_NE(readFile(zeroed), readFile(kData + "rows.csv"));
    RunOptions everySetShared;
    everySetShared.extraEnv = {"MLPTRAIN_THREADED=always"};
    // lbfgs maps a regression's targets and sizes a classifier's decay by the rows that weigh something.
    for (const Args& task : {regression({}), regression({"--solver", "lbfgs", "--scale"}), classifier({"--weights", "w"}),
                             classifier({"--weights", "w", "--solver", "lbfgs", "--scale"})}) {
        for (const char* threads : {"1", "16"}) {
            Args withZero = task;
            withZero.insert(withZero.end(), {"--max-iter", "400", "--threads", threads, zeroed, kData + "test.csv"});
            Args without = task;
            without.insert(without.end(), {"--max-iter", "400", "--threads", "1", dropped, kData + "test.csv"});
            const RunResult a = runProgram(kProgram, withZero, everySetShared);
            const RunResult b = runProgram(kProgram, without);
            EXPECT_EQ(a.out, b.out) << threads << " threads";
            EXPECT_NE(a.out, "");
            EXPECT_EQ(a.status, b.status);
        }
    }
}

// A regression of the targets y and x2 from x1: a row of weight 0 is the
// row dropped, its extremes left out of both targets' maps too; weights
// all 2 follow the same path to twice the training error, the test rows,
// which have no weights, the same error.
TEST(Weights, SeveralTargetsWeighTheirRows)
{
    TempDir dir;
    const std::string zeroed = dir.write("zeroed.csv", withWeight("0", 14));
    const std::string dropped = dir.write("dropped.csv", withoutLine(14));
    const std::string twos = dir.write("twos.csv", withWeight("2", 0));
    const std::string ones = dir.write("ones.csv", withWeight("1", 0));
    const Args fit = {"--quiet", "--weights", "w", "--target", "y,x2", "--ignore", "kind", "--solver", "lbfgs",
                      "--decay", "0", "--rel-tol", "0", "--tolerance", "1e-300", "--max-iter", "30"};
    auto run = [&](const std::string& train, const char* threads) {
        Args args = fit;
        args.insert(args.end(), {"--threads", threads, train, kData + "test.csv"});
        RunOptions everySetShared;
        everySetShared.extraEnv = {"MLPTRAIN_THREADED=always"};
        return runProgram(kProgram, args, everySetShared);
    };
    for (const char* threads : {"1", "16"}) {
        const RunResult withZero = run(zeroed, threads);
        EXPECT_EQ(withZero.out, run(dropped, "1").out) << threads << " threads";
        EXPECT_NE(withZero.out, "");
    }
    const RunResult once = run(ones, "1");
    const RunResult twice = run(twos, "1");
    ASSERT_NE(figure(once.out, "Train Error:"), "") << once.err;
    EXPECT_EQ(twice.status, once.status);
    EXPECT_DOUBLE_EQ(std::stod(figure(twice.out, "Train Error:")), 2 * std::stod(figure(once.out, "Train Error:")));
    EXPECT_EQ(figure(twice.out, "Test  Error:"), figure(once.out, "Test  Error:"));
}

TEST(Weights, ClassWeightsOfOneAreNone)
{
    const Args plain = classifier({"--weights", "w", kData + "rows.csv", kData + "test.csv"});
    Args ones = plain;
    ones.insert(ones.begin(), {"--class-weight", "a=1,b=1"});
    const RunResult a = runProgram(kProgram, plain);
    const RunResult b = runProgram(kProgram, ones);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.status, 0);
}

// Each fold's fit and its held-out loss weigh the fold's rows by their own
// weights (balanced's factors are the whole training set's).
TEST(Weights, EachFoldKeepsItsRowsWeights)
{
    const std::string rows = kData + "rows.csv";
    const RunResult weighted =
        runProgram(kProgram, classifier({"--weights", "w", "--class-weight", "b=2", "--cv", "3", "--cv-only", rows}));
    EXPECT_EQ(weighted.out, "Fold 1: Loss 2.401609415e-05  Class Error 0.00%\n"
                            "Fold 2: Loss 1.329553135  Class Error 20.00%\n"
                            "Fold 3: Loss 0.2042339651  Class Error 0.00%\n"
                            "CV Loss: 0.5112703721 +- 0.7159716726\n"
                            "CV Class Error: 6.67% +- 11.55%\n");
    const RunResult plain = runProgram(kProgram, classifier({"--cv", "3", "--cv-only", rows}));
    EXPECT_NE(plain.out, weighted.out);
}

// A test table without the column weighs every row 1, as one whose column
// holds 1s does, and says so.
TEST(Weights, ATestTableWithoutTheColumnWeighsEveryRow1)
{
    TempDir dir;
    std::string ones = "x1,x2,y,kind,w\n";
    const std::string test = readFile(kData + "test.csv");
    for (size_t start = test.find('\n') + 1; start < test.size(); start = test.find('\n', start) + 1)
        ones += test.substr(start, test.find('\n', start) - start) + ",1\n";
    const std::string withOnes = dir.write("ones.csv", ones);
    const RunResult without = runProgram(kProgram, regression({kData + "rows.csv", kData + "test.csv"}));
    const RunResult with = runProgram(kProgram, regression({kData + "rows.csv", withOnes}));
    EXPECT_EQ(without.out, with.out);
    EXPECT_NE(without.err.find("mlptrain: " + kData + "test.csv: no column 'w' of weights: every row weighs 1\n"),
              std::string::npos)
        << without.err;
    EXPECT_EQ(with.err.find("no column 'w'"), std::string::npos);
}

TEST(Weights, TheAboutPairsSayThemAndTheNetworkHoldsNone)
{
    TempDir dir;
    const std::string saved = dir.path("net");
    const std::string plainSaved = dir.path("plain");
    ASSERT_EQ(runProgram(kProgram, classifier({"--weights", "w", "--class-weight", "balanced", "--save", saved,
                                               kData + "rows.csv"}))
                  .status,
              0);
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("\nweights w\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nclass-weight balanced\n"), std::string::npos) << text;
    ASSERT_EQ(runProgram(kProgram, classifier({"--ignore", "w", "--save", plainSaved, kData + "rows.csv"})).status, 0);
    EXPECT_EQ(networkPart(text).substr(0, networkPart(text).find("\nweights ")),
              networkPart(readFile(plainSaved)).substr(0, networkPart(readFile(plainSaved)).find("\nweights ")));
}

struct Refusal {
    const char* name;
    const char* cell;     // the weight of line 3, or of every row with everyRow; null: rows.csv as it is
    Args options;         // before the table
    std::string message;  // after "mlptrain: ", PATH standing for the table's path
    int status;
    bool everyRow = false;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, SaysWhyOnOneLine)
{
    const Refusal& c = GetParam();
    TempDir dir;
    std::string table = kData + "rows.csv";
    if (c.cell != nullptr)
        table = dir.write("t.csv", withWeight(c.cell, c.everyRow ? 0 : 3));
    Args args = c.options;
    args.push_back(table);
    const RunResult result = runProgram(kProgram, args);
    std::string message = c.message;
    const size_t path = message.find("PATH");
    if (path != std::string::npos)
        message.replace(path, 4, table);
    EXPECT_NE(result.err.find("mlptrain: " + message + "\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, c.status);
}

const std::string kNotAWeight = ", which is not a weight (a finite number from 0 up)";

INSTANTIATE_TEST_SUITE_P(
    Weights, Refused,
    testing::Values(
        Refusal{"AWord", "abc", regression({}), "PATH:3: column 'w' holds 'abc'" + kNotAWeight, 1},
        Refusal{"ANegativeWeight", "-1", regression({}), "PATH:3: column 'w' holds '-1'" + kNotAWeight, 1},
        Refusal{"Infinity", "inf", regression({}), "PATH:3: column 'w' holds 'inf'" + kNotAWeight, 1},
        Refusal{"AMissingWeight", "", regression({}),
                "PATH:3: column 'w' is empty (--drop-missing leaves out the rows with a missing value)", 1},
        Refusal{"AllZero", "0", regression({}), "PATH: every weight in column 'w' is 0: no row would be fitted", 1,
                true},
        Refusal{"NoSuchColumn", nullptr, {"--weights", "v", "--target", "y", "--ignore", "kind"},
                "PATH:1: no column 'v'; the columns are 'x1', 'x2', 'w', 'y', 'kind'", 1},
        Refusal{"TheTarget", nullptr, {"--weights", "y", "--target", "y", "--ignore", "kind"},
                "PATH:1: the target column 'y' cannot hold the weights", 1},
        Refusal{"AClassNotThere", nullptr, classifier({"--class-weight", "a=2,c=1"}),
                "--class-weight: no class 'c'; the classes are 'a', 'b'", 1},
        Refusal{"EveryClassWeighs0", nullptr, classifier({"--class-weight", "a=0,b=0"}),
                "--class-weight: every training row weighs 0: no row would be fitted", 1},
        Refusal{"ABadClassWeight", nullptr, classifier({"--class-weight", "a=-2"}),
                "--class-weight: '-2' is not a number from 0 up", 2},
        Refusal{"NotNameEqualsWeight", nullptr, classifier({"--class-weight", "a"}),
                "--class-weight: 'a' is not balanced or NAME=W", 2},
        Refusal{"ARegression", nullptr, regression({"--class-weight", "a=2"}),
                "--class-weight: class weights are a classifier's; PATH is fitted as a regression", 1},
        Refusal{"ADataFile", nullptr, {"--weights", "w", TEST_DATA_DIR "/xor.dat"},
                "--weights: the weights are a column of a table (a name ending in .csv or .tsv, or --csv); "
                "TRAIN_FILE is not one",
                2},
        Refusal{"AClassTwice", nullptr, classifier({"--class-weight", "a=1,a=2"}),
                "--class-weight: class 'a' is weighed twice", 2}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
