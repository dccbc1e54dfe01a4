// The table's parser and its guard against binary and endless input; the
// guesses of the delimiter and the header.
#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include "failure.h"
#include "data/quoting.h"

namespace {

// The field separators a table may use without being told.
const char kDelimiterCandidates[] = {',', '\t', ';'};

bool isDelimiterCandidate(char c)
{
    return std::find(std::begin(kDelimiterCandidates), std::end(kDelimiterCandidates), c) !=
           std::end(kDelimiterCandidates);
}

// "1 field", "3 fields".
std::string fieldCount(size_t count)
{
    return std::to_string(count) + (count == 1 ? " field" : " fields");
}

std::string cellTooLong()
{
    return "a cell longer than " + std::to_string(kMaxCellLength) + " characters";
}

// Watches the bytes of a table as they are read: a NUL byte means a binary
// file, and a run of characters without any separator a table may use is
// refused at once, before the rest is read. (The parser then bounds the
// cells themselves, which a quoted field or another delimiter may make
// longer than a run.)
class TableGuard {
public:
    TableGuard(const std::string& path, char delimiter) : path_(path), delimiter_(delimiter) {}

    // May be called with successive pieces of one table: the line, the previous byte and the run
    // length carry over between calls.
    void check(const char* bytes, size_t size)
    {
        for (size_t i = 0; i < size; i++) {
            const char c = bytes[i];
            if (c == '\0')
                throw Failure{placeIn(path_, line_) + "a NUL byte: this is a binary file, not a table"};
            // A CR ends a line at once, and an LF counts only when no CR came just before it: in
            // "a\r\nb" the line goes from 1 to 2 at the CR and stays 2 at the LF.
            if (c == '\r' || (c == '\n' && previous_ != '\r'))
                line_++;
            previous_ = c;
            // The candidates reset the run along with delimiter_, because the delimiter may still
            // be unguessed while the bytes are read.
            run_ = (c == '\n' || c == '\r' || c == delimiter_ || isDelimiterCandidate(c)) ? 0 : run_ + 1;
            // A run of exactly 4096 passes; the byte after it is refused.
            if (run_ > kMaxCellLength)
                throw Failure{placeIn(path_, line_) + cellTooLong()};
        }
    }

private:
    const std::string& path_;
    char delimiter_;
    long line_ = 1;
    char previous_ = '\0';  // the byte before, across reads: CRLF ends one line
    size_t run_ = 0;
};

std::string readAll(const std::string& path, char delimiter)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw Failure{problemAt(path, 0, std::strerror(errno))};
    // Closes the file on every way out, also when the guard throws halfway through.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    TableGuard guard(path, delimiter);
    std::string text;
    char buffer[65536];
    size_t got;
    // fread gives 0 at the end of the file and on an error alike; ferror below tells them apart.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Checked before it is appended, so a refused piece is never added to the text held.
        guard.check(buffer, got);
        text.append(buffer, got);
    }
    if (std::ferror(file) != 0)
        throw Failure{problemAt(path, 0, std::strerror(errno))};
    return text;
}

// The records of the text, each checked against the first one's width as
// it is read: a row of endless delimiters is refused at the first field too
// many instead of being held whole.
class CsvParser {
public:
    // Keeps a reference to path and a view of text, so both must outlive the parser; the rows it
    // returns own their strings.
    CsvParser(const std::string& path, std::string_view text, char delimiter)
        : path_(path), text_(text), delimiter_(delimiter)
    {
    }

    std::vector<CsvRow> rows()
    {
        std::vector<CsvRow> all;
        while (pos_ < text_.size()) {
            // Only a line without a single character is passed over here; a line of blanks becomes
            // a row with one field.
            if (endOfLine()) {
                skipLineEnd();
                continue;
            }
            CsvRow row;
            // Taken before the record is read, as line breaks inside quoted fields move line_ on.
            row.line = line_;
            // The first row's address is taken afresh for each record, since push_back may move
            // the rows.
            readRecord(row, all.empty() ? nullptr : &all[0]);
            all.push_back(std::move(row));
        }
        return all;
    }

private:
    // Needs pos_ to be inside the text; callers test that first.
    bool endOfLine() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }
    char next() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }
    void skipLineEnd()
    {
        pos_ += text_[pos_] == '\r' && next() == '\n' ? 2 : 1;
        line_++;
    }

    // Reads one record into row; first is the table's first row, null while
    // row is that one.
    void readRecord(CsvRow& row, const CsvRow* first)
    {
        // For the first row this is only an upper limit; for later rows it is the exact count
        // required.
        const size_t width = first != nullptr ? first->fields.size() : kMaxColumns;
        while (true) {
            // Tested before a field is read: with three fields in the first row, "1,2,3,4" is
            // refused after the third comma and the 4 is never read.
            if (row.fields.size() == width)
                throw Failure{placeIn(path_, row.line) + tooManyFields(first)};
            const long fieldLine = line_;
            // A quote opens a quoted field only as the field's first character; in a"b it is
            // ordinary text. After a trailing delimiter pos_ may be at the end of the text, and
            // plainField then gives the empty last field, so "a,b," has three.
            row.fields.push_back(pos_ < text_.size() && text_[pos_] == '"' ? quotedField() : plainField());
            if (row.fields.back().size() > kMaxCellLength)
                throw Failure{placeIn(path_, fieldLine) + cellTooLong()};
            // Both field readers stop at the end of the text, at a line end or at a delimiter, so
            // what remains here is a delimiter.
            if (pos_ >= text_.size() || endOfLine())
                break;
            pos_++;  // the delimiter
        }
        if (pos_ < text_.size())
            skipLineEnd();
        // Only a row that is too short gets this far; one too long was refused in the loop.
        if (first != nullptr && row.fields.size() != width) {
            throw Failure{placeIn(path_, row.line) + fieldCount(row.fields.size()) + ", but the first row has " +
                          std::to_string(width)};
        }
    }

    static std::string tooManyFields(const CsvRow* first)
    {
        if (first == nullptr)
            return "more than " + std::to_string(kMaxColumns) + " fields in a row";
        const size_t width = first->fields.size();
        return "more than " + fieldCount(width) + ", but the first row has " + std::to_string(width);
    }

    // Without the blanks around it, which a quoted field keeps.
    std::string plainField()
    {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != delimiter_ && !endOfLine())
            pos_++;
        return std::string(withoutBlanks(text_.substr(start, pos_ - start)));
    }

    // Expects pos_ on the opening quote and leaves it just after the closing one. The field "a""b"
    // comes back as a"b.
    std::string quotedField()
    {
        // An unclosed quote is only noticed at the end of the text, so the message needs the line
        // where it opened.
        const long opened = line_;
        std::string field;
        pos_++;
        while (true) {
            if (pos_ >= text_.size())
                throw Failure{placeIn(path_, opened) + "a quoted field is not closed"};
            const char c = text_[pos_++];
            if (c == '"') {
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    field.push_back('"');
                    pos_++;
                    continue;
                }
                break;
            }
            // A CR counts only when no LF follows, so CRLF is counted once, at its LF. The line
            // break itself stays in the field.
            if (c == '\n' || (c == '\r' && (pos_ >= text_.size() || text_[pos_] != '\n')))
                line_++;
            field.push_back(c);
        }
        if (pos_ < text_.size() && text_[pos_] != delimiter_ && !endOfLine())
            throw Failure{placeIn(path_, line_) + "text after the closing quote of a field"};
        return field;
    }

    const std::string& path_;
    std::string_view text_;
    char delimiter_;
    size_t pos_ = 0;
    long line_ = 1;
};

bool isNumber(const std::string& cell)
{
    double value;
    return readCellNumber(cell, value);
}

// A cell that is neither a number nor a missing value.
bool isWord(const std::string& cell)
{
    return !isNumber(cell) && !isMissingCell(cell);
}

// Compares the first two rows only: "name,age" over "Ann,31" is a header because of the second
// column, while "5.1,setosa" over "4.9,setosa" is data. Two rows of nothing but words count as
// data too.
bool detectHeader(const std::vector<CsvRow>& rows)
{
    // A lone row with a word is taken as a header, which tableOf then refuses for want of a data
    // row.
    if (rows.size() < 2)
        return rows.size() == 1 && std::any_of(rows[0].fields.begin(), rows[0].fields.end(), isWord);
    const std::vector<std::string>& first = rows[0].fields;
    const std::vector<std::string>& second = rows[1].fields;
    for (size_t c = 0; c < first.size() && c < second.size(); c++)
        if (isWord(first[c]) && isNumber(second[c]))
            return true;
    return false;
}

// The number of times c occurs in a line, outside quotes.
size_t occurrences(std::string_view line, char c)
{
    size_t count = 0;
    bool quoted = false;
    for (char x : line) {
        // A doubled quote flips the state twice and so leaves it unchanged.
        if (x == '"')
            quoted = !quoted;
        else if (x == c && !quoted)
            count++;
    }
    return count;
}

// The first lines of the text that are not empty, whatever ends them.
std::vector<std::string_view> firstLines(std::string_view text, size_t count)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size() && lines.size() < count;) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        // Empty lines are left out because the parser passes over them too; counted, they would
        // show no separator and spoil the comparison.
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        // end is at most the text's size, which substr accepts; start then lands past the end and
        // stops the loop.
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return lines;
}

char guessDelimiter(const std::string& path, std::string_view text)
{
    const std::string suffix = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    if (suffix == ".tsv" || suffix == ".TSV")
        return '\t';
    constexpr size_t kLinesLookedAt = 5;
    const std::vector<std::string_view> lines = firstLines(text, kLinesLookedAt);
    // The first candidate that fits wins, in the order comma, tab, semicolon. For "a;b;c" over
    // "1;2;3" the first two occur 0 times and the semicolon twice in both lines, so it is chosen.
    for (char candidate : kDelimiterCandidates) {
        const size_t first = lines.empty() ? 0 : occurrences(lines[0], candidate);
        const bool alike = std::all_of(lines.begin(), lines.end(),
                                       [&](std::string_view line) { return occurrences(line, candidate) == first; });
        if (first > 0 && alike)
            return candidate;
    }
    return ',';
}

std::string delimiterName(char delimiter)
{
    return delimiter == '\t' ? "tabs" : delimiter == ';' ? "semicolons" : std::string("'") + delimiter + "'";
}

// The table's text without a leading UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view text)
{
    const std::string_view mark = "\xEF\xBB\xBF";
    return text.substr(0, mark.size()) == mark ? text.substr(mark.size()) : text;
}

// The table of a text that the guard has seen.
CsvTable tableOf(const std::string& path, const std::string& guarded, const CsvSettings& settings,
                 std::vector<std::string>& notes)
{
    const std::string_view text = withoutByteOrderMark(guarded);
    CsvTable table;
    table.delimiter = settings.delimiter ? *settings.delimiter : guessDelimiter(path, text);
    if (!settings.delimiter && table.delimiter != ',')
        notes.push_back(placeIn(path, 0) + "read with " + delimiterName(table.delimiter) +
                        " between the fields (--delimiter says otherwise)");
    std::vector<CsvRow> rows = CsvParser(path, text, table.delimiter).rows();
    table.hasHeader = settings.header ? *settings.header : detectHeader(rows);
    if (rows.empty() || (table.hasHeader && rows.size() == 1))
        throw Failure{placeIn(path, 0) + "the table holds no data row"};
    for (size_t c = 0; c < rows[0].fields.size(); c++)
        table.names.push_back(table.hasHeader ? rows[0].fields[c] : "column " + std::to_string(c + 1));
    table.rows.assign(std::make_move_iterator(rows.begin() + (table.hasHeader ? 1 : 0)),
                      std::make_move_iterator(rows.end()));
    return table;
}

}  // namespace

// Catches Failure alone; other exceptions, such as a failed allocation, pass through to the
// caller.
bool reported(CsvReport& report, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const Failure& failure) {
        report.problem = failure.message;
        return false;
    }
}

bool readCsvTable(const std::string& path, const CsvSettings& settings, CsvTable& table, CsvReport& report)
{
    return reported(report, [&] {
        // The text from readAll is a temporary that lives until tableOf has returned. An unset
        // delimiter can be given to the guard as a comma, since a comma resets its run anyway.
        table = tableOf(path, readAll(path, settings.delimiter.value_or(',')), settings, report.notes);
    });
}

bool readCsvText(const std::string& name, const std::string& text, const CsvSettings& settings, CsvTable& table,
                 CsvReport& report)
{
    return reported(report, [&] {
        TableGuard(name, settings.delimiter.value_or(',')).check(text.data(), text.size());
        table = tableOf(name, text, settings, report.notes);
    });
}

std::string placeIn(const std::string& path, long line)
{
    return shownName(path) + (line > 0 ? ":" + std::to_string(line) : "") + ": ";
}
