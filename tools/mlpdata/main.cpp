// mlpdata: converts a CSV table into the data file format that mlptrain
// reads, optionally split into a training and a test part and scaled.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "datafile.h"
#include "dataset.h"
#include "failure.h"
#include "inputscaling.h"
#include "numbers.h"
#include "outputfile.h"
#include "quoting.h"

namespace {

const char* const kProgram = "mlpdata";

const char* const kUsage =
    "usage: mlpdata [options] INPUT.csv OUTPUT\n"
    "Converts a CSV table into a data file for mlptrain: one pattern per row, the\n"
    "target column last. Every value is written so that it reads back exactly.\n"
    "\n"
    "COL is a header name or a 1-based column number.\n"
    "  --header           the first row holds the column names\n"
    "  --no-header        the first row is data (by default a first row is taken\n"
    "                     as the header when it holds a word in a column of numbers)\n"
    "  --target COL       the target column (default: the last)\n"
    "  --ignore COL[,COL...]\n"
    "                     columns to leave out, such as a row name or an id\n"
    "  --delimiter C      the field separator ('tab' for tabs); by default the one of\n"
    "                     comma, tab and semicolon that splits the first lines alike\n"
    "  --keep-first       keep a first column without a name whose values all differ\n"
    "                     (by default taken as row names, as R writes them, and left out)\n"
    "  --drop-missing     leave out the rows with a missing value (NA or an empty\n"
    "                     cell) in a column used, instead of refusing the table\n"
    "  --test FRACTION    write OUTPUT.train and OUTPUT.test, this fraction of the\n"
    "                     rows (0 < FRACTION < 1) in the test part, after one\n"
    "                     shuffle of the rows\n"
    "  --seed N           the seed of that shuffle (default 1)\n"
    "  --scale            map every input column to [0, 1] with the minimum and\n"
    "                     maximum of the training part, applied unchanged to the\n"
    "                     test part; a constant column becomes 0; targets are kept\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "A target column of words (class names) becomes 0, 1, 2, ... in order of first\n"
    "appearance; the mapping is printed on stderr. Fields may be quoted as in\n"
    "RFC 4180; lines may end in CRLF. Nothing is written when the table is refused.\n";

struct Options {
    std::string input;
    std::string output;
    std::optional<bool> header;  // unset: detected
    std::string target;          // empty: the last column
    std::vector<std::string> ignore;
    char delimiter = ',';
    bool delimiterGiven = false;
    bool keepFirst = false;    // a first column of row names stays an input
    bool dropMissing = false;  // rows with a missing value are left out
    std::optional<double> testFraction;
    uint64_t seed = 1;
    bool scale = false;
};

struct Row {
    std::vector<std::string> fields;
    long line;  // line on which the row starts
};

std::string at(const std::string& path, long line)
{
    return shownName(path) + ":" + std::to_string(line) + ": ";
}

std::string in(const std::string& path)
{
    return shownName(path) + ": ";
}

// --- reading the table ---------------------------------------------------

// No cell of a table needs more; a longer run without a delimiter or a line
// break is refused as soon as it is seen, so an endless input costs no memory.
constexpr size_t kMaxCellLength = 4096;

// The field separators a table may use without being told.
const char kDelimiterCandidates[] = {',', '\t', ';'};

bool isDelimiterCandidate(char c)
{
    return std::find(std::begin(kDelimiterCandidates), std::end(kDelimiterCandidates), c) !=
           std::end(kDelimiterCandidates);
}

// Watches the bytes of a table as they are read: a NUL byte means a binary
// file, and cells have a bounded length (a cell ends at any separator a
// table may use).
class TableGuard {
public:
    TableGuard(const std::string& path, char delimiter) : path_(path), delimiter_(delimiter) {}

    void check(const char* bytes, size_t size)
    {
        for (size_t i = 0; i < size; i++) {
            const char c = bytes[i];
            if (c == '\0')
                throw Failure{at(path_, line_) + "a NUL byte: this is a binary file, not a table"};
            if (c == '\n')
                line_++;
            run_ = (c == '\n' || c == delimiter_ || isDelimiterCandidate(c)) ? 0 : run_ + 1;
            if (run_ > kMaxCellLength)
                throw Failure{at(path_, line_) + "a cell longer than " + std::to_string(kMaxCellLength) + " characters"};
        }
    }

private:
    const std::string& path_;
    char delimiter_;
    long line_ = 1;
    size_t run_ = 0;
};

std::string readAll(const std::string& path, char delimiter)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw Failure{in(path) + "cannot read: " + std::strerror(errno)};
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    TableGuard guard(path, delimiter);
    std::string text;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        guard.check(buffer, got);
        text.append(buffer, got);
    }
    if (std::ferror(file) != 0)
        throw Failure{in(path) + "cannot read: " + std::strerror(errno)};
    return text;
}

// RFC 4180 records: fields separated by the delimiter, records by LF or
// CRLF, a quoted field may hold delimiters, line breaks and "" for a quote.
// Lines that are empty are passed over.
class CsvParser {
public:
    CsvParser(const std::string& path, const std::string& text, char delimiter)
        : path_(path), text_(text), delimiter_(delimiter)
    {
    }

    std::vector<Row> rows()
    {
        std::vector<Row> all;
        while (pos_ < text_.size()) {
            Row row{{}, line_};
            if (endOfLine()) {
                skipLineEnd();
                continue;
            }
            readRecord(row.fields);
            all.push_back(row);
        }
        return all;
    }

private:
    bool endOfLine() const { return text_[pos_] == '\n' || (text_[pos_] == '\r' && next() == '\n'); }
    char next() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }
    void skipLineEnd()
    {
        pos_ += text_[pos_] == '\r' ? 2 : 1;
        line_++;
    }

    void readRecord(std::vector<std::string>& fields)
    {
        while (true) {
            fields.push_back(pos_ < text_.size() && text_[pos_] == '"' ? quotedField() : plainField());
            if (pos_ >= text_.size())
                return;
            if (endOfLine()) {
                skipLineEnd();
                return;
            }
            pos_++;  // the delimiter
        }
    }

    std::string plainField()
    {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != delimiter_ && !endOfLine())
            pos_++;
        return text_.substr(start, pos_ - start);
    }

    std::string quotedField()
    {
        const long opened = line_;
        std::string field;
        pos_++;
        while (true) {
            if (pos_ >= text_.size())
                throw Failure{at(path_, opened) + "a quoted field is not closed"};
            const char c = text_[pos_++];
            if (c == '"') {
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    field.push_back('"');
                    pos_++;
                    continue;
                }
                break;
            }
            if (c == '\n')
                line_++;
            field.push_back(c);
        }
        if (pos_ < text_.size() && text_[pos_] != delimiter_ && !endOfLine())
            throw Failure{at(path_, line_) + "text after the closing quote of a field"};
        return field;
    }

    const std::string& path_;
    const std::string& text_;
    char delimiter_;
    size_t pos_ = 0;
    long line_ = 1;
};

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool parseNumber(const std::string& cell, double& value)
{
    return readDouble(trimmed(cell), value) && std::isfinite(value);
}

bool isNumber(const std::string& cell)
{
    double value;
    return parseNumber(cell, value);
}

// A missing value as tables write it: an empty cell or NA.
bool isMissing(const std::string& cell)
{
    const std::string text = trimmed(cell);
    return text.empty() || text == "NA";
}

// A cell that is neither a number nor a missing value.
bool isWord(const std::string& cell)
{
    return !isNumber(cell) && !isMissing(cell);
}

// Without --header or --no-header, the first row names the columns when it
// holds a word in a column whose next cell is a number: a first row of data
// with a column of class names is not mistaken for a header, and neither is
// one with a missing value.
bool detectHeader(const std::vector<Row>& rows)
{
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
size_t occurrences(const std::string& line, char c)
{
    size_t count = 0;
    bool quoted = false;
    for (char x : line) {
        if (x == '"')
            quoted = !quoted;
        else if (x == c && !quoted)
            count++;
    }
    return count;
}

// The separator that splits the first lines into the same number of
// fields, more than one, trying comma, tab and semicolon in turn; comma when
// none does. A .tsv file is read with tabs.
char guessDelimiter(const std::string& path, const std::string& text)
{
    const std::string suffix = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    if (suffix == ".tsv" || suffix == ".TSV")
        return '\t';
    constexpr size_t kLinesLookedAt = 5;
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size() && lines.size() < kLinesLookedAt;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end > start && text.find_first_not_of("\r", start) < end)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (char candidate : kDelimiterCandidates) {
        const size_t first = lines.empty() ? 0 : occurrences(lines[0], candidate);
        const bool alike = std::all_of(lines.begin(), lines.end(),
                                       [&](const std::string& line) { return occurrences(line, candidate) == first; });
        if (first > 0 && alike)
            return candidate;
    }
    return ',';
}

std::string delimiterName(char delimiter)
{
    return delimiter == '\t' ? "tabs" : delimiter == ';' ? "semicolons" : std::string("'") + delimiter + "'";
}

// --- the columns ------------------------------------------------------------

struct Table {
    std::vector<std::string> names;  // header names, or "column N"
    bool hasHeader = false;
    std::vector<Row> rows;           // data rows only
};

// The table's text without a leading UTF-8 byte-order mark.
std::string withoutByteOrderMark(std::string text)
{
    const std::string mark = "\xEF\xBB\xBF";
    return text.compare(0, mark.size(), mark) == 0 ? text.substr(mark.size()) : text;
}

Table readTable(const Options& options)
{
    const std::string text = withoutByteOrderMark(readAll(options.input, options.delimiter));
    char delimiter = options.delimiter;
    if (!options.delimiterGiven) {
        delimiter = guessDelimiter(options.input, text);
        if (delimiter != ',') {
            std::fprintf(stderr, "%s: %s: read with %s between the fields (--delimiter says otherwise)\n", kProgram,
                         shownName(options.input).c_str(), delimiterName(delimiter).c_str());
        }
    }
    std::vector<Row> rows = CsvParser(options.input, text, delimiter).rows();
    Table table;
    table.hasHeader = options.header.has_value() ? *options.header : detectHeader(rows);
    if (rows.empty() || (table.hasHeader && rows.size() == 1))
        throw Failure{in(options.input) + "the table holds no data row"};
    const size_t width = rows[0].fields.size();
    for (size_t c = 0; c < width; c++)
        table.names.push_back(table.hasHeader ? trimmed(rows[0].fields[c]) : "column " + std::to_string(c + 1));
    for (const Row& row : rows) {
        if (row.fields.size() != width) {
            throw Failure{at(options.input, row.line) + std::to_string(row.fields.size()) +
                          " fields, but the first row has " + std::to_string(width)};
        }
    }
    table.rows.assign(rows.begin() + (table.hasHeader ? 1 : 0), rows.end());
    if (table.rows.size() == 1)
        throw Failure{in(options.input) + "the table holds one data row; training needs more"};
    return table;
}

// A first column whose header cell is empty and whose values all differ
// holds row names, as R's write.csv writes them.
bool holdsRowNames(const Table& table)
{
    if (!table.hasHeader || table.names.size() < 2 || !table.names[0].empty())
        return false;
    std::set<std::string> seen;
    for (const Row& row : table.rows)
        if (!seen.insert(trimmed(row.fields[0])).second)
            return false;
    return true;
}

std::string columnList(const Table& table)
{
    std::string list;
    for (const std::string& name : table.names)
        list += (list.empty() ? "" : ", ") + quoted(name);
    return list;
}

size_t resolveColumn(const Table& table, const std::string& col, const std::string& path)
{
    if (table.hasHeader) {
        for (size_t c = 0; c < table.names.size(); c++)
            if (table.names[c] == col)
                return c;
    }
    if (!col.empty() && col.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long number = std::strtoul(col.c_str(), nullptr, 10);
        if (number >= 1 && number <= table.names.size())
            return number - 1;
    }
    const std::string where = table.hasHeader ? at(path, 1) : in(path);
    throw Failure{where + "no column " + quoted(col) + "; the columns are " + columnList(table)};
}

struct Columns {
    std::vector<size_t> inputs;
    size_t target;
};

Columns chooseColumns(const Table& table, const Options& options)
{
    Columns columns;
    columns.target = options.target.empty() ? table.names.size() - 1
                                            : resolveColumn(table, options.target, options.input);
    std::vector<bool> left(table.names.size(), false);
    for (const std::string& col : options.ignore) {
        const size_t c = resolveColumn(table, col, options.input);
        if (c == columns.target)
            throw Failure{"the target column " + quoted(table.names[c]) + " cannot be ignored"};
        left[c] = true;
    }
    if (!options.keepFirst && columns.target != 0 && holdsRowNames(table)) {
        left[0] = true;
        std::fprintf(stderr,
                     "%s: %s: the first column, without a name and with a different value in every row, is taken as "
                     "row names and left out (--keep-first keeps it)\n",
                     kProgram, shownName(options.input).c_str());
    }
    for (size_t c = 0; c < table.names.size(); c++)
        if (c != columns.target && !left[c])
            columns.inputs.push_back(c);
    if (columns.inputs.empty()) {
        throw Failure{in(options.input) + "the table leaves no input column: every column but the target " +
                      quoted(table.names[columns.target]) + " is ignored"};
    }
    return columns;
}

// The rows without a missing value in a column used; says on stderr how
// many were left out.
std::vector<Row> withoutMissing(const Table& table, const Columns& columns, const std::string& path)
{
    std::vector<size_t> used = columns.inputs;
    used.push_back(columns.target);
    std::vector<Row> kept;
    for (const Row& row : table.rows)
        if (std::none_of(used.begin(), used.end(), [&](size_t c) { return isMissing(row.fields[c]); }))
            kept.push_back(row);
    const size_t dropped = table.rows.size() - kept.size();
    std::fprintf(stderr, "%s: %s: %zu %s with a missing value left out\n", kProgram, shownName(path).c_str(), dropped,
                 dropped == 1 ? "row" : "rows");
    return kept;
}

// --- the patterns -----------------------------------------------------------

struct Patterns {
    std::vector<std::vector<double>> inputs;
    std::vector<double> targets;
};

std::string notANumber(const Options& options, const Table& table, const Row& row, size_t c)
{
    const std::string cell = trimmed(row.fields[c]);
    const std::string what = cell.empty() ? "is empty" : "holds " + quoted(cell) + ", which is not a number";
    const char* hint = isMissing(cell) ? " (--drop-missing leaves out the rows with a missing value)" : "";
    return at(options.input, row.line) + "column " + quoted(table.names[c]) + " " + what + hint;
}

// A target column with a number in it holds numbers, every cell of it; one
// without any number holds class names, numbered in order of first
// appearance. A word among numbers (NA, say) is an error in the data, not a
// class.
std::vector<double> readTargets(const Table& table, const Options& options, size_t target)
{
    std::vector<double> targets(table.rows.size());
    bool anyNumber = false;
    for (size_t i = 0; i < table.rows.size() && !anyNumber; i++)
        anyNumber = parseNumber(table.rows[i].fields[target], targets[i]);
    if (anyNumber) {
        for (size_t i = 0; i < table.rows.size(); i++) {
            const Row& row = table.rows[i];
            const std::string cell = trimmed(row.fields[target]);
            if (cell.empty())
                throw Failure{notANumber(options, table, row, target)};
            if (!parseNumber(cell, targets[i]))
                throw Failure{at(options.input, row.line) + "column " + quoted(table.names[target]) + ": " +
                              quoted(cell) + " is not a number (the column holds numbers)"};
        }
        return targets;
    }
    std::map<std::string, int> classes;
    std::vector<std::string> order;
    for (size_t i = 0; i < table.rows.size(); i++) {
        const std::string name = trimmed(table.rows[i].fields[target]);
        if (name.empty())
            throw Failure{notANumber(options, table, table.rows[i], target)};
        const auto found = classes.emplace(name, static_cast<int>(order.size()));
        if (found.second)
            order.push_back(name);
        targets[i] = found.first->second;
    }
    std::string mapping;
    for (size_t k = 0; k < order.size(); k++)
        mapping += " " + quoted(order[k]) + "=" + std::to_string(k);
    std::fprintf(stderr, "%s: classes of %s:%s\n", kProgram, quoted(table.names[target]).c_str(),
                 mapping.c_str());
    return targets;
}

Patterns readPatterns(const Table& table, const Options& options, const Columns& columns)
{
    Patterns patterns;
    for (const Row& row : table.rows) {
        std::vector<double> inputs(columns.inputs.size());
        for (size_t j = 0; j < columns.inputs.size(); j++)
            if (!parseNumber(row.fields[columns.inputs[j]], inputs[j]))
                throw Failure{notANumber(options, table, row, columns.inputs[j])};
        patterns.inputs.push_back(inputs);
    }
    patterns.targets = readTargets(table, options, columns.target);
    return patterns;
}

// --- split and scale --------------------------------------------------------

// splitmix64: the same shuffle for the same seed on every machine.
uint64_t nextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::vector<size_t> shuffled(size_t n, uint64_t seed)
{
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; i++)
        order[i] = i;
    uint64_t state = seed;
    for (size_t i = n; i > 1; i--)
        std::swap(order[i - 1], order[nextRandom(state) % i]);
    return order;
}

Patterns select(const Patterns& all, const std::vector<size_t>& order, size_t from, size_t to)
{
    Patterns part;
    for (size_t i = from; i < to; i++) {
        part.inputs.push_back(all.inputs[order[i]]);
        part.targets.push_back(all.targets[order[i]]);
    }
    return part;
}

// Maps every input column to [0, 1] by the extremes of `reference`.
void scaleBy(const Patterns& reference, std::vector<Patterns*> parts)
{
    const InputScaling scaling = InputScaling::fit(reference.inputs);
    for (Patterns* part : parts)
        scaling.apply(part->inputs);
}

// --- writing ----------------------------------------------------------------

std::string dataFileText(const Patterns& patterns)
{
    const size_t d = patterns.inputs.empty() ? 0 : patterns.inputs[0].size();
    std::string text = std::to_string(d) + "\n" + std::to_string(patterns.targets.size()) + "\n";
    for (size_t i = 0; i < patterns.targets.size(); i++) {
        for (double value : patterns.inputs[i])
            text += exactNumber(value) + " ";
        text += exactNumber(patterns.targets[i]) + "\n";
    }
    return text;
}

// What is written is what mlptrain will read: the same reader accepts it.
// A device or a FIFO is written only at the commit and not read back.
void checkReadsBack(const OutputFile& file, const std::string& path, const Patterns& patterns)
{
    if (file.pendingPath().empty())
        return;
    Dataset back;
    DataFileReport report;
    const size_t d = patterns.inputs.empty() ? 0 : patterns.inputs[0].size();
    if (!readDataFile(file.pendingPath().c_str(), back, report) ||
        static_cast<size_t>(back.count()) != patterns.targets.size() || static_cast<size_t>(back.dimension()) != d)
        throw Failure{in(path) + "the file written does not read back: " + report.problem};
}

// Writes every file or none; none of them may be the input.
void writeAll(const std::string& input, const std::vector<std::pair<std::string, const Patterns*>>& files)
{
    std::vector<std::unique_ptr<OutputFile>> outputs;
    for (const auto& file : files) {
        outputs.push_back(std::make_unique<OutputFile>(file.first));
        require(outputs.back()->refuseToReplace(input), outputs.back()->problem());
    }
    std::vector<OutputFile*> all;
    for (size_t k = 0; k < files.size(); k++) {
        require(outputs[k]->write(dataFileText(*files[k].second)), outputs[k]->problem());
        checkReadsBack(*outputs[k], files[k].first, *files[k].second);
        all.push_back(outputs[k].get());
    }
    std::string problem;
    require(commitAll(all, problem), problem);
}

void convert(const Options& options)
{
    Table table = readTable(options);
    const Columns columns = chooseColumns(table, options);
    if (options.dropMissing) {
        table.rows = withoutMissing(table, columns, options.input);
        if (table.rows.size() < 2)
            throw Failure{in(options.input) + "fewer than two rows are left without missing values"};
    }
    Patterns all = readPatterns(table, options, columns);
    if (!options.testFraction) {
        if (options.scale)
            scaleBy(all, {&all});
        writeAll(options.input, {{options.output, &all}});
        return;
    }
    const size_t n = all.targets.size();
    const size_t testCount = static_cast<size_t>(std::llround(*options.testFraction * static_cast<double>(n)));
    if (testCount == 0 || testCount == n) {
        throw Failure{"--test " + std::to_string(*options.testFraction) + " of " + std::to_string(n) +
                      " rows leaves the " + (testCount == 0 ? "test" : "training") + " part empty"};
    }
    const std::vector<size_t> order = shuffled(n, options.seed);
    Patterns test = select(all, order, 0, testCount);
    Patterns train = select(all, order, testCount, n);
    if (options.scale)
        scaleBy(train, {&train, &test});
    writeAll(options.input, {{options.output + ".train", &train}, {options.output + ".test", &test}});
}

// --- the command line -------------------------------------------------------

std::vector<std::string> splitList(const std::string& list)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

char parseDelimiter(const std::string& text)
{
    if (text == "tab" || text == "\\t")
        return '\t';
    if (text.size() != 1 || text == "\"" || text == "\n" || text == "\r")
        throw UsageError{"--delimiter takes one character or 'tab', not " + quoted(text)};
    return text[0];
}

double parseFraction(const std::string& text)
{
    double value = 0.0;
    if (!parseNumber(text, value) || !(value > 0.0 && value < 1.0))
        throw UsageError{"--test takes a fraction between 0 and 1, not " + quoted(text)};
    return value;
}

uint64_t parseSeed(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE)
        throw UsageError{"--seed takes a whole number, not " + quoted(text)};
    return value;
}

// Returns the text to print instead of converting, for --help and
// --version; empty otherwise.
std::string parseArguments(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help")
            return kUsage;
        if (arg == "--version")
            return std::string(kProgram) + " " + MLPTRAIN_VERSION + "\n";
        if (arg == "--header")
            options.header = true;
        else if (arg == "--no-header")
            options.header = false;
        else if (arg == "--target")
            options.target = value();
        else if (arg == "--ignore") {
            for (const std::string& col : splitList(value()))
                options.ignore.push_back(col);
        } else if (arg == "--delimiter") {
            options.delimiter = parseDelimiter(value());
            options.delimiterGiven = true;
        } else if (arg == "--keep-first")
            options.keepFirst = true;
        else if (arg == "--drop-missing")
            options.dropMissing = true;
        else if (arg == "--test")
            options.testFraction = parseFraction(value());
        else if (arg == "--seed")
            options.seed = parseSeed(value());
        else if (arg == "--scale")
            options.scale = true;
        else if (arg.size() > 1 && arg[0] == '-')
            throw UsageError{"unknown option " + quoted(arg)};
        else
            positional.push_back(arg);
    }
    if (positional.size() != 2)
        throw UsageError{"give one INPUT.csv and one OUTPUT"};
    options.input = positional[0];
    options.output = positional[1];
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    return runTool(kProgram, kUsage, [&] {
        Options options;
        const std::string asked = parseArguments(argc, argv, options);
        if (!asked.empty())
            return printOut(asked);
        convert(options);
        return 0;
    });
}
