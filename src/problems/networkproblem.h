// NetworkProblem: what every network problem shares between the solvers and
// its loss: the weights, the training set, the decay, the memo and the
// threads.
#ifndef MLPTRAIN_NETWORKPROBLEM_H
#define MLPTRAIN_NETWORKPROBLEM_H

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <vector>

#include "data/dataset.h"
#include "problems/activation.h"
#include "problems/problem.h"

class GradientMemo;
class ThreadPool;

// A network over a training set seen as the objective "a loss summed over
// the training patterns, plus decay times the sum of squared weights"; a
// set with row weights weighs each pattern's term (rowweight.h). The
// base owns the evaluation entry points around the gradient memo and the
// threads; a derived problem supplies its loss's two passes at the installed
// weights (trainingLoss and trainingLossGradient), and says whether it
// takes points of any length and which weights the decay leaves out.
class NetworkProblem : public Problem {
public:
    NetworkProblem(const NetworkProblem&) = delete;
    NetworkProblem& operator=(const NetworkProblem&) = delete;

    // Installs w; ignored when the problem does not accept it.
    void setWeights(const std::vector<double>& w);
    const std::vector<double>& getWeights() const;
    // Ignores a decay that is negative or not a number; 0 (the default)
    // leaves the objective the plain training loss.
    void setDecay(double lambda);
    double getDecay() const;
    // The hidden units' function (activation.h), the sigmoid by default.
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
    // The threads of one evaluation: the solvers' passes, the error lines
    // and the outputs share each pass out over n threads, made here once and
    // kept until the next call or the problem's end. Every value has the
    // bits of one thread for any n, as each sum keeps its order. Sets too
    // small to gain are evaluated on the calling thread alone. n < 1 is 1,
    // the default. One thread uses a problem at a time, the const passes
    // included.
    void setThreads(int n);
    int getThreads() const;

    // Installs x and returns the objective there: the training loss, plus
    // decay * (sum of the decayed weights' squares, in index order) when the
    // decay is not 0. NaN, and nothing installed, for a point the problem
    // does not accept.
    double funmin(const std::vector<double>& x) override;
    // Installs x and returns the objective's gradient: the training loss's,
    // plus (2 * decay) * x[m] for the decayed weights when the decay is not
    // 0. NaNs of x's length for a point the problem does not accept.
    std::vector<double> gradient(const std::vector<double>& x) override;
    // The same into g's storage; a class derived from the library's own
    // (see fillsGradientInPlace) may override gradient, so it is asked then.
    void gradientInto(const std::vector<double>& x, std::vector<double>& g) override;
    // The value and the gradient of one pass over the training set, the
    // same bits as funmin and gradient give; counted once.
    double statFunminGradient(const std::vector<double>& x, std::vector<double>& g) override;

    // The inputs of data's patterns that a network over d inputs reads.
    static int availableInputs(const Dataset& data, int d) { return data.dimension() < d ? data.dimension() : d; }

protected:
    // A problem of `dimension` weights, all 0, over train's inputs, margins
    // -10 and 10. train must outlive the problem.
    NetworkProblem(int dimension, Dataset* train);
    ~NetworkProblem();

    // The training loss at the installed weights, without the decay.
    virtual double trainingLoss() = 0;
    // The training loss at the installed weights, and its gradient's terms
    // added to g (zeros, the installed weights' length).
    virtual double trainingLossGradient(std::vector<double>& g) = 0;
    // Whether x is a point of the problem: one of its dimension, or of any
    // length with anyLength.
    bool accepts(const std::vector<double>& x) const
    {
        return anyLength || x.size() == static_cast<std::size_t>(dimension);
    }
    // Called by the constructor of the class whose gradient is
    // NetworkProblem's: gradientInto fills g itself for that type alone.
    void fillsGradientInPlace(const std::type_info& type) { inPlaceType = &type; }
    // After setThreads, for storage laid out for the threads.
    virtual void threadsChanged() {}

    // The pool when a pass over data is worth sharing out, else null.
    ThreadPool* poolFor(const Dataset& data) const;
    ThreadPool* threadPool() const { return pool.get(); }

    std::vector<double> weight;  // the network's weights, last installed point
    Dataset* trainSet;           // defines the objective; not owned
    bool anyLength = false;      // points of any length are accepted
    // Whether the decay reaches each weight; empty: every one.
    std::vector<unsigned char> decayed;
    Activation activation = Activation::Sigmoid;

private:
    // Installs x and fills g with the objective's gradient there; returns
    // the training loss of the same pass.
    double gradientPass(const std::vector<double>& x, std::vector<double>& g);
    double objective(const std::vector<double>& x, double loss) const;

    double decay = 0.0;
    const std::type_info* inPlaceType = nullptr;
    // The loss and the gradient of the last pass that formed a gradient.
    std::unique_ptr<GradientMemo> memo;
    // The threads of every pass; null for one thread.
    std::unique_ptr<ThreadPool> pool;
};

#endif
