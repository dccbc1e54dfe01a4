#ifndef MLPTRAIN_INPUTSCALING_H
#define MLPTRAIN_INPUTSCALING_H

#include <vector>

#include "dataset.h"

// A map of the input columns to [0, 1] by the minimum and maximum that each
// column had in the data it was fitted to: v -> (v - min) / (max - min),
// computed in halves where a difference would overflow, and 0 for a column
// whose minimum and maximum are equal. Values outside the fitted range map
// outside [0, 1]; columns beyond the map are left as they are. An empty
// map changes nothing.
class InputScaling {
    std::vector<double> minimum;  // of each column
    std::vector<double> maximum;  // of each column, same length

public:
    InputScaling();
    // Ignores the arguments (an empty map) when their lengths differ.
    InputScaling(const std::vector<double>& low, const std::vector<double>& high);

    // The map of the columns of these rows (all of the first row's length).
    static InputScaling fit(const std::vector<std::vector<double>>& rows);
    static InputScaling fit(const Dataset& data);

    int columns() const;
    std::vector<double> getMinimum() const;
    std::vector<double> getMaximum() const;

    double map(int column, double value) const;
    void apply(std::vector<std::vector<double>>& rows) const;
    // Replaces the dataset's rows by their mapped values; targets and
    // pattern classes stay as they are.
    void apply(Dataset& data) const;
};

#endif
