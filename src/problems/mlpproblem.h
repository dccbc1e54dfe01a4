// MlpProblem: the regression network of one hidden layer as the solvers'
// objective, its sum of squared errors.
#ifndef MLPTRAIN_MLPPROBLEM_H
#define MLPTRAIN_MLPPROBLEM_H

#include <cstddef>
#include <memory>
#include <vector>

#include "data/dataset.h"
#include "problems/activation.h"
#include "problems/problem.h"

class GradientMemo;
class HiddenLayer;
class ThreadPool;
struct PassBuffers;

// A network of one hidden layer of sigmoid units (or another activation,
// setActivation) and one linear output
// without bias, seen as the objective "sum of squared training errors".
//
// Weight layout: one block of d+2 values per hidden unit, units in order;
// each block holds the output weight, the d input weights and the bias.
// A weight vector of length W uses floor(W / (d+2)) units; values behind the
// last whole block take part in nothing. d is always the training dataset's
// dimension, also when another dataset is evaluated.
//
// A negative number of hidden units is treated as 0. A point with fewer
// than d inputs is evaluated as if the missing inputs were absent: they
// contribute nothing to a weighted sum and their derivatives are 0.
class MlpProblem : public Problem {
    std::vector<double> weight;  // the network's weights, last installed point
    Dataset* trainSet;           // defines the objective and d; not owned
    double decay = 0.0;          // weight decay: funmin adds decay * sum of squared weights
    Activation activation = Activation::Sigmoid;  // the hidden units' function
    // The training error and the gradient of the last pass that formed a
    // gradient (internal, so not a value here).
    std::unique_ptr<GradientMemo> memo;
    // The storage of the solvers' passes, laid out afresh by each (the layer
    // is internal, so not a value here).
    std::unique_ptr<HiddenLayer> passLayer;
    // The threads of every pass; null for one thread.
    std::unique_ptr<ThreadPool> pool;
    // The storage of the solvers' threaded passes, kept from pass to pass.
    std::unique_ptr<PassBuffers> passBuffers;

public:
    // A network of `nodes` hidden units over train's inputs: dimension
    // nodes * (train->dimension() + 2), margins -10 and 10, weights all 0.
    // train must outlive the problem. Throws std::length_error when the
    // weights would not fit the int dimension of a Problem (see weightCount).
    MlpProblem(int nodes, Dataset* train);

    // Number of weights of a network of `nodes` hidden units over d inputs,
    // nodes * (d + 2), computed without overflow; a negative count is 0.
    static long long weightCount(int nodes, int d);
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
    // current weights (the decay takes no part).
    double getTrainError() const;
    double getTestError(Dataset* test) const;
    // Percentage of test patterns whose output is nearest to another class
    // than their target's; an output without a class counts as wrong.
    double getClassTestError(Dataset* test) const;

    void setWeights(const std::vector<double>& w);
    // Ignores a decay that is negative or not a number; 0 (the default)
    // leaves the objective the plain training error.
    void setDecay(double lambda);
    double getDecay() const;
    // The hidden units' function (activation.h), the sigmoid by default;
    // sig and sigder stay the sigmoid's.
    void setActivation(Activation function);
    Activation getActivation() const;
    // The solvers ask for the gradient many times at one point. With the
    // memo on (the default), gradient, statFunminGradient and funmin at the
    // point of the last pass that formed a gradient answer from that pass,
    // the same bits a new pass gives; only the same bits of the point, of
    // the same length, with the same decay and the training set of the same
    // revision() are answered so. Every call installs its point and
    // statFunminGradient counts as before. Off drops what the memo holds;
    // it is for comparing the two.
    void setGradientMemo(bool on);
    // The threads of one evaluation: funmin, gradient, statFunminGradient,
    // the error lines and getOutputs share each pass out over n threads,
    // made here once and kept until the next call or the problem's end. Every
    // value has the bits of one thread for any n, as each sum keeps its
    // order. Sets too small to gain are evaluated on the calling thread
    // alone. n < 1 is 1, the default. One thread uses a problem at a time.
    void setThreads(int n);
    int getThreads() const;
    // Installs x as the weights and returns the objective there: the
    // training error, plus decay * (sum of x[m]^2, in index order) when the
    // decay is not 0.
    double funmin(const std::vector<double>& x) override;
    // Derivatives of the output at the inputs x with respect to every weight,
    // with the current weights.
    std::vector<double> getDerivative(const std::vector<double>& x) const;
    // Installs x as the weights and returns the objective's gradient: the
    // training error's, plus (2 * decay) * x[m] when the decay is not 0.
    std::vector<double> gradient(const std::vector<double>& x) override;
    // The value and the gradient of one pass over the training set, the
    // same bits as funmin and gradient give; counted once.
    double statFunminGradient(const std::vector<double>& x, std::vector<double>& g) override;

    ~MlpProblem();

private:
    int inputCount() const;
    // The pool when a pass over data is worth sharing out, else null.
    ThreadPool* poolFor(const Dataset& data) const;
    // Installs x and fills g with the objective's gradient there; returns
    // the training error of the same pass.
    double gradientPass(const std::vector<double>& x, std::vector<double>& g);
    // getTrainError in passLayer.
    double trainErrorPass();
    // Accumulates the training error's gradient at the installed weights
    // into g (zeros, the weights' length) and returns the training error.
    double errorGradient(std::vector<double>& g);
    // The training error, and its terms added to passLayer's gradient sums
    // and to g's weights beyond them: on the calling thread, and shared out
    // over the pool.
    double errorSums(std::vector<double>& g);
    double sharedErrorSums(std::vector<double>& g);
};

#endif
