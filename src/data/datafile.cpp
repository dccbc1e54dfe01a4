// The strict data file: the header, the patterns, the values after the last
// one, each fault at its line.
#include "data/datafile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "data/numbers.h"
#include "data/quoting.h"
#include "threads/threadpool.h"

namespace {

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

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

// The bytes of the file after the header, those the reader holds ahead
// included; -1 for a file of no size (a pipe).
long long bytesAfterHeader(const ItemReader& reader, FILE* file)
{
    const long long unread = bytesLeft(file);
    return unread < 0 ? -1 : unread + static_cast<long long>(reader.bytesAhead());
}

}  // namespace

bool readNumberItem(std::string_view item, double& value, std::string& problem)
{
    if (item.size() > kMaxItemLength || !readDouble(item, value)) {
        problem = quoted(std::string(item)) + " is not a number";
        return false;
    }
    if (!std::isfinite(value)) {
        problem = quoted(std::string(item)) + " is not a finite number";
        return false;
    }
    return true;
}

namespace {

// Large enough that a read costs little beside what it brings.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

}  // namespace

// The block holds an item too long by one character and as much again
// after it, so that every read brings something.
ItemReader::ItemReader(FILE* file, std::size_t maxLength)
    : file_(file), maxLength_(maxLength), block_(std::max(kBlockBytes, 2 * (maxLength + 1)))
{
}

bool ItemReader::next(std::string& item)
{
    std::string_view view;
    const bool read = next(view);
    item.assign(view);
    return read;
}

bool ItemReader::next(std::string_view& item)
{
    item = std::string_view();
    if (!skipSpace())
        return false;
    itemLine_ = line_;
    const std::size_t length = itemLength();
    item = std::string_view(block_.data() + position_, length);
    position_ += length;
    if (tooLong(item))
        return true;
    // The whitespace that ends the item is taken with it; none at the end
    // of the file.
    const char after = position_ < end_ ? block_[position_++] : '\0';
    lineBreakAfterItem_ = isLineBreak(after);
    if (after == '\n')
        line_++;
    return true;
}

bool ItemReader::tooLong(std::string_view item) const
{
    return item.size() > maxLength_;
}

bool ItemReader::failed() const
{
    return std::ferror(file_) != 0;
}

bool ItemReader::isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Passes over the whitespace before the next item; false at the end of the
// file.
bool ItemReader::skipSpace()
{
    while (true) {
        for (; position_ < end_; position_++) {
            const char c = block_[position_];
            if (!isSpace(c))
                return true;
            lineBreakAfterItem_ = lineBreakAfterItem_ || isLineBreak(c);
            if (c == '\n')
                line_++;
        }
        if (!refill())
            return false;
    }
}

// The length of the item that starts at position_, at most one character
// beyond maxLength, all of it in the block.
std::size_t ItemReader::itemLength()
{
    std::size_t length = 0;
    while (true) {
        const char* const item = block_.data() + position_;
        const std::size_t available = end_ - position_;
        const std::size_t most = std::min(available, maxLength_ + 1);
        while (length < most && !isSpace(item[length]))
            length++;
        if (length < available || length > maxLength_ || !refill())
            return length;
    }
}

// Moves what no item has reached to the start of the block and reads after
// it; false when the file gave nothing more.
bool ItemReader::refill()
{
    std::memmove(block_.data(), block_.data() + position_, end_ - position_);
    end_ -= position_;
    position_ = 0;
    const std::size_t got = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
    end_ += got;
    return got > 0;
}

namespace {

// The word that opens the data file of several targets.
const char kTargetsWord[] = "targets";

// The next item of the header into token; false with the report filled at
// the end of the file.
bool nextHeaderItem(ItemReader& reader, std::string& token, DataFileReport& report)
{
    if (reader.next(token))
        return true;
    if (reader.failed())
        return fail(report, 0, std::strerror(errno));
    return fail(report, reader.line(), "the file ends inside the header (the dimension and the count)");
}

// The K of a "targets K" line; false with the report filled for one that
// is not a count from 2 to the layout's most, or a layout of one target.
bool readTargetCount(ItemReader& reader, const DataFileLayout& layout, int& targets, DataFileReport& report)
{
    std::string token;
    std::string problem;
    if (!nextHeaderItem(reader, token, report))
        return false;
    if (!parseCount(token, reader.tooLong(token), targets, problem))
        return fail(report, reader.line(), problem);
    if (targets < 2 || targets > layout.maxTargets) {
        return fail(report, reader.line(),
                    "a file of several targets has 2 to " + std::to_string(layout.maxTargets) + ", not " + token);
    }
    if (layout.classLimit > 0 || !layout.targets)
        return fail(report, reader.line(), "the file holds several targets, which this reading does not take");
    return true;
}

// Reads the dimension and the count into header, after a "targets K" line
// into targets when the file opens with one; false with the report filled
// when they are not whole numbers the layout takes.
bool readHeader(ItemReader& reader, const DataFileLayout& layout, int (&header)[2], int& targets,
                DataFileReport& report)
{
    std::string token;
    for (int& number : header) {
        if (!nextHeaderItem(reader, token, report))
            return false;
        if (&number == &header[0] && targets == 1 && token == kTargetsWord) {
            if (!readTargetCount(reader, layout, targets, report) || !nextHeaderItem(reader, token, report))
                return false;
        }
        std::string problem;
        if (!parseCount(token, reader.tooLong(token), number, problem))
            return fail(report, reader.line(), problem);
        if (&number == &header[0]) {
            report.headerLine = reader.line();
            report.dimension = number;
            if (number > layout.maxDimension) {
                return fail(report, reader.line(),
                            "the dimension " + token + " is more than " + std::to_string(layout.maxDimension) +
                                ", the most this reader was asked to take");
            }
        }
    }
    if (header[1] == 0)
        return fail(report, reader.line(), "the file holds no pattern");
    if (header[0] == 0 && !layout.targets)
        return fail(report, reader.line(), "the dimension is 0: patterns without a target hold no value");
    return true;
}

// The patterns as they are read: the inputs row after row, the targets.
struct Patterns {
    std::vector<double> inputs;
    std::vector<double> targets;
};

bool isClassNumber(double target)
{
    return target >= 0.0 && std::floor(target) == target;
}

bool isClassBelow(double target, int limit)
{
    return isClassNumber(target) && target < limit;
}

// Why target is not a class number below limit; empty when it is one.
std::string classProblem(std::string_view item, double target, int limit)
{
    if (!isClassNumber(target))
        return "target " + std::string(item) + " is not a class number";
    if (target >= limit)
        return "target " + std::string(item) + " is not a class number below " + std::to_string(limit);
    return "";
}

// Reads the n patterns after the header; false with the report filled when
// a value is not a finite number, a target not a class number the layout
// takes, or the file ends first.
bool readPatterns(ItemReader& reader, FILE* file, int d, int n, int targets, const DataFileLayout& layout,
                  Patterns& patterns, DataFileReport& report)
{
    const bool withTargets = layout.targets;
    const long long width = static_cast<long long>(d) + (withTargets ? targets : 0);
    const long long needed = n * width;
    // The size only reserves: a file that grows while it is read holds more
    // than it did, and a header that the file cannot hold is sized for nothing.
    const long long left = bytesAfterHeader(reader, file);
    if (left >= 0 && fitsInSize(needed, left)) {
        patterns.inputs.reserve(static_cast<size_t>(n) * static_cast<size_t>(d));
        patterns.targets.reserve(n);
    }
    long long found = 0;
    std::string_view token;
    for (long long column = 0; found < needed && reader.next(token); column = column + 1 == width ? 0 : column + 1) {
        double value = 0.0;
        std::string problem;
        if (!readNumberItem(token, value, problem))
            return fail(report, reader.line(), problem);
        found++;
        if (column == 0 && !withTargets)
            patterns.targets.push_back(0.0);
        if (column < d) {
            patterns.inputs.push_back(value);
            continue;
        }
        if (layout.classLimit > 0) {
            const std::string classless = classProblem(token, value, layout.classLimit);
            if (!classless.empty())
                return fail(report, reader.line(), classless);
        }
        patterns.targets.push_back(value);
    }
    if (reader.failed())
        return fail(report, 0, std::strerror(errno));
    if (found < needed) {
        return fail(report, reader.line(),
                    "the file ends after " + std::to_string(found) + " of the " + std::to_string(needed) +
                        " values that count " + std::to_string(n) + " and dimension " + std::to_string(d) +
                        (targets > 1 ? " with " + std::to_string(targets) + " targets" : "") + " call for");
    }
    return true;
}

// Counts the items after the last pattern into the report.
bool countIgnored(ItemReader& reader, DataFileReport& report)
{
    std::string_view token;
    while (reader.next(token)) {
        if (report.ignoredValues == 0)
            report.ignoredLine = reader.line();
        report.ignoredValues++;
        // An endless item (a device, a pipe) is not read to its end.
        if (reader.tooLong(token))
            break;
    }
    return !reader.failed() || fail(report, 0, std::strerror(errno));
}

// Files smaller than this are read through the item reader's blocks:
// holding them whole and starting threads would cost more than it saves.
constexpr long long kLeastWholeBytes = 1 << 20;

// The first place from `from` at whitespace or the end: no item runs
// across it.
size_t itemBoundary(std::string_view text, size_t from)
{
    while (from < text.size() && !isSpace(text[from]))
        from++;
    return from;
}

// The items that start in [first, last) of text. By a table, as the tests
// of the characters one by one cost more than the rest of the count.
long long countItems(std::string_view text, size_t first, size_t last)
{
    static const auto kSpaces = [] {
        std::array<unsigned char, 256> spaces{};
        for (int c = 0; c < 256; c++)
            spaces[static_cast<size_t>(c)] = isSpace(static_cast<char>(c)) ? 1 : 0;
        return spaces;
    }();
    const auto spaceAt = [&](size_t at) { return kSpaces[static_cast<unsigned char>(text[at])]; };
    long long items = 0;
    unsigned char before = first == 0 ? 1 : spaceAt(first - 1);
    for (size_t at = first; at < last; at++) {
        const unsigned char space = spaceAt(at);
        items += before & (space ^ 1);
        before = space;
    }
    return items;
}

// Where the values of the patterns go, with what the targets are checked by.
struct PatternSink {
    double* inputs;
    double* targets;
    long long d;
    long long width;  // values a pattern
    long long targetsEach;
    long long values;  // of all the patterns
    int classLimit;
};

// The item that starts at `at`: its end and its value; false when it is
// not a number the data file takes. The short form is read straight from
// the text, the rest once the item's end is found.
bool readItemAt(std::string_view text, size_t& at, double& value)
{
    const size_t start = at;
    const size_t taken = readShortDecimalPrefix(std::string_view(text.data() + start, text.size() - start), value);
    at = start + taken;
    if (taken > 0 && (at == text.size() || isSpace(text[at])))
        return true;
    at = itemBoundary(text, start);
    std::string unused;
    return readNumberItem(text.substr(start, at - start), value, unused);
}

// Reads the items of text that start in [first, last), the first of them
// the value of index `index` in the file, into their places; the index
// after the last one read, or -1 at one that is not a value the layout
// takes or is beyond the last pattern, which the item reader then reports.
long long parsePart(std::string_view text, size_t first, size_t last, long long index, const PatternSink& sink)
{
    long long row = index / sink.width;
    long long column = index % sink.width;
    size_t at = first == 0 ? 0 : itemBoundary(text, first - 1);
    for (;; index++) {
        while (at < text.size() && isSpace(text[at]))
            at++;
        if (at >= last)
            return index;
        double value = 0.0;
        if (index == sink.values || !readItemAt(text, at, value))
            return -1;
        if (column < sink.d) {
            sink.inputs[row * sink.d + column] = value;
        } else {
            if (sink.classLimit > 0 && !isClassBelow(value, sink.classLimit))
                return -1;
            sink.targets[row * sink.targetsEach + column - sink.d] = value;
        }
        if (++column == sink.width) {
            column = 0;
            row++;
        }
    }
}

// Where part `part` of `parts` of `size` bytes starts; part `parts`, the end.
size_t partStart(size_t size, int part, int parts)
{
    return part == parts ? size : size / static_cast<size_t>(parts) * static_cast<size_t>(part);
}

// Reads `size` bytes of the file from `offset` into `bytes`; false when
// the file gives fewer, as one cut short while it is read does.
bool readBytes(int descriptor, long long offset, char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t got = pread(descriptor, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// The storage of the n patterns, made before they are read, and where
// each value goes in it.
PatternSink storageFor(int d, int n, int targets, const DataFileLayout& layout, Patterns& patterns)
{
    const long long targetsEach = layout.targets ? targets : 0;
    patterns.inputs.assign(static_cast<size_t>(n) * static_cast<size_t>(d), 0.0);
    patterns.targets.assign(static_cast<size_t>(n) * static_cast<size_t>(layout.targets ? targets : 1), 0.0);
    return PatternSink{patterns.inputs.data(), patterns.targets.data(), d, d + targetsEach, targetsEach,
                       static_cast<long long>(n) * (d + targetsEach), layout.classLimit};
}

// The patterns of the `size` bytes of the file from `offset` read by one
// thread, a block at a time: each block is parsed up to its last
// whitespace and the rest, the start of an item, carried into the next.
bool readPatternsInBlocks(int descriptor, long long offset, size_t size, const PatternSink& sink)
{
    std::vector<char> block(kBlockBytes + kMaxItemLength + 1);
    size_t carried = 0;
    long long index = 0;
    for (size_t read = 0; read < size;) {
        const size_t got = std::min(kBlockBytes, size - read);
        if (!readBytes(descriptor, offset + static_cast<long long>(read), block.data() + carried, got))
            return false;
        read += got;
        const std::string_view text(block.data(), carried + got);
        size_t cut = text.size();
        while (read < size && cut > 0 && !isSpace(text[cut - 1]))
            cut--;
        carried = text.size() - cut;
        if (carried > kMaxItemLength)
            return false;
        index = parsePart(text.substr(0, cut), 0, cut, index, sink);
        if (index < 0)
            return false;
        std::memmove(block.data(), block.data() + cut, carried);
    }
    return index == sink.values;
}

// Reads the n patterns of the `size` bytes of the file from `offset`, what
// follows the header, shared out over the pool's threads (a pool of one
// reads them in blocks): each reads its part of the bytes, counts the items
// that start in it, so that each knows where its values go, and reads them
// into storage made before. Each thread is the first to touch its part of
// the bytes. False with nothing said
// when the bytes are not the n patterns with nothing after them: the item
// reader finds what they are and reports it.
bool readSharedPatterns(int descriptor, long long offset, size_t size, int d, int n, int targets,
                        const DataFileLayout& layout, ThreadPool& pool, Patterns& patterns)
{
    const int parts = pool.threads();
    const long long values = static_cast<long long>(n) * (d + (layout.targets ? targets : 0));
    if (!fitsInSize(values, static_cast<long long>(size)))
        return false;
    if (parts == 1)
        return readPatternsInBlocks(descriptor, offset, size, storageFor(d, n, targets, layout, patterns));
    // Without room for the bytes, the item reader's blocks still fit.
    const std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
    if (!bytes)
        return false;
    const std::string_view text(bytes.get(), size);
    const auto start = [&](int part) { return partStart(size, part, parts); };
    std::vector<char> done(static_cast<size_t>(parts), 0);
    pool.run([&](int part) {
        done[part] = readBytes(descriptor, offset + static_cast<long long>(start(part)), bytes.get() + start(part),
                               start(part + 1) - start(part));
    });
    const auto allDone = [&] { return std::all_of(done.begin(), done.end(), [](char one) { return one != 0; }); };
    std::vector<long long> firsts(static_cast<size_t>(parts) + 1, 0);
    if (allDone())
        pool.run([&](int part) { firsts[part + 1] = countItems(text, start(part), start(part + 1)); });
    for (int part = 0; part < parts; part++)
        firsts[part + 1] += firsts[part];
    if (!allDone() || firsts[parts] != values)
        return false;
    const PatternSink sink = storageFor(d, n, targets, layout, patterns);
    pool.run([&](int part) {
        done[part] = parsePart(text, start(part), start(part + 1), firsts[part], sink) == firsts[part + 1];
    });
    return allDone();
}

// Reads the patterns after the header as readSharedPatterns does when the
// file is a regular one large enough to be worth it; false, the reader
// untouched, when they are not read so.
bool readWholePatterns(const ItemReader& reader, FILE* file, int d, int n, int targets,
                       const DataFileLayout& layout, Patterns& patterns)
{
    const long long size = bytesAfterHeader(reader, file);
    if (size < 0 || !ThreadPool::worthSharing(size, kLeastWholeBytes))
        return false;
    ThreadPool pool(layout.threads);
    return readSharedPatterns(fileno(file), std::ftell(file) - static_cast<long long>(reader.bytesAhead()),
                              static_cast<size_t>(size), d, n, targets, layout, pool, patterns);
}

}  // namespace

std::string ignoredValuesWarning(const DataFileReport& report)
{
    return std::to_string(report.ignoredValues) + (report.ignoredValues == 1 ? " value" : " values") +
           " after the last pattern ignored";
}

bool readDataFile(const char* path, Dataset& data, DataFileReport& report, const DataFileLayout& layout)
{
    report = DataFileReport();
    OpenFile open(path);
    if (open.file == nullptr)
        return fail(report, 0, std::strerror(errno));
    ItemReader reader(open.file);
    int header[2] = {0, 0};
    int targets = 1;
    Patterns patterns;
    if (!readHeader(reader, layout, header, targets, report))
        return false;
    report.direct = readWholePatterns(reader, open.file, header[0], header[1], targets, layout, patterns);
    if (!report.direct) {
        patterns = Patterns();
        if (!readPatterns(reader, open.file, header[0], header[1], targets, layout, patterns, report) ||
            !countIgnored(reader, report))
            return false;
    }
    if (targets == 1) {
        data.setData(header[0], std::move(patterns.inputs), std::move(patterns.targets));
        return true;
    }
    std::vector<double> first(static_cast<size_t>(header[1]));
    for (size_t i = 0; i < first.size(); i++)
        first[i] = patterns.targets[i * static_cast<size_t>(targets)];
    data.setData(header[0], std::move(patterns.inputs), std::move(first));
    data.setTargets(targets, std::move(patterns.targets));
    return true;
}
