// MultiTargetProblem: a regression of K targets at once, one hidden layer
// shared by K linear outputs, the solvers' objective its summed squared
// errors.
#ifndef MLPTRAIN_MULTITARGETPROBLEM_H
#define MLPTRAIN_MULTITARGETPROBLEM_H

#include <vector>

#include "data/dataset.h"
#include "problems/twolayerproblem.h"

// A network of one hidden layer of sigmoid units (MlpProblem's units, with
// the same exp) and K linear outputs with a bias each, output k the fit of
// target k (Dataset::getYPoint(i, k)). Seen as the objective "sum of squared
// training errors over every target", plus decay times the sum of squared
// weights, the biases' too, as the classifier's.
//
// Weight layout: the classifier's (ClassifierProblem), with targets for its
// classes: first one block of d + 1 values per hidden unit, units in order,
// each the d input weights and the bias; then one block of H + 1 values per
// target, targets in order, each the weights of the H hidden units in unit
// order and the output's bias. Dimension H (d + 1) + K (H + 1).
//
// Per pattern, with the sigmoid values s_k: output c is o_c = (sum over k in
// unit order, from 0.0, of s_k * v_ck) + b_c; with e_c = o_c - y_c, the
// pattern's error is the sum over c in target order, from 0.0, of e_c * e_c,
// and the training error adds the patterns' errors in pattern order from
// 0.0. The gradient's terms of a pattern: r_c = 2 e_c, r_c * s_k for v_ck and
// r_c for b_c; each unit's signal (sum over c in target order, from 0.0, of
// r_c * v_ck) for the unit's weights, as HiddenLayer forms them. Each
// weight's terms are added in pattern order from 0.0. No fused operation:
// the bits are fixed, whatever the CPU's vector width and the number of
// threads.
//
// d is the training dataset's dimension when the problem is made; every
// dataset is evaluated on its first d inputs, and must hold K targets a
// pattern to be measured. A point of another length than the dimension has
// the value NaN and a gradient of NaNs, and is not installed.
class MultiTargetProblem : public TwoLayerProblem {
public:
    // No more targets than this are fitted at once.
    static constexpr int kMaxTargets = 1000;

    // A network of `nodes` hidden units and `targets` outputs over train's
    // inputs, weights all 0. train must outlive the problem. Throws
    // std::invalid_argument for fewer than 2 or more than kMaxTargets
    // targets, std::length_error when the weights would not fit an int.
    MultiTargetProblem(int nodes, int targets, Dataset* train);
    MultiTargetProblem(const MultiTargetProblem&) = delete;
    MultiTargetProblem& operator=(const MultiTargetProblem&) = delete;
    ~MultiTargetProblem();


    int targetCount() const;

    // With the current weights. The outputs of every pattern of data,
    // pattern by pattern, K to a pattern, in target order.
    std::vector<double> getOutputs(const Dataset* data) const;
    // Sums of squared errors over every target (no decay).
    double getTrainError() const;
    double getTestError(const Dataset* test) const;

};

#endif
