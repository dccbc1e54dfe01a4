#include "dataset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

namespace {

// Targets closer than this belong to the same pattern class.
constexpr double kClassTolerance = 1e-5;
// A value farther than this from every class has no class.
constexpr double kNoClassDistance = 1e100;

const std::vector<double> kEmptyRow;

}  // namespace

Dataset::Dataset() = default;

Dataset::Dataset(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return;
    int d = 0;
    int n = 0;
    if (std::fscanf(file, "%d", &d) != 1 || std::fscanf(file, "%d", &n) != 1 || d < 0 || n < 0) {
        std::fclose(file);
        return;
    }
    ypoint.resize(n, 0.0);
    xpoint.resize(n);
    for (int i = 0; i < n; i++) {
        std::vector<double>& row = xpoint[i];
        row.resize(d, 0.0);
        // Results are not examined: a value that cannot be read keeps its 0.0.
        for (int j = 0; j < d; j++)
            (void)std::fscanf(file, "%lf", &row[j]);
        (void)std::fscanf(file, "%lf", &ypoint[i]);
    }
    std::fclose(file);
    makePatternClass();
}

void Dataset::setData(const std::vector<std::vector<double>>& x, const std::vector<double>& y)
{
    if (x.size() != y.size())
        return;
    xpoint.resize(x.size());
    ypoint.resize(y.size());
    const size_t d = x.empty() ? 0 : x[0].size();
    for (size_t i = 0; i < x.size(); i++) {
        xpoint[i].assign(d, 0.0);
        const size_t available = x[i].size() < d ? x[i].size() : d;
        for (size_t j = 0; j < available; j++)
            xpoint[i][j] = x[i][j];
        ypoint[i] = y[i];
    }
    makePatternClass();
}

void Dataset::saveData(const char* path) const
{
    FILE* file = std::fopen(path, "w");
    if (file == nullptr)
        return;
    std::fprintf(file, "%d\n%d\n", dimension(), count());
    for (int i = 0; i < count(); i++) {
        for (double value : xpoint[i])
            std::fprintf(file, "%lf ", value);
        std::fprintf(file, "%lf\n", ypoint[i]);
    }
    std::fclose(file);
}

int Dataset::count() const
{
    return static_cast<int>(ypoint.size());
}

int Dataset::dimension() const
{
    return xpoint.empty() ? 0 : static_cast<int>(xpoint[0].size());
}

std::vector<double> Dataset::getXPoint(int i) const
{
    if (xpoint.empty())
        return {};
    if (i < 0 || i >= count())
        return xpoint[0];
    return xpoint[i];
}

const std::vector<double>& Dataset::xRow(int i) const
{
    if (i < 0 || i >= count())
        return kEmptyRow;
    return xpoint[i];
}

double Dataset::getYPoint(int i) const
{
    if (i < 0 || i >= count())
        return -1.0;
    return ypoint[i];
}

namespace {

// Whether some class lies within the tolerance of y. Rounding is monotonic,
// so |c - y| grows with the distance of c from y on either side: the
// nearest class above and the nearest below decide, as a walk through every
// class would. A NaN is within the tolerance of nothing.
bool absorbed(const std::set<double>& classes, double y)
{
    if (std::isnan(y))
        return false;
    const auto above = classes.lower_bound(y);
    if (above != classes.end() && std::fabs(*above - y) < kClassTolerance)
        return true;
    return above != classes.begin() && std::fabs(*std::prev(above) - y) < kClassTolerance;
}

}  // namespace

void Dataset::makePatternClass()
{
    patternClass.clear();
    std::set<double> classes;
    for (double y : ypoint) {
        if (absorbed(classes, y))
            continue;
        patternClass.push_back(y);
        if (!std::isnan(y))
            classes.insert(y);
    }
}

std::vector<double> Dataset::getPatternClass()
{
    return patternClass;
}

double Dataset::getClass(double value) const
{
    double bestDistance = kNoClassDistance;
    double chosen = std::numeric_limits<double>::quiet_NaN();
    for (double c : patternClass) {
        const double distance = std::fabs(value - c);
        if (distance < bestDistance) {
            bestDistance = distance;
            chosen = c;
        }
    }
    return chosen;
}

ClassIndex::ClassIndex(const std::vector<double>& classes)
{
    for (size_t k = 0; k < classes.size(); k++)
        if (!std::isnan(classes[k]))
            order_.push_back(k);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](size_t a, size_t b) { return classes[a] < classes[b]; });
    for (size_t k : order_)
        sorted_.push_back(classes[k]);
}

// By monotonic rounding the least distance is that of a neighbour of the
// value in value order; the classes at exactly that distance lie next to
// each other around it, and the earliest of them in the list is the answer.
double ClassIndex::nearest(double value) const
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(value) || sorted_.empty())
        return none;
    const size_t above = static_cast<size_t>(std::lower_bound(sorted_.begin(), sorted_.end(), value) - sorted_.begin());
    auto distance = [&](size_t j) { return std::fabs(value - sorted_[j]); };
    double least = kNoClassDistance;
    if (above < sorted_.size() && distance(above) < least)
        least = distance(above);
    if (above > 0 && distance(above - 1) < least)
        least = distance(above - 1);
    if (!(least < kNoClassDistance))
        return none;
    size_t chosen = sorted_.size();
    for (size_t j = above; j < sorted_.size() && distance(j) == least; j++)
        if (chosen == sorted_.size() || order_[j] < order_[chosen])
            chosen = j;
    for (size_t j = above; j > 0 && distance(j - 1) == least; j--)
        if (chosen == sorted_.size() || order_[j - 1] < order_[chosen])
            chosen = j - 1;
    return sorted_[chosen];
}

double Dataset::getClass(int i) const
{
    if (i < 0 || i >= count())
        return std::numeric_limits<double>::quiet_NaN();
    return getClass(ypoint[i]);
}

bool Dataset::validColumn(int j) const
{
    return count() > 0 && j >= 0 && j < dimension();
}

double Dataset::meanx(int j) const
{
    if (!validColumn(j))
        return -1.0;
    double sum = 0.0;
    for (const std::vector<double>& row : xpoint)
        sum = sum + row[j];
    return sum / count();
}

double Dataset::stdx(int j) const
{
    if (!validColumn(j))
        return -1.0;
    const double mean = meanx(j);
    double sum = 0.0;
    for (const std::vector<double>& row : xpoint)
        sum = sum + (row[j] - mean) * (row[j] - mean);
    return std::sqrt((1.0 / count()) * sum);
}

double Dataset::meany() const
{
    double sum = 0.0;
    for (double y : ypoint)
        sum = sum + y;
    return sum / count();
}

double Dataset::stdy() const
{
    const double mean = meany();
    double sum = 0.0;
    for (double y : ypoint)
        sum = sum + (y - mean) * (y - mean);
    return std::sqrt((1.0 / count()) * sum);
}

namespace {

// Strict comparisons: an earlier value, a NaN in pattern 0 included, stays.
bool replaces(double candidate, double extreme, bool smallest)
{
    return smallest ? candidate < extreme : candidate > extreme;
}

}  // namespace

double Dataset::columnExtreme(int j, bool smallest) const
{
    if (!validColumn(j))
        return std::numeric_limits<double>::quiet_NaN();
    double extreme = xpoint[0][j];
    for (size_t i = 1; i < xpoint.size(); i++)
        if (replaces(xpoint[i][j], extreme, smallest))
            extreme = xpoint[i][j];
    return extreme;
}

double Dataset::targetExtreme(bool smallest) const
{
    if (ypoint.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double extreme = ypoint[0];
    for (size_t i = 1; i < ypoint.size(); i++)
        if (replaces(ypoint[i], extreme, smallest))
            extreme = ypoint[i];
    return extreme;
}

double Dataset::minx(int j) const
{
    return columnExtreme(j, true);
}

double Dataset::maxx(int j) const
{
    return columnExtreme(j, false);
}

double Dataset::miny() const
{
    return targetExtreme(true);
}

double Dataset::maxy() const
{
    return targetExtreme(false);
}

void Dataset::normalizeMinMax()
{
    if (count() == 0)
        return;
    const int d = dimension();
    std::vector<double> lo(d);
    std::vector<double> hi(d);
    for (int j = 0; j < d; j++) {
        lo[j] = minx(j);
        hi[j] = maxx(j);
    }
    const double ylo = miny();
    const double yhi = maxy();
    for (int i = 0; i < count(); i++) {
        for (int j = 0; j < d; j++)
            xpoint[i][j] = (hi[j] - xpoint[i][j]) / (hi[j] - lo[j]);
        ypoint[i] = (yhi - ypoint[i]) / (yhi - ylo);
    }
}

Dataset::~Dataset() = default;

namespace {

// The items of a text file, separated by whitespace, with the line each
// one starts on.
class TokenReader {
public:
    explicit TokenReader(FILE* file) : file_(file) {}

    // Reads the next item into token; false at the end of the file or on a
    // read error (see failed()).
    bool next(std::string& token)
    {
        token.clear();
        int c = skipSpace();
        if (c == EOF)
            return false;
        tokenLine_ = line_;
        while (c != EOF && !isSpace(c)) {
            token.push_back(static_cast<char>(c));
            c = get();
        }
        if (c == '\n')
            line_++;
        return true;
    }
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

// Quotes an item for a message: at most 40 characters, bytes that are not
// printable shown as \xNN so that no file can write to the terminal.
std::string quoted(const std::string& token)
{
    constexpr size_t kShown = 40;
    std::string text = "'";
    for (size_t i = 0; i < token.size() && i < kShown; i++) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7f) {
            text.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    if (token.size() > kShown)
        text += "...";
    return text + "'";
}

bool parseCount(const std::string& token, int& value, std::string& problem)
{
    const char* start = token.c_str();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(start, &end, 10);
    if (token.empty() || end != start + token.size()) {
        problem = quoted(token) + " is not a whole number (the header holds the dimension and the count)";
        return false;
    }
    if (parsed < 0) {
        problem = quoted(token) + " is negative (the header holds the dimension and the count)";
        return false;
    }
    if (errno == ERANGE || parsed > std::numeric_limits<int>::max()) {
        problem = quoted(token) + " is too large (the header holds the dimension and the count)";
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool parseValue(const std::string& token, double& value, std::string& problem)
{
    const char* start = token.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end != start + token.size() || token.empty()) {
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

bool readDataFile(const char* path, Dataset& data, DataFileReport& report)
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
        if (!parseCount(token, number, problem))
            return fail(report, reader.tokenLine(), problem);
        if (&number == &header[0])
            report.headerLine = reader.tokenLine();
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
        if (!parseValue(token, value, problem))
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
    }
    if (reader.failed())
        return fail(report, 0, std::strerror(errno));
    data.xpoint = std::move(rows);
    data.ypoint = std::move(targets);
    data.makePatternClass();
    return true;
}
