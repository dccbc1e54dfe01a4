/*
 * Finds each column's minimum and maximum over a set of rows and maps values linearly by them.
 * Both fit overloads share fitRows, which reaches rows through a callable, and both apply
 * overloads send each value through map. The length of minimum is the number of columns, so an
 * empty map passes values through unchanged.
 */
#include "inputscaling.h"

#include <algorithm>
#include <cmath>
#include <utility>

InputScaling::InputScaling() = default;

InputScaling::InputScaling(const std::vector<double>& low, const std::vector<double>& high)
{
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
    // Must come first, as the extremes start from row 0.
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
    const size_t d = rows.empty() ? 0 : rows[0].size();
    return fitRows(static_cast<int>(rows.size()), d, [&](int i) { return rows[i].data(); });
}

InputScaling InputScaling::fit(const Dataset& data)
{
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

double InputScaling::map(int column, double value) const
{
    if (column < 0 || column >= columns())
        return value;
    const double lo = minimum[column];
    const double hi = maximum[column];
    // Written as a negation so that a NaN bound gives 0 too, as does a column of equal values,
    // whose span would be 0.
    if (!(hi > lo))
        return 0.0;
    const double span = hi - lo;
    const double plain = (value - lo) / span;
    if (std::isfinite(span) && std::isfinite(plain))
        return plain;
    // For bounds -1e308 and 1e308 the span overflows to infinity; in halves, the value 0 gives
    // 0.5e308 / 1e308 = 0.5.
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
    // Comes after the loop, since the rows are read from data until then.
    data.setData(d, std::move(inputs), std::move(targets));
}
