// mlppredict, run as built, on the networks and patterns under
// tests/data/predict: classifier.net has four classes, named with a comma,
// with a quote and a blank, with a non-ASCII letter, and with a blank only
// (a class that no pattern gets); regression-v1.net is a network file of the
// first version, as mlptrain wrote it before classifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <string>
#include <vector>

#include "bare_solver.h"
#include "problems/classifierproblem.h"
#include "data/datafile.h"
#include "data/dataset.h"
#include "problems/mlpproblem.h"
#include "data/network.h"
#include "data/numbers.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// The strings built from kData below rely on it being initialised first; within one source file,
// objects at namespace scope are initialised in the order they are written, so keep this order.
const std::string kMlppredict = MLPPREDICT_BINARY;
// TEST_DATA_DIR has to be a string literal, because it is joined to "/predict/" by adjacency. The
// closing slash lets a bare name be appended, and a name such as ../linear3.test climb out to the
// directory above.
const std::string kData = TEST_DATA_DIR "/predict/";
const std::string kClassifier = kData + "classifier.net";
const std::string kNumbered = kData + "numbered.net";  // classifier.net's classes named 0 to 3
const std::string kRegression = kData + "regression-v1.net";

// One run that must succeed: the test takes no expected status and demands 0, so a refusal belongs
// in RefusesWhatDoesNotFitTheNetwork instead.
struct PredictCase {
    const char* name;
    std::vector<std::string> args;  // files under tests/data/predict
    const char* expected;           // stdout, a file under tests/data/predict
    // Compared whole with stderr, so an empty string demands that nothing at all is written there.
    std::string err;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter;
// without it, a failure would show the bytes of the struct.
void PrintTo(const PredictCase& c, std::ostream* os)
{
    *os << c.name;
}

class Predict : public testing::TestWithParam<PredictCase> {};

TEST_P(Predict, PrintsWhatTheNetworkSays)
{
    const PredictCase& c = GetParam();
    std::vector<std::string> args;
    // Anything that does not begin with a dash is taken as a file and gets the directory in front.
    // An option's value therefore has to share its word, as in --keep=3,x1; as a word of its own
    // it would turn into a path.
    for (const std::string& arg : c.args)
        args.push_back(arg[0] == '-' ? arg : kData + arg);
    const RunResult result = runProgram(kMlppredict, args);
    EXPECT_EQ(result.out, readFile(kData + c.expected));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 0);
}

// For a table the error lines go to stderr with the program's name in front, which leaves stdout a
// plain table. For a data file they end stdout instead, which is why those cases expect an empty
// stderr.
const std::string kTableLoss = "mlppredict: Test  Loss:           4.352703352\nmlppredict: Class Error:                33.33%\n";
const std::string kTableError = "mlppredict: Test  Error:          2.446788051\nmlppredict: Class Error:                30.00%\n";

// The message repeats the path as it was passed, so it has to be built from kData just as the
// argument is.
const std::string kRowNamesNote = "mlppredict: " + kData +
                                  "linear3-rownames.csv: the first column, without a name and with a different value "
                                  "in every row, is taken as row names and left out (--keep-first keeps it)\n";
// Shared by RowNamesKept and ColumnsKept: choosing columns with --keep must change neither the
// note about row names nor the error that is measured.
const std::string kRowNamesError =
    "mlppredict: Test  Error:       0.007378781428\nmlppredict: Class Error:                 0.00%\n";

// The function at the end turns each name into part of the test's name, so names must be unique
// and made of letters, digits and underscores. Two cases that share an expected output, such as
// the first two, state that the option between them makes no difference.
INSTANTIATE_TEST_SUITE_P(
    Networks, Predict,
    testing::Values(
        PredictCase{"NamesFromADataFile", {"classifier.net", "classifier.dat"}, "classifier-names.out", ""},
        PredictCase{"ClassesOptionChangesNothingForAClassifier",
                    {"--classes", "classifier.net", "classifier.dat"}, "classifier-names.out", ""},
        PredictCase{"ProbabilitiesFromADataFile", {"--proba", "classifier.net", "classifier.dat"},
                    "classifier-proba.out", ""},
        PredictCase{"TableWithClassNames", {"classifier.net", "classifier.csv"}, "classifier-table.out", kTableLoss},
        PredictCase{"TableWithClassNumbers", {"numbered.net", "classifier-numbers.csv"}, "numbered-table.out",
                    kTableLoss},
        PredictCase{"TableWithoutTarget", {"--proba", "classifier.net", "classifier-inputs.csv"},
                    "classifier-inputs-proba.out", ""},
        PredictCase{"OldNetworkFile", {"regression-v1.net", "../linear3.test"}, "regression-v1.out", ""},
        PredictCase{"OldNetworkFileWithClasses", {"--classes", "regression-v1.net", "../linear3.test"},
                    "regression-v1-classes.out", ""},
        PredictCase{"RegressionTable", {"--classes", "regression-v1.net", "linear3.csv"}, "regression-v1-table.out",
                    kTableError},
        PredictCase{"TargetMap", {"--classes", "../target/prices.net", "../target/prices.test"},
                    "../target/prices-predict.out", ""},
        PredictCase{"RowNamesKept", {"regression-v1.net", "linear3-rownames.csv"}, "regression-v1-rownames.out",
                    kRowNamesNote + kRowNamesError},
        PredictCase{"ColumnsKept", {"--keep=3,x1", "regression-v1.net", "linear3-rownames.csv"},
                    "regression-v1-keep.out", kRowNamesNote + kRowNamesError}),
    [](const testing::TestParamInfo<PredictCase>& info) { return std::string(info.param.name); });

// The probabilities of the classifier itself, pattern by pattern.
std::vector<double> classifierProbabilities(const std::string& dataFile, SavedNetwork& saved)
{
    // Fills `saved` for the caller too, which needs its class names. The checks are EXPECT because
    // GoogleTest's ASSERT macros return without a value and so cannot stand in a function that
    // returns one; after a failed read the function still runs on.
    NetworkFileReport networkReport;
    EXPECT_TRUE(readNetworkFile(kClassifier.c_str(), saved, networkReport)) << networkReport.problem;
    Dataset data;
    DataFileReport dataReport;
    EXPECT_TRUE(readDataFile(dataFile.c_str(), data, dataReport)) << dataReport.problem;
    // The weights were fitted to scaled inputs, so the patterns must go through the network's own
    // scaling before they reach it.
    saved.scaling.apply(data);
    // The problem takes its number of inputs from a dataset, so one pattern of zeros with the
    // right width is enough; the real patterns are handed to getProbabilities. It is declared
    // before the network, which is given its address, and so outlives it.
    Dataset shape;
    shape.setData({std::vector<double>(static_cast<size_t>(saved.inputs), 0.0)}, {0.0});
    ClassifierProblem network(saved.hidden, static_cast<int>(saved.classNames.size()), &shape);
    network.setWeights(saved.weights);
    // The result is one flat list, pattern after pattern: class k of pattern i stands at i *
    // classes + k.
    return network.getProbabilities(&data);
}

// The last `count` fields of a line of --proba, which follow the name.
std::vector<double> lastFields(const std::string& line, size_t count)
{
    // Works from the right because the name in front may hold commas within quotes. With count 2,
    // the line "a,b",0.25,0.75 gives 0.75 and then 0.25, and the comma inside the quotes is never
    // reached. The line must have at least `count` commas.
    std::vector<double> values(count);
    size_t end = line.size();
    // The test comes before the decrement, so the body sees count - 1 down to 0 and the unsigned
    // counter never wraps inside it.
    for (size_t k = count; k-- > 0;) {
        // `end` is the comma found in the round before, or the end of the line at first; searching
        // from end - 1 steps past it to the one before.
        const size_t comma = line.rfind(',', end - 1);
        EXPECT_TRUE(readDouble(line.substr(comma + 1, end - comma - 1), values[k])) << line;
        end = comma;
    }
    return values;
}

TEST(Mlppredict, ProbabilitiesAreTheClassifiersBitForBit)
{
    // Both inputs are held against the one list computed from classifier.dat, so
    // classifier-inputs.csv must keep the same patterns in the same order.
    SavedNetwork saved;
    const std::vector<double> expected = classifierProbabilities(kData + "classifier.dat", saved);
    const size_t classes = saved.classNames.size();
    // Stops here on a wrong count, since `classes` is the divisor that gives the number of
    // patterns and the number of fields cut from each line.
    ASSERT_EQ(classes, 4u);
    const struct {
        std::string input;
        bool table;  // its output begins with a header row; a data file's ends in two error lines
    } inputs[] = {{"classifier.dat", false}, {"classifier-inputs.csv", true}};
    for (const auto& [input, table] : inputs) {
        const RunResult result = runProgram(kMlppredict, {"--proba", kClassifier, kData + input});
        ASSERT_EQ(result.status, 0) << result.err;
        // Position of the first pattern's line: just after the header's newline for a table, the
        // very start for a data file.
        size_t at = table ? result.out.find('\n') + 1 : 0;
        for (size_t i = 0; i < expected.size() / classes; i++) {
            const size_t end = result.out.find('\n', at);
            ASSERT_NE(end, std::string::npos);
            const std::vector<double> p = lastFields(result.out.substr(at, end - at), classes);
            double sum = 0.0;
            for (size_t k = 0; k < classes; k++) {
                // Exact equality on purpose: the program has to print enough digits for each
                // double to be read back as the same value. A tolerance here would let a shorter
                // format pass.
                EXPECT_EQ(p[k], expected[i * classes + k]) << input << " pattern " << i << " class " << k;
                sum += p[k];
            }
            // Each probability is rounded by itself, and so is each addition, so the sum may miss
            // 1 by a few units in the last place; the allowance is about 8.9e-16.
            EXPECT_NEAR(sum, 1.0, 4 * DBL_EPSILON);
            at = end + 1;
        }
        // `at` now stands after the last pattern's line, so this counts what is left over: nothing
        // for a table, the two error lines for a data file. An extra or a lost pattern line would
        // show up here.
        EXPECT_EQ(std::count(result.out.begin() + static_cast<std::ptrdiff_t>(at), result.out.end(), '\n'),
                  table ? 0 : 2);
    }
}

// A network fitted by mlptrain --scale-target: its outputs are mapped back,
// and its error lines are mlptrain's Test Error and Class Error of the run
// that saved it (the last lines of its output).
TEST(Mlppredict, ATargetMapIsUndoneAsMlptrainUndoesIt)
{
    const std::string target = std::string(TEST_DATA_DIR) + "/target/";
    SavedNetwork saved;
    NetworkFileReport networkReport;
    ASSERT_TRUE(readNetworkFile((target + "prices.net").c_str(), saved, networkReport)) << networkReport.problem;
    // With an empty map there would be nothing to undo, and the comparison below would no longer
    // test it.
    ASSERT_FALSE(saved.target.empty());
    Dataset data;
    DataFileReport dataReport;
    ASSERT_TRUE(readDataFile((target + "prices.test").c_str(), data, dataReport)) << dataReport.problem;
    Dataset shape;
    shape.setData({std::vector<double>(static_cast<size_t>(saved.inputs), 0.0)}, {0.0});
    MlpProblem network(saved.hidden, &shape);
    network.setWeights(saved.weights);
    // Builds the whole expected stdout: one line for each pattern, its output mapped back to the
    // units of the target and written with exactNumber, then the error lines.
    std::string expected;
    for (double output : network.getOutputs(&data))
        expected += exactNumber(saved.target.unmap(output)) + "\n";
    // Everything from the first "Test  Error:" to the end is taken over, so that text must not
    // occur earlier in the saved output. If it were absent, find would give npos and substr would
    // throw.
    const std::string trained = readFile(target + "prices-scaled.out");
    expected += trained.substr(trained.find("Test  Error:"));
    const RunResult result = runProgram(kMlppredict, {target + "prices.net", target + "prices.test"});
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 0);
}

// A header and a single row, with no target column: no error can be measured, so stderr stays
// empty. The class name say "hi" comes out in quotes with its own quotes doubled, as CSV asks.
TEST(Mlppredict, OneRowTable)
{
    TempDir dir;
    const std::string row = dir.write("row.csv", "x1,x2\n0,1\n");
    const RunResult result = runProgram(kMlppredict, {kClassifier, row});
    EXPECT_EQ(result.out, "predicted\n\"say \"\"hi\"\"\"\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// Output weights so large that a pattern's logits overflow leave it
// without probabilities: it gets no class's name, and a warning says so.
TEST(Mlppredict, APatternWithoutProbabilitiesHasNoClass)
{
    TempDir dir;
    // The overflowing network is the classifier with its last line of weights exchanged. The check
    // before the exchange stops the test if classifier.net no longer ends in that line, rather
    // than letting it damage other weights.
    std::string text = readFile(kClassifier);
    const std::string lastLine = "0 0 -50\n";
    ASSERT_EQ(text.compare(text.size() - lastLine.size(), lastLine.size(), lastLine), 0);
    // 1.7e308 is just below the largest double, about 1.797e308, so each weight is finite by
    // itself and the file can still be read. Two such terms together can reach 3.4e308, which
    // overflows to infinity.
    text.replace(text.size() - lastLine.size(), lastLine.size(), "1.7e308 1.7e308 -50\n");
    const std::string network = dir.write("overflow.net", text);
    const std::string inputs = dir.write("inputs.csv", "x1,x2,class\n0,1,big cat\n10,1,big cat\n");
    const std::string warning = "mlppredict: warning: 1 pattern has no class (an empty name): the network's logits "
                                "are not finite numbers there (are its weights too large?)\n";
    const RunResult result = runProgram(kMlppredict, {"--proba", network, inputs});
    // The row 0,1 keeps finite logits and gets "big cat" with probability 1. The row 10,1
    // overflows, so its name is the empty string, written as a pair of quotes, and its
    // probabilities are nan.
    EXPECT_EQ(result.out, "predicted,\"a,b\",\"say \"\"hi\"\"\",café,\"big cat\"\n\"big cat\",0,0,0,1\n"
                          "\"\",nan,nan,nan,nan\n");
    // The pattern without a class is wrong, though the network's output
    // for its class is the largest.
    EXPECT_EQ(result.err, warning + "mlppredict: Test  Loss:                   nan\n"
                                    "mlppredict: Class Error:                50.00%\n");
    // A pattern without a class is a warning and not a failure, so the run still succeeds.
    EXPECT_EQ(result.status, 0);
}

// A regression network whose targets were no handful of classes: its output
// is sigmoid(x).
const char* const kClassless = "mlptrain-network 3\ntask regress\ninputs 1\nhidden 1\ncolumns 0\ntarget-name %\n"
                               "scaling none\ntarget none\nweights 3\n1 1 0\nclasses 0\nabout 0\n";

TEST(Mlppredict, ANetworkWithoutClassesHasNoClassError)
{
    TempDir dir;
    const RunResult result =
        runProgram(kMlppredict, {dir.write("classless.net", kClassless), dir.write("two.dat", "1 2\n0 1\n1 0.5\n")});
    // The inputs 0 and 1 give sigmoid(0) = 0.5 and sigmoid(1) = 0.7311 against the targets 1 and
    // 0.5. The error is the plain sum of squares, 0.25 + 0.05339 = 0.30339. No Class Error line
    // follows, because the network keeps no classes.
    EXPECT_EQ(result.out, "0.5\n0.7310585786300049\nTest  Error:         0.3033880668\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A network of a table with a word column and fills: a table with a header
// row is paired with it by name, whatever the order and what else it holds,
// a column it lacks refused; one without a header row by position; missing
// cells filled; a level training did not see refused or given 0s.
TEST(Mlppredict, TakesATableByTheNetworksColumns)
{
    TempDir dir;
    const std::string words = TEST_DATA_DIR "/words/";
    const std::string net = dir.path("words.net");
    // The network is trained here and not read from the test data, so the outputs and errors
    // expected below belong to this very fit; a change in what mlptrain computes with these
    // options would move their digits.
    const RunResult trained = runProgram(
        MLPTRAIN_BINARY, bareRegression("lbfgs", {"--quiet", "--impute", "median", "--save", net, words + "train.csv"}));
    ASSERT_EQ(trained.status, 0) << trained.err;
    // The outputs for the same three rows, shared by the cases that merely present them
    // differently: without a header, with row names, in another column order, or with another
    // target column.
    const std::string outputs = "3.1182785279559035\n3.2095563655819443\n3.8841899111948739\n";
    const std::string error = "mlppredict: Test  Error:         0.2473331044\n";
    const std::string lacking = words + "lacking.csv";
    const std::string unseen = words + "unseen.csv";
    // One numeric cell and one word cell are empty. The outputs expected are those of the complete
    // rows red,2.0,1.5 and blue,1.0,3.0, so the fills act as a size of 2.0 and the colour blue.
    const std::string gaps = dir.write("gaps.csv", "colour,size,weight\nred,NA,1.5\n,1.0,3.0\n");
    // The first row lacks its target and is dropped; the second lacks only an input and is filled.
    // What remains is the output 3.78637 against the target 2.8, and 0.98637 squared is the
    // expected error of 0.97293.
    const std::string noTarget = dir.write("target.csv", "colour,size,weight,price\nred,2.0,1.5,NA\nblue,NA,3.0,2.8\n");
    // Starts with the column's name so that a table without a header row can reuse the rest: the
    // pink.csv case cuts it at " holds" and puts 'column 2' in front.
    const std::string level = "column 'colour' holds 'pink', which is not one of its training levels ('blue', 'green', "
                              "'red')";
    // Holds the usual three rows with a price of 0 and the true targets under guess. With --target
    // guess the error is 0.0330 + 0.1677 + 0.0466 = 0.2473, as for the other tables; measured
    // against price it would be far larger.
    const std::string other = dir.write("other.csv", "size,colour,weight,price,guess\n2.0,red,1.5,0,3.3\n"
                                                     "1.0,blue,3.0,0,2.8\n3.0,green,2.0,0,4.1\n");
    // Two columns fit neither the 3 inputs alone nor the 3 inputs with a target, and without a
    // header row there are no names to pair them by.
    const std::string narrow = dir.write("narrow.csv", "2.0,red\n1.0,blue\n");
    const std::string pink = dir.write("pink.csv", "2.0,red,1.5\n1.0,pink,3.0\n");
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {{net, words + "bare.csv"}, "output\n" + outputs, error, 0},
        {{net, words + "test.csv"},
         ",output\nb1,3.1182785279559035\nb2,3.2095563655819443\nb3,3.8841899111948739\n",
         error, 0},
        {{net, words + "reordered.csv"}, "output\n" + outputs, error, 0},
        {{net, gaps}, "output\n3.1182785279559035\n3.2095563655819443\n",
         "mlppredict: " + gaps + ": 2 missing cells filled from the training rows\n", 0},
        // A missing target leaves its row out; a missing input is filled.
        {{"--drop-missing", net, noTarget}, "output\n3.7863700799133477\n",
         "mlppredict: " + noTarget + ": 1 row with a missing value left out\nmlppredict: " + noTarget +
             ": 1 missing cell filled from the training rows\nmlppredict: Test  Error:         0.9729259345\n",
         0},
        {{net, lacking}, "", "mlppredict: " + lacking + ":1: no column 'weight', which the network was trained on\n", 1},
        {{"--ignore", "weight", net, words + "reordered.csv"}, "",
         "mlppredict: " + words + "reordered.csv:1: --ignore: column 'weight' is an input column of the network, which "
         "cannot predict without it\n",
         1},
        {{"--ignore=note,nosuch", net, words + "reordered.csv"}, "",
         "mlppredict: " + words + "reordered.csv:1: no column 'nosuch'; the columns are 'price', 'note', 'weight', "
         "'colour', 'size'\n",
         1},
        // By position, the count of columns says whether the table has its target.
        {{net, narrow}, "",
         "mlppredict: " + narrow + ": the table has 2 columns after those left out; the network has 3 input columns and "
         "takes 3 columns (the inputs only) or 4 columns (the inputs and the target)\n",
         1},
        {{net, pink}, "",
         "mlppredict: " + pink + ":2: column 'column 2'" + level.substr(level.find(" holds")) +
             " (--unknown-level zero gives it 0 in every input of the column)\n",
         1},
        // --target names the target in place of the network's target column.
        {{"--target", "guess", net, other}, "output\n" + outputs, error, 0},
        {{"--target", "size", net, other}, "",
         "mlppredict: " + other + ":1: the target column 'size' is an input column of the network\n", 1},
        {{"--target", "cost", net, other}, "",
         "mlppredict: " + other + ":1: no column 'cost'; the columns are 'size', 'colour', 'weight', 'price', 'guess'\n",
         1},
        {{net, unseen}, "",
         "mlppredict: " + unseen + ":3: " + level + " (--unknown-level zero gives it 0 in every input of the column)\n",
         1},
        {{"--unknown-level", "zero", net, unseen}, "output\n3.1182785279559035\n3.786785339953151\n4.0325919302803435\n",
         "mlppredict: " + unseen + ":3: warning: " + level +
             ": its inputs are 0, and so are those of 1 more such cell\nmlppredict: Test  Error:          1.011311848\n",
         0},
    };
    // EXPECT lets the remaining cases run after a failure. The last argument is the table's path,
    // which tells the cases apart in the messages, so `args` must not be empty.
    for (const auto& c : cases) {
        const RunResult result = runProgram(kMlppredict, c.args);
        EXPECT_EQ(result.out, c.out) << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args.back();
        EXPECT_EQ(result.status, c.status) << c.args.back();
    }
}

TEST(Mlppredict, RefusesWhatDoesNotFitTheNetwork)
{
    TempDir dir;
    // Four columns where 2 or 3 would fit. A table that is too wide also gets the hint about
    // --ignore; the narrow one below does not, as leaving out more columns could not help it.
    const std::string wide = dir.write("wide.csv", "x1,x2,x3,class\n1,2,3,a\n4,5,6,b\n");
    const std::string narrow = dir.write("narrow.csv", "x1\n1\n2\n");
    const std::string inputs = kData + "classifier-inputs.csv";
    const std::string word = dir.write("word.csv", "x1,x2\n1,a\n2,b\n");
    const std::string gap = dir.write("gap.csv", "x1,x2\n1,2\n3,NA\n");
    const std::string unknown = dir.write("unknown.csv", "x1,x2,class\n1,0,café\n2,0,dog\n");
    const std::string beyond = dir.write("beyond.dat", "2 2\n1 0 2\n2 0 4\n");
    const std::string beyondTable = dir.write("beyond.csv", "x1,x2,y\n1,0,2\n2,0,4\n");
    const std::string fraction = dir.write("fraction.csv", "x1,x2,y\n1,0,2\n2,0,0.5\n");
    const std::string tenth = dir.write("tenth.csv", "x1,x2,y\n1,0,2\n2,0,0.1\n");
    // 1e300 is a whole number, so it has to fail on its range and not as a fraction. No integer
    // type can hold it, and converting such a double is undefined behaviour in C++, so the range
    // must be tested on the double itself.
    const std::string huge = dir.write("huge.csv", "x1,x2,y\n1,0,2\n2,0,1e300\n");
    // Nothing follows the version line, so the refusal has to come from the version alone, before
    // the rest of the network is looked for.
    const std::string version6 = dir.write("v6.net", "mlptrain-network 6\n");
    const std::string classless = dir.write("classless.net", kClassless);
    const std::string named = kData + "classifier.csv";
    const std::string numbers = kData + "classifier-numbers.csv";
    // A wrong use of the options is answered with its message and then the full help text on
    // stderr. Taking that text from the program keeps these cases valid when the help is reworded.
    const std::string usage = runProgram(kMlppredict, {"--help"}).out;
    const std::string dataFile = kData + "classifier.dat";
    const struct {
        std::vector<std::string> args;
        std::string err;
        // 1 is for files that do not fit or cannot be used; the cases about the options themselves
        // set 2 and expect the usage text as well.
        int status = 1;
    } cases[] = {
        {{kClassifier, wide},
         "mlppredict: " + wide + ": the table has 4 columns after those left out; the network has 2 inputs and takes "
         "2 columns (the inputs only) or 3 columns (the inputs and the target); --ignore leaves out columns such as an "
         "id\n"},
        {{kClassifier, narrow},
         "mlppredict: " + narrow + ": the table has 1 column after those left out; the network has 2 inputs and takes "
         "2 columns (the inputs only) or 3 columns (the inputs and the target)\n"},
        {{kClassifier, word}, "mlppredict: " + word + ":2: column 'x2' holds 'a', which is not a number\n"},
        {{"--no-targets", kClassifier, word}, "mlppredict: " + word + ":2: column 'x2' holds 'a', which is not a number\n"},
        {{kClassifier, gap}, "mlppredict: " + gap + ":3: column 'x2' holds 'NA', which is not a number (--drop-missing "
         "leaves out the rows with a missing value)\n"},
        {{"--target", "x2", kClassifier, inputs},
         "mlppredict: " + inputs + ": the table has 2 columns after those left out; the network has 2 inputs and takes "
         "3 columns (the inputs and the target) with --target\n"},
        {{"--no-targets", kClassifier, named},
         "mlppredict: " + named + ": the table has 3 columns after those left out; the network has 2 inputs and takes "
         "2 columns (the inputs only) with --no-targets\n"},
        {{kClassifier, unknown}, "mlppredict: " + unknown + ":3: class 'dog' is not one of the training classes ('a,b', 'say \"hi\"', "
         "'café', 'big cat')\n"},
        {{kClassifier, beyond}, "mlppredict: " + beyond + ":3: target 4 is not a class number below 4\n"},
        // A table's numbers are not a classifier's names: mlpdata may number them otherwise.
        {{kClassifier, numbers}, "mlppredict: " + numbers + ":2: class '0' is not one of the training classes ('a,b', "
         "'say \"hi\"', 'caf\xc3\xa9', 'big cat')\n"},
        {{kNumbered, beyondTable}, "mlppredict: " + beyondTable + ":3: target 4 is not a class number below 4\n"},
        {{kNumbered, fraction}, "mlppredict: " + fraction + ":3: target 0.5 is not a class number\n"},
        {{kNumbered, tenth}, "mlppredict: " + tenth + ":3: target 0.1 is not a class number\n"},
        {{kNumbered, huge}, "mlppredict: " + huge + ":3: target 1e+300 is not a class number below 4\n"},
        {{version6, kData + "classifier.dat"}, "mlppredict: " + version6 +
             ":1: version 6 is newer than this program reads (versions 1 to 5): update mlptrain to read it\n"},
        {{"--classes", classless, kData + "../linear3.test"},
         "mlppredict: " + classless + ": the network keeps no training classes for --classes to name: its training "
         "targets were not a handful of values (at most 20, with two patterns each on average)\n"},
        {{"--describe"}, "mlppredict: --describe: give a NETWORK\n" + usage, 2},
        {{"--proba", kRegression, kData + "linear3.csv"},
         "mlppredict: " + kRegression +
             ": a regression network has no class probabilities (--proba needs a network trained with --task "
             "classify)\n"},
        {{kRegression, dir.write("names.csv", "x1,x2,x3,y\n1,2,3,a\n4,5,6,b\n")},
         "mlppredict: " + dir.path("names.csv") +
             ": the target column holds class names, and a regression network predicts numbers (--ignore leaves "
             "the column out)\n"},
        {{"--no-targets", "--target", "x1", kClassifier, named},
         "mlppredict: --no-targets reads the inputs only; --target names a target\n" + usage, 2},
        {{"--keep", "id", kRegression, kData + "linear3-rownames.csv"},
         "mlppredict: " + kData + "linear3-rownames.csv:1: no column 'id'; the columns are '', 'x1', 'x2', 'x3', 'y'\n"},
        {{"--keep", "1", kClassifier, dataFile},
         "mlppredict: the table options are for a table (a name ending in .csv or .tsv, or --csv); " + dataFile +
             " is not one\n" + usage,
         2},
        {{"--ignore", "x1", kClassifier, dataFile},
         "mlppredict: the table options are for a table (a name ending in .csv or .tsv, or --csv); " + dataFile +
             " is not one\n" + usage,
         2},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kMlppredict, c.args);
        EXPECT_EQ(result.err, c.err) << c.args.back();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, c.status);
    }
}

}  // namespace
