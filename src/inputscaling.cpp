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

InputScaling InputScaling::fit(const std::vector<std::vector<double>>& rows)
{
    if (rows.empty())
        return InputScaling();
    std::vector<double> low = rows[0];
    std::vector<double> high = rows[0];
    for (const std::vector<double>& row : rows) {
        for (size_t j = 0; j < low.size() && j < row.size(); j++) {
            low[j] = std::min(low[j], row[j]);
            high[j] = std::max(high[j], row[j]);
        }
    }
    return InputScaling(low, high);
}

InputScaling InputScaling::fit(const Dataset& data)
{
    if (data.count() == 0)
        return InputScaling();
    std::vector<double> low = data.getXPoint(0);
    std::vector<double> high = low;
    for (int i = 0; i < data.count(); i++) {
        const double* row = data.xRow(i);
        for (size_t j = 0; j < low.size(); j++) {
            low[j] = std::min(low[j], row[j]);
            high[j] = std::max(high[j], row[j]);
        }
    }
    return InputScaling(low, high);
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
    if (!(hi > lo))
        return 0.0;
    const double span = hi - lo;
    const double plain = (value - lo) / span;
    if (std::isfinite(span) && std::isfinite(plain))
        return plain;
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
    data.setData(d, std::move(inputs), std::move(targets));
}
