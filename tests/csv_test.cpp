// The CSV reader on small tables written into a temporary directory: what it
// reads from them, what it guesses, and what it refuses with file and line.
#include "csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// A table as one line: the delimiter, the names, then every row as
// "LINE:field|field".
std::string shown(const CsvTable& table)
{
    // Fields are joined as they stand, without quoting, so a line break or blank kept from a
    // quoted field shows up in the text and can be compared.
    std::string text = std::string("'") + table.delimiter + "'";
    // The label goes before the first name only: "header" when the names were read from the table,
    // "names" when the reader made them up, as in "column 1".
    for (size_t c = 0; c < table.names.size(); c++)
        text += (c == 0 ? (table.hasHeader ? " header " : " names ") : "|") + table.names[c];
    for (const CsvRow& row : table.rows) {
        text += " " + std::to_string(row.line) + ":";
        for (size_t c = 0; c < row.fields.size(); c++)
            text += (c == 0 ? "" : "|") + row.fields[c];
    }
    return text;
}

// One table to be read and what must come of it. The last two fields have defaults, so a case that
// expects no note and needs no special file name can stop after the table.
struct ReadCase {
    // Ends up in the name of the test, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    CsvSettings settings;
    std::string table;                // shown()
    std::vector<std::string> notes = {};  // after the file's path
    // The extension counts: under "t.tsv" even lines that hold commas and no tab are split at
    // tabs.
    const char* file = "t.csv";
};

// GoogleTest finds this overload through the namespace of its argument and prints the name of a
// failed case instead of the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class CsvRead : public testing::TestWithParam<ReadCase> {};

TEST_P(CsvRead, ReadsTheRowsWithTheirLines)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write(c.file, c.text);
    CsvTable table;
    CsvReport report;
    ASSERT_TRUE(readCsvTable(path, c.settings, table, report)) << report.problem;
    EXPECT_EQ(shown(table), c.table);
    std::vector<std::string> notes;
    // The directory is known only at run time, so the cases hold the text after the path and the
    // path is put in front here.
    for (const std::string& note : c.notes)
        notes.push_back(path + note);
    // The whole lists are compared: a case without notes also checks that the reader stayed
    // silent.
    EXPECT_EQ(report.notes, notes);
}

// Neither delimiter nor header is set here, so the reader decides both from the file. The
// constants below fix one of the two and leave the other open.
const CsvSettings kGuessed;
const CsvSettings kHeader{std::nullopt, true};
const CsvSettings kNoHeader{std::nullopt, false};
const CsvSettings kPipes{'|', std::nullopt};
const std::string kTabsNote = ": read with tabs between the fields (--delimiter says otherwise)";
const std::string kSemicolonsNote = ": read with semicolons between the fields (--delimiter says otherwise)";

INSTANTIATE_TEST_SUITE_P(
    Tables, CsvRead,
    testing::Values(
        ReadCase{"QuotedDelimitersAndQuotes", "name,y\n\"Smith, J.\",\"say \"\"hi\"\"\"\n", kHeader,
                 "',' header name|y 2:Smith, J.|say \"hi\""},
        ReadCase{"QuotedLineBreakCountsALine", "a,b\n\"x\ny\",1\n2,3\n", kGuessed, "',' header a|b 2:x\ny|1 4:2|3"},
        ReadCase{"Crlf", "a,b\r\n1,2\r\n3,4\r\n", kGuessed, "',' header a|b 2:1|2 3:3|4"},
        ReadCase{"LoneCr", "a,b\r1,2\r3,4\r", kGuessed, "',' header a|b 2:1|2 3:3|4"},
        ReadCase{"LoneCrInAQuotedField", "a,b\r\"x\ry\",1\r2,3", kGuessed, "',' header a|b 2:x\ry|1 4:2|3"},
        ReadCase{"EmptyLinesPassedOver", "a,b\n\n1,2\r\n\r\n\r3,4", kGuessed, "',' header a|b 3:1|2 6:3|4"},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF" "a,b\n1,2\n", kGuessed, "',' header a|b 2:1|2"},
        ReadCase{"UnquotedFieldsWithoutBlanks", " a ,\tb\n1, 2\n", kGuessed, "',' header a|b 2:1|2"},
        ReadCase{"QuotedFieldsKeepTheirBlanks", "\" a \",b\n\" x\", 1 \n", kGuessed, "',' header  a |b 2: x|1"},
        ReadCase{"TabsGuessed", "a,b\tc\n1,5,0\t2\n", kGuessed, "'\t' header a,b|c 2:1,5,0|2", {kTabsNote}},
        ReadCase{"SemicolonsGuessedOverDecimalCommas", "a;b\n1,5;2\n3;4,25\n", kGuessed,
                 "';' header a|b 2:1,5|2 3:3|4,25", {kSemicolonsNote}},
        ReadCase{"SemicolonsGuessedOnLinesEndedByCr", "a;b\r1,5;2\r3;4,25\r", kGuessed,
                 "';' header a|b 2:1,5|2 3:3|4,25", {kSemicolonsNote}},
        ReadCase{"QuotedCommasDoNotCount", "\"a,b\";c\n1;2\n", kGuessed, "';' header a,b|c 2:1|2", {kSemicolonsNote}},
        ReadCase{"LinesThatDifferAreNoGuess", "a\tb\n1\t2\t3\n", kGuessed, "',' names column 1 1:a\tb 2:1\t2\t3"},
        ReadCase{"TsvFileReadWithTabs", "a,b\n1\n", kGuessed, "'\t' header a,b 2:1", {kTabsNote}, "t.tsv"},
        ReadCase{"DelimiterGiven", "a|b\n1|2\n", kPipes, "'|' header a|b 2:1|2"},
        ReadCase{"NumbersAreNoHeader", "1,2\n3,4\n", kGuessed, "',' names column 1|column 2 1:1|2 2:3|4"},
        ReadCase{"ClassNamesAreNoHeader", "setosa,1\nversicolor,2\n", kGuessed,
                 "',' names column 1|column 2 1:setosa|1 2:versicolor|2"},
        ReadCase{"MissingValuesAreNoHeader", "NA,1\n2,\n", kGuessed, "',' names column 1|column 2 1:NA|1 2:2|"},
        ReadCase{"HeaderRefused", "a,b\n1,2\n", kNoHeader, "',' names column 1|column 2 1:a|b 2:1|2"},
        ReadCase{"HeaderGiven", "1,2\n3,4\n", kHeader, "',' header 1|2 2:3|4"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The guard's run of characters without a separator ends at a lone CR too.
TEST(CsvRead, ManyShortLinesEndedByCr)
{
    // The text has 6002 characters and no LF. A reader that ended its run at LF alone would take
    // it for one piece longer than the 4096 characters allowed to a cell.
    std::string text = "y\r";
    for (int i = 0; i < 3000; i++)
        text += "1\r";
    TempDir dir;
    CsvTable table;
    CsvReport report;
    ASSERT_TRUE(readCsvTable(dir.write("t.csv", text), CsvSettings(), table, report)) << report.problem;
    ASSERT_EQ(table.rows.size(), 3000u);
    EXPECT_EQ(table.rows.back().line, 3001);
}

// One text the reader must turn down under the default settings, with the exact message it owes.
struct RefusedCase {
    const char* name;
    std::string text;
    std::string problem;  // after the file's path
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class CsvRefused : public testing::TestWithParam<RefusedCase> {};

// The message is compared whole, so a wrong line number fails just as a wrong reason does.
TEST_P(CsvRefused, SaysWhereAndWhy)
{
    const RefusedCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("t.csv", c.text);
    CsvTable table;
    CsvReport report;
    EXPECT_FALSE(readCsvTable(path, CsvSettings(), table, report));
    EXPECT_EQ(report.problem, path + c.problem);
}

// After the first field too many comes text that a reader of the whole row
// would refuse on its own: only the count is seen, so the row was not held.
const std::string kLongRow = "a,b,c\n1,2,3,4,\"5\"x" + std::string(100000, ',') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Tables, CsvRefused,
    testing::Values(
        RefusedCase{"Empty", "", ": the table holds no data row"},
        RefusedCase{"OnlyLineEnds", "\r\n\n\r", ": the table holds no data row"},
        RefusedCase{"HeaderOnly", "a,b\n", ": the table holds no data row"},
        RefusedCase{"NulByte", std::string("a,b\n1,") + '\0' + "2\n", ":2: a NUL byte: this is a binary file, not a table"},
        RefusedCase{"NulByteAfterLoneCrs", "a,b\r1,2\r\r\n" + std::string(1, '\0'),
                    ":4: a NUL byte: this is a binary file, not a table"},
        RefusedCase{"CellTooLong", "a,b\n1," + std::string(4097, '7') + "\n", ":2: a cell longer than 4096 characters"},
        RefusedCase{"CellTooLongWithCommasInQuotes",
                    "a;b\n1;2\n3;\"" + std::string(3000, 'x') + "," + std::string(3000, 'x') + "\"\n",
                    ":3: a cell longer than 4096 characters"},
        RefusedCase{"QuoteNotClosed", "a,b\n1,\"2\n3,4\n", ":2: a quoted field is not closed"},
        RefusedCase{"TextAfterTheClosingQuote", "a,b\n1,\"2\"3\n", ":2: text after the closing quote of a field"},
        RefusedCase{"ShortRow", "a,b,c\n1,2,3\n\n4,5\n6,7,8\n", ":4: 2 fields, but the first row has 3"},
        RefusedCase{"RowOfOneField", "a,b,c\n1,2,3\n4\n", ":3: 1 field, but the first row has 3"},
        RefusedCase{"RowBeyondAFirstOfOneField", "a\n1\n2,3\n", ":3: more than 1 field, but the first row has 1"},
        RefusedCase{"LongRowAtItsFirstFieldTooMany", kLongRow, ":2: more than 3 fields, but the first row has 3"},
        RefusedCase{"TooManyColumns", std::string(kMaxColumns, ','), ":1: more than 1000000 fields in a row"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A plain TEST may share the suite's name, because the parameterised cases run under
// "Tables/CsvRefused". The expected reason is the system's own English text for a missing file.
TEST(CsvRefused, AFileThatCannotBeRead)
{
    CsvTable table;
    CsvReport report;
    EXPECT_FALSE(readCsvTable("/nonexistent/t.csv", CsvSettings(), table, report));
    EXPECT_EQ(report.problem, "/nonexistent/t.csv: cannot read: No such file or directory");
}

// The text is passed in memory and no file is written: the first argument only names it, and that
// name begins the notes and problems.
TEST(CsvText, ReadAsTheFileWouldBe)
{
    CsvTable table;
    CsvReport report;
    ASSERT_TRUE(readCsvText("t.tsv", "a\tb\r1\t2\r", CsvSettings(), table, report)) << report.problem;
    EXPECT_EQ(shown(table), "'\t' header a|b 2:1|2");
    EXPECT_EQ(report.notes, std::vector<std::string>{"t.tsv" + kTabsNote});
    EXPECT_FALSE(readCsvText("t.csv", std::string("a\n1\n\0", 5), CsvSettings(), table, report));
    EXPECT_EQ(report.problem, "t.csv:3: a NUL byte: this is a binary file, not a table");
}

TEST(CsvCells, BlanksAroundNumbersAndMissingValues)
{
    double value = 0.0;
    EXPECT_TRUE(readCellNumber(" \t-2.5e1 ", value));
    EXPECT_EQ(value, -25.0);
    // strtod would accept "inf" and "nan", but a cell must hold a finite number. 1e400 is beyond
    // the largest double, about 1.8e308, and "1,5" is refused whole rather than read as 1.
    for (const char* refused : {"", "1,5", "inf", "nan", "1e400", "two"})
        EXPECT_FALSE(readCellNumber(refused, value)) << refused;
    // Only blanks or the exact capitals NA, with or without blanks around them, count as missing.
    // "na" and "N/A" are ordinary text, and "0" is a value.
    for (const char* missing : {"", " ", "NA", " NA\t"})
        EXPECT_TRUE(isMissingCell(missing)) << missing;
    for (const char* present : {"na", "N/A", "0"})
        EXPECT_FALSE(isMissingCell(present)) << present;
}

}  // namespace
