#include "datafile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "numbers.h"
#include "quoting.h"

namespace {

// No number needs more characters than this; a longer item is refused as
// soon as it is seen, so a file of one endless item costs no memory.
constexpr size_t kMaxItemLength = 512;

// The items of a text file, separated by whitespace, with the line each
// one starts on.
class TokenReader {
public:
    explicit TokenReader(FILE* file) : file_(file) {}

    // Reads the next item into token; false at the end of the file or on a
    // read error (see failed()). An item longer than kMaxItemLength stops
    // there, with tooLong() true.
    bool next(std::string& token)
    {
        token.clear();
        int c = skipSpace();
        if (c == EOF)
            return false;
        tokenLine_ = line_;
        while (c != EOF && !isSpace(c)) {
            token.push_back(static_cast<char>(c));
            if (token.size() > kMaxItemLength)
                return true;
            c = get();
        }
        if (c == '\n')
            line_++;
        return true;
    }
    bool tooLong(const std::string& token) const { return token.size() > kMaxItemLength; }
    // Line of the last item read; 1 before the first.
    long long tokenLine() const { return tokenLine_; }
    bool failed() const { return std::ferror(file_) != 0; }

private:
    static bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    int get() { return getc_unlocked(file_); }
    int skipSpace()
    {
        int c = get();
        while (c != EOF && isSpace(c)) {
            if (c == '\n')
                line_++;
            c = get();
        }
        return c;
    }

    FILE* file_;
    long long line_ = 1;
    long long tokenLine_ = 1;
};

const char* const kHeaderNote = " (the header holds the dimension and the count)";

bool parseCount(const std::string& token, bool tooLong, int& value, std::string& problem)
{
    long long parsed = 0;
    if (tooLong || !readInteger(token, parsed)) {
        problem = quoted(token) + " is not a whole number" + kHeaderNote;
        return false;
    }
    if (parsed < 0) {
        problem = quoted(token) + " is negative" + kHeaderNote;
        return false;
    }
    if (parsed > std::numeric_limits<int>::max()) {
        problem = quoted(token) + " is too large" + kHeaderNote;
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool parseValue(const std::string& token, bool tooLong, double& value, std::string& problem)
{
    if (tooLong || !readDouble(token, value)) {
        problem = quoted(token) + " is not a number";
        return false;
    }
    if (!std::isfinite(value)) {
        problem = quoted(token) + " is not a finite number";
        return false;
    }
    return true;
}

// The fewest bytes in which `values` numbers can be written: one digit each
// and a separator between two.
bool fitsInSize(long long values, long long bytesLeft)
{
    return values == 0 || 2 * values - 1 <= bytesLeft;
}

bool fail(DataFileReport& report, long long line, std::string problem)
{
    report.line = line;
    report.problem = std::move(problem);
    return false;
}

struct OpenFile {
    explicit OpenFile(const char* path) : file(std::fopen(path, "r")) {}
    ~OpenFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    FILE* file;
};

// Bytes of a regular file after the current position; -1 for a pipe or a
// device, whose size is not known in advance.
long long bytesLeft(FILE* file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    const long position = std::ftell(file);
    return position < 0 ? -1 : static_cast<long long>(info.st_size) - position;
}

}  // namespace

bool readDataFile(const char* path, Dataset& data, DataFileReport& report, int maxDimension)
{
    report = DataFileReport();
    OpenFile open(path);
    if (open.file == nullptr)
        return fail(report, 0, std::strerror(errno));
    TokenReader reader(open.file);
    std::string token;
    int header[2] = {0, 0};
    for (int& number : header) {
        if (!reader.next(token)) {
            if (reader.failed())
                return fail(report, 0, std::strerror(errno));
            return fail(report, reader.tokenLine(),
                        "the file ends inside the header (the dimension and the count)");
        }
        std::string problem;
        if (!parseCount(token, reader.tooLong(token), number, problem))
            return fail(report, reader.tokenLine(), problem);
        if (&number == &header[0]) {
            report.headerLine = reader.tokenLine();
            report.dimension = number;
            if (number > maxDimension) {
                return fail(report, reader.tokenLine(),
                            "the dimension " + token + " is more than " + std::to_string(maxDimension) +
                                ", the most this reader was asked to take");
            }
        }
    }
    const int d = header[0];
    const int n = header[1];
    if (n == 0)
        return fail(report, reader.tokenLine(), "the file holds no pattern");

    const long long width = static_cast<long long>(d) + 1;
    const long long needed = n * width;
    const long long left = bytesLeft(open.file);
    // A header that the file cannot hold is still read through, to say how
    // many values it has, but nothing is sized for it.
    const bool store = left < 0 || fitsInSize(needed, left);
    std::vector<std::vector<double>> rows;
    std::vector<double> targets;
    if (store && left >= 0) {
        rows.reserve(n);
        targets.reserve(n);
    }
    long long found = 0;
    while (found < needed && reader.next(token)) {
        double value = 0.0;
        std::string problem;
        if (!parseValue(token, reader.tooLong(token), value, problem))
            return fail(report, reader.tokenLine(), problem);
        const long long column = found % width;
        found++;
        if (!store)
            continue;
        if (column == 0) {
            rows.emplace_back();
            if (left >= 0)
                rows.back().reserve(d);
        }
        if (column < d)
            rows.back().push_back(value);
        else
            targets.push_back(value);
    }
    if (reader.failed())
        return fail(report, 0, std::strerror(errno));
    if (found < needed) {
        return fail(report, reader.tokenLine(),
                    "the file ends after " + std::to_string(found) + " of the " + std::to_string(needed) +
                        " values that count " + std::to_string(n) + " and dimension " + std::to_string(d) +
                        " call for");
    }
    while (reader.next(token)) {
        if (report.ignoredValues == 0)
            report.ignoredLine = reader.tokenLine();
        report.ignoredValues++;
        // An endless item (a device, a pipe) is not read to its end.
        if (reader.tooLong(token))
            break;
    }
    if (reader.failed())
        return fail(report, 0, std::strerror(errno));
    data.setData(std::move(rows), std::move(targets));
    return true;
}
