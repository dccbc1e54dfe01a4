// The patterns taken from a table: the columns chosen by name or number,
// missing values and class names in the target.
#include "tablepatterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argv.h"
#include "data/dataset.h"
#include "failure.h"
#include "temp_dir.h"

namespace {

// The outcome of one attempt. The patterns are worth looking at only when read is true; the report
// holds the problem of whichever step refused the table, or the notes of both.
struct Taken {
    bool read;
    TablePatterns patterns;
    CsvReport report;
};

const std::string kName = "t.csv";

// Runs the two steps in order. The && keeps takePatterns from seeing a table that could not be
// read, and both steps share one report, so a test finds the problem in the same place whichever
// step failed.
Taken take(const std::string& text, const ColumnChoice& choice)
{
    Taken taken;
    CsvTable table;
    taken.read = readCsvText(kName, text, CsvSettings(), table, taken.report) &&
                 takePatterns(kName, table, choice, taken.patterns, taken.report);
    return taken;
}

ColumnChoice target(const std::string& col)
{
    ColumnChoice choice;
    choice.target = col;
    return choice;
}

TEST(TablePatterns, ANameTwoColumnsHaveIsRefusedTheirNumbersAreNot)
{
    // Column 2 and column 3 are both called x, so the name alone cannot decide, whether it is
    // given as the target or in the ignore list.
    const std::string table = "a,x,x\n1,2,3\n4,5,6\n";
    const Taken byName = take(table, target("x"));
    EXPECT_FALSE(byName.read);
    EXPECT_EQ(byName.report.problem, kName + ":1: 'x' names columns 2 and 3; give the number of the one meant");
    ColumnChoice ignored;
    ignored.ignore = {"x"};
    EXPECT_EQ(take(table, ignored).report.problem, byName.report.problem);

    // A number settles it: column 2 becomes the target with 2 and 5, and the other x stays an
    // input beside a, giving the rows {1, 3} and {4, 6}.
    const Taken byNumber = take(table, target("2"));
    ASSERT_TRUE(byNumber.read) << byNumber.report.problem;
    EXPECT_EQ(byNumber.patterns.inputs, (std::vector<std::vector<double>>{{1, 3}, {4, 6}}));
    EXPECT_EQ(byNumber.patterns.targets, (std::vector<double>{2, 5}));
}

TEST(TablePatterns, ANameThatIsTheNumberOfAnotherColumnIsRefused)
{
    // In the header a,3,b the text '3' fits two different columns. Neither reading is preferred;
    // the message offers a way to name each of them without doubt.
    const std::string ambiguous = kName + ":1: '3' names column 2 and is the number of column 3; give 2 for column 2 "
                                          "or the name of column 3";
    ColumnChoice ignoring;
    ignoring.ignore = {"3"};
    // The rows are the same for every header, so the targets tell which column was chosen: 2 and 5
    // for the second, 3 and 6 for the third. A text is refused only when its two readings lead to
    // different columns.
    const struct {
        const char* header;
        ColumnChoice choice;
        std::string problem;          // empty: taken
        std::vector<double> targets;  // when taken
    } cases[] = {
        {"a,3,b", target("3"), ambiguous, {}},
        {"a,3,b", ignoring, ambiguous, {}},
        {"a,3,b", target("2"), "", {2, 5}},
        {"a,3,b", target("b"), "", {3, 6}},
        {"a,2,b", target("2"), "", {2, 5}},  // both readings are column 2
        {"a,7,b", target("7"), "", {2, 5}},  // a name only
        {"a,x,b", target("3"), "", {3, 6}},  // a number only
    };
    for (const auto& c : cases) {
        const Taken taken = take(std::string(c.header) + "\n1,2,3\n4,5,6\n", c.choice);
        const std::string shown = std::string(c.header) + " " + c.choice.target;
        // An empty problem stands for success, so the flag and the message are checked against
        // each other in both directions.
        EXPECT_EQ(taken.read, c.problem.empty()) << shown;
        EXPECT_EQ(taken.report.problem, c.problem) << shown;
        if (taken.read) {
            EXPECT_EQ(taken.patterns.targets, c.targets) << shown;
        }
    }
}

TEST(TablePatterns, NaAmongClassNamesIsAMissingValue)
{
    const std::string table = "x,y\n1,yes\n2,NA\n3,no\n4,yes\n";
    const Taken refused = take(table, ColumnChoice());
    EXPECT_FALSE(refused.read);
    EXPECT_EQ(refused.report.problem, kName + ":3: column 'y' holds 'NA', a missing value (--drop-missing leaves "
                                               "out the rows with a missing value)");

    ColumnChoice dropping;
    dropping.dropMissing = true;
    const Taken dropped = take(table, dropping);
    ASSERT_TRUE(dropped.read) << dropped.report.problem;
    // Classes are numbered in sorted order, not in order of appearance: 'yes' comes first in the
    // rows but gets 1. The rows left are yes, no, yes, hence the targets 1, 0, 1.
    EXPECT_EQ(dropped.patterns.classes, (std::vector<std::string>{"no", "yes"}));
    EXPECT_EQ(dropped.patterns.targets, (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(dropped.report.notes, (std::vector<std::string>{kName + ": 1 row with a missing value left out",
                                                               "classes of 'y': 'no'=0 'yes'=1"}));
}

TEST(TablePatterns, NumberTargetsMakeADataset)
{
    // With no target chosen the last column is taken, here y. Because it holds only numbers, no
    // classes are made and the values go into the Dataset unchanged; index 1 is the second row.
    const Taken taken = take("a,b,y\n1,2,0.5\n3,4,-1\n", ColumnChoice());
    ASSERT_TRUE(taken.read) << taken.report.problem;
    EXPECT_TRUE(taken.patterns.classes.empty());
    EXPECT_EQ(taken.patterns.target, "y");
    Dataset data;
    toDataset(taken.patterns, data);
    EXPECT_EQ(data.count(), 2);
    EXPECT_EQ(data.dimension(), 2);
    EXPECT_EQ(data.getXPoint(1), (std::vector<double>{3, 4}));
    EXPECT_EQ(data.getYPoint(1), -1.0);
}

TEST(TablePatterns, RowsWithoutATargetAreAllInputs)
{
    // noTarget wins over a target that is also set, so column b stays among the inputs. The
    // targets are still filled, with one 0 per row, which keeps them as long as the inputs.
    ColumnChoice choice;
    choice.noTarget = true;
    choice.ignore = {"id"};
    choice.target = "b";  // not looked at
    const Taken taken = take("id,a,b\n7,1,2\n8,3,4\n", choice);
    ASSERT_TRUE(taken.read) << taken.report.problem;
    EXPECT_EQ(taken.patterns.inputs, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(taken.patterns.targets, (std::vector<double>{0, 0}));
    EXPECT_EQ(taken.patterns.target, "");
    EXPECT_TRUE(taken.report.notes.empty());

    choice.ignore = {"id", "a", "b"};
    EXPECT_EQ(take("id,a,b\n7,1,2\n8,3,4\n", choice).report.problem,
              kName + ": the table leaves no input column: every column is ignored");
    // Without a target, a missing cell in the last column is a missing input, so the first row is
    // dropped like any other incomplete row.
    choice.ignore.clear();
    choice.dropMissing = true;
    const Taken dropped = take("a,b\n1,NA\n3,4\n5,6\n", choice);
    ASSERT_TRUE(dropped.read) << dropped.report.problem;
    EXPECT_EQ(dropped.patterns.inputs, (std::vector<std::vector<double>>{{3, 4}, {5, 6}}));
}

TEST(TablePatterns, OneRowIsTakenForPredictions)
{
    // A single row is refused unless oneRow is set. The class list then holds just the one name
    // seen.
    const std::string table = "a,y\n1,yes\n";
    EXPECT_EQ(take(table, ColumnChoice()).report.problem,
              kName + ": the table holds one data row; training needs more");
    ColumnChoice choice;
    choice.oneRow = true;
    const Taken taken = take(table, choice);
    ASSERT_TRUE(taken.read) << taken.report.problem;
    EXPECT_EQ(taken.patterns.classes, (std::vector<std::string>{"yes"}));

    // Rows are counted again after the incomplete ones are dropped. With oneRow one survivor is
    // enough and none is refused; without it two must survive, and the message differs from that
    // for a table that had a single row to begin with.
    choice.dropMissing = true;
    EXPECT_TRUE(take("a,y\n1,yes\nNA,no\n", choice).read);
    EXPECT_EQ(take("a,b,y\n1,NA,yes\nNA,2,no\n", choice).report.problem,
              kName + ": no row is left without missing values");
    choice.oneRow = false;
    EXPECT_EQ(take("a,y\n1,yes\nNA,no\n", choice).report.problem,
              kName + ": fewer than two rows are left without missing values");
}

TEST(TablePatterns, KnownClassesKeepTheirNumbers)
{
    ColumnChoice choice;
    // A class gets its position in this list rather than one worked out from the rows: virginica
    // is 2 and setosa 0, although versicolor does not occur. The blanks around ' setosa ' do not
    // count, and no note is given because the numbering is not new.
    choice.knownClasses = std::vector<std::string>{"setosa", "versicolor", "virginica"};
    const Taken taken = take("x,species\n1,virginica\n2, setosa \n3,virginica\n", choice);
    ASSERT_TRUE(taken.read) << taken.report.problem;
    EXPECT_EQ(taken.patterns.targets, (std::vector<double>{2, 0, 2}));
    EXPECT_EQ(taken.patterns.classes, *choice.knownClasses);
    EXPECT_TRUE(taken.report.notes.empty());

    const Taken unknown = take("x,species\n1,setosa\n2,virginica\n3,versicolour\n", choice);
    EXPECT_FALSE(unknown.read);
    EXPECT_EQ(unknown.report.problem, kName + ":4: class 'versicolour' is not one of the training classes "
                                              "('setosa', 'versicolor', 'virginica')");
    // A column of numbers holds names of classes too when they are known.
    EXPECT_EQ(take("x,y\n1,0\n2,1\n", choice).report.problem,
              kName + ":2: class '0' is not one of the training classes ('setosa', 'versicolor', 'virginica')");
    // The names are matched as text, so the cell '1' becomes 1 only because \"1\" stands second in
    // the list.
    choice.knownClasses = std::vector<std::string>{"0", "1"};
    const Taken numbered = take("x,y\n1,1\n2,0\n", choice);
    ASSERT_TRUE(numbered.read) << numbered.report.problem;
    EXPECT_EQ(numbered.patterns.targets, (std::vector<double>{1, 0}));

    // Twelve names show where the message stops listing: c0 to c9 are spelled out and the last two
    // are only counted.
    std::vector<std::string> many;
    for (int k = 0; k < 12; k++)
        many.push_back("c" + std::to_string(k));
    choice.knownClasses = many;
    EXPECT_EQ(take("x,y\n1,c0\n2,d\n", choice).report.problem,
              kName + ":3: class 'd' is not one of the training classes ('c0', 'c1', 'c2', 'c3', 'c4', 'c5', "
                      "'c6', 'c7', 'c8', 'c9' and 2 more)");
}

TEST(TablePatterns, EveryPatternKeepsTheLineOfItsRow)
{
    ColumnChoice choice;
    choice.dropMissing = true;
    const Taken taken = take("a,y\n2,p\n\nNA,q\n5,\"r\ns\"\n7,p\n8,q\n", choice);
    ASSERT_TRUE(taken.read) << taken.report.problem;
    EXPECT_EQ(taken.patterns.lines, (std::vector<long>{2, 5, 7, 8}));
    TablePatterns train;
    TablePatterns test;
    splitPatterns(taken.patterns, 2, 1, train, test);
    // The input of each kept row equals its line number, so the check holds whichever rows land in
    // which part, provided lines and inputs are moved together.
    for (const TablePatterns* part : {&train, &test}) {
        ASSERT_EQ(part->lines.size(), 2u);
        for (size_t i = 0; i < 2; i++)
            EXPECT_EQ(part->lines[i], part->inputs[i][0]);  // each row's input is its line
    }
    EXPECT_EQ(train.target, "y");
}

TEST(TablePatterns, InputColumnsAreFittedToTheRows)
{
    ColumnChoice choice;
    choice.ignore = {"id"};
    choice.imputation = Imputation::Median;
    // The sizes present are 2, 4 and 6, so the median 4 fills the NA. The kinds present are b, a
    // and b, so the empty cell takes b, the most frequent word. Each word has its own input, in
    // sorted order: a gives 1, 0 and b gives 0, 1.
    const Taken taken = take("id,size,kind,y\n1,2,b,0.5\n2,NA,a,1\n3,4,,2\n4,6,b,3\n", choice);
    ASSERT_TRUE(taken.read) << taken.report.problem;
    EXPECT_EQ(taken.patterns.inputs, (std::vector<std::vector<double>>{{2, 0, 1}, {4, 1, 0}, {4, 0, 1}, {6, 0, 1}}));
    // There are two columns but three inputs per row, since kind takes one input for each level.
    // fillLevel is an index into levels, so 1 means 'b'.
    ASSERT_EQ(taken.patterns.columns.size(), 2u);
    const InputColumn& size = taken.patterns.columns[0];
    const InputColumn& kind = taken.patterns.columns[1];
    EXPECT_EQ(size.name, "size");
    EXPECT_TRUE(size.filled && !size.words());
    EXPECT_EQ(size.fill, 4.0);
    EXPECT_EQ(kind.name, "kind");
    EXPECT_EQ(kind.levels, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(kind.fillLevel, 1u);
    EXPECT_EQ(taken.report.notes,
              (std::vector<std::string>{kName + ": column 'kind' holds words: 2 inputs of 0 or 1, one for each of 'a', 'b'",
                                        kName + ": 2 missing cells filled from the training rows"}));
    // Without a header a column has an empty name, although its words are still turned into
    // inputs.
    const Taken bare = take("1,a,1\n2,b,2\n", ColumnChoice());
    ASSERT_TRUE(bare.read) << bare.report.problem;
    EXPECT_EQ(bare.patterns.columns[1].name, "");
}

TEST(TablePatterns, AColumnThatCannotBeFittedIsRefused)
{
    std::string many = "w,y\n";
    // The bound is inclusive, so w0 to w100 make 101 different words, one more than the limit.
    for (int k = 0; k <= 100; k++)
        many += "w" + std::to_string(k) + ",1\n";
    const std::string tooMany = " holds more than 100 different words, too many for a column of words (an input for "
                                "each): an id or free text?; --ignore ";
    ColumnChoice median;
    median.imputation = Imputation::Median;
    const struct {
        std::string table;
        ColumnChoice choice;
        std::string problem;
    } cases[] = {
        {many, ColumnChoice(), kName + ": column 'w'" + tooMany + "w leaves it out"},
        {many.substr(4), ColumnChoice(), kName + ": column 'column 1'" + tooMany + "1 leaves it out"},
        {"x,y\nNA,1\n,2\n", median, kName + ": column 'x' holds no value: every cell is missing; --ignore x leaves it out"},
        {"x,y\n1,1\nNA,2\nq,3\n", median, kName + ":4: column 'x' holds 'q', which is not a number"},
        {"k,y\na,1\nNA,2\n", ColumnChoice(),
         kName + ":3: column 'k' holds 'NA', a missing value (--drop-missing leaves out the rows with a missing value)"},
    };
    // Each table must fail with exactly its own message, which also fixes how a column is named in
    // it: many.substr(4) cuts off the header \"w,y\" with its line break, so the column is called
    // by its number and the advice for --ignore gives 1 instead of w.
    for (const auto& c : cases) {
        const Taken taken = take(c.table, c.choice);
        EXPECT_FALSE(taken.read) << c.problem;
        EXPECT_EQ(taken.report.problem, c.problem);
    }
}

TEST(TablePatterns, KnownColumnsPairByNameOrByPosition)
{
    ColumnChoice known;
    known.oneRow = true;
    // These are the columns as training left them: size filled with 4.0, and kind with the levels
    // a and b, filled with level 1, which is b. Their order here is the order of the network's
    // inputs.
    known.knownColumns = std::vector<InputColumn>{{"size", {}, true, 4.0, 0}, {"kind", {"a", "b"}, true, 0.0, 1}};
    known.trainingTarget = "y";
    ColumnChoice zero = known;
    zero.unknownLevel = UnknownLevel::Zero;
    // Has no oneRow, unlike the choices above, so its table needs at least two rows.
    ColumnChoice plain;
    plain.knownColumns = plainColumns(1);
    const std::string unseen = "column 'kind' holds 'c', which is not one of its training levels ('a', 'b')";
    // With a header, columns are found by name: y,extra,kind,size still gives size before kind,
    // {2, 1, 0}, and extra is passed over. Without one, position decides and the number of input
    // columns must agree. Missing cells take the fills from training, so NA,NA becomes {4, 0, 1}.
    const struct {
        std::string table;
        ColumnChoice choice;
        std::string problem;  // empty: taken
        std::vector<std::vector<double>> inputs;
        std::vector<double> targets;
        std::vector<std::string> notes;
    } cases[] = {
        {"y,extra,kind,size\n1,q,a,2\n", known, "", {{2, 1, 0}}, {1}, {}},
        {"kind,size,y\nNA,NA,1\n", known, "", {{4, 0, 1}}, {1}, {kName + ": 2 missing cells filled from the training rows"}},
        {"2,a,1\n3,b,2\n", known, "", {{2, 1, 0}, {3, 0, 1}}, {1, 2}, {}},
        {"size,y\n2,1\n", known, kName + ":1: no column 'kind', which the network was trained on", {}, {}, {}},
        {"size,kind\n2,a\n", known,
         kName + ":1: the target column is missing: no column 'y', the training table's target; the columns are "
                 "'size', 'kind'",
         {}, {}, {}},
        {"2,a,b,1\n3,b,a,2\n", known, kName + ": the table has 3 input columns, but the network was trained on 2", {}, {},
         {}},
        {"size,kind,y\n2,c,1\n", known, kName + ":2: " + unseen + " (--unknown-level zero gives it 0 in every input of the column)", {}, {}, {}},
        {"size,kind,y\n2,c,1\n3,d,1\n4,b,1\n", zero, "", {{2, 0, 0}, {3, 0, 0}, {4, 0, 1}}, {1, 1, 1},
         {kName + ":2: warning: " + unseen + ": its inputs are 0, and so are those of 1 more such cell"}},
        {"a,b,y\n1,2,3\n4,5,6\n", plain, "", {{1, 2}, {4, 5}}, {3, 6}, {}},
    };
    for (const auto& c : cases) {
        const Taken taken = take(c.table, c.choice);
        EXPECT_EQ(taken.report.problem, c.problem) << c.table;
        // A refused table leaves nothing further to compare; its message was the whole
        // expectation.
        if (!c.problem.empty())
            continue;
        EXPECT_EQ(taken.patterns.inputs, c.inputs) << c.table;
        EXPECT_EQ(taken.patterns.targets, c.targets) << c.table;
        EXPECT_EQ(taken.report.notes, c.notes) << c.table;
    }
}

TEST(TableOptions, WriteTheRequestAndCsvOnlyWhenAsked)
{
    TableRequest request;
    // --ignore is given twice, in both spellings of an option with a value. The lists add up to a,
    // b, c rather than the last one replacing the first.
    std::vector<std::string> args = {"--header", "--delimiter=;", "--target", "y", "--ignore", "a,b", "--ignore=c",
                                     "--keep-first", "--drop-missing", "--csv", "in"};
    std::vector<char*> argv = argvOf("tool", args);
    const CommandLine line = readCommandLine(static_cast<int>(argv.size()), argv.data(), tableOptions(request, true), 1);
    EXPECT_EQ(line.operands, std::vector<std::string>{"in"});
    EXPECT_EQ(request.csv.header, true);
    EXPECT_EQ(request.csv.delimiter, ';');
    EXPECT_EQ(request.columns.target, "y");
    EXPECT_EQ(request.columns.ignore, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(request.columns.keepFirst);
    EXPECT_TRUE(request.columns.dropMissing);
    // --csv makes any path count as a table, so even data.dat passes although its ending says
    // otherwise.
    EXPECT_TRUE(request.forced);
    EXPECT_TRUE(isTablePath(request, "data.dat"));

    // With false as the second argument of tableOptions the option --csv does not exist, and using
    // it is a usage error.
    TableRequest plain;
    std::vector<std::string> csv = {"--csv", "--no-header", "in"};
    std::vector<char*> csvArgv = argvOf("tool", csv);
    EXPECT_THROW(readCommandLine(static_cast<int>(csvArgv.size()), csvArgv.data(), tableOptions(plain, false), 1),
                 UsageError);
    // The word tab stands for the tab character, which is awkward to type in a shell.
    std::vector<std::string> tab = {"--delimiter", "tab", "--no-header"};
    std::vector<char*> tabArgv = argvOf("tool", tab);
    readCommandLine(static_cast<int>(tabArgv.size()), tabArgv.data(), tableOptions(plain, false), 1);
    EXPECT_EQ(plain.csv.delimiter, '\t');
    EXPECT_EQ(plain.csv.header, false);
    // Only the last ending of the path counts, in either case: dir.csv/x.tsv is a table through
    // its .tsv, while a.csv.bak is none, and neither is csv, which has no dot.
    for (const char* path : {"a.csv", "A.CSV", "b.Tsv", "dir.csv/x.tsv"})
        EXPECT_TRUE(isTablePath(plain, path)) << path;
    for (const char* path : {"a.dat", "csv", "a.csv.bak", "a.txt", ".cs"})
        EXPECT_FALSE(isTablePath(plain, path)) << path;
}

TEST(LoadTablePatterns, PrintsTheNotesAndThrowsTheProblem)
{
    TempDir dir;
    // The semicolons are worked out from the text, so a note says so. Notes go to stderr in the
    // order they arose, the reader's before that on the classes, each with the program's name in
    // front.
    const std::string good = dir.write("good.csv", "a;y\n1;no\n2;yes\n");
    testing::internal::CaptureStderr();
    const TablePatterns patterns = loadTablePatterns("tool", good, CsvSettings(), ColumnChoice());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tool: " + good + ": read with semicolons between the fields (--delimiter says otherwise)\n"
              "tool: classes of 'y': 'no'=0 'yes'=1\n");
    EXPECT_EQ(patterns.targets, (std::vector<double>{0, 1}));

    const std::string bad = dir.write("bad.csv", "a,y\n1,no\nx,yes\n");
    testing::internal::CaptureStderr();
    // The problem travels in the exception without the program's name, and nothing may be printed
    // on the way; otherwise a caller that prints the message would show it twice.
    try {
        loadTablePatterns("tool", bad, CsvSettings(), ColumnChoice());
        ADD_FAILURE() << "the table was taken";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, bad + ":3: column 'a' holds 'x', which is not a number");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
