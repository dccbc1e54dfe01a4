// ClassifierProblem: a network of one hidden layer and a softmax over K
// classes, the solvers' objective its summed cross-entropy.
#ifndef MLPTRAIN_CLASSIFIERPROBLEM_H
#define MLPTRAIN_CLASSIFIERPROBLEM_H

#include <vector>

#include "data/dataset.h"
#include "problems/twolayerproblem.h"

// A classifier: one hidden layer of sigmoid units (MlpProblem's units, with
// the same exp; or another activation, as MlpProblem's) and K linear outputs with a bias each, the logits of K
// classes; softmax turns them into the class probabilities. Seen as the
// objective "summed cross-entropy of the training targets", the natural log
// of each pattern's probability of its target class, negated and summed in
// pattern order, plus decay times the sum of squared weights. A sum, as
// MlpProblem's error is, so that a decay means the same for both.
//
// Targets are class numbers: whole numbers 0 to K - 1 (isClassNumber). K
// outputs for every K >= 2, two classes included.
//
// Weight layout: first one block of d + 1 values per hidden unit, units in
// order, each the d input weights and the bias; then one block of H + 1
// values per class, classes in order, each the weights of the H hidden
// units in unit order and the output's bias. Dimension H (d + 1) + K (H + 1).
//
// Per pattern, with the sigmoid values s_k of MlpProblem's units: the logit
// of class c is z_c = (sum over k in unit order, from 0.0, of s_k * v_ck)
// + b_c; with m the largest logit, S = sum over c in class order, from 0.0,
// of exp(z_c - m), the probability q_c = exp(z_c - m) / S and the loss of a
// pattern of class y (log(S) + m) - z_y, finite for any finite logits. The
// training loss adds the patterns' losses in pattern order from 0.0. The
// gradient's terms of a pattern: r_c = q_c, less 1 for c = y; r_c * s_k for
// v_ck and r_c for b_c; each unit's signal (sum over c in class order, from
// 0.0, of r_c * v_ck) for the unit's weights, as HiddenLayer forms them.
// Each weight's terms are added in pattern order from 0.0. A training set
// with row weights adds w times a pattern's loss, and its r_c times w
// (rowweight.h); the losses of any set are weighed so. No fused
// operation: the bits are fixed, whatever the CPU's vector width and the
// number of threads.
//
// d is the training dataset's dimension when the problem is made, which the
// weights are laid out for; every dataset, the training one too, is
// evaluated on its first d inputs, one of fewer as if the missing inputs
// were absent. A point of another length than the dimension has the value NaN
// and a gradient of NaNs of its own length, and is not installed;
// setWeights ignores a vector of another length.
class ClassifierProblem : public TwoLayerProblem {
public:
    // No class number reaches this; a target at or above it is refused.
    static constexpr int kMaxClasses = 1000;

    // A classifier of `nodes` hidden units and `classes` outputs over
    // train's inputs, weights all 0. train must outlive the problem.
    // Throws std::invalid_argument for fewer than 2 or more than kMaxClasses
    // classes, std::length_error when the weights would not fit an int.
    ClassifierProblem(int nodes, int classes, Dataset* train);
    ClassifierProblem(const ClassifierProblem&) = delete;
    ClassifierProblem& operator=(const ClassifierProblem&) = delete;
    ~ClassifierProblem();

    // Whether y is a whole number from 0 to classes - 1.
    static bool isClassNumber(double y, int classes);
    // The most probable of a pattern's `classes` probabilities, the lowest
    // on a tie; -1 when they are not numbers, for a pattern without a class.
    static int mostProbableClass(const double* probabilities, int classes);
    // A decay that lets a classifier on inputs scaled to [0, 1] generalise
    // when none is given: kSuggestedDecay n / (n + kSuggestedDecayPatterns)
    // for n training patterns. The penalty does not grow with the patterns,
    // their summed loss does: on a few dozen a full one would hold every
    // weight near 0.
    static constexpr double kSuggestedDecay = 0.3;
    static constexpr double kSuggestedDecayPatterns = 50.0;
    static double suggestedDecay(int patterns);

    int classCount() const;

    // With the current weights. The probabilities of every pattern of data,
    // pattern by pattern, K to a pattern, in class order.
    std::vector<double> getProbabilities(const Dataset* data) const;
    // The most probable class of every pattern; the lowest number on a tie,
    // -1 where the probabilities are not numbers (logits that overflow).
    std::vector<int> getClasses(const Dataset* data) const;
    // Summed cross-entropies (no decay). A pattern whose target is not a
    // class number adds infinity.
    double getTrainLoss() const;
    double getTestLoss(const Dataset* test) const;
    // Percentage of test patterns whose most probable class is not their
    // target.
    double getClassTestError(const Dataset* test) const;

private:
    // Runs visit(part, layers, start, count) over every block of data at
    // the current weights: on poolFor's threads, each with layers of its
    // own, or as part 0 alone.
    template <class Visit>
    void forEachBlock(const Dataset& data, Visit visit) const;

    // getClassTestError's count of each thread, kept from call to call.
    mutable std::vector<long long> wrongCounts;
};

#endif
