#ifndef MLPTRAIN_CLASSIFIERPROBLEM_H
#define MLPTRAIN_CLASSIFIERPROBLEM_H

#include <memory>
#include <vector>

#include "dataset.h"
#include "problem.h"

// A classifier: one hidden layer of sigmoid units (MlpProblem's units, with
// the same exp) and K linear outputs with a bias each, the logits of K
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
class ClassifierProblem : public Problem {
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

    static long long weightCount(int nodes, int d, int classes);
    // Whether y is a whole number from 0 to classes - 1.
    static bool isClassNumber(double y, int classes);

    int classCount() const;
    int hiddenCount() const;

    void setWeights(const std::vector<double>& w);
    const std::vector<double>& getWeights() const;
    // As MlpProblem's: a negative decay or NaN is ignored.
    void setDecay(double lambda);
    double getDecay() const;
    // As MlpProblem's gradient memo, on by default.
    void setGradientMemo(bool on);

    // Installs x; the objective, its gradient, both from one pass.
    double funmin(const std::vector<double>& x) override;
    std::vector<double> gradient(const std::vector<double>& x) override;
    double statFunminGradient(const std::vector<double>& x, std::vector<double>& g) override;

    // With the current weights. The probabilities of every pattern of data,
    // pattern by pattern, K to a pattern, in class order.
    std::vector<double> getProbabilities(const Dataset* data) const;
    // The most probable class of every pattern; the lowest number on a tie.
    std::vector<int> getClasses(const Dataset* data) const;
    // Summed cross-entropies (no decay). A pattern whose target is not a
    // class number adds infinity.
    double getTrainLoss() const;
    double getTestLoss(const Dataset* test) const;
    // Percentage of test patterns whose most probable class is not their
    // target.
    double getClassTestError(const Dataset* test) const;

private:
    struct State;
    Dataset* trainSet;  // not owned
    int classes;
    int nodes;
    std::unique_ptr<State> state;  // weights, decay, memo and the pass's storage
};

#endif
