// The built program on the files under tests/data: stdout, stderr and the
// exit status compared exactly. The .out files were recorded from a plain
// build whose iterations were checked against a literal transcription of
// the arithmetic; any change of a byte is a regression.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_solver.h"
#include "comma_locale.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// Both macros must be string literals set by the build. kData ends with a slash, so file names are
// appended to it directly.
const std::string kProgram = MLPTRAIN_BINARY;
const std::string kData = TEST_DATA_DIR "/";

// The recorded output and the options belong together: a case that changes options needs a
// recording made with the same ones. A case that leaves err out demands an empty stderr, so a
// warning that appears where none was expected fails it too.
struct GoldenCase {
    const char* name;  // of the recorded output, NAME.out
    std::vector<std::string> options;
    const char* train;
    const char* test;
    std::string err = "";
};

// The warning of a run that ends where the network answers the mean target.
std::string meanWarning(const std::string& error, const std::string& meanError, const std::string& largestInput)
{
    // The numbers are passed as text, as the program prints them, so their formatting is checked
    // along with their values. The wording holds for a run whose inputs were not scaled; a run
    // with --scale gets other advice, which a later test checks.
    return "mlptrain: warning: the training error (" + error + ") is no better than always answering the mean target (" +
           meanError + "); the inputs are on a small scale already (none beyond " + largestInput +
           "): a poor start; try --solver lbfgs, or another --seed\n";
}

// The note of a run that --validation stopped early.
std::string earlyStop(const std::string& error, int iteration, int best)
{
    // Both iterations are checked, the one at which the run stopped and the one whose weights were
    // kept. In the cases below they lie ten apart: 35 and 25, 29 and 19, 25 and 15, 16 and 6.
    return "mlptrain: training stopped early at iteration " + std::to_string(iteration) + ": the validation " + error +
           " has not fallen by --tol-validation for --patience iterations; the weights kept are those of iteration " +
           std::to_string(best) + ", where it was lowest\n";
}

// The end line of a default lbfgs run that the gradient test ended.
std::string convergedByGradient(int iteration)
{
    return "mlptrain: training converged at iteration " + std::to_string(iteration) +
           ": the gradient's root mean square fell below --tolerance 0.001 (beside --rel-tol 1e-06, the default of "
           "--solver lbfgs)\n";
}

// The end line of a quasi-Newton run that its default relative rule ended.
std::string convergedByDefault(int iteration)
{
    // This differs from the line of a run that was given --rel-tol itself: here the rule is named
    // as the solver's default, so the message tells the user where a limit came from that they did
    // not ask for.
    return "mlptrain: training converged at iteration " + std::to_string(iteration) +
           " by --rel-tol 1e-06 (the default of --solver lbfgs): 3 iterations in a row changed the training error by "
           "less than that times its value\n";
}

void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, PrintsTheRecordedBytesEveryTime)
{
    const GoldenCase& c = GetParam();
    const std::string expected = readFile(kData + c.name + ".out");
    // Without this check an empty recording would agree with a program that prints nothing, and
    // the case would pass without comparing a thing.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> args = c.options;
    // The runs over threads (see CMakeLists.txt) print the same bytes.
    if (const char* threads = std::getenv("MLPTRAIN_E2E_THREADS"))
        args.insert(args.end(), {"--threads", threads});
    args.push_back(kData + c.train);
    args.push_back(kData + c.test);
    // The second run must repeat the first byte for byte, so a result that depends on chance, on
    // timing between threads or on something the first run left behind shows up here.
    for (int run = 0; run < 2; run++) {
        const RunResult result = runProgram(kProgram, args);
        EXPECT_EQ(result.out, expected) << "run " << run;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 0);
    }
}

// The options that name the defaults print the default bytes; other seeds,
// sizes and the Armijo search print what the same arithmetic gives for them.
INSTANTIATE_TEST_SUITE_P(
    Data, GoldenRun,
    testing::Values(GoldenCase{"xor", {}, "xor.dat", "xor.dat"},
                    GoldenCase{"linear3", {}, "linear3.train", "linear3.test"},
                    GoldenCase{"wide16", {}, "wide16.train", "wide16.test"},
                    GoldenCase{"xor", {"--seed", "1", "--hidden", "10", "--line-search", "golden", "--tolerance",
                                       "0.001"},
                               "xor.dat", "xor.dat"},
                    GoldenCase{"xor-h3-s7", {"--hidden", "3", "--seed", "7"}, "xor.dat", "xor.dat", meanWarning("2", "1", "1")},
                    GoldenCase{"linear3-h4-s5", {"--hidden=4", "--seed=5"}, "linear3.train", "linear3.test",
                               meanWarning("5.005619376", "1.875", "0.999")},
                    GoldenCase{"xor-armijo", {"--line-search", "armijo"}, "xor.dat", "xor.dat"},
                    GoldenCase{"xor-lbfgs", bareRegression("lbfgs"), "xor.dat", "xor.dat"},
                    GoldenCase{"quadrants-lbfgs", bareRegression("lbfgs"), "quadrants.train", "quadrants.test"},
                    GoldenCase{"xor-bfgs", bareRegression("bfgs"), "xor.dat", "xor.dat"},
                    GoldenCase{"stops/noisy-validation", bareRegression("lbfgs", {"--validation", "0.25", "--summary"}),
                               "stops/noisy.train", "stops/noisy.test", earlyStop("error", 35, 25)},
                    // The held-out rows take the map of the rows trained on.
                    GoldenCase{"stops/noisy-validation-scale",
                               bareRegression("lbfgs", {"--quiet", "--scale", "--validation", "0.25"}),
                               "stops/noisy.train", "stops/noisy.test", earlyStop("error", 29, 19)},
                    // Held out in the targets' units, as every printed error is.
                    GoldenCase{"stops/prices-validation", bareSolver("lbfgs", {"--validation", "0.3", "--scale-target"}),
                               "target/prices.train", "target/prices.test", earlyStop("error", 25, 15)},
                    GoldenCase{"stops/halves-validation", bareSolver("lbfgs", {"--task", "classify", "--validation", "0.3"}),
                               "stops/halves.train", "stops/halves.test", earlyStop("loss", 16, 6)},
                    // lbfgs as the command line leaves it: a regression's
                    // decay 0.01 on its targets mapped to [0, 1] (the
                    // prices' are far from it), a classifier's 0.3 n / (n + 50),
                    // and the relative rule.
                    GoldenCase{"quadrants-lbfgs-defaults", {"--solver", "lbfgs"}, "quadrants.train", "quadrants.test",
                               convergedByGradient(141)},
                    GoldenCase{"target/prices-lbfgs-defaults", {"--solver", "lbfgs"}, "target/prices.train",
                               "target/prices.test", convergedByGradient(59)},
                    GoldenCase{"classify/three-lbfgs-defaults", {"--solver", "lbfgs", "--task", "classify"},
                               "classify/three.train", "classify/three.train", convergedByGradient(66)},
                    GoldenCase{"stops/halves-lbfgs-defaults", {"--solver", "lbfgs"}, "stops/halves.train",
                               "stops/halves.test", convergedByDefault(147)}),
    [](const testing::TestParamInfo<GoldenCase>& info) {
        // GoogleTest takes only letters, digits and underscores in a test's name, and names must
        // differ. The index keeps the two "xor" cases apart as xor_0 and xor_3, and
        // "stops/noisy-validation" becomes stops_noisy_validation_10.
        std::string name = std::string(info.param.name) + "_" + std::to_string(info.index);
        for (char& c : name)
            c = c == '-' || c == '/' ? '_' : c;
        return name;
    });

TEST(Program, ArgumentsAfterTheSecondAreIgnored)
{
    const RunResult result = runProgram(kProgram, {kData + "xor.dat", kData + "xor.dat", "extra"});
    EXPECT_EQ(result.out, readFile(kData + "xor.out"));
    EXPECT_EQ(result.status, 0);
}

TEST(Program, UsageHelpAndVersion)
{
    const std::string kTooFew = "mlptrain: give a TRAIN_FILE\n"
                                "usage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE] (mlptrain --help lists the options)\n";
    const RunResult help = runProgram(kProgram, {"--help"});
    // rfind with position 0 can match at the start of the text alone, so a result of 0 means that
    // the text begins with the string. The same idiom is used for prefixes throughout these tests.
    EXPECT_EQ(help.out.rfind("usage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE]\n", 0), 0u);
    // The blanks on both sides make each name match as a whole word: "--scale" is not satisfied by
    // "--scale-target", nor "--" by the start of any longer option.
    for (const char* option : {"--hidden", "--seed", "--solver", "--line-search", "--decay", "--max-iter", "--tolerance", "--quiet", "--save",
                               "--runs", "--scale", "--scale-target", "--summary", "--help", "--version", "--"})
        EXPECT_NE(help.out.find(" " + std::string(option) + " "), std::string::npos) << option;
    EXPECT_EQ(help.status, 0);
    // Help and version go to stdout with status 0. A command line that cannot be used gives its
    // reason and the usage line on stderr, nothing on stdout and status 2. The short -h is held
    // against the text that --help printed above.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {{}, "", kTooFew, 2},
        {{"-h"}, help.out, "", 0},
        {{"--version"}, "mlptrain 0.1.0\n", "", 0},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kProgram, c.args);
        // The first case has no arguments, so args[0] must not be touched for it.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(result.out, c.out) << shown;
        EXPECT_EQ(result.err, c.err) << shown;
        EXPECT_EQ(result.status, c.status) << shown;
    }
}

// One file that must be turned down, and the rest of the line that says why. The text starts right
// after the path, so it carries the colon and, where the fault has a place, the line number.
struct RefusedCase {
    const char* name;
    const char* file;     // under tests/data/refused/, or a path of its own
    bool asTest;          // given as the test file, after a good training file
    const char* message;  // what follows "mlptrain: PATH"
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedInput : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedInput, OneLineOnStderrNothingOnStdoutStatus1)
{
    const RefusedCase& c = GetParam();
    // A name that starts with a slash is used as it stands, which lets the table list missing
    // files, a directory and a device beside the files under tests/data/refused.
    const std::string path = c.file[0] == '/' ? c.file : kData + "refused/" + c.file;
    const std::string good = kData + "xor.dat";
    // The time is part of the test. Reading /dev/zero to its end would never finish, and a header
    // that claims 2000000000 patterns must not lead to work or memory on that scale before the
    // file is found to be short.
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = runProgram(kProgram, c.asTest ? std::vector<std::string>{good, path}
                                                            : std::vector<std::string>{path, good});
    // Comparing the whole of stderr also proves that there is a single line: no warning comes
    // before it and no second complaint after it.
    EXPECT_EQ(result.err, "mlptrain: " + path + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// The numbers in the messages follow from the header. Count 3 and dimension 2 call for 3 * (2 + 1)
// = 9 values, and 2000000000 * (3 + 1) = 8000000000 is more than 32 bits hold. For the network,
// each of 10 hidden units has 214748363 + 2 weights, which makes 2147483650, three more than the
// limit. Items that are too long to show are cut and end in three dots, and bytes that do not
// print appear as \\x escapes.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedInput,
    testing::Values(
        RefusedCase{"Missing", "/nonexistent/train.dat", false, ": cannot read: No such file or directory"},
        RefusedCase{"MissingTest", "/nonexistent/test.dat", true, ": cannot read: No such file or directory"},
        RefusedCase{"Directory", "/", false, ": cannot read: Is a directory"},
        RefusedCase{"HeaderWord", "header-word.dat", false,
                    ":1: 'x' is not a whole number (the header holds the dimension and the count)"},
        RefusedCase{"HeaderNegative", "header-negative.dat", false,
                    ":1: '-3' is negative (the header holds the dimension and the count)"},
        RefusedCase{"HeaderFraction", "header-fraction.dat", true,
                    ":1: '2.0' is not a whole number (the header holds the dimension and the count)"},
        RefusedCase{"HeaderEnds", "header-ends.dat", false,
                    ":1: the file ends inside the header (the dimension and the count)"},
        RefusedCase{"EndsEarly", "ends-early.dat", false,
                    ":3: the file ends after 5 of the 9 values that count 3 and dimension 2 call for"},
        RefusedCase{"CountTooLargeForTheFile", "count-too-large.dat", false,
                    ":2: the file ends after 4 of the 8000000000 values that count 2000000000 and "
                    "dimension 3 call for"},
        RefusedCase{"Word", "word.dat", false, ":3: 'abc' is not a number"},
        RefusedCase{"Suffix", "suffix.dat", true, ":3: '1.5x' is not a number"},
        RefusedCase{"NaN", "nan.dat", false, ":3: 'nan' is not a finite number"},
        RefusedCase{"Infinity", "inf.dat", false, ":3: '-inf' is not a finite number"},
        RefusedCase{"Overflow", "overflow.dat", false, ":2: '1e999' is not a finite number"},
        RefusedCase{"NoPattern", "no-pattern.dat", false, ":1: the file holds no pattern"},
        RefusedCase{"NoTestPattern", "no-pattern.dat", true, ":1: the file holds no pattern"},
        RefusedCase{"ControlBytesAreEscaped", "control-bytes.dat", false,
                    ":2: '\\x1b[31mred' is not a number"},
        RefusedCase{"NetworkTooLarge", "network-too-large.dat", false,
                    ":1: the dimension 214748363 is too large: a network of 10 hidden units over it has "
                    "2147483650 weights, more than 2147483647"},
        RefusedCase{"ItemTooLong", "long-item.dat", false,
                    ":2: '1111111111111111111111111111111111111111...' is not a number"},
        RefusedCase{"EndlessZeros", "/dev/zero", false,
                    ":1: '\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
                    "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
                    "\\x00\\x00\\x00\\x00\\x00...' is not a whole number (the header holds the dimension and the count)"},
        RefusedCase{"FewerTestInputs", "one-input.dat", true,
                    ":3: the test patterns have fewer inputs (1) than the training patterns (2)"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(Program, ValuesAfterTheLastPatternGiveOneWarning)
{
    const std::string path = kData + "extra-values.dat";
    const std::string warning = "mlptrain: " + path + ":7: warning: 3 values after the last pattern ignored\n";
    // The second round gives the same file for training and testing. Its surplus values are then
    // met for both uses, yet the warning must still be printed once. The output equals that of
    // xor.dat, so the surplus has no effect on the fit.
    for (const std::string& test : {kData + "xor.dat", path}) {
        const RunResult result = runProgram(kProgram, {path, test});
        EXPECT_EQ(result.err, warning) << "once, also when both files are the same";
        EXPECT_EQ(result.out, readFile(kData + "xor.out"));
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Program, ACsvTableIsReadAsOneOrGetsAHintAtCsv)
{
    TempDir dir;
    // The same text is written under two names. As table.csv it is read as a table and refused for
    // holding a single data row. As table.txt it is taken for a data file, whose header cannot be
    // read, and the hint about --csv follows the error.
    const std::string table = dir.write("table.csv", "x,y,target\n1,2,3\n");
    const RunResult read = runProgram(kProgram, {table, table});
    EXPECT_EQ(read.err, "mlptrain: " + table + ": the table holds one data row; training needs more\n");
    EXPECT_EQ(read.status, 1);
    const std::string text = dir.write("table.txt", "x,y,target\n1,2,3\n");
    const RunResult hinted = runProgram(kProgram, {text, text});
    EXPECT_EQ(hinted.err, "mlptrain: " + text +
                              ":1: 'x,y,target' is not a whole number (the header holds the dimension and the count)\n"
                              "mlptrain: hint: " + text + " looks like a CSV table; --csv reads it as one\n");
    EXPECT_EQ(hinted.status, 1);
}

// Points of the square [-1, 1]^2, target 1 where both coordinates have the
// same sign: the shipped quadrants problem, larger.
std::string quadrantPatterns(const TempDir& dir, int n)
{
    // The header gives dimension 2 and the count n, so the loop below has to write exactly n lines
    // of three numbers.
    std::string text = "2 " + std::to_string(n) + "\n";
    unsigned state = 2026;
    // A small generator of its own gives the same points on every machine with a 32-bit unsigned,
    // where std::rand may differ between libraries. The remainder is 0 to 20000, so a value is one
    // of the steps of 0.0001 from -1 to 1, and four decimals write it without loss.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) % 20001) / 10000.0 - 1.0;
    };
    char line[64];
    for (int i = 0; i < n; i++) {
        // The two draws stand in one declaration, where a is set before b. As arguments of a
        // single call their order would be unspecified, and the points could differ between
        // compilers.
        const double a = next(), b = next();
        // The product is positive just where both signs agree; a point on an axis has product 0
        // and gets target 0.
        std::snprintf(line, sizeof line, "%.4f %.4f %d\n", a, b, a * b > 0 ? 1 : 0);
        text += line;
    }
    return dir.write("quadrants.dat", text);
}

TEST(Program, AnOvershootIsSaid)
{
    TempDir dir;
    const std::string many = quadrantPatterns(dir, 5000);
    // The saturated network that the overshoot leaves has a small gradient:
    // a loose tolerance takes it as converged, as the plain one does later.
    const RunResult descent = runProgram(kProgram, {"--quiet", "--tolerance", "1", many, many});
    // The sentence is checked in two pieces around the errors it quotes, so this test does not fix
    // those numbers. The same patterns under lbfgs must not bring the warning, which shows that it
    // is the descent's step and not the data that it speaks of.
    EXPECT_NE(descent.err.find("mlptrain: warning: the training error rose from "), std::string::npos) << descent.err;
    EXPECT_NE(descent.err.find(" on the way: the descent's start rate is too large for a sum over this many patterns; "
                               "try --solver lbfgs, or fewer patterns per file\n"),
              std::string::npos);
    const RunResult lbfgs = runProgram(kProgram, {"--quiet", "--solver", "lbfgs", "--tolerance", "1", many, many});
    EXPECT_EQ(lbfgs.err.find("rose from"), std::string::npos) << lbfgs.err;
}

// The last n lines of a text.
std::string lastLines(const std::string& text, int n)
{
    // Walks back over n + 1 newlines, the text's last one included, and returns what follows the
    // one it ends on. For "a\\nb\\n" and n = 1 it finds the newline at 3, then the one at 1, and
    // returns "b\\n". When the text has exactly n lines there is no newline before them and the
    // whole text is returned.
    size_t start = text.size();
    for (int k = 0; k <= n && start > 0; k++)
        start = text.rfind('\n', start - 1);
    return start == std::string::npos ? text : text.substr(start + 1);
}

TEST(Options, IterationLimitEndsWithTheResultsAndStatus3)
{
    const std::string golden = readFile(kData + "xor.out");
    const RunResult result = runProgram(kProgram, {"--max-iter", "5", kData + "xor.dat", kData + "xor.dat"});
    // Becomes the offset just past the golden output's fourth newline, that is, the length of its
    // first four progress lines. The limited run must print the same four and go straight on to
    // its results: the iteration that meets the limit of 5 prints no progress line.
    size_t fourLines = 0;
    for (int k = 0; k < 4; k++)
        fourLines = golden.find('\n', fourLines) + 1;
    EXPECT_EQ(result.out.substr(0, fourLines), golden.substr(0, fourLines));
    EXPECT_EQ(result.out.find("Iteration=   5"), std::string::npos);
    EXPECT_EQ(result.out.substr(fourLines).rfind("Train Error: ", 0), 0u);
    EXPECT_EQ(result.err,
              "mlptrain: training stopped at iteration 5: the limit of --max-iter 5 came before the gradient's root "
              "mean square fell below the tolerance\n");
    // Status 3 tells a script that the results are there but that training did not converge. Bad
    // options give 2, and files that cannot be used give 1.
    EXPECT_EQ(result.status, 3);
}

TEST(Options, QuietAndSummary)
{
    const std::string golden = readFile(kData + "xor.out");
    const RunResult quiet = runProgram(kProgram, {"--quiet", kData + "xor.dat", kData + "xor.dat"});
    // Without progress lines the output is the recorded run's last three lines: training error,
    // test error and class error. The digits must not change, so --quiet may affect printing and
    // nothing else.
    EXPECT_EQ(quiet.out, lastLines(golden, 3));
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 0);
    // The summary adds to the three lines and does not replace them. Its figures hang together:
    // the RMSE 0.0458 is the root of the MSE 0.0021, and with four patterns and a mean error of 1
    // the R^2 is 1 - 4 * 0.00209828704 / 1 = 0.9916068518. Training and test figures agree because
    // both files are the same.
    const RunResult summary = runProgram(kProgram, {"--quiet", "--summary", kData + "xor.dat", kData + "xor.dat"});
    EXPECT_EQ(summary.out, lastLines(golden, 3) +
                               "Train MSE:          0.00209828704\n"
                               "Train RMSE:         0.04580706321\n"
                               "Test  MSE:          0.00209828704\n"
                               "Test  RMSE:         0.04580706321\n"
                               "Mean  Error:                    1\n"
                               "Train R^2:           0.9916068518\n"
                               "Test  R^2:           0.9916068518\n"
                               "Train MAE:          0.03096157784\n"
                               "Test  MAE:          0.03096157784\n"
                               "Mean  Test Error:               1\n");
}

TEST(Options, TheMeanWarningOfAScaledRunSuggestsOtherRemedies)
{
    // --scale rules out the cause that the plain warning speaks of, the scale of the inputs, so
    // the text drops that part. A poor fit is still a finished run and ends with status 0.
    const RunResult result = runProgram(kProgram, {"--quiet", "--scale", kData + "wide16.train", kData + "wide16.test"});
    EXPECT_EQ(result.err,
              "mlptrain: warning: the training error (5.004756595) is no better than always answering the mean target "
              "(0.8333333333); the inputs are scaled already: try --solver lbfgs, or another --seed\n");
    EXPECT_EQ(result.status, 0);
}

TEST(Options, RunsAreHeadedAndReported)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--runs", "3", kData + "xor.dat", kData + "xor.dat"});
    EXPECT_EQ(result.status, 0);
    // Run 1 takes the default seed 1 and must print the results of the plain run, so asking for
    // several runs does not disturb the first. The heading of run 2 has to follow at once, with
    // nothing in between.
    EXPECT_EQ(result.out.rfind("Run 1 (seed 1)\n" + lastLines(readFile(kData + "xor.out"), 3) + "Run 2 (seed 2)\n", 0),
              0u);
    EXPECT_NE(result.out.find("Run 3 (seed 3)\n"), std::string::npos);
    // The later searches start from this offset, which makes them look inside the report and not
    // in the output of the runs before it.
    const size_t report = result.out.find("Executions:    3\n===================\nRUN:    1 BEST VALUE: ");
    ASSERT_NE(report, std::string::npos);
    EXPECT_NE(result.out.find("RUN:    3 BEST VALUE: ", report), std::string::npos);
    EXPECT_NE(result.out.find("Percent Minimum  Found: ", report), std::string::npos);
}

// The progress lines of a run's output.
std::string progressOf(const std::string& out)
{
    // The cut is made at the first "Train ", which begins both "Train Error:" and "Train Loss:".
    // Text without it comes back whole, since find then returns npos and substr takes everything.
    return out.substr(0, out.find("Train "));
}

TEST(Stops, TheRelativeRuleEndsARunEarlierWithStatus0)
{
    // Each case names the recording of the same run without the rule. The option may be written
    // with a blank or with '=', and the end line shows its value as a plain number, so 1e-3
    // appears as 0.001.
    const struct {
        std::vector<std::string> options;
        const char* golden;  // of the same run without the rule
        const char* train;
        const char* test;
        int iteration;
        const char* shown;  // the rule's T as the end line gives it
    } cases[] = {
        {{"--rel-tol", "1e-3"}, "linear3", "linear3.train", "linear3.test", 178, "0.001"},
        {bareRegression("lbfgs", {"--rel-tol=1e-2"}), "quadrants-lbfgs", "quadrants.train", "quadrants.test", 79, "0.01"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(kData + c.train);
        args.push_back(kData + c.test);
        const RunResult result = runProgram(kProgram, args);
        const std::string progress = progressOf(result.out);
        const std::string plain = progressOf(readFile(kData + c.golden + ".out"));
        EXPECT_LT(progress.size(), plain.size()) << c.golden;
        // The progress must be a prefix of the longer run's. The rule may decide when a run ends,
        // but it must not alter any iteration on the way there.
        EXPECT_EQ(plain.substr(0, progress.size()), progress) << c.golden;
        // The iteration at which the rule fires prints no progress line, so an end at iteration
        // 178 leaves 177 lines.
        EXPECT_EQ(std::count(progress.begin(), progress.end(), '\n'), c.iteration - 1) << c.golden;
        EXPECT_EQ(result.out.find("Train Error: "), progress.size()) << c.golden;
        EXPECT_EQ(result.err, "mlptrain: training converged at iteration " + std::to_string(c.iteration) +
                                  " by --rel-tol " + c.shown +
                                  ": 3 iterations in a row changed the training error by less than that times its "
                                  "value\n")
            << c.golden;
        EXPECT_EQ(result.status, 0) << c.golden;
    }
}

TEST(Stops, RunsKeepTheLowestValidationError)
{
    // From seed 4 the lowest training error is run 1's, the lowest
    // validation error run 2's; run 3's is higher than both.
    const TempDir dir;
    // Trains with the given number of runs, saves the network and returns the part of the file
    // that networkPart picks out. The network saved is that of the run judged best, so comparing
    // files shows which run won without reading any printed error.
    const auto saved = [&](const std::string& runs) {
        const std::string net = dir.path("runs" + runs + ".net");
        const RunResult result =
            runProgram(kProgram, {"--quiet", "--seed", "4", "--runs", runs, "--validation", "0.25", "--solver", "lbfgs",
                                  "--save", net, kData + "stops/noisy.train", kData + "stops/noisy.test"});
        EXPECT_EQ(result.status, 0) << result.err;
        return networkPart(readFile(net));
    };
    const std::string first = saved("1");
    const std::string two = saved("2");
    // An empty text would make the comparisons below meaningless, because two failed saves would
    // count as equal.
    ASSERT_FALSE(first.empty());
    // Two runs save another network than one does, so run 2 took the place of run 1 although its
    // training error is higher. A third run changes nothing, so the last run does not win merely
    // by being last.
    EXPECT_NE(two, first);
    EXPECT_EQ(saved("3"), two);
}

TEST(Stops, ValidationNeedsTwoTrainingPatterns)
{
    // The option itself is valid, so the command line is accepted; only the file shows that one
    // pattern cannot be divided. That is why the message names the file and the status is 1 and
    // not 2.
    const RunResult result =
        runProgram(kProgram, {"--validation", "0.5", kData + "stops/one.dat", kData + "stops/one.dat"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "mlptrain: " + kData +
                              "stops/one.dat: --validation: one training pattern cannot be both trained on and held "
                              "out\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Options, BadOptionsAreRefusedBeforeAnyFileIsRead)
{
    const std::string hint = "usage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE] (mlptrain --help lists the options)\n";
    // The first file named in each case does not exist. If the options were checked after the
    // files were opened, "cannot read" would appear and the status would be 1. The share given to
    // --test-split has to lie between 0 and 1, so 2 is out of range.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--hidden", "0", "/nonexistent/a", "b"}, "mlptrain: --hidden: '0' is not a whole number from 1 up\n" + hint},
        {{"--frobnicate", "/nonexistent/a", "b"}, "mlptrain: '--frobnicate' is not an option\n" + hint},
        {{"--test-split", "2", "/nonexistent/a"}, "mlptrain: --test-split: '2' is not a number between 0 and 1\n" + hint},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kProgram, c.args);
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        }
        EXPECT_EQ(result.err.find("cannot read"), std::string::npos);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 2);
    }
}

TEST(Options, AnUnwritableSaveIsRefusedBeforeTraining)
{
    // The empty stdout shows that no iteration was printed before the path was tried. A user with
    // a mistyped directory learns of it at once and not after a long training.
    const RunResult result =
        runProgram(kProgram, {"--save", "/nonexistent/net.txt", kData + "quadrants.train", kData + "quadrants.test"});
    EXPECT_EQ(result.err, "mlptrain: /nonexistent/net.txt: cannot write: No such file or directory\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    // Saving onto the training file would destroy the data the network came from, so it is refused
    // even though the path can be written.
    const RunResult overInput = runProgram(kProgram, {"--save", kData + "xor.dat", kData + "xor.dat", kData + "xor.dat"});
    EXPECT_EQ(overInput.err, "mlptrain: " + kData + "xor.dat: is the input file; nothing is written over it\n");
    EXPECT_EQ(overInput.status, 1);
    // /dev/full can be opened but fails on writing, so this fault cannot be seen before training.
    // The three result lines are therefore printed as usual, and the status is 1 because the
    // network asked for was not stored.
    const RunResult full = runProgram(kProgram, {"--quiet", "--save", "/dev/full", kData + "xor.dat", kData + "xor.dat"});
    EXPECT_EQ(full.err, "mlptrain: /dev/full: cannot write: No space left on device\n");
    EXPECT_EQ(full.out, lastLines(readFile(kData + "xor.out"), 3));
    EXPECT_EQ(full.status, 1);
}

// A file of many patterns with a smooth target, for runs that take a while.
std::string manyPatterns(const TempDir& dir)
{
    // The header announces 4 inputs and 20000 patterns; the loop below has to write that same
    // number of lines.
    std::string text = "4 20000\n";
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) % 20001) / 10000.0 - 1.0;
    };
    char line[128];
    for (int i = 0; i < 20000; i++) {
        // The four draws are separate initializers in one declaration and happen from left to
        // right, which fixes the file's contents. With all four in [-1, 1] the target stays within
        // 2.5 of 0, so a line fits easily in the 128 bytes.
        const double a = next(), b = next(), c = next(), d = next();
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f %.6f\n", a, b, c, d, a * b + 0.5 * c - d * d);
        text += line;
    }
    return dir.write("many.dat", text);
}

TEST(Lbfgs, EndsAsTheDescentEnds)
{
    // Another solver must end in the same ways as the descent: the same message and status 3 for
    // divergence, 3 for the iteration limit, 130 for an interrupt. Scripts that look at the status
    // then need not know which solver ran.
    const RunResult diverged =
        runProgram(kProgram, bareRegression("lbfgs", {kData + "diverge.dat", kData + "diverge.dat"}));
    EXPECT_EQ(diverged.err,
              "mlptrain: training diverged at iteration 1: the training error or its gradient is not a finite number "
              "(targets or inputs too large?)\n");
    EXPECT_EQ(diverged.status, 3);
    const RunResult limited =
        runProgram(kProgram, bareRegression("lbfgs", {"--max-iter", "3", kData + "xor.dat", kData + "xor.dat"}));
    // What is printed ahead of the results has to be the first 84 bytes of the recorded run
    // without a limit. The limited run thus takes the same steps and is merely cut short.
    EXPECT_EQ(limited.out.substr(0, limited.out.find("Train Error:")), readFile(kData + "xor-lbfgs.out").substr(0, 84));
    EXPECT_EQ(limited.status, 3);
    TempDir dir;
    const std::string many = manyPatterns(dir);
    // A tolerance of 1e-300 keeps the run from converging before the signal arrives, and the 20000
    // patterns make its iterations long enough to be interrupted. The signal is sent after the
    // first output line, when training is surely under way.
    RunOptions options;
    options.signalAfterFirstLine = SIGINT;
    const RunResult interrupted =
        runProgram(kProgram, bareRegression("lbfgs", {"--tolerance", "1e-300", many, many}), options);
    EXPECT_EQ(interrupted.status, 130);
    EXPECT_EQ(interrupted.err.rfind("mlptrain: training interrupted at iteration ", 0), 0u) << interrupted.err;
    // An interrupted run still prints its results down to the last line, the class error.
    EXPECT_NE(interrupted.out.find("Class Error: "), std::string::npos);
    // The files "a" and "b" play no part: the two options contradict each other, which is settled
    // on the command line with status 2.
    const RunResult refused = runProgram(kProgram, {"--solver", "lbfgs", "--line-search", "armijo", "a", "b"});
    EXPECT_EQ(refused.err.rfind("mlptrain: --line-search: the step control of --solver descent; lbfgs has its own\n", 0), 0u);
    EXPECT_EQ(refused.status, 2);
}

// Its matrix holds the square of the weights' count: 4096 weights are
// taken (xor: 1024 units of 4 weights each), one unit more is not.
TEST(Bfgs, RefusesANetworkTooLargeForItsMatrix)
{
    // The largest network allowed has to be trained to its end, not merely accepted, so the limit
    // is shown to be one that the solver can work with.
    const RunResult largest =
        runProgram(kProgram, {"--quiet", "--solver", "bfgs", "--hidden", "1024", kData + "xor.dat", kData + "xor.dat"});
    EXPECT_EQ(largest.err.rfind("mlptrain: training converged at iteration ", 0), 0u) << largest.err;
    EXPECT_EQ(largest.status, 0);
    // Over 2 inputs a regression's hidden unit has 4 weights, so 1025 units give 4100. A
    // classifier has weights from 2 inputs and a bias into each unit and from the units and a bias
    // into each class: 1000 * 3 + 3 * 1001 = 6003. The limit applies to this total, not to the
    // number of hidden units.
    const struct {
        std::vector<std::string> options;
        const char* train;
        std::string network;
    } cases[] = {
        {{"--hidden", "1025"}, "xor.dat", "a network of 1025 hidden units over 2 inputs has 4100"},
        {{"--task", "classify", "--hidden", "1000"}, "classify/three.train",
         "a classifier of 1000 hidden units and 3 classes over 2 inputs has 6003"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--solver", "bfgs"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(kData + c.train);
        args.push_back(kData + c.train);
        const RunResult refused = runProgram(kProgram, args);
        EXPECT_EQ(refused.out, "");
        // The message gives the size found, the limit and a solver without that limit. It appears
        // before any output, so nothing was trained.
        EXPECT_EQ(refused.err,
                  "mlptrain: --solver bfgs: " + c.network + " weights, more than its matrix takes (4096); use --solver lbfgs\n");
        EXPECT_EQ(refused.status, 1);
    }
}

TEST(Program, DivergedRunEndsWithStatus3)
{
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = runProgram(kProgram, {kData + "diverge.dat", kData + "diverge.dat"});
    EXPECT_EQ(result.err,
              "mlptrain: training diverged at iteration 1: the training error or its gradient is not a finite number "
              "(targets or inputs too large?)\n");
    // The result lines are printed although the values are infinite, so a program reading stdout
    // finds the three labels it expects and learns of the failure from the status.
    EXPECT_EQ(result.out,
              "Train Error:                  inf\n"
              "Test  Error:                  inf\n"
              "Class Error:               100.00%\n");
    EXPECT_EQ(result.status, 3);
    // Divergence is noticed at the first iteration. Without that check the run could go on with
    // values that are not finite and never meet a stopping rule, which the time limit would catch.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// Targets so large that the error stands still at a huge value while the
// weights keep moving: each solver ends on its own, by the no-decrease rule.
TEST(Program, AnErrorThatNoLongerFallsEndsTheRun)
{
    TempDir dir;
    const std::string large = dir.write("large.dat", "1 2\n1e199 1e149\n-1e199 -1e149\n");
    const std::string stalled = ": 1000 moves did not lower the training error since it last reached a new low\n";
    // Each target of size 1e149 has the square 1e298, and the two add up to the 2e+298 that lbfgs
    // shows: the network adds nothing visible to so large an error. The count starts anew at each
    // new low. It ends the first run at iteration 1000, with no new low after the start, and the
    // second at 1066, since that one still improved in its first iterations.
    const struct {
        std::vector<std::string> options;
        std::string err;
        std::string out;
    } cases[] = {
        {bareRegression("lbfgs"),
         "mlptrain: training stalled at iteration 1000" + stalled,
         "Train Error:               2e+298\nTest  Error:               2e+298\nClass Error:               100.00%\n"},
        {{"--seed", "3"},
         "mlptrain: training stalled at iteration 1066" + stalled,
         "Train Error:      1.28978157e+267\nTest  Error:      1.28978157e+267\nClass Error:               100.00%\n"},
    };
    for (const auto& c : cases) {
        // --quiet keeps a thousand progress lines out of the comparison, so the three result lines
        // are all that stdout holds.
        std::vector<std::string> args = {"--quiet"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(large);
        args.push_back(large);
        const RunResult result = runProgram(kProgram, args);
        EXPECT_EQ(result.err, c.err) << c.options[0];
        EXPECT_EQ(result.out, c.out) << c.options[0];
        EXPECT_EQ(result.status, 3) << c.options[0];
    }
}

// Every value of these runs is infinite: no value enters a run's record,
// and the report says there is none rather than showing the record's bound.
TEST(Options, RunsThatRecordedNoValueReachNoMinimum)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--runs", "2", kData + "diverge.dat", kData + "diverge.dat"});
    EXPECT_EQ(result.status, 3);
    const size_t report = result.out.find("Executions:");
    ASSERT_NE(report, std::string::npos);
    // The report is compared to its very end, so nothing may follow it. A run without a finite
    // value shows nan as its best value and does not count as having found the minimum, which
    // leaves 0.00%. The calls are still counted, and (20 + 20) / 2 gives the average.
    EXPECT_EQ(result.out.substr(report),
              "Executions:    2\n===================\n"
              "RUN:    1 BEST VALUE:                  nan FUNCTION CALLS:   20\n"
              "RUN:    2 BEST VALUE:                  nan FUNCTION CALLS:   20\n"
              "Average Function calls:                20.00\n"
              "Minimum Function Value:                  nan\n"
              "Percent Minimum  Found:                 0.00%\n");
}

TEST(Program, SignalEndsTheRunAfterTheIterationWithItsResults)
{
    for (int signal : {SIGINT, SIGTERM}) {
        RunOptions options;
        options.signalAfterFirstLine = signal;
        const RunResult result =
            runProgram(kProgram, {kData + "quadrants.train", kData + "quadrants.test"}, options);
        // The status is 128 plus the signal's number, as a shell reports it: 130 for SIGINT and
        // 143 for SIGTERM. It tells an interrupted run from a converged one, although both print
        // results.
        EXPECT_EQ(result.status, 128 + signal);
        EXPECT_EQ(result.out.rfind("Iteration=   1 Value=", 0), 0u);
        const size_t results = result.out.find("Train Error: ");
        ASSERT_NE(results, std::string::npos);
        EXPECT_NE(result.out.find("\nTest  Error: ", results), std::string::npos);
        // The class error is the last line and ends in a percent sign. Finding it at the very end
        // shows that the signal did not cut the output in the middle of a line.
        EXPECT_EQ(result.out.substr(result.out.size() - 2), "%\n");
        EXPECT_EQ(result.err.rfind("mlptrain: training interrupted at iteration ", 0), 0u);
    }
}

TEST(Program, RandomBytesAreRefusedAtOnce)
{
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = runProgram(kProgram, {"/dev/urandom", kData + "xor.dat"});
    // The bytes differ from run to run, and so does the complaint about them. Just the part before
    // it, the program's name and the path, can be compared.
    EXPECT_EQ(result.err.rfind("mlptrain: /dev/urandom:", 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(Program, FileNamesAreShownEscaped)
{
    // The name holds an escape sequence that would colour a terminal and a newline that would
    // split the message in two. Both must arrive as visible text, \\x1b and \\x0a, which keeps an
    // error on one line and the terminal as it was.
    const RunResult result = runProgram(kProgram, {"/nonexistent/\x1b[31mred\n.dat", kData + "xor.dat"});
    EXPECT_EQ(result.err, "mlptrain: /nonexistent/\\x1b[31mred\\x0a.dat: cannot read: No such file or directory\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Program, OnePipeGivenAsBothFilesIsRefused)
{
    TempDir dir;
    const std::string fifo = dir.path("both.fifo");
    // The pipe is one object behind both arguments: what is read for training is gone when the
    // test patterns are wanted. The program has to see this from the paths, before it reads
    // anything.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No one writes into the pipe: a program that went on to read it would
    // wait for ever, so timeout ends it (status 124) and the test fails.
    const RunResult result = runProgram("/usr/bin/timeout", {"5", kProgram, fifo, fifo});
    EXPECT_EQ(result.err, "mlptrain: " + fifo + ": is a pipe or a device, which can be read only once, and is given as both files\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
}

TEST(Program, FullOutputDeviceEndsTheRunAtTheFirstLine)
{
    RunOptions options;
    options.stdoutPath = "/dev/full";
    // One file trains quickly and the other slowly. The quick run shows that the failure is
    // reported at all, the slow one that it is noticed at the first line and not at the end.
    for (const char* name : {"xor.dat", "quadrants.train"}) {
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = runProgram(kProgram, {kData + name, kData + name}, options);
        EXPECT_EQ(result.err, "mlptrain: cannot write the output: No space left on device\n");
        EXPECT_EQ(result.status, 1);
        // A run on the quadrants takes seconds to its end.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500)) << name;
    }
}

// The network is put in place only once every result line is out: with
// progress lines or without, one run or several side by side, on a full
// device or into a pipe that nobody reads (SIGPIPE's status).
TEST(Program, AFailedOutputLeavesTheSaveFileAsItWas)
{
    RunOptions full;
    full.stdoutPath = "/dev/full";
    RunOptions pipe;
    pipe.stdoutReaderGone = true;
    // The three ways of printing fail at different moments: with progress lines during training,
    // with --quiet when the results come, and with several runs side by side when their collected
    // output is written.
    const std::vector<std::vector<std::string>> cases = {
        {"--max-iter=50"}, {"--quiet"}, {"--quiet", "--runs", "3", "--jobs", "2"}};
    for (const std::vector<std::string>& flags : cases) {
        for (const RunOptions* output : {&full, &pipe}) {
            TempDir dir;
            // The old contents act as a marker. An untouched file still reads "old\\n", whereas
            // one opened for writing too early would be empty or hold a new network.
            const std::string kept = dir.write("keep.net", "old\n");
            std::vector<std::string> args = flags;
            args.insert(args.end(), {"--save", kept, kData + "xor.dat", kData + "xor.dat"});
            const RunResult result = runProgram(kProgram, args, *output);
            const bool toPipe = output == &pipe;
            // Into a pipe without a reader the program ends by SIGPIPE and leaves no message to
            // compare, so that case is judged by its status, 128 + SIGPIPE, and by the file.
            if (!toPipe) {
                EXPECT_EQ(lastLines(result.err, 1), "mlptrain: cannot write the output: No space left on device\n");
            }
            EXPECT_EQ(result.status, toPipe ? 128 + SIGPIPE : 1) << flags[0];
            EXPECT_EQ(readFile(kept), "old\n") << flags[0] << (toPipe ? " into a pipe" : "");
        }
    }
}

TEST(Program, OutputDoesNotDependOnTheLocale)
{
    TempDir dir;
    const std::string locales = buildCommaLocale(dir);
    // Without the locale the run would fall back to the usual decimal point and pass without
    // testing anything.
    ASSERT_FALSE(locales.empty());
    RunOptions options;
    // LOCPATH leads the C library to the locale just built, and LC_ALL takes precedence over the
    // other locale variables, so the caller's own settings cannot interfere. With a decimal comma
    // in force, numbers printed or read through the locale would come out wrong.
    options.extraEnv = {"LOCPATH=" + locales, "LC_ALL=" + std::string(kCommaLocale), "LANG=" + std::string(kCommaLocale)};
    const RunResult result = runProgram(kProgram, {kData + "xor.dat", kData + "xor.dat"}, options);
    EXPECT_EQ(result.out, readFile(kData + "xor.out"));
    EXPECT_EQ(result.status, 0);
}

// --- classification ----------------------------------------------------------

const std::string kClassify = kData + "classify/";

// names.csv's classes: one with a quote, a comma and blanks, one not ASCII.
const std::string kNamesNotes =
    "mlptrain: classes of 'kind': 'plain'=0 'say \"hi\", then'=1 '\xc3\x91" "and\xc3\xba'=2\n"
    "mlptrain: note: the target 'kind' holds class names: --task classify (--task regress would fit their numbers)\n";

// The 14.29% is one test row wrong out of seven. The summary test repeats these three lines and
// then shows the same miss in its confusion matrix.
const std::string kNamesResults = "Train Loss:            4.13931815\n"
                                  "Test  Loss:           4.712189322\n"
                                  "Class Error:                14.29%\n";

TEST(Classify, ATableOfClassNamesIsClassifiedAndSavedWithTheNames)
{
    TempDir dir;
    const std::string net = dir.path("names.net");
    const RunResult result = runProgram(kProgram, {"--quiet", "--solver", "lbfgs", "--decay", "0.01", "--save", net,
                                                   kClassify + "names.csv", kClassify + "names-test.csv"});
    EXPECT_EQ(result.out, kNamesResults);
    EXPECT_EQ(result.err, kNamesNotes + convergedByGradient(112));
    EXPECT_EQ(result.status, 0);
    // The file must begin with this header. Blanks in a class name are written as %20 while
    // quotes, the comma and the UTF-8 bytes stay as they are. The 63 weights are 10 units with 2
    // inputs and a bias each, and 3 classes with 10 units and a bias each: 30 + 33.
    EXPECT_EQ(readFile(net).rfind("mlptrain-network 3\ntask classify\ninputs 2\nhidden 10\ncolumns 2\ncolumn x numbers fill none\ncolumn y numbers fill none\ntarget-name kind\n"
                                  "classes 3\nplain\n"
                                  "say%20\"hi\",%20then\n\xc3\x91" "and\xc3\xba\nscaling none\nweights 63\n",
                                  0),
              0u)
        << readFile(net);
}

TEST(Classify, TheSummaryShowsTheClassesByName)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--solver", "lbfgs", "--decay", "0.01", "--summary",
                                                   kClassify + "names.csv", kClassify + "names-test.csv"});
    // The mean losses are the sums above divided by the rows: 4.712189322 / 7 = 0.6731699031 for
    // the test. The prior's 1.098612289 is ln 3, the loss of giving three classes equal chances. A
    // long name is cut and marked with '~' so that the columns stay aligned, and width is counted
    // in characters, not bytes, as the row of the non-ASCII name shows.
    EXPECT_EQ(result.out, kNamesResults +
                              "Train Mean Loss:     0.2759545433\n"
                              "Test  Mean Loss:     0.6731699031\n"
                              "Prior Mean Loss:      1.098612289\n"
                              "Test accuracy by class:\n"
                              "  plain        2 of 2 100.00%\n"
                              "  say \"hi\", t~ 2 of 3  66.67%\n"
                              "  \xc3\x91" "and\xc3\xba        2 of 2 100.00%\n"
                              "Test confusion matrix (rows: true class, columns: predicted class):\n"
                              "               plain say \"hi\", t~ \xc3\x91" "and\xc3\xba\n"
                              "  plain            2            0     0\n"
                              "  say \"hi\", t~     0            2     1\n"
                              "  \xc3\x91" "and\xc3\xba            0            0     2\n");
    EXPECT_EQ(result.status, 0);
}

TEST(Classify, OneTableAsBothFilesIsReadOnce)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--solver", "lbfgs", "--max-iter", "3",
                                                   kClassify + "names.csv", kClassify + "names.csv"});
    EXPECT_EQ(result.err.rfind(kNamesNotes, 0), 0u) << result.err;
    // Searching from the end of the expected notes finds any second announcement of the classes. A
    // program that read the same table twice would print it again.
    EXPECT_EQ(result.err.find("classes of", kNamesNotes.size()), std::string::npos) << result.err;
}

// --task regress fits the class numbers; a test table may be of one row,
// as a test data file may be of one pattern.
TEST(Classify, TheTaskGivenWinsAndATestTableMayHoldOneRow)
{
    TempDir dir;
    const std::string one = dir.write("one.csv", "x,y,kind\n0.3,0.8,plain\n");
    const RunResult regress = runProgram(kProgram, {"--task", "regress", "--quiet", "--solver", "lbfgs",
                                                    kClassify + "names.csv", one});
    // With the task given there is no need for the note that explains how it was chosen, so just
    // the first line of kNamesNotes, the numbering of the classes, is expected. Those numbers are
    // what the regression fits.
    EXPECT_EQ(regress.err, kNamesNotes.substr(0, kNamesNotes.find('\n') + 1) + convergedByGradient(121));
    EXPECT_EQ(regress.out.rfind("Train Error: ", 0), 0u) << regress.out;
    EXPECT_EQ(regress.status, 0);
    // No --task is given here: the class names in the target alone make it a classifier, as the
    // "Train Loss:" label confirms.
    std::vector<std::string> args = bareSolver("lbfgs", {"--quiet", kClassify + "names.csv", one});
    const RunResult classify = runProgram(kProgram, args);
    EXPECT_EQ(classify.err, kNamesNotes);
    EXPECT_EQ(classify.out.rfind("Train Loss: ", 0), 0u) << classify.out;
    EXPECT_EQ(classify.status, 0);
}

// A test table with a header row pairs its columns with the training
// table's by name, in any order; one without a header row by position.
TEST(Classify, ATestTablePairsItsColumnsByName)
{
    TempDir dir;
    // Both tables hold the same two patterns, x 0.3 with y 0.8 and x 0.9 with y 0.1. Taking the
    // swapped table by position would exchange x and y, so the equal output below proves the
    // pairing by name. The recorded header decides which way is used.
    const std::string swapped = dir.write("swapped.csv", "kind,y,x\nplain,0.8,0.3\nplain,0.1,0.9\n");
    const std::string bare = dir.write("bare.csv", "0.3,0.8,plain\n0.9,0.1,plain\n");
    std::vector<std::string> args = bareSolver("lbfgs", {"--quiet", kClassify + "names.csv"});
    args.push_back(swapped);
    const RunResult named = runProgram(kProgram, args);
    EXPECT_EQ(named.err, kNamesNotes);
    EXPECT_EQ(named.status, 0);
    // Only the last argument, the test table, is replaced; the training and its options stay the
    // same, so any difference in output comes from the reading of the test table.
    args.back() = bare;
    const RunResult positional = runProgram(kProgram, args);
    EXPECT_EQ(positional.err, kNamesNotes);
    EXPECT_EQ(positional.out, named.out);
}

// words/train.csv: R's row names, a column of words, a missing cell in it
// and in a column of numbers.
const std::string kWords = kData + "words/";
// The three notes come in a fixed order: the row names left out, the words turned into inputs, the
// cells filled. The column of colours becomes three inputs, one for each level, of which the row's
// own level is 1 and the others 0.
const std::string kWordsNotes =
    "mlptrain: " + kWords + "train.csv: the first column, without a name and with a different value in every row, is "
    "taken as row names and left out (--keep-first keeps it)\n"
    "mlptrain: " + kWords + "train.csv: column 'colour' holds words: 3 inputs of 0 or 1, one for each of 'blue', "
    "'green', 'red'\n"
    "mlptrain: " + kWords + "train.csv: 2 missing cells filled from the training rows\n";

RunResult trainOnWords(const std::vector<std::string>& options, const std::string& test)
{
    // A test's own options follow the fixed ones, which lets it give --impute a second time with
    // another method, as the test of the levels does.
    std::vector<std::string> args = bareRegression("lbfgs", {"--quiet", "--impute", "median"});
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(kWords + "train.csv");
    args.push_back(kWords + test);
    return runProgram(kProgram, args);
}

// A test table's columns pair with the training table's by name, whatever
// their order and whatever else it holds; without a header row, by position.
TEST(Words, ATestTableIsTakenAsTheTrainingTableWas)
{
    const RunResult original = trainOnWords({}, "test.csv");
    EXPECT_EQ(original.out.rfind("Train Error:      0.0001520803273\nTest  Error:         0.2473331044\n", 0), 0u)
        << original.out;
    EXPECT_EQ(original.err, kWordsNotes);
    EXPECT_EQ(original.status, 0);
    // One table has its columns in another order, the other has no header row. Both must give the
    // output of test.csv to the last byte, and the notes stay the same because they speak of the
    // training table.
    for (const char* test : {"reordered.csv", "bare.csv"}) {
        const RunResult result = trainOnWords({}, test);
        EXPECT_EQ(result.out, original.out) << test;
        EXPECT_EQ(result.err, kWordsNotes) << test;
        EXPECT_EQ(result.status, 0) << test;
    }
}

// The levels are the training table's, not the test table's order of
// appearance; a level it lacks is refused, or with --unknown-level zero
// gives the column's inputs 0 with one warning.
TEST(Words, TheTestTableTakesTheTrainingLevels)
{
    // The two test tables differ in which colour comes first. If levels were numbered by their
    // appearance in the test table, red and blue would change inputs between the two runs and the
    // test errors would differ.
    const RunResult redBlue = trainOnWords({"--impute", "mean"}, "red-blue.csv");
    const RunResult blueRed = trainOnWords({"--impute", "mean"}, "blue-red.csv");
    EXPECT_EQ(redBlue.status, 0);
    EXPECT_EQ(blueRed.out, redBlue.out);
    const std::string unseen = kWords + "unseen.csv:3: ";
    const std::string level = "column 'colour' holds 'pink', which is not one of its training levels ('blue', "
                              "'green', 'red')";
    const RunResult refused = trainOnWords({}, "unseen.csv");
    EXPECT_EQ(refused.err, kWordsNotes + "mlptrain: " + unseen + level +
                               " (--unknown-level zero gives it 0 in every input of the column)\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.status, 1);
    // With zero the unseen colour sets none of the three inputs. The warning names the first such
    // row and counts the others, so a table full of new words still gives a single line.
    const RunResult zero = trainOnWords({"--unknown-level", "zero"}, "unseen.csv");
    EXPECT_EQ(zero.err, kWordsNotes + "mlptrain: " + unseen + "warning: " + level +
                            ": its inputs are 0, and so are those of 1 more such cell\n");
    EXPECT_EQ(zero.status, 0);
    // The training error is that of the run on test.csv: the test table's unknown level must have
    // no influence on the fit.
    EXPECT_EQ(zero.out.rfind("Train Error:      0.0001520803273\n", 0), 0u) << zero.out;
}

TEST(Words, ATestTableWithoutATrainingColumnIsRefused)
{
    const RunResult result = trainOnWords({}, "lacking.csv");
    EXPECT_EQ(result.err,
              kWordsNotes + "mlptrain: " + kWords + "lacking.csv:1: no column 'weight', which the network was trained on\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
}

// A network names each input column once, so that a table can pair with it;
// two columns without a name would pair with neither.
TEST(Words, AnInputColumnNamedTwiceIsRefused)
{
    TempDir dir;
    // In the first table "size" heads columns 1 and 3. In the second, two columns have an empty
    // name, which counts as a name given twice. Columns are numbered from 1 in the message, and
    // --ignore takes the same numbers, so the remedy it names can be typed directly.
    const struct {
        std::string table;
        std::string problem;
    } cases[] = {
        {"size,weight,size,price\n1,2,3,4\n2,3,4,5\n", "the input columns 1 and 3 are both named 'size'"},
        {"size,,,price\n1,a,3,4\n2,b,4,5\n", "the input columns 2 and 3 are both named ''"},
    };
    for (const auto& c : cases) {
        const std::string twice = dir.write("twice.csv", c.table);
        const RunResult result = runProgram(kProgram, {"--quiet", twice});
        EXPECT_EQ(result.err, "mlptrain: " + twice + ":1: " + c.problem + ": rename one, or leave one out with --ignore\n");
        EXPECT_EQ(result.status, 1);
        // Leaving out column 3 removes the clash, and the run without a test file then ends
        // normally. This checks that the advice in the message works.
        EXPECT_EQ(runProgram(kProgram, {"--quiet", "--ignore", "3", twice}).status, 0);
    }
}

// Data-file classes are numbers, and their names in the network file too.
TEST(Classify, ADataFileClassifierIsNamedByItsNumbers)
{
    TempDir dir;
    const std::string net = dir.path("three.net");
    // The solver is given without its default decay and stopping rule by bareSolver, and the
    // stderr check below expects no end line. The names written to the network are the class
    // numbers 0, 1 and 2, one a line, in the place where a table's class names would stand.
    const RunResult result = runProgram(kProgram, bareSolver("lbfgs", {"--task", "classify", "--quiet", "--save", net,
                                                                       kClassify + "three.train", kClassify + "three.train"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("Train Loss: ", 0), 0u) << result.out;
    EXPECT_NE(readFile(net).find("\nclasses 3\n0\n1\n2\nscaling none\n"), std::string::npos) << readFile(net);
}

TEST(Classify, AClassWithoutATrainingPatternIsWarnedOf)
{
    const std::string gap = kClassify + "gap.dat";
    const RunResult result = runProgram(kProgram, {"--task", "classify", "--quiet", gap, gap});
    // The classes run from 0 to the largest target, so a gap still has its own output in the
    // network. That may be intended, hence a warning and status 0 instead of a refusal.
    EXPECT_EQ(result.err,
              "mlptrain: " + gap + ": warning: class 1 has no training pattern (the classes are 0 to the largest target, 2)\n");
    EXPECT_EQ(result.status, 0);
}

// A regression from a table prints what the same patterns in a data file do.
TEST(Classify, ARegressionFromATablePrintsTheGoldenBytes)
{
    // The table has a header and commas and the data file has neither, so equal bytes show that
    // the two readers hand over the same patterns in the same order. Numbers in the target call
    // for no note about classes, so stderr stays empty.
    const RunResult result = runProgram(kProgram, {kClassify + "xor.csv", kClassify + "xor.csv"});
    EXPECT_EQ(result.out, readFile(kData + "xor.out"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A class of one training row is likely a typo: each is named with its row.
TEST(Classify, AClassOfOneTrainingRowIsWarnedOf)
{
    const std::string typos = kClassify + "typos.csv";
    const RunResult result = runProgram(kProgram, {"--quiet", typos, typos});
    EXPECT_EQ(result.err.substr(result.err.rfind("mlptrain: ")),
              "mlptrain: " + typos + ": warning: classes 'plian' (line 6) and 'othre' (line 7) have a single training "
                                     "pattern: a typo?\n");
    EXPECT_EQ(result.status, 0);
}

TEST(Classify, TheHelpNamesTheTaskAndTheTableOptions)
{
    const RunResult help = runProgram(kProgram, {"--help"});
    for (const char* option : {"--task", "--csv", "--target", "--ignore", "--drop-missing", "--header", "--no-header",
                               "--delimiter", "--keep-first"})
        EXPECT_NE(help.out.find("  " + std::string(option) + " "), std::string::npos) << option;
    EXPECT_NE(help.out.find("\"Train Loss:\" and \"Test  Loss:\""), std::string::npos);
}

TEST(Classify, RefusalsNameTheFileAndTheLine)
{
    const std::string usage = "usage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE] (mlptrain --help lists the options)\n";
    // The cases fall into three groups: targets that are no class number, test tables that do not
    // match the training classes, and training sets with a single class. They need the files and
    // give status 1. The bad value for --task is the one case settled on the command line, with
    // status 2 and the usage line. Notes printed before the refusal belong to the expected text.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {"fractional target", {"--task", "classify", kClassify + "fraction.dat", kClassify + "three.train"},
         "mlptrain: " + kClassify + "fraction.dat:7: target 2.5 is not a class number\n", 1},
        {"fractional target in a table", {"--task", "classify", kClassify + "fraction.csv", kClassify + "three.train"},
         "mlptrain: " + kClassify + "fraction.csv:3: target 1.5 is not a class number\n", 1},
        {"whole target beyond every class in a table",
         {"--task", "classify", kClassify + "huge.csv", kClassify + "three.train"},
         "mlptrain: " + kClassify + "huge.csv:4: target 1e+300 is not a class number below 1000\n", 1},
        {"test class beyond K", {"--task", "classify", kClassify + "three.train", kClassify + "four.test"},
         "mlptrain: " + kClassify + "four.test:5: target 3 is not a class number below 3\n", 1},
        {"test class beyond the table's K", {kClassify + "names.csv", kClassify + "four.test"},
         kNamesNotes + "mlptrain: " + kClassify + "four.test:5: target 3 is not a class number below 3\n", 1},
        {"test class the training table lacks", {kClassify + "names.csv", kClassify + "unknown.csv"},
         kNamesNotes + "mlptrain: " + kClassify +
             "unknown.csv:4: class 'other' is not one of the training classes ('plain', 'say \"hi\", then', "
             "'\xc3\x91" "and\xc3\xba')\n",
         1},
        {"test table without the target column", {kClassify + "names.csv", kClassify + "no-target.csv"},
         kNamesNotes + "mlptrain: " + kClassify +
             "no-target.csv:1: the target column is missing: no column 'kind', the training table's target; the "
             "columns are 'x', 'y'\n",
         1},
        {"test table without the target column, its last ignored",
         {"--ignore", "id", kClassify + "with-id.csv", kClassify + "with-id-no-target.csv"},
         "mlptrain: classes of 'kind': 'other'=0 'plain'=1\nmlptrain: note: the target 'kind' holds class names: "
         "--task classify (--task regress would fit their numbers)\nmlptrain: " + kClassify +
             "with-id-no-target.csv:1: the target column is missing: no column 'kind', the training table's target; "
             "the columns are 'x', 'y', 'id'\n",
         1},
        {"test class names beside training numbers", {"--task", "classify", kClassify + "three.train", kClassify + "unknown.csv"},
         "mlptrain: classes of 'kind': 'other'=0 'plain'=1 '\xc3\x91" "and\xc3\xba'=2\n"
         "mlptrain: " + kClassify + "unknown.csv: the target holds class names, the training targets numbers\n",
         1},
        {"one class", {"--task", "classify", kClassify + "one-class.dat", kClassify + "three.train"},
         "mlptrain: " + kClassify +
             "one-class.dat: every training pattern is of class 1: a classifier needs patterns of two classes at least\n",
         1},
        {"one named class", {kClassify + "one-class.csv", kClassify + "names.csv"},
         "mlptrain: classes of 'kind': 'same'=0\n"
         "mlptrain: note: the target 'kind' holds class names: --task classify (--task regress would fit their "
         "numbers)\n"
         "mlptrain: " + kClassify +
             "one-class.csv: every training pattern is of class 'same': a classifier needs patterns of two classes at "
             "least\n",
         1},
        {"bad task", {"--task", "classes", kClassify + "three.train", kClassify + "three.train"},
         "mlptrain: --task: 'classes' is not classify or regress\n" + usage, 2},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kProgram, c.args);
        // The whole of stderr is compared, so a second message or a lost note fails the case. The
        // empty stdout shows that no iteration was printed before the refusal.
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
    }
}

const std::string kTarget = kData + "target/";

// The number after a result line's label in a program's output.
double resultAfter(const std::string& out, const std::string& label)
{
    const size_t at = out.find(label);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The return below
    // covers a missing label with 0.0, so the test goes on and reports the failure instead of
    // throwing.
    EXPECT_NE(at, std::string::npos) << label;
    // std::stod skips the blanks that align the number and stops where it ends. find gives the
    // first occurrence, so "Value=" yields the objective of the first iteration.
    return at == std::string::npos ? 0.0 : std::stod(out.substr(at + label.size()));
}

// Targets near 1e6 on inputs in [0, 1]: the network's output, which has no
// bias, starts too far from them, and the fit ends at the mean predictor;
// fitted in [0, 1] it ends far below it, its errors in the data's units.
TEST(ScaleTarget, PriceLikeTargetsAreFittedWhenMapped)
{
    const std::string train = kTarget + "prices.train";
    const std::string test = kTarget + "prices.test";
    const RunResult plain = runProgram(kProgram, {train, test});
    EXPECT_EQ(plain.out, readFile(kTarget + "prices.out"));
    EXPECT_EQ(plain.err, "mlptrain: warning: the training error (1.749722839e+12) is no better than always answering "
                         "the mean target (1.749722839e+12); the likely cause: targets on a large scale (up to "
                         "1538221): the network's output has no bias and starts within 10 of 0, too far from them; "
                         "try --scale-target\n");
    // The plain run ends at the mean predictor, so its training error is also the mean target's
    // and serves below as the yardstick for the mapped run.
    const double meanError = resultAfter(plain.out, "Train Error:");
    TempDir dir;
    const std::string saved = dir.path("prices.net");
    const RunResult mapped = runProgram(kProgram, bareSolver("lbfgs", {"--scale-target", "--save", saved, train, test}));
    EXPECT_EQ(mapped.out, readFile(kTarget + "prices-scaled.out"));
    EXPECT_EQ(mapped.err, "");
    EXPECT_EQ(mapped.status, 0);
    // The recorded bytes are checked already; these bounds say what they must mean. Should the
    // recording ever be renewed, the mapped fit still has to beat the mean by a factor of 100, and
    // the plain run's test error by 50.
    EXPECT_LT(resultAfter(mapped.out, "Train Error:"), meanError / 100);
    EXPECT_LT(resultAfter(mapped.out, "Test  Error:"), resultAfter(plain.out, "Test  Error:") / 50);
    // The progress lines are the objective of the mapped targets.
    EXPECT_LT(resultAfter(mapped.out, "Value="), meanError / 1e11);
    EXPECT_EQ(networkPart(readFile(saved)), readFile(kTarget + "prices-saved.net"));
}

// Targets of 0, 1e300 and 2e300 are fitted mapped, but their errors'
// squares are beyond a double: a fit that says so and did not converge.
TEST(ScaleTarget, AnErrorBeyondADoubleIsNoFit)
{
    const std::string data = kTarget + "beyond-a-double.dat";
    // 1e300 squared would be 1e600, and a double ends near 1.8e308. The training itself works on
    // the mapped targets and raises no alarm, so the failure appears when the errors are turned
    // back into the data's units, and it gives status 3.
    const RunResult result = runProgram(kProgram, {"--quiet", "--scale-target", data, data});
    EXPECT_EQ(result.out, "Train Error:                  inf\nTest  Error:                  inf\n"
                          "Class Error:               100.00%\n");
    EXPECT_EQ(result.err, "mlptrain: the training error of the network fitted is not a finite number: the errors in "
                          "the targets' own units are beyond a double (targets too large?)\n");
    EXPECT_EQ(result.status, 3);
}

// The options of a regression's target and output.
TEST(RegressionOnly, AClassifierIsRefused)
{
    const std::string names = kData + "classify/names.csv";
    // Each option is refused in two ways. With --task classify the contradiction is plain from the
    // command line: status 2 with the usage line, and no file is read. Without it the class names
    // are found in the table, so the line that numbers them comes first and the status is 1.
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{"--scale-target", "--task", "classify", names, names},
         "mlptrain: --scale-target: a classifier's targets are classes, which are not mapped; it is for --task "
         "regress\nusage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE] (mlptrain --help lists the options)\n",
         2},
        {{"--scale-target", names, names},
         "mlptrain: classes of 'kind': 'plain'=0 'say \"hi\", then'=1 '\xc3\x91" "and\xc3\xba'=2\n"
         "mlptrain: --scale-target: the target 'kind' holds class names, a classifier's targets, which are not "
         "mapped; --task regress would fit their numbers\n",
         1},
        {{"--output-bias", "--task", "classify", names, names},
         "mlptrain: --output-bias: a classifier's outputs have biases already; it is for --task regress\n"
         "usage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE] (mlptrain --help lists the options)\n",
         2},
        {{"--output-bias", names, names},
         "mlptrain: classes of 'kind': 'plain'=0 'say \"hi\", then'=1 '\xc3\x91" "and\xc3\xba'=2\n"
         "mlptrain: --output-bias: the target 'kind' holds class names, a classifier's targets, whose outputs have "
         "biases already; --task regress would fit their numbers\n",
         1},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kProgram, c.args);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, c.status);
    }
}

// The output of a run without a test file: the lines about the test set
// dropped, the accuracy and confusion tables' indented rows among them.
std::string withoutTestLines(const std::string& out)
{
    std::string kept;
    for (size_t start = 0; start < out.size();) {
        // The end is the place after the line's newline. When the last line has none, find returns
        // npos, min takes size - 1 instead, and the end becomes the text's size, so the loop
        // finishes.
        const size_t end = std::min(out.find('\n', start), out.size() - 1) + 1;
        const std::string line = out.substr(start, end - start);
        // The class error is measured on the test set, so it goes too. A leading blank marks the
        // rows of the accuracy and confusion tables; progress and training lines begin with a word
        // and stay.
        const bool aboutTest = line.rfind("Test", 0) == 0 || line.rfind("Class Error", 0) == 0 ||
                               line.rfind("Mean  Test", 0) == 0 || line.rfind(" ", 0) == 0;
        if (!aboutTest)
            kept += line;
        start = end;
    }
    return kept;
}

// One file trains alone and prints what the run with a test file prints of
// the training, for every kind of report.
TEST(OneFile, PrintsTheTrainingLinesAlone)
{
    const std::string xorFile = kData + "xor.dat";
    const std::string pets = kData + "split/pets.csv";
    // The file must come last in each list, because the loop repeats the last argument to get the
    // run with a test file. Between them the cases cover progress lines, several runs, the summary
    // of a regression, an ensemble with cross-validation, and a classifier.
    const std::vector<std::vector<std::string>> cases = {
        {xorFile},
        {"--quiet", "--runs", "2", xorFile},
        {"--quiet", "--summary", kData + "linear3.train"},
        {"--quiet", "--ensemble", "1", "--cv", "2", xorFile},
        {"--quiet", "--solver", "lbfgs", "--summary", pets},
    };
    for (const std::vector<std::string>& args : cases) {
        std::vector<std::string> twice = args;
        twice.push_back(args.back());
        const RunResult alone = runProgram(kProgram, args);
        const RunResult tested = runProgram(kProgram, twice);
        // Makes sure that the second run did print test lines. If both outputs were equal, the
        // comparison after the filter would say nothing about leaving them out.
        EXPECT_NE(alone.out, tested.out) << args[0];
        EXPECT_EQ(alone.out, withoutTestLines(tested.out)) << args[0];
        EXPECT_EQ(alone.err, tested.err) << args[0];
        EXPECT_EQ(alone.status, tested.status) << args[0];
    }
    const std::string golden = readFile(kData + "xor.out");
    // Held against the recording as well, so a fault shared by the two runs above, or by the
    // filter, does not go unnoticed.
    EXPECT_EQ(runProgram(kProgram, {xorFile}).out, golden.substr(0, golden.find("Test  Error:")));
}

// Lines of a file, the first numbered 1.
std::string fileLines(const std::vector<std::string>& lines, const std::vector<int>& numbers)
{
    std::string text;
    // The numbers count from 1, as an editor shows them, so 0 is not allowed. The lines come out
    // in the order listed and each gets its newline back.
    for (int number : numbers)
        text += lines[static_cast<size_t>(number - 1)] + "\n";
    return text;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    // Each step moves past the newline that ends the current line, so the text must end with one,
    // as the data files here do. The lines are stored without it.
    for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1)
        lines.push_back(text.substr(start, text.find('\n', start) - start));
    return lines;
}

// --test-split tests on the rows that the seed's shuffle picks, round(F n)
// of each class's n, and trains on the others, both in file order: the run
// is the run on the two parts as files of their own.
TEST(TestSplit, TestsTheSeedsShareOfEachClassInFileOrder)
{
    TempDir dir;
    const std::string pets = kData + "split/pets.csv";
    const std::vector<std::string> table = linesOf(readFile(pets));
    // Seed 1 picks the owls of lines 2, 5 and 13 (3 of 5), the cats of 6
    // and 9 (2 of 4) and the dogs of 8 and 11 (2 of 3).
    const std::string train = dir.write("train.csv", fileLines(table, {1, 3, 4, 7, 10, 12}));
    const std::string test = dir.write("test.csv", fileLines(table, {1, 2, 5, 6, 8, 9, 11, 13}));
    const std::vector<std::string> xorRows = linesOf(readFile(kData + "xor.dat"));
    const std::string xorTrain = dir.write("xor.train", "2\n2\n" + fileLines(xorRows, {4, 6}));
    const std::string xorTest = dir.write("xor.test", "2\n2\n" + fileLines(xorRows, {3, 5}));
    const struct {
        std::vector<std::string> options;
        std::string file;
        std::string train;
        std::string test;
    } cases[] = {
        {{"--quiet", "--solver", "lbfgs", "--summary"}, pets, train, test},
        {{"--quiet", "--validation", "0.5"}, pets, train, test},
        {{}, kData + "xor.dat", xorTrain, xorTest},
    };
    for (const auto& c : cases) {
        std::vector<std::string> split = c.options;
        std::vector<std::string> parts = c.options;
        split.insert(split.end(), {"--test-split", "0.5", c.file});
        parts.insert(parts.end(), {c.train, c.test});
        const RunResult fromSplit = runProgram(kProgram, split);
        const RunResult fromParts = runProgram(kProgram, parts);
        // stderr is left out of the comparison, since its warnings may name the file and the line,
        // as the one checked below does, and these differ between the whole file and its parts.
        EXPECT_EQ(fromSplit.out, fromParts.out) << c.file;
        EXPECT_EQ(fromSplit.status, fromParts.status) << c.file;
    }
    const RunResult summary =
        runProgram(kProgram, bareSolver("lbfgs", {"--quiet", "--summary", "--test-split", "0.5", pets}));
    for (const char* tested : {"  cat 2 of 2", "  dog 2 of 2", "  owl 3 of 3"})
        EXPECT_NE(summary.out.find(tested), std::string::npos) << tested;
    EXPECT_EQ(summary.err, "mlptrain: classes of 'kind': 'cat'=0 'dog'=1 'owl'=2\n"
                           "mlptrain: note: the target 'kind' holds class names: --task classify (--task regress "
                           "would fit their numbers)\n"
                           "mlptrain: " + pets + ": warning: class 'dog' (line 4) has a single training pattern: a "
                           "typo?\n");
}

// A share that rounds to no row of any class tests nothing: refused, with
// the remedy.
TEST(TestSplit, AShareThatTestsNoRowIsRefused)
{
    const std::string pets = kData + "split/pets.csv";
    // The largest class in pets has 5 rows, and 0.05 * 5 = 0.25 rounds to 0, as it does for the
    // smaller ones. The 4 rows of xor.dat fare no better, as 0.1 * 4 is 0.4. The message repeats
    // the share as it was typed and gives the number of rows.
    const struct {
        std::string share;
        std::string file;
        std::string rows;
    } cases[] = {
        {"0.05", pets, "12"},
        {"0.1", kData + "xor.dat", "4"},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kProgram, {"--quiet", "--test-split", c.share, c.file});
        EXPECT_EQ(result.err.substr(result.err.rfind("mlptrain: ")),
                  "mlptrain: " + c.file + ": --test-split " + c.share + " tests none of the " + c.rows +
                      " rows: round(" + c.share + " n) is 0 for every class of n rows (or n is 1); give a larger "
                      "share\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
    }
}

// A table's regression prints a class error only for targets that are a
// handful of classes, or when --class-error asks; a data file's always, as
// it always has, and a classifier's.
TEST(ClassError, ATablesRegressionPrintsItWhereItMeansSomething)
{
    // heights.csv appears twice, without and with --class-error, so the option alone makes the
    // difference. The other files need no option: grades.csv has few distinct targets,
    // linear3.train is a data file, and pets.csv is classified.
    const struct {
        std::vector<std::string> options;
        std::string file;
        bool printed;
    } cases[] = {
        {{}, kData + "split/heights.csv", false},
        {{"--class-error"}, kData + "split/heights.csv", true},
        {{}, kData + "split/grades.csv", true},
        {{}, kData + "linear3.train", true},
        {{}, kData + "split/pets.csv", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--quiet", "--solver", "lbfgs"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {c.file, c.file});
        const RunResult result = runProgram(kProgram, args);
        EXPECT_EQ(result.out.find("Class Error:") != std::string::npos, c.printed) << c.file << result.out;
        // Shows that the run did test on the second file, so a class error that is absent was left
        // out on purpose and not for want of a test set.
        EXPECT_NE(result.out.find("Test "), std::string::npos) << c.file;
        EXPECT_EQ(result.status, 0) << c.file << result.err;
    }
}

// A data file's class file that names no classes, or a test data file's
// that names others, is refused with its file and line.
TEST(ClassFile, ABadOneIsRefused)
{
    TempDir dir;
    // The class names live in a file beside the data, under the same path with ".classes" added.
    // Targets 0 and 1 need two names, one a line.
    const std::string train = dir.write("t.dat", "1 4\n0 0\n1 1\n0 0\n1 1\n");
    const std::string test = dir.write("u.dat", "1 2\n0 0\n1 1\n");
    // An empty trainNames still writes a file, one without names, which is itself the fault in the
    // third case. An empty testNames means that the test data has no class file at all. The path
    // in err shows which of the two files is to blame.
    const struct {
        std::string trainNames;
        std::string testNames;
        std::string err;
    } cases[] = {
        {"a\na\n", "", train + ".classes:2: class 'a' is named twice\n"},
        {"a\n%4\n", "", train + ".classes:2: '%4': a '%' is not followed by two hexadecimal digits\n"},
        {"", "", train + ".classes: names no class\n"},
        {"a\nb\n", "a\nc\n", test + ".classes: names other classes than the training file's\n"},
    };
    for (const auto& c : cases) {
        dir.write("t.dat.classes", c.trainNames);
        // The cases share one directory, so a class file written for an earlier one must go;
        // otherwise its names would be compared in a case that expects none.
        std::remove((test + ".classes").c_str());
        if (!c.testNames.empty())
            dir.write("u.dat.classes", c.testNames);
        const RunResult result = runProgram(kProgram, {"--quiet", train, test});
        // Just the last message is compared, from the last "mlptrain: " on, so that notes ahead of
        // the refusal do not matter here.
        EXPECT_EQ(result.err.substr(result.err.rfind("mlptrain: ")), "mlptrain: " + c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
    }
}

}  // namespace
