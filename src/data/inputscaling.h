// The min-max maps of a network's inputs and of a regression's targets, which
// the network file keeps.
#ifndef MLPTRAIN_INPUTSCALING_H
#define MLPTRAIN_INPUTSCALING_H

#include <vector>

#include "data/dataset.h"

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
    // The same of a dataset's patterns, those of weight 0 left out.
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

// A map of a regression network's targets to [0, 1] by the minimum and
// maximum of the training targets, t -> (t - min) / (max - min), so that a
// network whose output has no bias fits targets of any scale; its outputs
// are mapped back by o -> min + o * (max - min). Both are computed in halves
// where a difference would overflow. Targets that are all equal are only
// shifted, t -> t - min and o -> o + min, so that the network's output
// still counts. An empty map (the default) changes nothing.
class TargetScaling {
    double minimum = 0.0;
    double maximum = 0.0;
    bool fitted = false;

public:
    TargetScaling();
    // Ignores the arguments (an empty map) when low is above high or either
    // is not a finite number.
    TargetScaling(double low, double high);

    // The map of data's targets, those of patterns of weight 0 left out;
    // empty for a dataset without patterns.
    static TargetScaling fit(const Dataset& data);
    // The map of target k of a dataset of several (Dataset::getYPoint(i, k)).
    static TargetScaling fit(const Dataset& data, int k);

    bool empty() const;
    double getMinimum() const;
    double getMaximum() const;

    double map(double target) const;
    double unmap(double output) const;
    // Fills mapped with data's inputs and its targets mapped.
    void apply(const Dataset& data, Dataset& mapped) const;

    // The errors of a network's outputs for data's patterns, each output
    // mapped back first and compared with data's own target, as MlpProblem's
    // getTestError and getClassTestError compare theirs: the sum of squared
    // errors in pattern order, and the percentage of patterns whose output
    // is nearest to another of data's classes than their target's.
    double squaredError(const std::vector<double>& outputs, const Dataset& data) const;
    double classError(const std::vector<double>& outputs, const Dataset& data) const;
};

// The maps of a regression of K >= 2 targets, target k's at k; an empty
// list maps none. Outputs come K to a pattern, in target order.
using TargetMaps = std::vector<TargetScaling>;

// Each target's map of data's targets, fitted as TargetScaling::fit fits one.
TargetMaps fitTargetMaps(const Dataset& data);
// Fills mapped with data's inputs and every target mapped by its own map.
void applyTargetMaps(const TargetMaps& maps, const Dataset& data, Dataset& mapped);
// The sum, in pattern order, of each pattern's squared errors added in
// target order from 0.0, every output mapped back first: the sum that
// MultiTargetProblem's errors add.
double squaredErrors(const TargetMaps& maps, const std::vector<double>& outputs, const Dataset& data);

#endif
