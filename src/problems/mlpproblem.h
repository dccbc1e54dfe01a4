// MlpProblem: the regression network of one hidden layer as the solvers'
// objective, its sum of squared errors.
#ifndef MLPTRAIN_MLPPROBLEM_H
#define MLPTRAIN_MLPPROBLEM_H

#include <cstddef>
#include <memory>
#include <vector>

#include "data/dataset.h"
#include "problems/networkproblem.h"

class HiddenLayer;
class ThreadPool;
struct OutputBias;
struct PassBuffers;

// A network of one hidden layer of sigmoid units (or another activation,
// setActivation) and one linear output, without a bias of its own unless
// asked for, seen as the objective "sum of squared training errors".
//
// Weight layout: one block of d+2 values per hidden unit, units in order;
// each block holds the output weight, the d input weights and the bias.
// A weight vector of length W uses floor(W / (d+2)) units; values behind the
// last whole block take part in nothing. d is always the training dataset's
// dimension, also when another dataset is evaluated.
//
// With an output bias b the layout is the units' H blocks and b, the last
// weight: W = H (d + 2) + 1, and only points of that length are accepted.
// The output is the units' sum, as without it, plus b added last; the decay
// reaches the output and input weights and none of the biases, the units'
// included.
//
// A negative number of hidden units is treated as 0. A point with fewer
// than d inputs is evaluated as if the missing inputs were absent: they
// contribute nothing to a weighted sum and their derivatives are 0.
class MlpProblem : public NetworkProblem {
    // The storage of every pass, the solvers' and the error passes', laid
    // out afresh by each (the layer is internal, so not a value here).
    std::unique_ptr<HiddenLayer> passLayer;
    // The storage of the threaded passes, kept from pass to pass.
    std::unique_ptr<PassBuffers> passBuffers;
    bool outputBias = false;

public:
    // A network of `nodes` hidden units over train's inputs: dimension
    // nodes * (train->dimension() + 2), margins -10 and 10, weights all 0.
    // train must outlive the problem. Throws std::length_error when the
    // weights would not fit the int dimension of a Problem (see weightCount).
    MlpProblem(int nodes, Dataset* train);
    // The same network with an output bias when outputBias holds: one more
    // weight, the last.
    MlpProblem(int nodes, Dataset* train, bool outputBias);

    // Number of weights of a network of `nodes` hidden units over d inputs,
    // nodes * (d + 2), and 1 more with an output bias, computed without
    // overflow; a negative count is 0.
    static long long weightCount(int nodes, int d, bool outputBias = false);
    // A decay that lets a regression on inputs and targets mapped to
    // [0, 1] generalise when none is given.
    static constexpr double kSuggestedDecay = 0.01;

    // 1 / (1 + exp(-x)), and its derivative (1 - sig(x)) * sig(x).
    double sig(double x) const;
    double sigder(double x) const;

    // Network output for the inputs x with the current weights.
    double getOutput(const std::vector<double>& x) const;
    // getOutput of every pattern of data, in order, the same bits.
    std::vector<double> getOutputs(const Dataset* data) const;
    // Sums of squared errors over the training set and over `test`, with the
    // current weights (the decay takes no part); a set with row weights sums
    // w * e^2.
    double getTrainError() const;
    double getTestError(Dataset* test) const;
    // Percentage of test patterns whose output is nearest to another class
    // than their target's; an output without a class counts as wrong.
    double getClassTestError(Dataset* test) const;

    // Derivatives of the output at the inputs x with respect to every weight,
    // with the current weights.
    std::vector<double> getDerivative(const std::vector<double>& x) const;

    ~MlpProblem();

private:
    int inputCount() const;
    // The end of the weights that the units may fill: the bias is not theirs.
    std::size_t unitWeightsEnd() const;
    OutputBias bias() const;
    // passLayer laid out at the installed weights for a pass of values.
    HiddenLayer& layerForValues() const;
    // getTrainError in passLayer.
    double trainingLoss() override;
    // The training error's gradient at the installed weights into g, and
    // the training error.
    double trainingLossGradient(std::vector<double>& g) override;
    // The training error, and its terms added to passLayer's gradient sums
    // and to g's weights beyond them: on the calling thread, and shared out
    // over the pool.
    double errorSums(std::vector<double>& g);
    double sharedErrorSums(ThreadPool& threads, std::vector<double>& g);
};

#endif
