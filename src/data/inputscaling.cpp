// The input and target maps fitted and applied, in halves where a difference
// overflows; the errors in the targets' own units.
#include "data/inputscaling.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "problems/rowweight.h"

namespace {

// data's patterns of a weight other than 0, in kept when some weigh 0: a
// pattern of weight 0 takes no part in a fit, as if it were dropped.
const Dataset& weighedPatterns(const Dataset& data, Dataset& kept)
{
    // The reference returned is to data itself when no pattern weighs 0, which saves a copy, and
    // to kept otherwise, so both must outlive its use. The callers declare kept beside the
    // reference for that reason.
    if (data.weighedCount() == data.count())
        return data;
    std::vector<int> rows;
    for (int i = 0; i < data.count(); i++)
        if (data.weight(i) != 0.0)
            rows.push_back(i);
    kept.takeRows(data, rows);
    return kept;
}

}  // namespace

InputScaling::InputScaling() = default;

InputScaling::InputScaling(const std::vector<double>& low, const std::vector<double>& high)
{
    // Bounds of unequal length leave both vectors empty: columns() is then 0 and map() passes
    // every value through.
    if (low.size() != high.size())
        return;
    minimum = low;
    maximum = high;
}

namespace {

// The extremes of each column of n rows of the first row's length;
// rowAt(i) gives row i.
template <class RowAt>
InputScaling fitRows(int n, size_t d, RowAt rowAt)
{
    // Without this return rowAt(0) below would be asked for a row that does not exist.
    if (n == 0)
        return InputScaling();
    std::vector<double> low(rowAt(0), rowAt(0) + d);
    std::vector<double> high = low;
    for (int i = 0; i < n; i++) {
        const double* row = rowAt(i);
        for (size_t j = 0; j < d; j++) {
            low[j] = std::min(low[j], row[j]);
            high[j] = std::max(high[j], row[j]);
        }
    }
    return InputScaling(low, high);
}

}  // namespace

InputScaling InputScaling::fit(const std::vector<std::vector<double>>& rows)
{
    // The first row sets the width, so each later row must hold at least as many values.
    const size_t d = rows.empty() ? 0 : rows[0].size();
    return fitRows(static_cast<int>(rows.size()), d, [&](int i) { return rows[i].data(); });
}

InputScaling InputScaling::fit(const Dataset& all)
{
    Dataset kept;
    const Dataset& data = weighedPatterns(all, kept);
    return fitRows(data.count(), static_cast<size_t>(data.dimension()), [&](int i) { return data.xRow(i); });
}

int InputScaling::columns() const
{
    return static_cast<int>(minimum.size());
}

std::vector<double> InputScaling::getMinimum() const
{
    return minimum;
}

std::vector<double> InputScaling::getMaximum() const
{
    return maximum;
}

// The fitted range goes to 0..1, and a value outside it lands outside 0..1, as nothing is clipped:
// with bounds 10 and 30, 15 gives 0.25 and 40 gives 1.5.
double InputScaling::map(int column, double value) const
{
    if (column < 0 || column >= columns())
        return value;
    const double lo = minimum[column];
    const double hi = maximum[column];
    // A column that held one value in the fit has no span to divide by, so whatever comes in gives
    // 0. The negated test also catches bounds that are NaN.
    if (!(hi > lo))
        return 0.0;
    const double span = hi - lo;
    const double plain = (value - lo) / span;
    if (std::isfinite(span) && std::isfinite(plain))
        return plain;
    // Each term is halved before the subtraction so that the difference fits a double. With bounds
    // -1.5e308 and 1.5e308 the span overflows, but 0 gives 0.75e308 / 1.5e308 = 0.5.
    return (0.5 * value - 0.5 * lo) / (0.5 * hi - 0.5 * lo);
}

void InputScaling::apply(std::vector<std::vector<double>>& rows) const
{
    for (std::vector<double>& row : rows)
        for (size_t j = 0; j < row.size(); j++)
            row[j] = map(static_cast<int>(j), row[j]);
}

void InputScaling::apply(Dataset& data) const
{
    const int d = data.dimension();
    std::vector<double> inputs;
    std::vector<double> targets;
    inputs.reserve(static_cast<size_t>(data.count()) * static_cast<size_t>(d));
    for (int i = 0; i < data.count(); i++) {
        const double* row = data.xRow(i);
        for (int j = 0; j < d; j++)
            inputs.push_back(map(j, row[j]));
        targets.push_back(data.getYPoint(i));
    }
    // The target rows and weights are copied out before setData and put back after it, so that
    // only the inputs change. The targets vector holds one value a pattern; setTargets restores
    // the full rows when there are several.
    const int k = data.targetCount();
    std::vector<double> rows = data.targetValues();
    std::vector<double> weights = data.weightList();
    data.setData(d, std::move(inputs), std::move(targets));
    if (k > 1)
        data.setTargets(k, std::move(rows));
    data.setWeights(std::move(weights));
}

TargetScaling::TargetScaling() = default;

TargetScaling::TargetScaling(double low, double high)
{
    // Refused bounds leave fitted false, which makes map() and unmap() return their argument.
    // Equal bounds are accepted and give a shift alone.
    if (!std::isfinite(low) || !std::isfinite(high) || low > high)
        return;
    minimum = low;
    maximum = high;
    fitted = true;
}

TargetScaling TargetScaling::fit(const Dataset& all)
{
    Dataset kept;
    const Dataset& data = weighedPatterns(all, kept);
    if (data.count() == 0)
        return TargetScaling();
    return TargetScaling(data.miny(), data.maxy());
}

TargetScaling TargetScaling::fit(const Dataset& all, int k)
{
    Dataset kept;
    const Dataset& data = weighedPatterns(all, kept);
    if (data.count() == 0)
        return TargetScaling();
    double low = data.getYPoint(0, k);
    double high = low;
    for (int i = 1; i < data.count(); i++) {
        // fmin and fmax pass over a NaN when the other argument is a number, so low is NaN only if
        // every target is; the constructor then refuses the range.
        low = std::fmin(low, data.getYPoint(i, k));
        high = std::fmax(high, data.getYPoint(i, k));
    }
    return TargetScaling(low, high);
}

bool TargetScaling::empty() const
{
    return !fitted;
}

double TargetScaling::getMinimum() const
{
    return minimum;
}

double TargetScaling::getMaximum() const
{
    return maximum;
}

double TargetScaling::map(double target) const
{
    if (!fitted)
        return target;
    // Constant targets are shifted to 0 without a division, and unmap() adds the minimum back, so
    // the two remain inverses.
    if (!(maximum > minimum))
        return target - minimum;
    const double span = maximum - minimum;
    const double plain = (target - minimum) / span;
    if (std::isfinite(span) && std::isfinite(plain))
        return plain;
    return (0.5 * target - 0.5 * minimum) / (0.5 * maximum - 0.5 * minimum);
}

double TargetScaling::unmap(double output) const
{
    if (!fitted)
        return output;
    if (!(maximum > minimum))
        return output + minimum;
    const double span = maximum - minimum;
    const double plain = minimum + output * span;
    if (std::isfinite(span) && std::isfinite(plain))
        return plain;
    // The sum is formed at half scale and doubled last, so that the span itself is never computed.
    // For bounds -1.5e308 and 1.5e308, output 1 gives 2 * (-0.75e308 + 1.5e308) = 1.5e308.
    return 2.0 * (0.5 * minimum + output * (0.5 * maximum - 0.5 * minimum));
}

void TargetScaling::apply(const Dataset& data, Dataset& mapped) const
{
    const int n = data.count();
    const double* first = data.xRow(0);
    const size_t values = static_cast<size_t>(n) * static_cast<size_t>(data.dimension());
    // A null first row gives an empty range, so no pointer arithmetic is done on it beyond adding
    // 0.
    std::vector<double> inputs(first, first + (first == nullptr ? 0 : values));
    std::vector<double> targets(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        targets[static_cast<size_t>(i)] = map(data.getYPoint(i));
    mapped.setData(data.dimension(), std::move(inputs), std::move(targets));
    mapped.setWeights(data.weightList());
}

double TargetScaling::squaredError(const std::vector<double>& outputs, const Dataset& data) const
{
    double sum = 0.0;
    for (int i = 0; i < data.count(); i++) {
        // The output is unmapped before the subtraction, which puts the error in the targets'
        // units: for a range of 10 to 30, output 0.25 is 15, and against a target of 17 it adds 4.
        const double diff = unmap(outputs[static_cast<size_t>(i)]) - data.getYPoint(i);
        sum = sum + (data.weighted() ? weighed(data.weight(i), diff * diff) : diff * diff);
    }
    return sum;
}

double TargetScaling::classError(const std::vector<double>& outputs, const Dataset& data) const
{
    double wrong = 0.0;
    for (int i = 0; i < data.count(); i++) {
        const double outputClass = data.getClass(unmap(outputs[static_cast<size_t>(i)]));
        // Written as a negated <= so that a NaN difference counts as wrong. Weights play no part
        // here: each pattern counts once.
        if (!(std::fabs(outputClass - data.getClass(i)) <= ClassIndex::kTolerance))
            wrong = wrong + 1.0;
    }
    return wrong * 100.0 / static_cast<double>(data.count());
}

TargetMaps fitTargetMaps(const Dataset& data)
{
    TargetMaps maps;
    for (int k = 0; k < data.targetCount(); k++)
        maps.push_back(TargetScaling::fit(data, k));
    return maps;
}

void applyTargetMaps(const TargetMaps& maps, const Dataset& data, Dataset& mapped)
{
    std::vector<int> rows(static_cast<size_t>(data.count()));
    for (int i = 0; i < data.count(); i++)
        rows[static_cast<size_t>(i)] = i;
    // Taking every row in order fills mapped from data; its targets alone are then replaced.
    mapped.takeRows(data, rows);
    std::vector<double> targets = data.targetValues();
    const size_t k = maps.size();
    // Targets lie pattern by pattern, so the remainder picks the map: with two maps, index 5 is
    // the second target of the third pattern and takes maps[1]. The test of k keeps the remainder
    // from dividing by 0 when there are no maps.
    for (size_t at = 0; at < targets.size() && k > 0; at++)
        targets[at] = maps[at % k].map(targets[at]);
    mapped.setTargets(data.targetCount(), std::move(targets));
}

double squaredErrors(const TargetMaps& maps, const std::vector<double>& outputs, const Dataset& data)
{
    const int k = data.targetCount();
    double sum = 0.0;
    for (int i = 0; i < data.count(); i++) {
        double pattern = 0.0;
        for (int t = 0; t < k; t++) {
            const double output = outputs[static_cast<size_t>(i) * static_cast<size_t>(k) + static_cast<size_t>(t)];
            const double e = (maps.empty() ? output : maps[static_cast<size_t>(t)].unmap(output)) - data.getYPoint(i, t);
            pattern = pattern + e * e;
        }
        // The weight is applied once, to the pattern's sum over its targets, not to each square.
        sum = sum + (data.weighted() ? weighed(data.weight(i), pattern) : pattern);
    }
    return sum;
}
