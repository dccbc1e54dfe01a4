/*
 * Keeps a set of patterns as one flat array of inputs, row after row, beside a parallel array of
 * targets, and answers lookups, class queries and statistics on them. Row i starts at i * columns,
 * so the inputs must hold exactly count() * columns values. The file constructor and both setData
 * forms fill the arrays and then call makePatternClass, which derives the class list that getClass
 * searches. Refused input leaves the arrays as they were. The statistics are computed afresh on
 * each call, and normalizeMinMax rewrites inputs and targets in place.
 */
#include "dataset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

#include "numbers.h"

namespace {

// Targets closer than this belong to the same pattern class.
constexpr double kClassTolerance = 1e-5;
// A value farther than this from every class has no class.
constexpr double kNoClassDistance = 1e100;

}  // namespace

Dataset::Dataset() = default;

Dataset::Dataset(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return;
    // Without this, fscanf in a decimal-comma locale would stop at the point of "0.5" and leave
    // the rest for the next value.
    const CNumericScope cNumbers;
    int d = 0;
    int n = 0;
    // The dimension comes first, then the count. Negative numbers have to be refused here, since
    // resize would take them as huge unsigned sizes.
    if (std::fscanf(file, "%d", &d) != 1 || std::fscanf(file, "%d", &n) != 1 || d < 0 || n < 0) {
        std::fclose(file);
        return;
    }
    ypoint.resize(n, 0.0);
    // The casts come before the product: 100000 patterns of 50000 inputs make 5e9 values, more
    // than an int holds.
    xpoint.resize(static_cast<size_t>(n) * static_cast<size_t>(d), 0.0);
    columns = d;
    for (int i = 0; i < n; i++) {
        double* row = xpoint.data() + static_cast<size_t>(i) * d;
        // Results are not examined: a value that cannot be read keeps its 0.0.
        for (int j = 0; j < d; j++)
            (void)std::fscanf(file, "%lf", &row[j]);
        (void)std::fscanf(file, "%lf", &ypoint[i]);
    }
    std::fclose(file);
    makePatternClass();
}

// The first row sets the width: shorter rows are filled up with 0.0 and longer ones cut. Rows
// {1,2}, {3}, {4,5,6} become 1 2 3 0 4 5. If the numbers of rows and targets differ, nothing
// changes.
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
    makePatternClass();
}

// Takes over the caller's buffers without copying the values. The sizes are checked before either
// vector is moved from, so a refused call leaves both the caller's vectors and this set intact.
// The test for a negative d comes first because the cast would turn it into a huge size.
void Dataset::setData(int d, std::vector<double>&& inputs, std::vector<double>&& y)
{
    if (d < 0 || inputs.size() != static_cast<size_t>(d) * y.size())
        return;
    xpoint = std::move(inputs);
    columns = d;
    ypoint = std::move(y);
    makePatternClass();
}

// Writes the layout the file constructor reads: dimension, count, then one line per pattern with
// its inputs and its target last.
void Dataset::saveData(const char* path) const
{
    FILE* file = std::fopen(path, "w");
    if (file == nullptr)
        return;
    const CNumericScope cNumbers;
    std::fprintf(file, "%d\n%d\n", dimension(), count());
    for (int i = 0; i < count(); i++) {
        const double* row = xRow(i);
        for (int j = 0; j < columns; j++)
            std::fprintf(file, "%lf ", row[j]);
        std::fprintf(file, "%lf\n", ypoint[i]);
    }
    std::fclose(file);
}

int Dataset::count() const
{
    return static_cast<int>(ypoint.size());
}

// An empty set has dimension 0 even when columns is not 0, as after a file whose header is "5 0".
int Dataset::dimension() const
{
    return ypoint.empty() ? 0 : columns;
}

// An index out of range yields pattern 0 here, whereas xRow gives null and getYPoint gives -1.0.
// Only an empty set gives an empty vector.
std::vector<double> Dataset::getXPoint(int i) const
{
    if (ypoint.empty())
        return {};
    const double* row = xRow(i < 0 || i >= count() ? 0 : i);
    return std::vector<double>(row, row + columns);
}

// The pointer leads into xpoint itself, so it must not be used after setData has replaced the
// array.
const double* Dataset::xRow(int i) const
{
    if (i < 0 || i >= count())
        return nullptr;
    return xpoint.data() + static_cast<size_t>(i) * static_cast<size_t>(columns);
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
    // A NaN has no place in the set's order, so it must not reach lower_bound.
    if (std::isnan(y))
        return false;
    const auto above = classes.lower_bound(y);
    if (above != classes.end() && std::fabs(*above - y) < kClassTolerance)
        return true;
    // The test against begin() guards std::prev, which has nothing to step back to there. When
    // above is end(), prev gives the largest class.
    return above != classes.begin() && std::fabs(*std::prev(above) - y) < kClassTolerance;
}

}  // namespace

// The first target of a group stands for its class, so the result depends on pattern order. With
// targets 0, 0.000008 and 0.000016, the second is absorbed by 0, but the third is 0.000016 away
// from 0 and starts a new class. The set serves only the search; patternClass keeps the order of
// appearance.
void Dataset::makePatternClass()
{
    patternClass.clear();
    std::set<double> classes;
    for (double y : ypoint) {
        if (absorbed(classes, y))
            continue;
        patternClass.push_back(y);
        // A NaN would break the set's ordering, so it goes into the list alone, and each NaN
        // target adds an entry of its own.
        if (!std::isnan(y))
            classes.insert(y);
    }
}

std::vector<double> Dataset::getPatternClass()
{
    return patternClass;
}

// Picks the nearest class; on a tie the one listed earlier stays, because the comparison is
// strict. A NaN distance compares false, so a NaN value, like an empty class list, gives NaN.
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

double Dataset::getClass(int i) const
{
    if (i < 0 || i >= count())
        return std::numeric_limits<double>::quiet_NaN();
    return getClass(ypoint[i]);
}

// Demanding at least one pattern also keeps meanx and stdx from dividing by zero and lets
// columnExtreme start at row 0.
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

// Divides by the count, not by the count less one: values 1 and 3 have mean 2 and squares summing
// to 2, which gives 1.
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

// An empty set gives 0.0 / 0, a NaN, unlike meanx with its -1.0; stdy then gives NaN as well.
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

// Maps the largest value to 0 and the smallest to 1: a column of 2, 4, 6 becomes 1, 0.5, 0. All
// bounds are taken before the first row changes, since minx and maxx scan the live values.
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
        double* row = xpoint.data() + static_cast<size_t>(i) * static_cast<size_t>(d);
        for (int j = 0; j < d; j++)
            row[j] = (hi[j] - row[j]) / (hi[j] - lo[j]);
        ypoint[i] = (yhi - ypoint[i]) / (yhi - ylo);
    }
}

Dataset::~Dataset() = default;
