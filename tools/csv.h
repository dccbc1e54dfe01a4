// CSV and TSV tables as the programs read them, the delimiter and the header
// row guessed where not given.
#ifndef MLPTRAIN_TOOLS_CSV_H
#define MLPTRAIN_TOOLS_CSV_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/cells.h"

// CSV and TSV tables as the programs read them: RFC 4180 fields (a quoted
// field may hold delimiters, line breaks and "" for a quote, and keeps its
// bytes; an unquoted one loses the blanks around it), records ended
// by LF, CRLF or a lone CR, empty lines passed over, a leading UTF-8
// byte-order mark passed over.

// No cell of a table needs more; a longer run without a delimiter or a line
// break is refused as soon as it is seen, so an endless input costs no memory.
constexpr std::size_t kMaxCellLength = 4096;

// No table for a network needs more columns; the first row is refused at
// the field beyond, and every later row at the field beyond the first's.
constexpr std::size_t kMaxColumns = 1000000;

// One row of a table and the line of the file on which it starts.
struct CsvRow {
    std::vector<std::string> fields;
    long line = 0;
};

// What the caller fixes; what is left unset is guessed from the text.
struct CsvSettings {
    // Unset: the one of comma, tab and semicolon that splits the first five
    // lines into the same number of fields, more than one (tab for a .tsv
    // file; comma when none does).
    std::optional<char> delimiter;
    // Unset: the first row names the columns when it holds a word in a
    // column whose next cell is a number, so that neither a first row of
    // data with class names nor one with a missing value is taken for it.
    std::optional<bool> header;
};

struct CsvTable {
    std::vector<std::string> names;  // the header's cells, or "column N"
    bool hasHeader = false;
    char delimiter = ',';
    std::vector<CsvRow> rows;        // the data rows, each with a field for every name
};

// What the reading of a table found, for the messages of a program.
struct CsvReport {
    // What is wrong, as "PATH:LINE: PROBLEM" or "PATH: PROBLEM"; empty
    // while nothing is.
    std::string problem;
    // What was guessed or done that the user may want to know, each to
    // follow "PROGRAM: " on a line of its own, in the order they arose.
    std::vector<std::string> notes;
};

// Runs work, which throws a Failure (failure.h) for what it refuses; false,
// with the failure's message as the report's problem, when it did.
bool reported(CsvReport& report, const std::function<void()>& work);

// Reads the table at path. Refuses (false, report.problem says why; table
// then undefined) a file that cannot be read, a NUL byte, a cell longer
// than kMaxCellLength, a quoted field not closed or with text after its
// closing quote, more than kMaxColumns columns, a row whose field count
// differs from the first row's (a longer row as soon as it has one field
// too many) and a table without a data row. A guessed delimiter other than
// a comma is said in a note.
bool readCsvTable(const std::string& path, const CsvSettings& settings, CsvTable& table, CsvReport& report);
// The same for a table already in memory, whose messages call it name.
bool readCsvText(const std::string& name, const std::string& text, const CsvSettings& settings, CsvTable& table,
                 CsvReport& report);

// Where a message about the table at path points: "PATH:LINE: ", or
// "PATH: " for line 0 (the table as a whole).
std::string placeIn(const std::string& path, long line);

#endif
