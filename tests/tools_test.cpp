// mlpdata and mlpplot, run as built, on the files under tests/data/csv and
// tests/data/plot.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bare_solver.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// Two tests change the working directory and then run programs, so the macros must hold absolute
// paths; a relative one would stop resolving there. The tests on usage also take the program's
// name from what follows the last slash.
const std::string kMlpdata = MLPDATA_BINARY;
const std::string kMlpplot = MLPPLOT_BINARY;
const std::string kMlptrain = MLPTRAIN_BINARY;
const std::string kMlppredict = MLPPREDICT_BINARY;
// The macro must expand to a string literal, because the slash is joined to it at compile time.
// kCsv is built from kData and has to stay below it: objects in one source file are initialised in
// the order of their definition.
const std::string kData = TEST_DATA_DIR "/";
const std::string kCsv = kData + "csv/";
const std::string kExamples = EXAMPLES_DIR "/";

// access() follows symbolic links, so a link whose target is gone counts as absent. A relative
// name is looked up in the current directory, which the test of permuted command lines relies on
// after its chdir.
bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Counts names of every kind, hidden ones included, so that a temporary file left behind shows up
// whatever it is called. The tests compare the result with the exact number of files they made
// themselves.
int entries(const std::string& directory)
{
    DIR* dir = opendir(directory.c_str());
    int count = 0;
    // The comparison adds 1 for a real entry and 0 for "." and "..", which readdir also returns;
    // an empty directory therefore gives 0.
    while (const dirent* entry = readdir(dir))
        count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    closedir(dir);
    return count;
}

// mlpdata's warning when it took the last column, of numbers, as the target.
std::string lastColumnTaken(const std::string& column)
{
    // Callers compare the whole of stderr, so the wording, the quotes and the final line break all
    // have to match. A table without a header has its columns named by position, hence callers
    // that pass "column 3".
    return "mlpdata: warning: no --target given: the last column, '" + column +
           "', is the target; name one with --target, or --no-target for rows without one\n";
}

// One conversion that must succeed. `name` becomes the end of the test's name, so it has to be
// unique in the table and made of letters and digits. `err` is the complete stderr expected; an
// empty one demands that mlpdata says nothing.
struct ConvertCase {
    const char* name;
    std::vector<std::string> options;
    const char* input;
    const char* expected;  // under tests/data/csv
    std::string err;
};

// GoogleTest finds this overload through the namespace of the type, so it must stay beside
// ConvertCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.name;
}

class Convert : public testing::TestWithParam<ConvertCase> {};

// Runs one row of the table: the options first, then the input and the output path. Stderr is
// compared ahead of the status so that a refusal shows its message, and the data file is compared
// byte for byte with the expected one.
TEST_P(Convert, WritesTheExpectedDataFile)
{
    const ConvertCase& c = GetParam();
    TempDir dir;
    // A copy, because the parameter is const while the two file names have to be appended.
    std::vector<std::string> args = c.options;
    args.push_back(kCsv + c.input);
    args.push_back(dir.path("out.dat"));
    const RunResult result = runProgram(kMlpdata, args);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir.path("out.dat")), readFile(kCsv + c.expected));
}

// Rows that share an expected file assert that different routes give the same bytes: ignoring 'id'
// by name or by number 1, guessing tabs or semicolons, or reading lines ended by CR. Naming the
// target also silences the last-column warning: plain.csv with --target 3 gives the same
// plain.expected as without it, but an empty stderr. The lambda at the end names the tests, as in
// Tables/Convert.WritesTheExpectedDataFile/TabsGuessed.
INSTANTIATE_TEST_SUITE_P(
    Tables, Convert,
    testing::Values(
        ConvertCase{"HeaderClassNamesIgnoredId", {"--ignore", "id"}, "iris.csv", "iris.expected",
                    "mlpdata: classes of 'species': 'setosa'=0 'versicolor'=1 'virginica'=2\n"},
        ConvertCase{"IgnoredByNumber", {"--ignore", "1"}, "iris.csv", "iris.expected",
                    "mlpdata: classes of 'species': 'setosa'=0 'versicolor'=1 'virginica'=2\n"},
        ConvertCase{"NoHeaderDetected", {}, "plain.csv", "plain.expected", lastColumnTaken("column 3")},
        ConvertCase{"NoHeaderForced", {"--no-header"}, "plain.csv", "plain.expected", lastColumnTaken("column 3")},
        ConvertCase{"QuotedFieldsAndCrlf", {"--ignore", "name"}, "quoted.csv", "quoted.expected",
                    lastColumnTaken("y, the target")},
        ConvertCase{"TargetByName", {"--ignore", "name", "--target", "y, the target"}, "quoted.csv",
                    "quoted.expected", ""},
        ConvertCase{"TabsAndTargetByNumber", {"--delimiter", "tab", "--target", "1"}, "tabs.csv",
                    "tabs.expected", ""},
        ConvertCase{"ScaleAcrossTheWholeRange", {"--scale"}, "extremes.csv", "extremes.expected",
                    lastColumnTaken("y")},
        ConvertCase{"RowNamesAsRWritesThem", {}, "rownames.csv", "rownames.expected",
                    "mlpdata: " + kCsv + "rownames.csv: the first column, without a name and with a different value in "
                    "every row, is taken as row names and left out (--keep-first keeps it)\n"
                    "mlpdata: classes of 'species': 'a'=0 'b'=1\n"},
        ConvertCase{"RowNamesKept", {"--keep-first"}, "rownames.csv", "rownames-kept.expected",
                    "mlpdata: classes of 'species': 'a'=0 'b'=1\n"},
        ConvertCase{"TabsGuessed", {}, "guessed.txt", "separated.expected",
                    "mlpdata: " + kCsv + "guessed.txt: read with tabs between the fields (--delimiter says otherwise)\n" +
                        lastColumnTaken("z")},
        ConvertCase{"SemicolonsGuessed", {}, "semicolons.csv", "separated.expected",
                    "mlpdata: " + kCsv +
                        "semicolons.csv: read with semicolons between the fields (--delimiter says otherwise)\n" +
                        lastColumnTaken("z")},
        ConvertCase{"ByteOrderMarkBeforeTheFirstName", {"--target", "a"}, "bom.csv", "bom.expected", ""},
        ConvertCase{"MissingValuesDropped", {"--drop-missing"}, "na-cells.csv", "na-cells.expected",
                    "mlpdata: " + kCsv + "na-cells.csv: 2 rows with a missing value left out\n" +
                        lastColumnTaken("column 3")},
        ConvertCase{"LinesEndedByCr", {}, "cr-only.csv", "plain.expected", lastColumnTaken("column 3")},
        ConvertCase{"RowsWithoutATarget", {"--no-target"}, "plain.csv", "plain-rows.expected", ""},
        ConvertCase{"OneRowWithoutATarget", {"--no-target", "--ignore", "a"}, "one-row.csv", "one-row.expected", ""},
        ConvertCase{"NamedNumberTarget", {"--target", "3"}, "plain.csv", "plain.expected", ""}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

// The expected files pin the shuffle of seed 1 as well as the scaling, so a change to the random
// numbers, to the rounding of the split or to the number format shows here.
TEST(Mlpdata, SplitAndScaleWithTheTrainingExtremes)
{
    TempDir dir;
    const RunResult result =
        runProgram(kMlpdata, {"--test", "0.4", "--seed", "1", "--scale", kCsv + "five.csv", dir.path("five")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir.path("five.train")), readFile(kCsv + "five.train.expected"));
    EXPECT_EQ(readFile(dir.path("five.test")), readFile(kCsv + "five.test.expected"));
    // With --test the OUTPUT argument is a prefix: the parts go to five.train and five.test, and
    // nothing may appear under the bare name.
    EXPECT_FALSE(exists(dir.path("five")));
}

// A target of class names keeps its names beside each data file, and
// mlptrain trains the same classifier of them as of the table; a later
// target of numbers takes the names away.
TEST(Mlpdata, ClassNamesGoBesideTheDataFilesIntoAClassifier)
{
    TempDir dir;
    const std::string names = kData + "classify/names.csv";
    // The split is made first because its two .classes files are needed twice: their content is
    // checked now, and their removal when the same prefix "n" is written again further down.
    const RunResult converted = runProgram(kMlpdata, {"--test", "0.4", names, dir.path("n")});
    ASSERT_EQ(converted.status, 0) << converted.err;
    // One name a line in class order, with blanks written as %20. The expected literal is broken
    // after \x91 because a hex escape takes in every hex digit that follows, and the 'a' of "and"
    // is one.
    for (const char* part : {"n.train.classes", "n.test.classes"})
        EXPECT_EQ(readFile(dir.path(part)), "plain\nsay%20\"hi\",%20then\n\xc3\x91" "and\xc3\xba\n") << part;
    // Converted once more without a split, so that the data file holds the same rows as the table
    // and the two trainings below can be compared.
    ASSERT_EQ(runProgram(kMlpdata, {names, dir.path("n.dat")}).status, 0);
    const std::string data = dir.path("n.dat");
    const RunResult dataRun =
        runProgram(kMlptrain, bareSolver("lbfgs", {"--quiet", "--summary", "--save", dir.path("n.net"), data, data}));
    // Nobody passed --task: mlptrain finds n.dat.classes beside the training file and chooses
    // classification by itself, which it has to say.
    EXPECT_EQ(dataRun.err, "mlptrain: note: " + data +
                               ".classes names the target's classes: --task classify (--task regress would fit their "
                               "numbers)\n");
    ASSERT_EQ(dataRun.status, 0);
    // The same solver and options on the CSV table must print the same summary, digit for digit.
    // That holds only if the data file carries the table's values and class order without loss.
    EXPECT_EQ(dataRun.out, runProgram(kMlptrain, bareSolver("lbfgs", {"--quiet", "--summary", names, names})).out);
    const RunResult predicted = runProgram(kMlppredict, {dir.path("n.net"), data});
    // The line breaks on both sides make sure that the name stands alone on a line, decoded from
    // the .classes form and not given as a class number.
    EXPECT_NE(predicted.out.find("\n\xc3\x91" "and\xc3\xba\n"), std::string::npos);
    // Taking everything from the last "Class" to the end also demands that nothing follows the
    // class error.
    EXPECT_EQ(predicted.out.substr(predicted.out.rfind("Class")), "Class Error:                 0.00%\n");

    // The prefix "n" is reused on purpose. With the numeric column y as the target, the .classes
    // files of the earlier split no longer describe the data, and mlpdata has to remove both,
    // naming the training part first.
    const RunResult numbers = runProgram(kMlpdata, {"--test", "0.4", "--target", "y", "--ignore", "kind", names, dir.path("n")});
    EXPECT_EQ(numbers.err, "mlpdata: " + dir.path("n.train.classes") + ": removed: the class names of an earlier " +
                               dir.path("n.train") + "\nmlpdata: " + dir.path("n.test.classes") +
                               ": removed: the class names of an earlier " + dir.path("n.test") + "\n");
    EXPECT_FALSE(exists(dir.path("n.train.classes")));
    // A regression prints "Train Error:" where a classifier prints "Train Loss:", so this line
    // shows that no leftover .classes file turned the run into a classification.
    const RunResult regression = runProgram(kMlptrain, {"--quiet", dir.path("n.train"), dir.path("n.test")});
    EXPECT_NE(regression.out.find("Train Error:"), std::string::npos);
}

// Only the repeatability of a seed is asserted here, not which rows it picks; the test against the
// .expected files pins those.
TEST(Mlpdata, TheSameSeedGivesTheSameSplit)
{
    TempDir dir;
    for (const char* name : {"a", "b"})
        runProgram(kMlpdata, {"--test", "0.5", "--seed", "7", kCsv + "five.csv", dir.path(name)});
    EXPECT_EQ(readFile(dir.path("a.train")), readFile(dir.path("b.train")));
    // Two empty strings would be equal as well, so the comparison above means something only when
    // a part was written.
    EXPECT_NE(readFile(dir.path("a.train")), "");
}

// One table that must be refused. `message` starts right after the input path: with ":3:" where a
// line is to blame, counted from 1 with the header included, or with ": " where the whole table
// is.
struct RefusedTable {
    const char* name;
    std::vector<std::string> options;
    const char* input;
    std::string message;  // what follows "mlpdata: " + the input path
    int status;
};

void PrintTo(const RefusedTable& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture adds nothing of its own; its separate type keeps the refusals a suite apart from the
// conversions.
class RefusedCsv : public testing::TestWithParam<RefusedTable> {};

// Runs mlpdata like the conversion test, but expects the reason on stderr, a failure status and an
// empty directory: a refusal found in a late row must not leave half an output behind.
TEST_P(RefusedCsv, SaysWhyAndWritesNothing)
{
    const RefusedTable& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.options;
    args.push_back(kCsv + c.input);
    args.push_back(dir.path("out"));
    const RunResult result = runProgram(kMlpdata, args);
    // Compares the first line only. If stderr holds no line break, find returns npos, npos + 1
    // wraps to 0 and the empty string is compared, so the check fails instead of passing by
    // accident.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), "mlpdata: " + kCsv + c.input + c.message + "\n");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(entries(dir.path("")), 0) << "no file, not even a temporary one, is left";
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RefusedCsv,
    testing::Values(
        RefusedTable{"NotANumber", {}, "word.csv", ":3: column 'b' holds 'abc', which is not a number", 1},
        RefusedTable{"ClassNamesInAnInput", {"--target", "sepal width"}, "iris.csv",
                     ":2: column 'species' holds 'setosa', which is not a number", 1},
        RefusedTable{"EmptyCell", {}, "empty-cell.csv",
                     ":2: column 'b' is empty (--drop-missing leaves out the rows with a missing value)", 1},
        RefusedTable{"MissingValueInAFirstRowOfData", {}, "na-cells.csv",
                     ":1: column 'column 1' holds 'NA', which is not a number (--drop-missing leaves out the rows "
                     "with a missing value)",
                     1},
        RefusedTable{"OneRow", {}, "one-row.csv", ": the table holds one data row; training needs more", 1},
        RefusedTable{"NoInputLeft", {"--ignore", "a,b"}, "bom.csv",
                     ": the table leaves no input column: every column but the target 'c' is ignored", 1},
        RefusedTable{"IgnoredTarget", {"--ignore", "c"}, "bom.csv", ":1: the target column 'c' cannot be ignored", 1},
        RefusedTable{"ShortRow", {}, "short-row.csv", ":3: 2 fields, but the first row has 3", 1},
        RefusedTable{"LongRow", {}, "long-row.csv", ":3: more than 3 fields, but the first row has 3", 1},
        RefusedTable{"HeaderOnly", {}, "header-only.csv", ": the table holds no data row", 1},
        RefusedTable{"Empty", {}, "empty.csv", ": the table holds no data row", 1},
        RefusedTable{"OpenQuote", {}, "open-quote.csv", ":2: a quoted field is not closed", 1},
        RefusedTable{"UnknownColumn", {"--target", "petal"}, "iris.csv",
                     ":1: no column 'petal'; the columns are 'id', 'sepal length', 'sepal width', 'species'", 1},
        RefusedTable{"ColumnNumberTooLarge", {"--no-header", "--target", "4"}, "plain.csv",
                     ": no column '4'; the columns are 'column 1', 'column 2', 'column 3'", 1},
        RefusedTable{"Missing", {}, "missing.csv", ": cannot read: No such file or directory", 1},
        RefusedTable{"WordAmongNumericTargets", {}, "word-among-numbers.csv",
                     ":3: column 'y': 'NA' is not a number (the column holds numbers)", 1},
        RefusedTable{"NaAmongClassNames", {}, "na-class.csv",
                     ":3: column 'y' holds 'NA', a missing value (--drop-missing leaves out the rows with a missing "
                     "value)",
                     1},
        RefusedTable{"NameOfTwoColumns", {"--target", "x"}, "same-names.csv",
                     ":1: 'x' names columns 2 and 3; give the number of the one meant", 1},
        RefusedTable{"NulByte", {}, "nul.csv", ":3: a NUL byte: this is a binary file, not a table", 1},
        RefusedTable{"CellTooLong", {}, "long-cell.csv", ":2: a cell longer than 4096 characters", 1}),
    [](const testing::TestParamInfo<RefusedTable>& info) { return std::string(info.param.name); });

// A wrong command line gives status 2 and the usage, whereas a bad table gives status 1 without
// it. The operands "a" and "b" need not exist, because the options are refused before a file is
// opened.
TEST(Mlpdata, OptionErrorsGiveTheUsage)
{
    TempDir dir;
    // The number cases cover what the C conversion functions would let through: they skip leading
    // blanks, so ' 0.5' and ' -1' are refused only if the program looks at the text itself. The
    // value after "=" in "--seed= -1" keeps its blank for the same reason. Options after the
    // operands are covered too.
    const struct {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{"--bogus", "a", "b"}, "mlpdata: '--bogus' is not an option\n"},
        {{"--test", "1.5", "a", "b"}, "mlpdata: --test takes a fraction between 0 and 1, not '1.5'\n"},
        {{"--test", " 0.5", "a", "b"}, "mlpdata: --test takes a fraction between 0 and 1, not ' 0.5'\n"},
        {{"--delimiter", "ab", "a", "b"}, "mlpdata: --delimiter takes one character or 'tab', not 'ab'\n"},
        {{"--seed", "-1", "a", "b"}, "mlpdata: --seed takes a whole number, not '-1'\n"},
        {{"--seed= -1", "a", "b"}, "mlpdata: --seed takes a whole number, not ' -1'\n"},
        {{"a"}, "mlpdata: give one INPUT.csv and one OUTPUT\n"},
        {{"a", "b", "--target"}, "mlpdata: --target: needs a value\n"},
        {{"--no-target", "--target", "y", "a", "b"},
         "mlpdata: --no-target writes rows without a target; --target names one\n"},
        {{"--scale", "a", "b", "--no-target"},
         "mlpdata: --no-target with --scale would map the rows by their own extremes; a network trained with "
         "mlptrain --scale maps them by the training data's\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kMlpdata, c.args);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.firstLine);
        // The usage is searched for anywhere in stderr, since it comes after the line that names
        // the mistake.
        EXPECT_NE(result.err.find("usage: mlpdata [options] INPUT.csv OUTPUT\n"), std::string::npos);
        EXPECT_EQ(result.status, 2);
    }
    const RunResult help = runProgram(kMlpdata, {"--help"});
    EXPECT_EQ(help.status, 0);
    // The bare "--" is looked for with blanks around it, because "--" alone would be found inside
    // every long option. Help that was asked for goes to stdout with status 0, unlike the usage
    // after a mistake.
    for (const char* option : {"--header", "--no-header", "--target", "--no-target", "--ignore", "--delimiter", "--keep-first",
                               "--drop-missing", "--test", "--seed", "--scale", "--help", "--version", "  --  "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// 0.05 of 5 rows is 0.25 of a row, which leaves no row for the test part. The message prints the
// fraction with six decimals, so 0.05 comes back as 0.050000.
TEST(Mlpdata, SplitThatLeavesAPartEmptyIsRefused)
{
    TempDir dir;
    const RunResult result = runProgram(kMlpdata, {"--test", "0.05", kCsv + "five.csv", dir.path("out")});
    EXPECT_EQ(result.err, "mlpdata: --test 0.050000 of 5 rows leaves the test part empty\n");
    EXPECT_EQ(result.status, 1);
    // The training part would have had rows, yet it must not be written when the other part is
    // refused.
    EXPECT_FALSE(exists(dir.path("out.train")));
}

// Rows without a target, for new patterns: what mlppredict answers for
// them is what it answers for the same patterns with their targets.
TEST(Mlpdata, RowsWithoutATargetArePredicted)
{
    TempDir dir;
    // ASSERT rather than EXPECT: without a saved network the predictions below would fail for a
    // reason that has nothing to do with the rows.
    ASSERT_EQ(runProgram(kMlptrain, {"--quiet", "--save", dir.path("net"), kData + "xor.dat", kData + "xor.dat"}).status, 0);
    // With --no-target every column left is an input, so y has to be ignored by name or the rows
    // would have three inputs where the network takes two.
    const RunResult converted = runProgram(kMlpdata, {"--no-target", "--ignore", "y", kCsv + "xor.csv", dir.path("rows")});
    EXPECT_EQ(converted.err, "");
    ASSERT_EQ(converted.status, 0);
    // First the number of inputs, then the number of rows, then the rows themselves, here two
    // numbers each where a pattern with its target has three.
    EXPECT_EQ(readFile(dir.path("rows")), "2\n4\n0 0\n0 1\n1 0\n1 1\n");
    const RunResult rows = runProgram(kMlppredict, {"--no-targets", dir.path("net"), dir.path("rows")});
    const RunResult patterns = runProgram(kMlppredict, {dir.path("net"), kData + "xor.dat"});
    EXPECT_EQ(rows.status, 0) << rows.err;
    // With targets mlppredict adds its error lines after the predictions. Cutting at "Test
    // Error:" leaves the predictions, which must be the same whether or not the file held targets.
    EXPECT_EQ(rows.out, patterns.out.substr(0, patterns.out.find("Test  Error:")));
    // Guards the comparison above against two runs that both printed nothing.
    EXPECT_NE(rows.out, "");
}

// Compares the whole training output with xor.out, so the converted table has to give the same
// patterns in the same order. The run uses the default seed and solver: a change to either default
// alters the recorded text.
TEST(Mlpdata, ConvertedTableTrainsAsTheDataFileDoes)
{
    TempDir dir;
    ASSERT_EQ(runProgram(kMlpdata, {kCsv + "xor.csv", dir.path("xor.dat")}).status, 0);
    const RunResult trained = runProgram(kMlptrain, {dir.path("xor.dat"), dir.path("xor.dat")});
    EXPECT_EQ(trained.out, readFile(kData + "xor.out"));
    EXPECT_EQ(trained.status, 0);
}

// Tags open and closed in order, with nothing after the root element.
bool wellFormed(const std::string& svg)
{
    // A stack of the names of the elements that are still open. It tests nesting only: attributes,
    // entities and repeated ids are not looked at.
    std::vector<std::string> open;
    // Starts at the root so that the <?xml ...?> declaration, which has no closing tag, is passed
    // over. Without an "<svg" pos is npos, the loop does not run and the answer is false.
    size_t pos = svg.find("<svg");
    while ((pos = svg.find('<', pos)) != std::string::npos) {
        const size_t end = svg.find('>', pos);
        if (end == std::string::npos)
            return false;
        const std::string tag = svg.substr(pos + 1, end - pos - 1);
        // The name ends at the first blank or slash after the first character. For "text x=\"5\""
        // that is position 4, giving "text". For "/svg" the copy starts at 1 and the search, also
        // from 1, finds nothing, so the rest, "svg", is taken.
        const std::string name = tag.substr(tag[0] == '/' ? 1 : 0, tag.find_first_of(" />", 1) - (tag[0] == '/'));
        if (tag[0] == '/') {
            // A closing tag has to match the element opened last; one that comes too early, or
            // with nothing open, is refused.
            if (open.empty() || open.back() != name)
                return false;
            open.pop_back();
            // The stack empties when the root is closed. The answer is given there, and only line
            // breaks may follow.
            if (open.empty())
                return svg.find_first_not_of("\n", end + 1) == std::string::npos;
        } else if (tag.back() != '/') {
            // A tag that ends in a slash closes itself, so it is not put on the stack.
            open.push_back(name);
        }
        pos = end + 1;
    }
    // Reached when the text ends with an element still open, or when there was no root at all.
    return false;
}

// Counts the points of the first polyline in the chart, which in a chart of several curves is the
// first one drawn. Points are written "x,y x,y", one comma each: "90.00,50.00 760.00,420.00" has
// two commas and gives 2.
size_t polylinePoints(const std::string& svg)
{
    const size_t start = svg.find("points=\"");
    if (start == std::string::npos)
        return 0;
    // The 8 is the length of points=" including its quote; the text runs from there to the closing
    // quote.
    const std::string points = svg.substr(start + 8, svg.find('"', start + 8) - start - 8);
    size_t count = 0;
    for (char c : points)
        count += c == ',';
    return count;
}

TEST(Mlpplot, DrawsEveryPositiveProgressValue)
{
    TempDir dir;
    const std::string log = kData + "plot/short.log";
    // A value that is not positive has no place on a log axis. It is left out and counted on
    // stderr, while the program still succeeds with the values that remain.
    const RunResult result = runProgram(kMlpplot, {log, dir.path("curve.svg")});
    EXPECT_EQ(result.err, "mlpplot: " + log + ": left out 1 values that are not positive numbers\n");
    EXPECT_EQ(result.status, 0);
    const std::string svg = readFile(dir.path("curve.svg"));
    // rfind with position 0 can match at the very start only, which makes it a test for a prefix.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_TRUE(wellFormed(svg));
    EXPECT_EQ(polylinePoints(svg), 4u);
    // The result line's value, not the last progress line's, which precedes the last move.
    EXPECT_NE(svg.find(">final Train Error 0.008393148161</text>"), std::string::npos);
    EXPECT_NE(svg.find(">1e-05</text>"), std::string::npos);  // a decade tick of the log axis
    EXPECT_EQ(svg.find("stroke-dasharray"), std::string::npos);
}

// The search goes on one character after each match, not after its end, so matches that overlap
// would be counted too; `part` must not be empty.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        count++;
    return count;
}

// The text of each <text> element, in order.
std::vector<std::string> texts(const std::string& svg)
{
    // The texts are returned as they stand in the file, with entities such as &lt; not decoded.
    std::vector<std::string> found;
    for (size_t pos = svg.find("<text"); pos != std::string::npos; pos = svg.find("<text", pos + 1)) {
        const size_t start = svg.find('>', pos) + 1;
        found.push_back(svg.substr(start, svg.find("</text>", start) - start));
    }
    return found;
}

// The whole text of an element has to match, where a plain search would accept a part: "run 2:
// final 2" is not found in "run 2: final 23". That matters most for the checks that a row is
// absent.
bool hasText(const std::string& svg, const std::string& text)
{
    const std::vector<std::string> all = texts(svg);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// The chart that mlpplot draws of the log given, checked to be well formed;
// empty when it failed.
std::string chartOf(const std::string& log, const std::string& name)
{
    // The log is given as text and written to a file, unlike plotOfStdin, which takes a path. The
    // chart is read into a string before the directory goes out of scope.
    TempDir dir;
    const RunResult result = runProgram(kMlpplot, {dir.write("log", log), dir.path("curve.svg")});
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // cannot be used in a function that returns a string. After a failed run the empty string
    // fails the next check as well.
    EXPECT_EQ(result.status, 0) << name << ": " << result.err;
    const std::string svg = result.status == 0 ? readFile(dir.path("curve.svg")) : "";
    EXPECT_TRUE(wellFormed(svg)) << name;
    return svg;
}

// The two curves are sums over unequal counts of rows, which the log does
// not give, so the legend of a log with validation values says so.
const std::string kTrainingKey = "training error: a sum over the rows trained on";
// The legend shows these two keys as soon as a validation curve is drawn. The tests also check
// that the training key is absent when there is none.
const std::string kValidationKey = "validation error: a sum over the held-out rows";

TEST(Mlpplot, EachRunIsItsOwnCurveWithItsFinalValueInTheLegend)
{
    const std::string twoRuns = readFile(kData + "plot/two-runs.log");
    // Two logs one after the other: the result lines end the first run.
    const std::string oneAfterTheOther = readFile(kData + "plot/short.log") + readFile(kData + "xor-lbfgs.out");
    // The first run has no "Run" line and is ended by its result line; the second has a seed but
    // no result. The legend must fall back to the second run's last progress value and its
    // iteration: "final 2 at iteration 1".
    const std::string classifier = "Iteration=   1 Value=          1.5\nIteration=   2 Value=          1.25\n"
                                   "Train Loss:                   1.1\nRun 2 (seed 9)\nIteration=   1 Value=  2\n";
    const struct {
        const char* name;
        std::string log;
        std::vector<std::string> legend;
    } cases[] = {
        {"two runs", twoRuns,
         {"run 1 (seed 1): final Train Error 1.113635121", "run 2 (seed 2): final Train Error 6.655267274"}},
        {"one after the other", oneAfterTheOther,
         {"run 1: final Train Error 0.008393148161", "run 2: final Train Error 2.626299492e-06"}},
        {"a classifier's, the last run unfinished", classifier,
         {"run 1: final Train Loss 1.1", "run 2 (seed 9): final 2 at iteration 1"}},
    };
    for (const auto& c : cases) {
        const std::string svg = chartOf(c.log, c.name);
        // Exactly two curves, so a log of two runs is neither joined into one line nor split
        // further where a result line stands.
        EXPECT_EQ(occurrences(svg, "<polyline"), 2u) << c.name;
        EXPECT_EQ(occurrences(svg, "stroke=\"#1f6fb4\""), 2u) << c.name << ": the first run's curve and sample";
        EXPECT_EQ(occurrences(svg, "stroke=\"#d9480f\""), 2u) << c.name << ": the second run's";
        for (const std::string& row : c.legend)
            EXPECT_TRUE(hasText(svg, row)) << c.name << ": " << row;
        // The training key explains a difference between two kinds of curve, which a log without
        // validation values does not have.
        EXPECT_FALSE(hasText(svg, kTrainingKey)) << c.name << ": no validation curve to tell it from";
    }
}

TEST(Mlpplot, AResultThatALogAxisCannotShowIsSaidButNotMarked)
{
    // The logarithm of 0 is minus infinity and that of nan is nan, so neither has a height on the
    // chart. The legend still has to give the value as the log wrote it, and no circle at all may
    // be drawn.
    for (const char* value : {"nan", "0"}) {
        const std::string log = std::string("Iteration=   1 Value=  3\nTrain Error:  ") + value + "\n";
        const std::string svg = chartOf(log, value);
        EXPECT_TRUE(hasText(svg, std::string("final Train Error ") + value)) << value;
        EXPECT_EQ(svg.find("<circle"), std::string::npos) << value;
    }
}

TEST(Mlpplot, TheLegendOfManyRunsCountsThoseItCannotName)
{
    std::string log;
    // Each run's only value is its own number, so a legend row tells which run it belongs to: run
    // 23 must read "final 23". The legend names 23 runs and sums up the other 7, while all 30
    // curves are still drawn.
    for (int run = 1; run <= 30; run++)
        log += "Run " + std::to_string(run) + " (seed " + std::to_string(run) + ")\nIteration=   1 Value=  " +
               std::to_string(run) + "\n";
    const std::string svg = chartOf(log, "many runs");
    EXPECT_EQ(occurrences(svg, "<polyline"), 30u);
    EXPECT_TRUE(hasText(svg, "run 23 (seed 23): final 23 at iteration 1"));
    EXPECT_FALSE(hasText(svg, "run 24 (seed 24): final 24 at iteration 1"));
    EXPECT_TRUE(hasText(svg, "and 7 more runs"));
}

TEST(Mlpplot, ValidationValuesAreASecondCurveInItsOwnColour)
{
    TempDir dir;
    const RunResult result = runProgram(kMlpplot, {kData + "plot/validation.log", dir.path("curve.svg")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string svg = readFile(dir.path("curve.svg"));
    EXPECT_TRUE(wellFormed(svg));
    EXPECT_EQ(occurrences(svg, "<polyline"), 2u);
    // The exact start of the tag ties the colour to the curve itself; the same colour also occurs
    // in the marks.
    EXPECT_EQ(occurrences(svg, "<polyline fill=\"none\" stroke=\"#1f6fb4\""), 1u);
    EXPECT_EQ(occurrences(svg, "<polyline fill=\"none\" stroke=\"#2f9e44\""), 1u);
    // The first polyline is meant here, so the training curve has to be drawn ahead of the
    // validation curve.
    EXPECT_EQ(polylinePoints(svg), 6u);
    // Decades 0.1 to 10 over y = 420 down to 50: the best validation value,
    // 2.5 at iteration 3, is marked where it lies, and the end of the
    // training curve at the result line's 0.75.
    EXPECT_NE(svg.find("<circle cx=\"760.00\" cy=\"258.11\" r=\"3\" fill=\"#1f6fb4\"/>"), std::string::npos);
    // The axis gives 370 units to two decades, 185 each. 2.5 lies 1.39794 decades above 0.1, so cy
    // = 420 - 1.39794 * 185 = 161.38. Six iterations from x = 90 to 760 are 134 apart, which puts
    // iteration 3 at 90 + 2 * 134 = 358.
    EXPECT_NE(svg.find("<circle cx=\"358.00\" cy=\"161.38\" r=\"4\" fill=\"white\" stroke=\"#2f9e44\""),
              std::string::npos);
    const std::string rows[] = {kTrainingKey, kValidationKey, "train: final Train Error 0.75",
                                "validation: best 2.5 at iteration 3", "error (log scale)"};
    for (const std::string& text : rows)
        EXPECT_TRUE(hasText(svg, text)) << text;
}

// The best validation value and the final mark follow the weights the run
// kept: the "Validation Error:" line's, at "Best Iteration:", count the last
// iteration, which prints no progress line.
TEST(Mlpplot, TheBestValidationValueIsThatOfTheWeightsKept)
{
    // mlptrain --hidden 1 --validation 0.2 --patience 1 --summary on
    // target/prices: the lowest at iteration 28, the last; progress up to 27.
    const std::string keptLast = readFile(kData + "plot/kept-last.log");
    // Cutting before "Best Iteration:" leaves a validation result without the iteration it belongs
    // to. The legend can then name the value but not the place, and no mark may be drawn.
    const std::string withoutSummary = keptLast.substr(0, keptLast.find("Best Iteration:"));
    const std::string validationLog = readFile(kData + "plot/validation.log");
    // The progress lines alone, without their results, so that the cases below can put different
    // result lines under the same two curves.
    const std::string progress = validationLog.substr(0, validationLog.find("Train Error:"));
    const std::string keptThird = "Train Error: 0.75\nValidation Error: 2.5\nBest Iteration: 3\n";
    // Decades 0.1 to 10 over y = 420 down to 50, iterations 1 to 6 over x =
    // 90 to 760: iteration 3 at 358, 0.75 at 258.11 and 2.5 at 161.38.
    const std::string finalAtThird = "<circle cx=\"358.00\" cy=\"258.11\" r=\"3\"";
    const std::string finalAtEnd = "<circle cx=\"760.00\" cy=\"258.11\" r=\"3\"";
    const std::string bestAtThird = "<circle cx=\"358.00\" cy=\"161.38\" r=\"4\"";
    // Each case is a log with the legend rows and circles it must produce. An empty `marks` means
    // that no position is checked; whether a best mark exists at all is still tested through
    // `bestMarked`.
    const struct {
        const char* name;
        std::string log;
        std::vector<std::string> rows;
        // In the case of 0.05 at iteration 7 both axes must grow beyond the progress lines. The
        // values now span three decades from 0.01 to 10, 123.33 units each; 0.05 lies 0.69897
        // decades up, so cy = 420 - 0.69897 * 123.33 = 333.79, and iteration 7, now the last,
        // moves to x = 760.
        std::vector<std::string> marks;
        // Whether the chart holds a best mark, known by its radius of 4. It is false where the log
        // gives no iteration for the value, or where the value is nan or 0. With two runs one mark
        // is enough to make it true: the second run there names no iteration.
        bool bestMarked;
    } cases[] = {
        {"the last iteration", keptLast, {"validation: best 1.822092402e+11 at iteration 28"}, {}, true},
        {"without --summary", withoutSummary, {"validation: best 1.822092402e+11"}, {}, false},
        {"an earlier iteration", progress + keptThird, {"validation: best 2.5 at iteration 3"},
         {finalAtThird, bestAtThird}, true},
        {"below every progress value", progress + "Train Error: 0.75\nValidation Error: 0.05\nBest Iteration: 7\n",
         {"validation: best 0.05 at iteration 7"}, {"<circle cx=\"760.00\" cy=\"333.79\" r=\"4\""}, true},
        {"a classifier's", progress + "Train Loss: 0.75\nValidation Loss: 2.5\nBest Iteration: 3\n",
         {"train: final Train Loss 0.75", "validation: best 2.5 at iteration 3"}, {finalAtThird, bestAtThird},
         true},
        {"none measured", progress + "Train Error: 0.75\nValidation Error: nan\nBest Iteration: 0\n",
         {"validation: best nan"}, {finalAtEnd}, false},
        {"each run its own", "Run 1 (seed 1)\n" + progress + keptThird + "Run 2 (seed 2)\n" + progress +
                                 "Train Error: 0.5\nValidation Error: 2\n",
         {kTrainingKey, kValidationKey, "validation: best 2.5 at iteration 3", "validation: best 2"}, {}, true},
        {"a zero, which a log axis cannot show",
         "Iteration=   1 Value=  4 Validation=  5\nIteration=   2 Value=  3 Validation=  0\n"
         "Iteration=   3 Value=  2 Validation=  7\n",
         {"validation: best 0 at iteration 2"}, {}, false},
    };
    for (const auto& c : cases) {
        const std::string svg = chartOf(c.log, c.name);
        for (const std::string& row : c.rows)
            EXPECT_TRUE(hasText(svg, row)) << c.name << ": " << row;
        for (const std::string& mark : c.marks)
            EXPECT_NE(svg.find(mark), std::string::npos) << c.name << ": " << mark;
        EXPECT_EQ(svg.find("r=\"4\"") != std::string::npos, c.bestMarked) << c.name;
    }
}

// '-' is standard input as LOG and standard output as OUTPUT.svg, never a
// file of that name.
TEST(Mlpplot, ADashReadsStdinAndWritesStdout)
{
    // The empty directory becomes the working directory, so a program that took "-" for a file
    // name would leave that file where entries() can count it.
    TempDir dir;
    const std::string log = kData + "xor.out";
    // With a null buffer getcwd allocates the string itself, so it has to be released with free()
    // at the end.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path("").c_str()), 0);
    RunOptions options;
    options.stdinPath = log;
    // A LOG without an output goes to stdout as well. In the last case stdin is still connected to
    // the same log, but the file is named, so only the output is a dash.
    const std::vector<std::string> cases[] = {{"-"}, {"-", "-"}, {log, "-"}};
    for (const std::vector<std::string>& args : cases) {
        const RunResult result = runProgram(kMlpplot, args, options);
        const std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(result.status, 0) << shown << ": " << result.err;
        EXPECT_TRUE(wellFormed(result.out)) << shown;
        // The same log reaches the program in all three cases, so the number of points must not
        // depend on the way it was read.
        EXPECT_EQ(polylinePoints(result.out), 591u) << shown;
    }
    EXPECT_EQ(entries(dir.path("")), 0);
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that run later. The loop uses EXPECT only, so that a failure there still gets to this line.
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
}

TEST(Mlpplot, RefusesALogWithoutProgress)
{
    TempDir dir;
    const std::string noProgress = kData + "plot/results-only.log";
    // Both messages are compared in full. A log that was read but holds nothing to draw and a log
    // that could not be read give the same status 1; calling the program without a LOG is a
    // mistake in the command line and gives 2.
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{noProgress, dir.path("a.svg")},
         "mlpplot: " + noProgress + ": no progress lines (\"Iteration=... Value=...\") to plot\n", 1},
        {{"/nonexistent/log", dir.path("b.svg")}, "mlpplot: /nonexistent/log: cannot read: No such file or directory\n",
         1},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kMlpplot, c.args);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
    EXPECT_FALSE(exists(dir.path("a.svg")) || exists(dir.path("b.svg")));
    EXPECT_EQ(runProgram(kMlpplot, {}).status, 2);
}

// The chart of a log read from standard input, whose title names no path.
RunResult plotOfStdin(const std::string& log, const std::vector<std::string>& options = {})
{
    // `log` is the path of a file that is connected to stdin. The dash is the only operand, so the
    // chart comes back in the result's `out` and depends on the log's content alone, which lets it
    // be compared with a stored chart.
    RunOptions stdinOptions;
    stdinOptions.stdinPath = log;
    std::vector<std::string> args = options;
    args.push_back("-");
    return runProgram(kMlpplot, args, stdinOptions);
}

// The charts of logs without a search table, byte for byte as they were
// drawn before mlpplot drew tables.
TEST(Mlpplot, ALogWithoutASearchTableKeepsItsChart)
{
    const struct {
        const char* name;
        std::string err;
    } cases[] = {
        {"short", "mlpplot: -: left out 1 values that are not positive numbers\n"},
        {"two-runs", ""},
        {"validation", ""},
        {"kept-last", ""},
    };
    for (const auto& c : cases) {
        // An intended change to the drawing has to be followed by new .svg files; until then this
        // comparison fails at the first byte that differs.
        const RunResult result = plotOfStdin(kData + "plot/" + c.name + ".log");
        EXPECT_EQ(result.out, readFile(kData + "plot/" + c.name + ".svg")) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.status, 0) << c.name;
    }
}

// A search's table is drawn in place of the progress lines of the fit that
// follows it. search-cv.log is `mlptrain --hidden 2,5,10 --decay
// 0,0.001,0.01,0.1 --cv 5 --solver lbfgs examples/quadrants.train`, the
// fit's progress cut to six lines; search-validation.log `--hidden 1,2,4
// --decay 0,0.01,1 --validation 0.3 --solver lbfgs examples/iris.csv`, a
// classifier's, with a Class Error column; search-hidden.log of one decay,
// `--hidden 1,2,4 --decay 0.01 --cv 4`, drawn against the hidden size;
// search-cut.log the search of search-cv.log with --cv-only, 11 of its
// rows cut short, drawn hollow and without a bar.
TEST(Mlpplot, ASearchTableIsDrawnInPlaceOfTheProgress)
{
    // Unlike the geometry tests, these compare complete charts, so the stored .svg files also fix
    // the axes, bars, hollow marks and legends of the four kinds of search.
    for (const char* name : {"search-cv", "search-validation", "search-hidden", "search-cut"}) {
        const RunResult result = plotOfStdin(kData + "plot/" + name + ".log");
        EXPECT_EQ(result.out, readFile(kData + "plot/" + name + ".svg")) << name;
        EXPECT_EQ(result.err, "") << name;
        EXPECT_EQ(result.status, 0) << name;
    }
    const std::string log = readFile(kData + "plot/search-cv.log");
    // From the first "Iteration=" on, the log is that of an ordinary fit. With --progress the full
    // log must give the very chart that this remainder gives, as if the table were not there.
    const std::string progress = log.substr(log.find("Iteration="));
    TempDir dir;
    const RunResult asked = plotOfStdin(kData + "plot/search-cv.log", {"--progress"});
    EXPECT_EQ(asked.out, plotOfStdin(dir.write("progress.log", progress)).out);
    EXPECT_EQ(asked.status, 0);
}

// Each table line with a cell put in at `place`, after the decay's or at
// the end, as another column of the table would be.
std::string withColumn(const std::string& log, const std::string& header, const std::string& cell, size_t place)
{
    // Works line by line, so progress and result lines, which do not begin with blanks or an
    // asterisk, pass through unchanged. Only table lines get the additional cell.
    std::istringstream lines(log);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        // The third character tells the header from a row: "  Hidden" has an H there, a row a
        // blank. A place of npos is cut to the line's length and appends. Place 21 is the end of
        // the Decay column: in "*      2            0" the 0 is the 21st character. The header and
        // cell given must be equally wide, as 7 and 7 for Folds.
        if (line.rfind("  ", 0) == 0 || line.rfind("* ", 0) == 0)
            line.insert(std::min(place, line.size()), line[2] == 'H' ? header : cell);
        out += line + "\n";
    }
    return out;
}

TEST(Mlpplot, ASearchTablesColumnsAreFoundByName)
{
    TempDir dir;
    const struct {
        const char* name;
        std::string header;
        std::string cell;
        size_t place;
    } cases[] = {
        {"a column it does not know", "  Folds", "      5", 21},
        {"a second score, which the first outranks", " Validation Error", "             0.25", std::string::npos},
        {"a classifier's class error", "  Class Error", "        0.00%", std::string::npos},
    };
    // The rows cut short's "N of K folds" is one cell, before the others.
    for (const std::string name : {"search-cv", "search-cut"}) {
        // The expected chart is the one stored for the untouched log. Each added column must leave
        // no trace in it, which shows that columns are found by their headings and not by counting
        // cells.
        const std::string log = readFile(kData + "plot/" + name + ".log");
        const std::string expected = readFile(kData + "plot/" + name + ".svg");
        for (const auto& c : cases) {
            const RunResult result = plotOfStdin(dir.write("log", withColumn(log, c.header, c.cell, c.place)));
            EXPECT_EQ(result.out, expected) << name << ", " << c.name;
            EXPECT_EQ(result.status, 0) << name << ", " << c.name << ": " << result.err;
        }
    }
}

const std::string kSearchHeader = "  Hidden        Decay         CV Error               SD\n";
// The marked row and the "Chosen:" line must agree, here on --hidden 2 --decay 0; the malformed
// tables below are made by breaking such agreements one at a time.
const std::string kSearchRows = "*      2            0  0.0001598451522   0.000100129908\n"
                                "       1            0    0.01053095272   0.007576906283\n"
                                "       2          100     0.5856774742     0.3098894025\n";
const std::string kChosen = "Chosen: --hidden 2 --decay 0, the lowest CV error of 3 combinations\n";

// What a search cut short or a score that a log axis cannot show leaves:
// said on stderr and in the legend.
TEST(Mlpplot, ASearchTablesGapsAreSaid)
{
    // The same two unchosen rows without the marked one, as a search leaves them that stopped
    // before it could choose. The interrupted case cuts this text at its last "0.3", the start of
    // the second row's SD, and puts "1 of 3 folds" in its place.
    const std::string unmarked = "       1            0    0.01053095272   0.007576906283\n"
                                 "       2          100     0.5856774742     0.3098894025\n";
    const std::string noScore = "       3          100              nan              nan\n";
    const struct {
        const char* name;
        std::string log;
        std::string err;  // after "mlpplot: LOG: "
        std::vector<std::string> legend;
        // Whether a ring of radius 8 is drawn around the chosen combination; a search that stopped
        // before choosing has none to ring.
        bool ringed;
    } cases[] = {
        {"cut short", kSearchHeader + unmarked + "Partial: 2 of 4 combinations scored\n", "",
         {"none chosen: cut short, 2 of 4 combinations scored", "--hidden 1", "--hidden 2"}, false},
        {"a score of nan", kSearchHeader + kSearchRows + noScore + kChosen,
         "left out 1 scores that are not positive numbers\n",
         {"1 not drawn: a score of 0, nan or inf", "--hidden 3", "chosen: --hidden 2 --decay 0"}, true},
        {"interrupted with rows cut short",
         kSearchHeader + unmarked.substr(0, unmarked.rfind("0.3")) + "    1 of 3 folds\n" +
             "Cut short: 1 of 2 combinations, which could no longer have the lowest CV error\n" +
             "Partial: 2 of 4 combinations scored\n",
         "", {"none chosen: cut short, 2 of 4 combinations scored", "1 of 2 cut short, each the mean of the",
              "1 of 3 folds it had before it was cut,"}, false},
        {"two tables", kSearchHeader + unmarked + "Partial: 2 of 4 combinations scored\n" + kSearchHeader +
                           kSearchRows + kChosen,
         "drew the last of 2 search tables, at line 5\n", {"chosen: --hidden 2 --decay 0"}, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string log = dir.write("log", c.log);
        const RunResult result = runProgram(kMlpplot, {log, dir.path("search.svg")});
        EXPECT_EQ(result.err, c.err.empty() ? "" : "mlpplot: " + log + ": " + c.err) << c.name;
        EXPECT_EQ(result.status, 0) << c.name;
        const std::string svg = readFile(dir.path("search.svg"));
        EXPECT_TRUE(wellFormed(svg)) << c.name;
        for (const std::string& row : c.legend)
            EXPECT_TRUE(hasText(svg, row)) << c.name << ": " << row;
        EXPECT_EQ(svg.find("r=\"8\"") != std::string::npos, c.ringed) << c.name;
        // Looks for nan where a number belongs, at the start of an attribute or after a comma in a
        // list of points. The word itself is allowed in the legend, which speaks of a score of
        // nan.
        for (const char* bad : {"=\"nan", ",nan", "=\"-nan", ",-nan"})
            EXPECT_EQ(svg.find(bad), std::string::npos) << c.name << " holds " << bad;
    }
}

TEST(Mlpplot, RefusesAMalformedSearchTable)
{
    const std::string row2 = "       1            0    0.01053095272   0.007576906283\n";
    const std::string top = kSearchHeader + "*      2            0  0.0001598451522   0.000100129908\n";
    struct Case {
        std::string log;
        std::string err;  // after "mlpplot: LOG:"
    };
    // Text quoted from the log is cut to 40 characters and followed by dots: "Chosen: --hidden two
    // --decay 0, the lowe" is exactly 40. Rows are quoted from their first cell on, headers with
    // their leading blanks. Each case breaks one rule, among them the number of cells, the range
    // of a value, a single marked row, no repeated combination and a "Chosen:" line that fits the
    // mark.
    std::vector<Case> cases = {
        {top + "       1            0    0.01053095272\n" + kChosen,
         "3: 3 cells in the row '1            0    0.01053095272', where the header at line 1 names 4 columns"},
        {top + "       1            0              abc   0.007576906283\n",
         "3: CV Error 'abc' is not a number of at least 0, nor nan"},
        {top + "       1            0             -0.1   0.007576906283\n",
         "3: CV Error '-0.1' is not a number of at least 0, nor nan"},
        {top + "       0            0    0.01053095272   0.007576906283\n",
         "3: Hidden '0' is not a whole number of at least 1"},
        {top + "       1           -1    0.01053095272   0.007576906283\n",
         "3: Decay '-1' is not a number of at least 0"},
        {top + "       1            0    0.01053095272             -0.5\n",
         "3: SD '-0.5' is not a number of at least 0, nor nan"},
        {top + "*" + row2.substr(1), "3: a second row marked '*': '1            0    0.01053095272   0.0075...'"},
        {top + row2 + "       2            0    0.01053095272   0.007576906283\n",
         "4: the row '2            0    0.01053095272   0.0075...' repeats --hidden 2 --decay 0"},
        {top + row2 + "Chosen: --hidden 1 --decay 0, the lowest CV error of 2 combinations\n",
         "4: Chosen: names --hidden 1 --decay 0, but the row marked '*' is --hidden 2 --decay 0"},
        {kSearchHeader + row2 + "Chosen: --hidden 1 --decay 0, the lowest CV error of 1 combinations\n",
         "3: Chosen: names --hidden 1 --decay 0, but no row is marked '*'"},
        {top + "Chosen: --hidden two --decay 0, the lowest CV error\n",
         "3: 'Chosen: --hidden two --decay 0, the lowe...' is not 'Chosen: --hidden H --decay D, ...'"},
        {kSearchHeader + kChosen, "1: a search table's header without rows: '  Hidden        Decay         CV Error  ...'"},
        {"  Hidden        Decay            Score\n" + kSearchRows,
         "1: the search table's header '  Hidden        Decay            Score' names no score column (CV Error, CV "
         "Loss, Validation Error or Validation Loss)"},
        {"  Hidden        Decoy         CV Error\n" + kSearchRows,
         "1: the search table's header '  Hidden        Decoy         CV Error' names no Decay column"},
        {kSearchHeader + "*      2            0              nan              nan\n" +
             "       1            0                0              nan\nIteration=   1 Value=  3\n",
         "1: no CV Error in the search table is a positive number, which a log axis needs"},
    };
    // A valid row whose SD is replaced by the number of folds it had. It is one cell although it
    // contains blanks, so the row still has four.
    const std::string cut = "       1            0    0.01053095272     1 of 3 folds\n";
    const std::string cutShort = "Cut short: 1 of 2 combinations, which could no longer have the lowest CV error\n";
    // Near misses of "N of K folds". "3 of 3 folds" would be a complete row and "0 of 3 folds" one
    // without a score, so N has to lie strictly between 0 and K.
    for (const char* cell : {"1 of 3 fold", "3 of 3 folds", "0 of 3 folds", "1 of three folds", "1 of"}) {
        cases.push_back({top + "       1            0    0.01053095272 " + cell + "\n",
                         "3: SD '" + std::string(cell) + "' is not 'N of K folds', of a row cut short, with 0 < N < K"});
    }
    // The chosen combination must have been scored on all its folds, so a row cannot be both
    // marked and cut short.
    cases.push_back({kSearchHeader + "*      2            0  0.0001598451522     1 of 3 folds\n",
                     "2: the row marked '*' is one cut short: '2            0  0.0001598451522     1 of...'"});
    // One search uses the same number of folds throughout. The second row cut short counts 4 where
    // the first counted 3, and the message points to the later line.
    cases.push_back({top + cut + "       2          100     0.5856774742     1 of 4 folds\n",
                     "4: SD '1 of 4 folds' counts 4 folds, where the rows before count 3"});
    // The table holds one complete row and one cut short, so the only count that fits is 1 of 2.
    cases.push_back({top + cut + "Cut short: 2 of 2 combinations, which could no longer have the lowest CV error\n",
                     "4: Cut short: counts 2 of 2 combinations, but the table cut short 1 of its 2 rows"});
    // The opposite case: the line claims a row cut short, while both rows are complete.
    cases.push_back({top + row2 + cutShort, "4: Cut short: counts 1 of 2 combinations, but the table cut short 0 of its 2 rows"});
    cases.push_back({top + cut + "Cut short: one of 2 combinations\n",
                     "4: 'Cut short: one of 2 combinations' is not 'Cut short: N of M combinations, ...'"});
    for (const auto& c : cases) {
        TempDir dir;
        const std::string log = dir.write("log", c.log);
        const RunResult result = runProgram(kMlpplot, {log, dir.path("search.svg")});
        // The whole of stderr is compared, so a malformed table gives one message and no usage,
        // and the program must not go on to draw the part it could read.
        EXPECT_EQ(result.err, "mlpplot: " + log + ":" + c.err + "\n");
        EXPECT_EQ(result.status, 1) << c.err;
        EXPECT_FALSE(exists(dir.path("search.svg"))) << c.err;
    }
}

TEST(Mlpplot, AnyIterationAndAnyPositiveValueGetAFiniteChart)
{
    for (const char* name : {"beyond-2-53.log", "extremes.log"}) {
        TempDir dir;
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = runProgram(kMlpplot, {kData + "plot/" + name, dir.path("curve.svg")});
        // The limit catches a loop over ticks or iterations that does not end in reasonable time.
        // Beyond 2 to the power of 53, for instance, adding 1 to a double can leave it unchanged.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << name;
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        const std::string svg = readFile(dir.path("curve.svg"));
        EXPECT_TRUE(wellFormed(svg)) << name;
        EXPECT_EQ(polylinePoints(svg), 2u) << name;
        // Both signs of nan and inf are looked for in attributes and after the commas of the
        // points, since a viewer cannot place such a coordinate.
        for (const char* bad : {"=\"-nan", "=\"nan", "=\"inf", "=\"-inf", ",nan", ",inf", ",-nan"})
            EXPECT_EQ(svg.find(bad), std::string::npos) << name << " holds " << bad;
    }
}

// The y coordinates of a polyline's points, as written.
std::vector<std::string> polylineYs(const std::string& svg)
{
    // Expects a chart with a polyline; unlike polylinePoints it has no answer for one without.
    const size_t start = svg.find("points=\"") + 8;
    const std::string points = svg.substr(start, svg.find('"', start) - start);
    std::vector<std::string> ys;
    // A y runs from its comma to the next blank. After the last point there is no blank: the
    // length computed from npos is then huge, and substr takes what is left.
    for (size_t comma = points.find(','); comma != std::string::npos; comma = points.find(',', comma + 1))
        ys.push_back(points.substr(comma + 1, points.find(' ', comma) - comma - 1));
    return ys;
}

TEST(Mlpplot, AMillionLineLogIsThinnedToItsShape)
{
    TempDir dir;
    std::string log;
    char line[64];
    for (int i = 1; i <= 1000000; i++) {
        // A smooth decay from 100 to 0.67 with two single outliers, 5000 and 0.01. Keeping one
        // line out of many would almost certainly drop both, so the thinning has to preserve the
        // extremes of what it merges.
        const double value = i == 123457 ? 5000.0 : i == 654321 ? 0.01 : 100.0 * std::exp(-i / 200000.0);
        std::snprintf(line, sizeof line, "Iteration=%4d Value=%20.10g\n", i, value);
        log += line;
    }
    const std::string path = dir.write("long.log", log);
    const RunResult result = runProgram(kMlpplot, {path, dir.path("long.svg")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = readFile(dir.path("long.svg"));
    EXPECT_TRUE(wellFormed(svg));
    // The bound is on the result and not on a share of the input: a million lines must come down
    // to at most 4000 points, which also keeps the file below a million bytes.
    EXPECT_LE(polylinePoints(svg), 4000u);
    EXPECT_LT(svg.size(), 1000000u);
    // The decades run from 1e-2 to 1e4 over y = 420 down to 50.
    const std::vector<std::string> ys = polylineYs(svg);
    // Six decades over 370 units are 61.67 each. 5000 lies 5.69897 decades above 0.01, so its y is
    // 420 - 5.69897 * 61.67 = 68.56.
    EXPECT_NE(std::find(ys.begin(), ys.end(), "68.56"), ys.end()) << "the highest value, 5000";
    EXPECT_NE(std::find(ys.begin(), ys.end(), "420.00"), ys.end()) << "the lowest value, 0.01";
    // The log has no result line, so the label gives the last progress value, 100 * exp(-5), which
    // must survive the thinning.
    EXPECT_NE(svg.find(">final 0.6737946999 at iteration 1000000</text>"), std::string::npos);
    EXPECT_EQ(svg.find("stroke=\"white\""), std::string::npos) << "the label must not be drawn white";
    // .ci/install-deps installs the renderer.
    const std::string png = dir.path("long.png");
    // Runs through the shell, with the paths in single quotes so that blanks in them do no harm. A
    // missing renderer makes the status nonzero and the test fail.
    const std::string render = "rsvg-convert '" + dir.path("long.svg") + "' -o '" + png + "'";
    EXPECT_EQ(std::system(render.c_str()), 0);
    EXPECT_GT(readFile(png).size(), 1000u);
}

// /dev/zero delivers NUL bytes without end and without a line break. A program that first read the
// whole input, or a whole line, would not return, so the byte has to be noticed as the data comes
// in.
TEST(Tools, EndlessOrBinaryInputIsRefusedAtOnce)
{
    TempDir dir;
    const struct {
        const std::string& program;
        std::string err;
    } cases[] = {
        {kMlpdata, "mlpdata: /dev/zero:1: a NUL byte: this is a binary file, not a table\n"},
        {kMlpplot, "mlpplot: /dev/zero:1: a NUL byte: this is a binary file, not a log\n"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = runProgram(c.program, {"/dev/zero", dir.path("out")});
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
        // The refusal must come within a second, long before the memory fills up.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
    EXPECT_EQ(entries(dir.path("")), 0);
}

TEST(Tools, HelpAndVersionAndAFullDevice)
{
    RunOptions full;
    // Writes to /dev/full fail with ENOSPC on Linux. A short text stays in the output buffer at
    // first, so the error appears only when the buffer is flushed: the programs must check that
    // before they report success.
    full.stdoutPath = "/dev/full";
    for (const std::string& program : {kMlpdata, kMlpplot, kMlppredict, kMlptrain}) {
        // The programs name themselves in their messages by the file name without its directory,
        // which is what remains after the last slash.
        const std::string name = program.substr(program.rfind('/') + 1);
        const RunResult version = runProgram(program, {"--version"});
        EXPECT_EQ(version.out, name + " 0.1.0\n");
        EXPECT_EQ(version.status, 0);
        const RunResult help = runProgram(program, {"--help"});
        EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << name;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << name;
        for (const char* asked : {"--help", "--version"}) {
            const RunResult result = runProgram(program, {asked}, full);
            EXPECT_EQ(result.err, name + ": cannot write the output: No space left on device\n");
            EXPECT_EQ(result.status, 1) << name << " " << asked;
        }
    }
}

// lstat describes a link itself where stat would describe its target; the test of special outputs
// needs that. A path that cannot be examined gives 0, which matches none of the file types.
mode_t modeOf(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(Tools, OutputsGetTheModeOfAnOrdinaryNewFileOrKeepTheirs)
{
    TempDir dir;
    // The programs inherit the umask. An ordinary new file gets 0666 without the bits of 027, that
    // is 0640; the 0600 that mkstemp gives a temporary file would show up as a difference.
    const mode_t previous = umask(027);
    const RunResult fresh = runProgram(kMlpdata, {kCsv + "xor.csv", dir.path("new.dat")});
    const RunResult plotted = runProgram(kMlpplot, {kData + "plot/short.log", dir.path("new.svg")});
    // Put back before the first ASSERT, which could leave the test early and let the changed umask
    // affect later ones.
    umask(previous);
    ASSERT_EQ(fresh.status, 0);
    ASSERT_EQ(plotted.status, 0);
    EXPECT_EQ(modeOf(dir.path("new.dat")) & 07777, 0640u);
    EXPECT_EQ(modeOf(dir.path("new.svg")) & 07777, 0640u);
    const std::string kept = dir.write("kept.dat", "old");
    // 0604 is neither what the umask would give a new file nor the mode of a temporary one, so
    // finding it afterwards means that it was taken from the old file.
    chmod(kept.c_str(), 0604);
    ASSERT_EQ(runProgram(kMlpdata, {kCsv + "xor.csv", kept}).status, 0);
    EXPECT_EQ(modeOf(kept) & 07777, 0604u);
    EXPECT_EQ(readFile(kept), readFile(dir.path("new.dat")));
}

TEST(Tools, SpecialOutputsAreWrittenNotReplaced)
{
    TempDir dir;
    // A FIFO is written as a shell's ">" writes it, for a reader on the other end.
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string fromFifo;
    // Opening a FIFO waits for the other end. The reader needs a thread of its own, started before
    // mlpdata, or the two would wait for each other.
    std::thread reader([&] { fromFifo = readFile(fifo); });
    const RunResult toFifo = runProgram(kMlpdata, {kCsv + "xor.csv", fifo});
    // After the join the string written by the thread can be read here without a race.
    reader.join();
    EXPECT_EQ(toFifo.status, 0) << toFifo.err;
    // The path must still be a FIFO: renaming a finished temporary file over it would have left a
    // regular file.
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_NE(fromFifo.find("0 0 0"), std::string::npos) << fromFifo;
    // A link stays a link; its target gets the file.
    const std::string target = dir.write("target.dat", "old");
    const std::string link = dir.path("link.dat");
    // The link's target is a relative name, which is resolved from the directory of the link and
    // not from the working directory.
    ASSERT_EQ(symlink("target.dat", link.c_str()), 0);
    EXPECT_EQ(runProgram(kMlpdata, {kCsv + "xor.csv", link}).status, 0);
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    // The bytes that came through the FIFO serve as the expected content, since the same table was
    // converted both times.
    EXPECT_EQ(readFile(target), fromFifo);
    // A device, where this user may make one: it stays a device.
    const std::string device = dir.path("null");
    // Making a device needs a privilege, so the result decides whether the check runs. On Linux
    // major 1 and minor 3 are the null device.
    const bool madeDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (madeDevice) {
        EXPECT_EQ(runProgram(kMlpplot, {kData + "plot/short.log", device}).status, 0);
        EXPECT_TRUE(S_ISCHR(modeOf(device)));
    }
    // The FIFO, the target and the link make three, and the device, where it could be made, is the
    // fourth.
    EXPECT_EQ(entries(dir.path("")), madeDevice ? 4 : 3) << "no temporary file is left";
}

TEST(Tools, TheInputIsNeverWrittenOver)
{
    TempDir dir;
    const std::string table = dir.write("a.csv", readFile(kCsv + "xor.csv"));
    const std::string log = dir.write("log", readFile(kData + "plot/short.log"));
    const std::string link = dir.path("log-link");
    // The output named through this link is the log itself. Comparing the two path strings would
    // miss that, so the program has to compare the files behind them.
    ASSERT_EQ(symlink("log", link.c_str()), 0);
    const struct {
        const std::string& program;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {kMlpdata, {table, table}, "mlpdata: " + table + ": is the input file; nothing is written over it\n"},
        {kMlpplot, {log, log}, "mlpplot: " + log + ": is the input file; nothing is written over it\n"},
        {kMlpplot, {log, link}, "mlpplot: " + link + ": is the input file; nothing is written over it\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(c.program, c.args);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
    }
    // The refusal alone is not enough: an output opened for writing before the check would already
    // have emptied the input.
    EXPECT_EQ(readFile(table), readFile(kCsv + "xor.csv"));
    EXPECT_EQ(readFile(log), readFile(kData + "plot/short.log"));
    EXPECT_EQ(entries(dir.path("")), 3);
}

TEST(Mlpdata, ASplitIsWrittenWholeOrNotAtAll)
{
    TempDir dir;
    const std::string train = dir.write("out.train", "old");
    // A directory in the place of out.test makes the second of the two outputs impossible to write
    // while the first one could be.
    ASSERT_EQ(mkdir(dir.path("out.test").c_str(), 0700), 0);
    const RunResult result = runProgram(kMlpdata, {"--test", "0.4", kCsv + "five.csv", dir.path("out")});
    EXPECT_EQ(result.err, "mlpdata: " + dir.path("out.test") + ": cannot write: Is a directory\n");
    EXPECT_EQ(result.status, 1);
    // The old training part must survive, so neither output may be put in place before both are
    // known to be writable.
    EXPECT_EQ(readFile(train), "old");
    EXPECT_EQ(entries(dir.path("")), 2);
}

// The number on a result line ("Test  Error:  ...") of an output.
std::string resultOf(const std::string& out, const std::string& label)
{
    // Takes the last occurrence, so callers that want an earlier run's value must cut the output
    // after that run's line first.
    const size_t at = out.rfind(label);
    // A missing label gives a text that names it. It cannot equal a number, and two different
    // labels that are both missing do not compare equal either.
    if (at == std::string::npos)
        return "(no " + label + ")";
    const size_t start = out.find_first_not_of(' ', at + label.size());
    return out.substr(start, out.find('\n', start) - start);
}

TEST(Mlppredict, ASavedNetworkPredictsWhatTrainingReported)
{
    // Once plain and once with --scale. mlppredict is given no such option, so the scaling has to
    // come from the network file.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--scale"}}) {
        TempDir dir;
        std::vector<std::string> args = options;
        for (const std::string& arg : {std::string("--quiet"), std::string("--save"), dir.path("net"),
                                       kData + "linear3.train", kData + "linear3.test"})
            args.push_back(arg);
        const RunResult trained = runProgram(kMlptrain, args);
        ASSERT_EQ(trained.status, 0) << trained.err;
        const RunResult onTest = runProgram(kMlppredict, {dir.path("net"), kData + "linear3.test"});
        EXPECT_EQ(onTest.status, 0) << onTest.err;
        EXPECT_EQ(onTest.err, "");
        // The last two lines are those of mlptrain, bit for bit.
        EXPECT_EQ(onTest.out.substr(onTest.out.rfind("Test  Error:")), trained.out.substr(trained.out.find("Test  Error:")));
        // mlppredict calls its result "Test  Error:" whichever file it reads. Given the training
        // file, that number has to be the training error that mlptrain reported.
        const RunResult onTrain = runProgram(kMlppredict, {dir.path("net"), kData + "linear3.train"});
        EXPECT_EQ(resultOf(onTrain.out, "Test  Error:"), resultOf(trained.out, "Train Error:"));
        // One line for each of the ten test patterns and the two result lines.
        EXPECT_EQ(std::count(onTest.out.begin(), onTest.out.end(), '\n'), 10 + 2);
    }
}

TEST(Mlppredict, OutputsClassesAndFilesWithoutTargets)
{
    TempDir dir;
    ASSERT_EQ(runProgram(kMlptrain, {"--quiet", "--save", dir.path("net"), kData + "xor.dat", kData + "xor.dat"}).status, 0);
    const RunResult classes = runProgram(kMlppredict, {"--classes", dir.path("net"), kData + "xor.dat"});
    EXPECT_EQ(classes.status, 0);
    std::vector<std::string> lines;
    // Splits the output at its line breaks; it counts on the last line being closed by one as
    // well.
    for (size_t at = 0; at < classes.out.size(); at = classes.out.find('\n', at) + 1)
        lines.push_back(classes.out.substr(at, classes.out.find('\n', at) - at));
    // Four patterns and two result lines. ASSERT, because the loop below indexes the lines.
    ASSERT_EQ(lines.size(), 6u);
    // XOR of the four patterns in file order. The blank before the digit makes sure that the class
    // is a field of its own and not the last digit of the output.
    const char* const expectedClasses[] = {" 0", " 1", " 1", " 0"};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(lines[i].substr(lines[i].size() - 2), expectedClasses[i]) << lines[i];
    // The same four patterns with their targets left off; the two counts at the top are unchanged.
    const std::string inputs = dir.write("inputs.dat", "2 4\n0 0\n0 1\n1 0\n1 1\n");
    const RunResult bare = runProgram(kMlppredict, {"--no-targets", dir.path("net"), inputs});
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(std::count(bare.out.begin(), bare.out.end(), '\n'), 4);
    // With --classes the network's output is the first field of the line, so cutting at the first
    // blank must give the line printed without the option.
    EXPECT_EQ(bare.out.substr(0, bare.out.find('\n')), lines[0].substr(0, lines[0].find(' ')));
}

// A quoted class name keeps its blanks: " a" is a class of its own, and
// the quoting of mlppredict's output reads back to it.
TEST(Mlppredict, QuotedClassNamesKeepTheirBlanks)
{
    TempDir dir;
    const std::string table = kData + "classify/blanks.csv";
    const RunResult trained =
        runProgram(kMlptrain, bareSolver("lbfgs", {"--quiet", "--scale", "--save", dir.path("net"), table, table}));
    // The class numbers follow the sorted names: a blank sorts before the letter a, so ' a' is 0
    // and 'a' is 1.
    EXPECT_EQ(trained.err.substr(0, trained.err.find('\n')), "mlptrain: classes of 'class': ' a'=0 'a'=1 'b'=2");
    EXPECT_EQ(trained.out.substr(trained.out.rfind("Class")), "Class Error:                 0.00%\n");
    const RunResult predicted = runProgram(kMlppredict, {dir.path("net"), table});
    // The name with a blank is quoted and the others are not, so that a CSV reader gets both names
    // back as different values.
    EXPECT_EQ(predicted.out, "predicted\na\na\n\" a\"\n\" a\"\nb\nb\n");
    // For a table the results go to stderr, which leaves stdout a clean list of predictions.
    EXPECT_EQ(predicted.err.substr(predicted.err.rfind("mlppredict:")), "mlppredict: Class Error:                 0.00%\n");
}

TEST(Mlppredict, RefusesWhatItCannotUse)
{
    TempDir dir;
    ASSERT_EQ(runProgram(kMlptrain, {"--quiet", "--save", dir.path("net"), kData + "xor.dat", kData + "xor.dat"}).status, 0);
    const std::string damaged = dir.write("damaged", "mlptrain-network 1\ninputs 2\nhidden x\n");
    const std::string narrow = dir.write("narrow.dat", "1 1\n0.5 1\n");
    // The last weight's line without its break and a digit, as a copy cut short leaves it.
    const std::string whole = readFile(kData + "predict/classifier.net");
    // Dropping the line break and one digit leaves a last weight that still reads as a number,
    // just a different one. The missing line break is the only sign of the loss, so the reader
    // must insist on it.
    const std::string cut = dir.write("cut.net", whole.substr(0, whole.size() - 2));
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{damaged, kData + "xor.dat"},
         "mlppredict: " + damaged + ":3: 'x' is not a whole number from 1 up (the number of hidden units)\n", 1},
        {{kData + "xor.dat", kData + "xor.dat"},
         "mlppredict: " + kData + "xor.dat:1: '2' is not 'mlptrain-network' (the first line names the format and "
         "its version: mlptrain-network 1 to 5)\n", 1},
        {{dir.path("net"), narrow}, "mlppredict: " + narrow + ":1: the patterns have fewer inputs (1) than the network (2)\n", 1},
        {{cut, kData + "predict/classifier.csv"},
         "mlppredict: " + cut + ":19: the file ends early: the last weight is not followed by a line break\n", 1},
        {{dir.path("net"), "/nonexistent"}, "mlppredict: /nonexistent: cannot read: No such file or directory\n", 1},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kMlppredict, c.args);
        EXPECT_EQ(result.err, c.err);
        // Nothing may be printed before the network and the data have both been accepted, or a
        // caller could take a part for the answer.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, c.status);
    }
    // A missing operand is a mistake in the command line: status 2 and the usage, where the
    // unusable files above give 1.
    const RunResult usage = runProgram(kMlppredict, {dir.path("net")});
    EXPECT_EQ(usage.err.rfind("mlppredict: give a NETWORK and a DATA_FILE\nusage: mlppredict [OPTIONS] NETWORK DATA_FILE\n", 0), 0u);
    EXPECT_EQ(usage.status, 2);
}

// A table's network, its columns, fills and target, and what mlptrain
// records of a search it saved: its version, command line (a quote in it
// quoted), the options chosen (lbfgs's defaults among them: the relative
// stop rule and the targets mapped, by 0 to 1 here), the score, the training
// file and the seed of the run kept.
TEST(Mlppredict, DescribesANetworkAndHowItWasMade)
{
    // Two columns become four inputs: the number takes one and the word column one for each of its
    // three levels, which is why inputs 2 to 4 run from 0 to 1.
    const RunResult table = runProgram(kMlppredict, {"--describe", kData + "networks/table.net"});
    EXPECT_EQ(table.out, "network: regression\ninputs: 4\nhidden units: 1\n"
                         "classes: none (the training targets were not a handful of values)\ninput columns: 2\n"
                         "  1 'Sepal.Length': numbers, missing cells filled with 5.8\n"
                         "  2 'Species': words, 3 levels: 'setosa' 'versicolor' 'virginica', missing cells filled "
                         "with 'versicolor'\n"
                         "target: 'Petal.Width'\ninput scaling: minmax\n  input 1: 4.3 to 7.9\n  input 2: 0 to 1\n"
                         "  input 3: 0 to 1\n  input 4: 0 to 1\ntarget scaling: minmax, 0.1 to 2.5\nabout:\n"
                         "  version: 0.1.0\n  command: mlptrain --impute median --save iris.net iris.csv iris.csv\n"
                         "  train-sha256: 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(table.err, "");
    EXPECT_EQ(table.status, 0);
    TempDir dir;
    const std::string xorData = kData + "xor.dat";
    // The apostrophe in the file name is there for the recorded command, which must be usable in a
    // shell again: the quoted part is closed, an escaped quote follows and a new part opens.
    const RunResult trained =
        runProgram(kMlptrain, {"--quiet", "--solver", "lbfgs", "--hidden", "2,3", "--decay", "0,0.01", "--cv", "2",
                               "--runs", "2", "--save", dir.path("it's.net"), xorData, xorData});
    ASSERT_EQ(trained.status, 0) << trained.err;
    // "mlptrain " is 9 characters, so what is left is the version with its line break; the
    // expected text below therefore adds none after it.
    const std::string version = runProgram(kMlptrain, {"--version"}).out.substr(9);
    const RunResult described = runProgram(kMlppredict, {"--describe", dir.path("it's.net"), "extra"});
    // The search had 2 and 3 hidden units and two decays to choose from; the file records the
    // values chosen, not the lists, which survive only in the command. The score and the checksum
    // are fixed too, so a change to xor.dat or to the solver's arithmetic shows here.
    EXPECT_EQ(described.out,
              "network: regression\ninputs: 2\nhidden units: 3\nclasses: 2: 0 1\n"
              "input columns: none named (the inputs are taken by position)\ninput scaling: none\n"
              "target scaling: minmax, 0 to 1\nabout:\n  version: " + version + "  command: " + kMlptrain +
                  " --quiet --solver lbfgs --hidden 2,3 --decay 0,0.01 --cv 2 --runs 2 --save '" + dir.path("it") +
                  "'\\''s.net' " + xorData + " " + xorData + "\n"
                  "  task: regress\n  solver: lbfgs\n  hidden: 3\n  decay: 0.01\n  max-iter: 0\n  tolerance: 0.001\n"
                  "  rel-tol: 1e-06\n  scale: no\n  scale-target: yes\n  cv: 2\n  search-pick: --hidden 3 --decay 0.01\n"
                  "  selection-score: CV error 1.802518266 +- 0.01826884454\n  runs: 2\n  train-file: " + xorData +
                  "\n  train-patterns: 4\n"
                  "  train-sha256: 333e86ee258d853c6d3f3ce38330afccbfdf11344147c78e8d06e67c83b26848\n  seed: 2\n");
    // --describe needs the network alone, so the operand after it is reported as superfluous
    // instead of being read as a data file.
    EXPECT_EQ(described.err, "mlppredict: warning: 1 extra argument ignored: 'extra'\n");
    EXPECT_EQ(described.status, 0);
}

// A training file that is a pipe is gone once read: no checksum of it is
// recorded, rather than one of nothing.
TEST(Mlptrain, SavesNoChecksumOfATrainingPipe)
{
    TempDir dir;
    const std::string fifo = dir.path("train.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening the FIFO for writing waits for a reader, so the writer must run beside mlptrain and
    // not before it.
    std::thread writer([&] { std::ofstream(fifo) << readFile(kData + "xor.dat"); });
    const RunResult trained = runProgram(kMlptrain, {"--quiet", "--save", dir.path("net"), fifo, kData + "xor.dat"});
    // Opened for reading, the pipe lets a writer go that the program never met.
    const int released = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Joined before the ASSERT below: leaving the test while the thread is still joinable would
    // end the whole test program.
    writer.join();
    close(released);
    ASSERT_EQ(trained.status, 0) << trained.err;
    // The seed follows the number of patterns directly. A checksum would stand between the two, as
    // it does in the description of a network trained from a regular file.
    EXPECT_NE(readFile(dir.path("net")).find("\ntrain-file " + fifo + "\ntrain-patterns 4\nseed 1\n"),
              std::string::npos);
}

TEST(Mlptrain, SeveralRunsSaveTheOneWithTheLowestTrainingError)
{
    TempDir dir;
    const RunResult trained = runProgram(
        kMlptrain, {"--quiet", "--runs", "3", "--seed", "3", "--save", dir.path("net"), kData + "linear3.train", kData + "linear3.test"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    std::vector<double> errors;
    // Collects the training error of every run in order. The 12 is the length of "Train Error:",
    // and stod skips the blanks after it.
    for (size_t at = trained.out.find("Train Error:"); at != std::string::npos; at = trained.out.find("Train Error:", at + 1))
        errors.push_back(std::stod(trained.out.substr(at + 12)));
    ASSERT_EQ(errors.size(), 3u);
    // On a tie min_element gives the first of the lowest, so the earlier run would be expected to
    // have been kept.
    const size_t best = static_cast<size_t>(std::min_element(errors.begin(), errors.end()) - errors.begin());
    const RunResult onTrain = runProgram(kMlppredict, {dir.path("net"), kData + "linear3.train"});
    size_t at = trained.out.find("Train Error:");
    for (size_t k = 0; k < best; k++)
        at = trained.out.find("Train Error:", at + 1);
    // The output is cut at the end of the best run's line, so that resultOf, which looks for the
    // last occurrence, finds that run's value. The saved network must give it back on the training
    // file.
    EXPECT_EQ(resultOf(onTrain.out, "Test  Error:"), resultOf(trained.out.substr(0, trained.out.find('\n', at)), "Train Error:"));
    EXPECT_EQ(best, 1u) << "the seeds were chosen so that neither the first nor the last run is the best";
}

// Every program reads its command line by one rule: options after the file
// names are taken, "--" protects a file named "-x", extra operands are
// ignored with a warning. A permuted line prints what the usual order does.
TEST(Tools, OptionsAfterTheFileNamesAreTaken)
{
    TempDir dir;
    const std::string xorData = kData + "xor.dat";
    const std::string net = dir.path("net");
    ASSERT_EQ(runProgram(kMlptrain, {"--quiet", "--save", net, xorData, xorData}).status, 0);
    // Three files whose names look like options, written in the directory that becomes the working
    // directory; they can then be passed without a path in front.
    dir.write("-x", readFile(xorData));
    dir.write("-log", readFile(kData + "plot/short.log"));
    dir.write("-x.csv", readFile(kCsv + "plain.csv"));
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path("").c_str()), 0);
    const std::string leftOut = "mlpplot: -log: left out 1 values that are not positive numbers\n";
    const struct {
        const std::string& program;
        std::vector<std::string> args;
        // Empty also for a run that succeeds but has no counterpart in the table, such as the
        // plot, whose output file is checked after the loop.
        std::vector<std::string> usualOrder;  // prints the same stdout; none for a refusal
        std::string err;                      // for a refusal, its first line
        int status;
        // Only the mlpdata rows that write a data file set this; the other rows use the default
        // and are compared by their stdout.
        std::string written = "";  // the file compared in place of stdout
    } cases[] = {
        {kMlptrain, {xorData, xorData, "--quiet", "--hidden", "3", "--seed=7"},
         {"--quiet", "--hidden=3", "--seed", "7", xorData, xorData},
         "mlptrain: warning: the training error (2) is no better than always answering the mean target (1); the "
         "inputs are on a small scale already (none beyond 1): a poor start; try --solver lbfgs, or another --seed\n",
         0},
        {kMlptrain, {"--quiet", "--", "-x", "-x"}, {"--quiet", xorData, xorData}, "", 0},
        {kMlptrain, {xorData, xorData, "extra", "--quiet"}, {"--quiet", xorData, xorData},
         "mlptrain: warning: 1 extra argument ignored: 'extra'\n", 0},
        {kMlptrain, {"-x", "-x"}, {}, "mlptrain: '-x' is not an option\n", 2},
        {kMlppredict, {net, xorData, "--classes"}, {"--classes", net, xorData}, "", 0},
        {kMlppredict, {"--classes", "--", net, "-x", "more"}, {"--classes", net, xorData},
         "mlppredict: warning: 1 extra argument ignored: 'more'\n", 0},
        {kMlppredict, {net, "-x", "--classes"}, {}, "mlppredict: '-x' is not an option\n", 2},
        {kMlpplot, {"--", "-log", "out.svg", "more", "-y"}, {},
         "mlpplot: warning: 2 extra arguments ignored, from 'more' on\n" + leftOut, 0},
        {kMlpplot, {"-log"}, {}, "mlpplot: '-log' is not an option\n", 2},
        {kMlpplot, {}, {}, "mlpplot: give a LOG (a file, or '-' for standard input)\n", 2},
        {kMlpdata, {kCsv + "iris.csv", "a.dat", "--ignore=id", "--target", "species"},
         {"--ignore", "id", "--target=species", kCsv + "iris.csv", "a.dat"},
         "mlpdata: classes of 'species': 'setosa'=0 'versicolor'=1 'virginica'=2\n", 0, "a.dat"},
        {kMlpdata, {"--no-header", "--", "-x.csv", "a.dat", "more"}, {"--no-header", kCsv + "plain.csv", "a.dat"},
         "mlpdata: warning: 1 extra argument ignored: 'more'\n" + lastColumnTaken("column 3"), 0, "a.dat"},
        {kMlpdata, {"-x.csv", "a.dat"}, {}, "mlpdata: '-x.csv' is not an option\n", 2},
    };
    for (const auto& c : cases) {
        // Removes what an earlier row wrote, so that the file read below comes from this run.
        std::remove(c.written.c_str());
        // The iris row leaves class names beside a.dat. If they stayed, the next row with a
        // numeric target would report their removal on stderr and no longer match its exact
        // message.
        std::remove((c.written + ".classes").c_str());
        const RunResult result = runProgram(c.program, c.args);
        const std::string shown =
            c.program.substr(c.program.rfind('/') + 1) + " " + (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(result.status, c.status) << shown << ": " << result.err;
        // A refusal prints the usage after its message, so just the first line is compared, and
        // there is no output to set against another order.
        if (c.status == 2) {
            EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.err) << shown;
            EXPECT_EQ(result.out, "") << shown;
            continue;
        }
        EXPECT_EQ(result.err, c.err) << shown;
        if (c.usualOrder.empty())
            continue;
        // Read before the second run, which writes to the same name; removing the file in between
        // makes sure that the second run really produces one.
        const std::string output = c.written.empty() ? result.out : readFile(c.written);
        std::remove(c.written.c_str());
        const RunResult usual = runProgram(c.program, c.usualOrder);
        EXPECT_EQ(output, c.written.empty() ? usual.out : readFile(c.written)) << shown;
        // Two empty outputs would pass the comparison above.
        EXPECT_FALSE(output.empty()) << shown;
    }
    // Written by the plot row: after "--" the name "-log" is the LOG and out.svg the output, and
    // "-y" counts as a second extra argument instead of an unknown option.
    EXPECT_TRUE(exists("out.svg"));
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
}

// Patterns on which every iteration of a network of `hidden` units takes
// about hidden / 1000 seconds, and a tolerance that is never met.
std::vector<std::string> slowRun(const TempDir& dir, int hidden)
{
    // Whole numbers from cycles of different length, 63 and 31 for the inputs and 7 for the
    // target, give patterns that can be reproduced without a random source.
    std::string text = "2 4000\n";
    for (int i = 0; i < 4000; i++)
        text += std::to_string(i % 63) + " " + std::to_string(i % 31) + " " + std::to_string(i % 7) + "\n";
    const std::string path = dir.write("slow.dat", text);
    // The options come before the two paths, so a caller can put more options in front. The data
    // lies in the caller's directory, which has to exist for as long as the program runs.
    return {"--hidden", std::to_string(hidden), "--tolerance", "1e-300", "--scale", path, path};
}

// timeout(1) sends its signal twice at once (to the program and to its
// process group): that is one request, and the results are printed.
TEST(Mlptrain, ASignalRepeatedAtOnceIsOneRequest)
{
    TempDir dir;
    // Both signals ask for the same orderly end, and the status tells them apart: 128 plus the
    // signal's number, 130 for SIGINT and 143 for SIGTERM.
    for (int signal : {SIGINT, SIGTERM}) {
        RunOptions twice;
        twice.signalAfterFirstLine = signal;
        twice.repeatSignalAfterMs = 2;
        const RunResult result = runProgram(kMlptrain, slowRun(dir, 100), twice);
        EXPECT_EQ(result.status, 128 + signal);
        EXPECT_EQ(result.err.rfind("mlptrain: training interrupted at iteration ", 0), 0u) << result.err;
        EXPECT_NE(result.out.find("\nTrain Error: "), std::string::npos);
        // The output ends with a complete percentage line, so the results were printed to the end
        // although a second signal arrived 2 ms after the first.
        EXPECT_EQ(result.out.substr(result.out.size() - 2), "%\n");
    }
}

TEST(Mlptrain, ASecondSignalLaterEndsAtOnce)
{
    TempDir dir;
    RunOptions later;
    later.signalAfterFirstLine = SIGTERM;
    // Late enough to count as a second request, unlike the 2 ms of the test above.
    later.repeatSignalAfterMs = 300;
    // Its second iteration, saturated units and all, outlasts the 300 ms.
    const RunResult result = runProgram(kMlptrain, slowRun(dir, 8000), later);
    EXPECT_EQ(result.status, 128 + SIGTERM);
    // Neither results nor a message may appear: the second signal ends the program without waiting
    // for the iteration to finish.
    EXPECT_EQ(result.out.find("Train Error:"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

// A signal during an ensemble's first member leaves one network, saved as
// one network's file, which mlppredict reads.
TEST(Mlptrain, AnEnsembleCutToOneMemberIsSavedAsOneNetwork)
{
    TempDir dir;
    const std::string saved = dir.path("cut.net");
    std::vector<std::string> args = {"--ensemble", "3", "--save", saved};
    const std::vector<std::string> slow = slowRun(dir, 10);
    // The ensemble's own options go first, then those of the slow run with its two files at the
    // end.
    args.insert(args.end(), slow.begin(), slow.end());
    RunOptions interrupt;
    interrupt.signalAfterFirstLine = SIGINT;
    const RunResult result = runProgram(kMlptrain, args, interrupt);
    EXPECT_EQ(result.status, 128 + SIGINT);
    EXPECT_NE(result.out.find("Member 1 (seed 1): interrupted at iteration "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Member 2"), std::string::npos);
    // The file must start like that of a single network, although three members were asked for and
    // the options said --ensemble.
    EXPECT_EQ(readFile(saved).rfind("mlptrain-network 3\n", 0), 0u);
    const RunResult described = runProgram(kMlppredict, {"--describe", saved});
    EXPECT_EQ(described.err, "");
    EXPECT_EQ(described.status, 0);
    EXPECT_NE(described.out.find("\n  seed: 1\n"), std::string::npos) << described.out;
}

TEST(Mlptrain, ANetworkThatIsNotFiniteIsNotSaved)
{
    TempDir dir;
    // The loop runs once for a path that does not exist and once for this one. A failed training
    // must neither create the first nor touch the second.
    const std::string kept = dir.write("kept.net", "old");
    const std::string xorData = kData + "xor.dat";
    for (const std::string& path : {dir.path("new.net"), kept}) {
        // A decay close to the largest double makes the penalty overflow in the first iteration,
        // which gives weights that are not finite without any special data.
        const RunResult result = runProgram(kMlptrain, {"--quiet", "--decay", "1e308", "--save", path, xorData, xorData});
        EXPECT_EQ(result.err,
                  "mlptrain: training diverged at iteration 1: the training error or its gradient is not a finite "
                  "number (targets, inputs or --decay too large?)\nmlptrain: " + path +
                      ": not written: a weight of the trained network is not a finite number, which a network file "
                      "cannot hold\n");
        // Status 3 stands for a training that diverged, apart from 1 for files that cannot be used
        // and 2 for a wrong command line.
        EXPECT_EQ(result.status, 3);
    }
    EXPECT_FALSE(exists(dir.path("new.net")));
    EXPECT_EQ(readFile(kept), "old");
    EXPECT_EQ(entries(dir.path("")), 1);
}

TEST(Mlptrain, AFullOutputSaysWhyUnderQuiet)
{
    RunOptions full;
    full.stdoutPath = "/dev/full";
    const std::string xorData = kData + "xor.dat";
    // The second run's warning flushes the results before the end does.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--quiet", xorData, xorData},
                                                 {"--quiet", "--hidden", "3", "--seed", "7", xorData, xorData}}) {
        const RunResult result = runProgram(kMlptrain, args, full);
        // Looks at the last message only, because the second set of options brings out a warning
        // before it.
        EXPECT_EQ(result.err.substr(result.err.rfind("mlptrain: ")),
                  "mlptrain: cannot write the output: No space left on device\n");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(Mlptrain, TheMeanWarningNamesLargeTargetsAndNotAnExactMean)
{
    TempDir dir;
    // The mean target is 250000, and the squared distances from it, two of 150000 and two of
    // 50000, add up to 5e+10: the figure in the message is a sum over the patterns, not an
    // average.
    const std::string large = dir.write("large.dat", "2 4\n0 0 100000\n0 1 300000\n1 0 200000\n1 1 400000\n");
    const std::string cause = "mlptrain: warning: the training error (5e+10) is no better than always answering the "
                              "mean target (5e+10); the likely cause: targets on a large scale (up to 400000): the "
                              "network's output has no bias and starts within 10 of 0, too far from them; try "
                              "--scale-target\n";
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--quiet"}, bareRegression("lbfgs", {"--quiet", "--scale"})}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {large, large});
        const RunResult result = runProgram(kMlptrain, args);
        // The cause must be named with and without --scale, since that option maps the inputs and
        // leaves the large targets as they are.
        EXPECT_EQ(result.err, cause);
        EXPECT_EQ(result.status, 0);
    }
    // All targets are 5, so answering the mean is exactly right and its error is 0. No network can
    // do better than that, and a warning would be misleading.
    const std::string equal = dir.write("equal.dat", "1 3\n1 5\n2 5\n3 5\n");
    const RunResult exact = runProgram(kMlptrain, {"--quiet", equal, equal});
    EXPECT_EQ(exact.err, "");
    EXPECT_EQ(exact.status, 0);
}

// The README's walkthrough: a CSV table to data files, a classifier of the
// class names that mlpdata keeps beside them, and a picture of its training
// curve.
TEST(Walkthrough, CsvToTrainedNetworkToCurve)
{
    TempDir dir;
    const RunResult converted = runProgram(
        kMlpdata, {"--ignore", "id", "--test", "0.3", "--seed", "2", kExamples + "diagonal.csv", dir.path("diagonal")});
    // Both columns are named in the output: 'id' is ignored and 'side' holds words, so there is no
    // last-column warning, only the class numbers.
    EXPECT_EQ(converted.err, "mlpdata: classes of 'side': 'above'=0 'below'=1\n");
    ASSERT_EQ(converted.status, 0);
    RunOptions toLog;
    // The training output goes to a file, which then serves as the LOG for mlpplot, as a shell's
    // redirection would have it.
    toLog.stdoutPath = dir.path("log");
    const RunResult trained = runProgram(kMlptrain, {dir.path("diagonal.train"), dir.path("diagonal.test")}, toLog);
    EXPECT_EQ(trained.err, "mlptrain: note: " + dir.path("diagonal.train.classes") +
                               " names the target's classes: --task classify (--task regress would fit their numbers)\n");
    ASSERT_EQ(trained.status, 0);
    const std::string log = readFile(dir.path("log"));
    EXPECT_NE(log.find("Class Error:                 0.00%\n"), std::string::npos);
    ASSERT_EQ(runProgram(kMlpplot, {dir.path("log"), dir.path("curve.svg")}).status, 0);
    const std::string svg = readFile(dir.path("curve.svg"));
    EXPECT_TRUE(wellFormed(svg));
    size_t progressLines = 0;
    for (size_t pos = 0; (pos = log.find("Iteration=", pos)) != std::string::npos; pos++)
        progressLines++;
    // Every progress line must appear as a point, which holds as long as all values are positive
    // and the log is short enough not to be thinned.
    EXPECT_EQ(polylinePoints(svg), progressLines);
    const size_t result = log.find("Train Loss:");
    ASSERT_NE(result, std::string::npos);
    // The 11 is the length of "Train Loss:". The digits are carried over as text, because the
    // legend has to repeat the number just as the log wrote it.
    const std::string trainLoss = log.substr(log.find_first_not_of(' ', result + 11));
    EXPECT_TRUE(hasText(svg, "final Train Loss " + trainLoss.substr(0, trainLoss.find('\n'))));
}

// The README's other walkthrough: train on the shipped example, keep the
// network, and predict with it.
TEST(Walkthrough, TrainSaveAndPredict)
{
    TempDir dir;
    const RunResult trained = runProgram(kMlptrain, {"--quiet", "--save", dir.path("quadrants.net"),
                                                     kExamples + "quadrants.train", kExamples + "quadrants.test"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    // Fixes the first lines of the network file. The patterns come without column names, hence no
    // columns and a bare % for the target's name.
    EXPECT_EQ(readFile(dir.path("quadrants.net"))
                  .rfind("mlptrain-network 3\ntask regress\ninputs 2\nhidden 10\ncolumns 0\ntarget-name %\nscaling none\n", 0),
              0u);
    const RunResult predicted =
        runProgram(kMlppredict, {"--classes", dir.path("quadrants.net"), kExamples + "quadrants.test"});
    EXPECT_EQ(predicted.status, 0) << predicted.err;
    // From "Test  Error:" to the end both programs must print the same text, so the weights have
    // to survive the file without rounding.
    EXPECT_EQ(predicted.out.substr(predicted.out.rfind("Test  Error:")), trained.out.substr(trained.out.find("Test  Error:")));
    const std::string header = readFile(kExamples + "quadrants.test");
    // The number of patterns is the second number of the file; it may follow a blank or a line
    // break, and stol stops at whatever comes after its digits.
    const long patterns = std::stol(header.substr(header.find_first_of(" \n") + 1));
    EXPECT_EQ(std::count(predicted.out.begin(), predicted.out.end(), '\n'), patterns + 2);
}

// The README's classification walkthrough: a table of named classes in,
// the names out, through the network file; a spreadsheet reads what
// --proba writes.
TEST(Walkthrough, ClassNamesFromATableToPredictions)
{
    TempDir dir;
    const std::string net = dir.path("kinds.net");
    const std::string train = kData + "classify/names.csv";
    const std::string test = kData + "classify/names-test.csv";
    const RunResult trained =
        runProgram(kMlptrain, {"--quiet", "--solver", "lbfgs", "--decay", "0.01", "--save", net, train, test});
    ASSERT_EQ(trained.status, 0) << trained.err;
    const RunResult predicted = runProgram(kMlppredict, {net, test});
    // The name with quotes and a comma is put in quotes with its own quotes doubled, as CSV
    // readers expect. The literal is broken after \x91 for the same reason as in the .classes
    // test: the next letter is a hex digit.
    EXPECT_EQ(predicted.out, "predicted\n\xc3\x91" "and\xc3\xba\n\xc3\x91" "and\xc3\xba\nplain\nplain\n"
                             "\"say \"\"hi\"\", then\"\n\"say \"\"hi\"\", then\"\n\xc3\x91" "and\xc3\xba\n");
    // The loss and the class error are mlptrain's, bit for bit.
    std::string losses;
    // Takes what mlptrain printed from its test loss to the end and puts the other program's name
    // before each line, which is how mlppredict writes the same results to stderr.
    std::istringstream lines(trained.out.substr(trained.out.find("Test  Loss:")));
    for (std::string line; std::getline(lines, line);)
        losses += "mlppredict: " + line + "\n";
    EXPECT_EQ(predicted.err, losses);
    EXPECT_EQ(predicted.status, 0);
    const RunResult probabilities = runProgram(kMlppredict, {"--proba", net, test});
    // The columns after "predicted" are the classes in the order of their numbers, and a name that
    // needs quoting is quoted in the header too.
    EXPECT_EQ(probabilities.out.substr(0, probabilities.out.find('\n')),
              "predicted,plain,\"say \"\"hi\"\", then\",\xc3\x91" "and\xc3\xba");
    EXPECT_EQ(std::count(probabilities.out.begin(), probabilities.out.end(), '\n'), 1 + 7);
}

// mlptrain --summary's mean absolute errors are those of the outputs that
// mlppredict gives for the network saved, to the bit.
// The same table's columns in another order: the row names first, the
// others reversed, and a column more.
std::string reorderedColumns(const std::string& table)
{
    // A line ",a,b" of the header becomes ",b,a,note". The split is made at every comma, so it
    // suits tables without commas inside quoted cells.
    std::istringstream lines(table);
    std::string reordered;
    std::string line;
    for (bool header = true; std::getline(lines, line); header = false) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell);
        // Reversing starts at the second field, since the row names have to stay in the first
        // column to be taken as ids.
        std::reverse(fields.begin() + 1, fields.end());
        // The additional column has a name that the network does not know, which mlppredict has to
        // pass over.
        fields.push_back(header ? "note" : "x");
        for (size_t k = 0; k < fields.size(); k++)
            reordered += (k == 0 ? "" : ",") + fields[k];
        reordered += "\n";
    }
    return reordered;
}

// One CSV of words, missing cells and row names: trained with a share held
// out for the test, saved, and new rows predicted with their ids, whatever
// the order of their columns.
TEST(Walkthrough, OneTableOfWordsAndGapsToJoinedPredictions)
{
    TempDir dir;
    const std::string net = dir.path("net");
    // Only one table is given: --test-split takes the test rows out of it, where the other runs
    // name a second file.
    const RunResult trained = runProgram(kMlptrain, {"--impute", "median", "--test-split", "0.3", "--scale", "--solver",
                                                     "lbfgs", "--quiet", "--save", net, kExamples + "survey.csv"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_NE(trained.out.find("Test  Loss:"), std::string::npos) << trained.out;
    const std::string fresh = kExamples + "survey-new.csv";
    const RunResult predicted = runProgram(kMlppredict, {"--proba", net, fresh});
    ASSERT_EQ(predicted.status, 0) << predicted.err;
    // Compares the header and the first row. The ids column keeps its empty name, so the result
    // can be joined to the new rows. The two probabilities add up to 1, and Male, with the larger
    // one, is the class predicted.
    EXPECT_EQ(predicted.out.substr(0, predicted.out.find('\n', predicted.out.find('\n') + 1)),
              ",predicted,Female,Male\n3,Male,0.26762406106119735,0.73237593893880271");
    const std::string described = runProgram(kMlppredict, {"--describe", net}).out;
    EXPECT_NE(described.find("\n  test-split: 0.3\n  impute: median\n"), std::string::npos) << described;
    const std::string shuffled = dir.write("shuffled.csv", reorderedColumns(readFile(fresh)));
    const RunResult reordered = runProgram(kMlppredict, {"--proba", net, shuffled});
    // The same bytes as before the shuffle: columns must be matched to the network's inputs by
    // name, and the one it does not know must have no effect.
    EXPECT_EQ(reordered.out, predicted.out);
    EXPECT_EQ(reordered.status, 0) << reordered.err;
}

TEST(Summary, TheMeanAbsoluteErrorsAreThoseOfThePredictions)
{
    TempDir dir;
    const std::string net = dir.path("linear3.net");
    const RunResult trained = runProgram(
        kMlptrain, {"--quiet", "--summary", "--save", net, kData + "linear3.train", kData + "linear3.test"});
    ASSERT_EQ(trained.status, 0) << trained.err;
    for (const char* part : {"train", "test"}) {
        const std::string file = kData + "linear3." + part;
        // Data files are numbers separated by blanks and line breaks, so the two counts and the
        // patterns can be read with the stream operator.
        std::istringstream data(readFile(file));
        std::istringstream outputs(runProgram(kMlppredict, {net, file}).out);
        int inputs = 0;
        int patterns = 0;
        data >> inputs >> patterns;
        double sum = 0.0;
        for (int i = 0; i < patterns; i++) {
            double value = 0.0;
            // Runs over the inputs and one number more. Each read overwrites `value`, so what
            // remains after the loop is the pattern's target.
            for (int j = 0; j <= inputs; j++)
                data >> value;
            std::string output;
            // One line of output belongs to one pattern, in file order. The result lines that
            // follow the predictions are left unread.
            std::getline(outputs, output);
            sum = sum + std::fabs(value - std::strtod(output.c_str(), nullptr));
        }
        char line[64];
        // "Test " has a blank more so that both labels are equally wide. The mean is formatted
        // with ten digits, as the summary prints it, and the finished line is searched for, so the
        // comparison is one of text.
        std::snprintf(line, sizeof line, "%s MAE:   %20.10lg\n", part == std::string("train") ? "Train" : "Test ",
                      sum / patterns);
        EXPECT_NE(trained.out.find(line), std::string::npos) << line << trained.out;
    }
}

}  // namespace
