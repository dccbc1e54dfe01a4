// The lenient reading of a data file, its statistics and min-max scale, and
// the pattern classes found by marks on the targets in value order.
#include "data/dataset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "data/numbers.h"

namespace {

// A value this far or farther from every class has no class.
constexpr double kNoClassDistance = 1e100;
// A file that ends early is padded to its header's count with as many
// values as it holds, or with this many (512 KiB) when it holds fewer.
constexpr long long kSmallPadding = 1LL << 16;

// Whether fscanf's "%lf", having failed, can go on: at a blank, or at a
// character that a number begins with, which the next read takes. Any other
// character, and the end of the file, fails every later read too.
bool mayReadOn(std::FILE* file)
{
    const int c = std::getc(file);
    if (c == EOF)
        return false;
    std::ungetc(c, file);
    return std::isspace(c) || std::isdigit(c) || (c != '\0' && std::strchr("+-.iInN", c) != nullptr);
}

}  // namespace

Dataset::Dataset() = default;

Dataset::Dataset(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return;
    const CNumericScope cNumbers;
    int d = 0;
    int n = 0;
    if (std::fscanf(file, "%d", &d) != 1 || std::fscanf(file, "%d", &n) != 1 || d < 0 || n < 0) {
        std::fclose(file);
        return;
    }
    const long long width = static_cast<long long>(d) + 1;
    const long long wanted = n * width;
    long long read = 0;
    // A value that cannot be read keeps its 0.0; the reading stops where no
    // later value could be read.
    for (; read < wanted; read++) {
        double value = 0.0;
        const int converted = std::fscanf(file, "%lf", &value);
        if (converted == EOF || (converted == 0 && !mayReadOn(file)))
            break;
        if (read % width < d)
            xpoint.push_back(value);
        else
            ypoint.push_back(value);
    }
    std::fclose(file);
    const long long patterns = wanted - read <= std::max(read, kSmallPadding) ? n : read / width;
    xpoint.resize(static_cast<size_t>(patterns) * static_cast<size_t>(d), 0.0);
    ypoint.resize(static_cast<size_t>(patterns), 0.0);
    columns = d;
    makePatternClass();
}

void Dataset::setData(const std::vector<std::vector<double>>& x, const std::vector<double>& y)
{
    if (x.size() != y.size())
        return;
    const size_t d = x.empty() ? 0 : x[0].size();
    std::vector<double> flat(x.size() * d, 0.0);
    for (size_t i = 0; i < x.size(); i++) {
        const size_t available = x[i].size() < d ? x[i].size() : d;
        std::copy(x[i].begin(), x[i].begin() + static_cast<std::ptrdiff_t>(available), flat.begin() + i * d);
    }
    xpoint = std::move(flat);
    columns = static_cast<int>(d);
    ypoint = y;
    rowWeight.clear();
    oneTarget();
    makePatternClass();
}

void Dataset::setData(int d, std::vector<double>&& inputs, std::vector<double>&& y)
{
    if (d < 0 || inputs.size() != static_cast<size_t>(d) * y.size())
        return;
    xpoint = std::move(inputs);
    columns = d;
    ypoint = std::move(y);
    rowWeight.clear();
    oneTarget();
    makePatternClass();
}

void Dataset::setWeights(std::vector<double> w)
{
    if (!w.empty() && w.size() != ypoint.size())
        return;
    rowWeight = std::move(w);
    revision_++;
}

const std::vector<double>& Dataset::weightList() const
{
    return rowWeight;
}

double Dataset::weight(int i) const
{
    return rowWeight.empty() || i < 0 || i >= count() ? 1.0 : rowWeight[static_cast<size_t>(i)];
}

double Dataset::totalWeight() const
{
    if (rowWeight.empty())
        return count();
    double sum = 0.0;
    for (double w : rowWeight)
        sum = sum + w;
    return sum;
}

int Dataset::weighedCount() const
{
    if (rowWeight.empty())
        return count();
    return static_cast<int>(count() - std::count(rowWeight.begin(), rowWeight.end(), 0.0));
}

void Dataset::oneTarget()
{
    targetRows.clear();
    targets_ = 1;
}

void Dataset::setTargets(int k, std::vector<double>&& rows)
{
    if (k < 1 || rows.size() != static_cast<size_t>(k) * ypoint.size())
        return;
    for (size_t i = 0; i < ypoint.size(); i++)
        ypoint[i] = rows[i * static_cast<size_t>(k)];
    targets_ = k;
    if (k > 1)
        targetRows = std::move(rows);
    else
        targetRows.clear();
    makePatternClass();
}

void Dataset::takeRows(const Dataset& from, const std::vector<int>& rows)
{
    const int d = from.dimension();
    const int k = from.targetCount();
    std::vector<double> inputs;
    std::vector<double> y;
    std::vector<double> targets;
    std::vector<double> w;
    inputs.reserve(rows.size() * static_cast<size_t>(d));
    y.reserve(rows.size());
    for (int i : rows) {
        if (i < 0 || i >= from.count())
            continue;
        const double* row = from.xRow(i);
        inputs.insert(inputs.end(), row, row + d);
        y.push_back(from.ypoint[static_cast<size_t>(i)]);
        if (k > 1)
            targets.insert(targets.end(), from.targetRows.begin() + static_cast<std::ptrdiff_t>(i) * k,
                           from.targetRows.begin() + static_cast<std::ptrdiff_t>(i + 1) * k);
        if (from.weighted())
            w.push_back(from.rowWeight[static_cast<size_t>(i)]);
    }
    setData(d, std::move(inputs), std::move(y));
    if (k > 1)
        setTargets(k, std::move(targets));
    rowWeight = std::move(w);
}

void Dataset::saveData(const char* path) const
{
    FILE* file = std::fopen(path, "w");
    if (file == nullptr)
        return;
    const CNumericScope cNumbers;
    if (targets_ > 1)
        std::fprintf(file, "targets %d\n", targets_);
    std::fprintf(file, "%d\n%d\n", dimension(), count());
    for (int i = 0; i < count(); i++) {
        const double* row = xRow(i);
        for (int j = 0; j < columns; j++)
            std::fprintf(file, "%lf ", row[j]);
        for (int k = 1; k < targets_; k++)
            std::fprintf(file, "%lf ", getYPoint(i, k - 1));
        std::fprintf(file, "%lf\n", getYPoint(i, targets_ - 1));
    }
    std::fclose(file);
}

unsigned long long Dataset::revision() const
{
    return revision_;
}

std::vector<double> Dataset::getXPoint(int i) const
{
    if (ypoint.empty())
        return {};
    const double* row = xRow(i < 0 || i >= count() ? 0 : i);
    return std::vector<double>(row, row + columns);
}

int Dataset::targetCount() const
{
    return targets_;
}

double Dataset::getYPoint(int i, int k) const
{
    if (k < 0 || k >= targets_ || i < 0 || i >= count())
        return -1.0;
    if (targets_ == 1)
        return ypoint[i];
    return targetRows[static_cast<size_t>(i) * static_cast<size_t>(targets_) + static_cast<size_t>(k)];
}

std::vector<double> Dataset::targetValues() const
{
    return targets_ == 1 ? ypoint : targetRows;
}

namespace {

// Marks on the positions 0 to n - 1, with the nearest marked position on
// either side of any position found in a few word operations: a tree of
// 64-bit words, each bit of a level saying whether a word below holds a
// mark. It takes n / 8 bytes and a little more.
class Marks {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit Marks(std::size_t n)
    {
        std::size_t words = n;
        do {
            words = (words + 63) / 64;
            levels_.emplace_back(words, 0);
        } while (words > 1);
    }

    void mark(std::size_t position)
    {
        for (std::vector<uint64_t>& level : levels_) {
            level[position / 64] |= uint64_t{1} << (position % 64);
            position /= 64;
        }
    }

    // The first marked position from `position` on, or kNone.
    std::size_t firstFrom(std::size_t position) const { return firstFrom(0, position); }
    // The last marked position before `position`, or kNone.
    std::size_t lastBefore(std::size_t position) const
    {
        return position == 0 ? kNone : lastUpTo(0, position - 1);
    }

private:
    std::size_t firstFrom(std::size_t level, std::size_t position) const
    {
        const std::vector<uint64_t>& words = levels_[level];
        std::size_t word = position / 64;
        if (word >= words.size())
            return kNone;
        uint64_t bits = words[word] & (~uint64_t{0} << (position % 64));
        if (bits == 0) {
            if (level + 1 == levels_.size())
                return kNone;
            word = firstFrom(level + 1, word + 1);
            if (word == kNone)
                return kNone;
            bits = words[word];
        }
        return word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    }

    std::size_t lastUpTo(std::size_t level, std::size_t position) const
    {
        const std::vector<uint64_t>& words = levels_[level];
        std::size_t word = position / 64;
        uint64_t bits = words[word] & (~uint64_t{0} >> (63 - position % 64));
        if (bits == 0) {
            if (word == 0)
                return kNone;
            word = lastUpTo(level + 1, word - 1);
            if (word == kNone)
                return kNone;
            bits = words[word];
        }
        return word * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
    }

    std::vector<std::vector<uint64_t>> levels_;
};

// Whether a class (a marked value of `values`, which are in value order and
// distinct) lies within the tolerance of values[at]. Rounding is monotonic,
// so |c - y| grows with the distance of c from y on either side: the nearest
// class above and the nearest below decide, as a walk through every class
// would.
bool absorbed(const std::vector<double>& values, const Marks& classes, std::size_t at)
{
    const double y = values[at];
    const std::size_t above = classes.firstFrom(at);
    if (above != Marks::kNone && std::fabs(values[above] - y) < ClassIndex::kTolerance)
        return true;
    const std::size_t below = classes.lastBefore(at);
    return below != Marks::kNone && std::fabs(values[below] - y) < ClassIndex::kTolerance;
}

// A NaN or an infinity is within the tolerance of nothing (the difference
// of two equal infinities is NaN): every such target is a class of its own.
bool alwaysAClass(double y)
{
    return !std::isfinite(y);
}

// The finite targets, in value order, each value once.
std::vector<double> distinctFinite(const std::vector<double>& targets)
{
    std::vector<double> values;
    values.reserve(targets.size());
    for (double y : targets)
        if (!alwaysAClass(y))
            values.push_back(y);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// The same for targets of a few values, as those of classes are, without
// a sort of every target; empty when they hold more.
std::vector<double> fewDistinctFinite(const std::vector<double>& targets)
{
    constexpr std::size_t kFew = 16;
    std::vector<double> values;
    for (double y : targets) {
        if (alwaysAClass(y) || std::find(values.begin(), values.end(), y) != values.end())
            continue;
        if (values.size() == kFew)
            return {};
        values.push_back(y);
    }
    std::sort(values.begin(), values.end());
    return values;
}

std::size_t placeOf(const std::vector<double>& values, double y)
{
    return static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), y) - values.begin());
}

// Which targets become classes, in target order: a target becomes a class
// unless an earlier class lies within the tolerance. The classes so far are
// marks on the distinct finite targets in value order: 8 bytes a target,
// given back before the list of classes is made.
std::vector<bool> targetsThatAreClasses(const std::vector<double>& targets)
{
    std::vector<double> values = fewDistinctFinite(targets);
    if (values.empty())
        values = distinctFinite(targets);
    Marks classes(values.size());
    // A value met again is no class: marks only grow, so it is absorbed by
    // what absorbed it then, or by its own mark.
    std::vector<bool> met(values.size(), false);
    std::vector<bool> isClass(targets.size(), true);
    for (std::size_t i = 0; i < targets.size(); i++) {
        if (alwaysAClass(targets[i]))
            continue;
        const std::size_t at = placeOf(values, targets[i]);
        if (met[at] || absorbed(values, classes, at))
            isClass[i] = false;
        else
            classes.mark(at);
        met[at] = true;
    }
    return isClass;
}

}  // namespace

ClassIndex::ClassIndex(std::vector<double> classes) : classes_(std::move(classes))
{
    for (std::size_t k = 0; k < classes_.size(); k++)
        if (!std::isnan(classes_[k]))
            order_.push_back(k);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return classes_[a] < classes_[b]; });
}

// By monotonic rounding the least distance is that of a neighbour of the
// value in value order; the classes at exactly that distance lie next to
// each other around it, and the earliest of them in the list is the answer.
double ClassIndex::nearest(double value) const
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(value) || order_.empty())
        return none;
    const std::size_t above = static_cast<std::size_t>(
        std::lower_bound(order_.begin(), order_.end(), value,
                         [&](std::size_t k, double v) { return classes_[k] < v; }) -
        order_.begin());
    auto distance = [&](std::size_t j) { return std::fabs(value - classes_[order_[j]]); };
    double least = kNoClassDistance;
    if (above < order_.size() && distance(above) < least)
        least = distance(above);
    if (above > 0 && distance(above - 1) < least)
        least = distance(above - 1);
    if (!(least < kNoClassDistance))
        return none;
    std::size_t chosen = std::numeric_limits<std::size_t>::max();
    for (std::size_t j = above; j < order_.size() && distance(j) == least; j++)
        chosen = std::min(chosen, order_[j]);
    for (std::size_t j = above; j > 0 && distance(j - 1) == least; j--)
        chosen = std::min(chosen, order_[j - 1]);
    return classes_[chosen];
}

void Dataset::makePatternClass()
{
    revision_++;
    patternClass = ClassIndex(std::vector<double>());
    const std::vector<bool> isClass = targetsThatAreClasses(ypoint);
    std::vector<double> classes;
    classes.reserve(static_cast<std::size_t>(std::count(isClass.begin(), isClass.end(), true)));
    for (std::size_t i = 0; i < ypoint.size(); i++)
        if (isClass[i])
            classes.push_back(ypoint[i]);
    patternClass = ClassIndex(std::move(classes));
}

std::vector<double> Dataset::getPatternClass()
{
    return patternClass.classes();
}

double Dataset::getClass(double value) const
{
    return patternClass.nearest(value);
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
    for (int i = 0; i < count(); i++)
        sum = sum + xRow(i)[j];
    return sum / count();
}

double Dataset::stdx(int j) const
{
    if (!validColumn(j))
        return -1.0;
    const double mean = meanx(j);
    double sum = 0.0;
    for (int i = 0; i < count(); i++)
        sum = sum + (xRow(i)[j] - mean) * (xRow(i)[j] - mean);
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
    double extreme = xRow(0)[j];
    for (int i = 1; i < count(); i++)
        if (replaces(xRow(i)[j], extreme, smallest))
            extreme = xRow(i)[j];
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
    revision_++;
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
        double* row = xpoint.data() + static_cast<size_t>(i) * static_cast<size_t>(d);
        for (int j = 0; j < d; j++)
            row[j] = (hi[j] - row[j]) / (hi[j] - lo[j]);
        ypoint[i] = (yhi - ypoint[i]) / (yhi - ylo);
    }
}

Dataset::~Dataset() = default;
