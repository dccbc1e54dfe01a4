// TwoLayerProblem: the network problems of a hidden layer and K linear
// outputs with a bias each, whose heads differ only in their loss.
#ifndef MLPTRAIN_TWOLAYERPROBLEM_H
#define MLPTRAIN_TWOLAYERPROBLEM_H

#include <memory>
#include <vector>

#include "data/dataset.h"
#include "problems/networkproblem.h"

class TwoLayerSolverPasses;
struct TwoLayerShape;

// A network of `nodes` hidden units over d inputs and `outputs` linear
// outputs, laid out as one block of d + 1 values per hidden unit (the d
// input weights and the bias), then one block of H + 1 values per output
// (the weights of the H units and the output's bias). The derived problem
// gives the passes of its head (its loss over the outputs); the base runs
// them for the solvers, on the calling thread or over the threads.
class TwoLayerProblem : public NetworkProblem {
public:
    // H (d + 1) + K (H + 1), computed without overflow; a negative count is 0.
    static long long weightCount(int nodes, int d, int outputs);

    int hiddenCount() const;

protected:
    // dimension is weightCount's; train must outlive the problem.
    TwoLayerProblem(int dimension, int nodes, int outputs, Dataset* train,
                    std::unique_ptr<TwoLayerSolverPasses> passes);
    ~TwoLayerProblem();

    // The sizes and the hidden units' function the passes lay out.
    TwoLayerShape shape() const;
    int outputCount() const { return outputs; }
    // The passes made for the problem, whose storage its other passes reuse
    // too (One thread uses a problem at a time, see setThreads).
    TwoLayerSolverPasses& solverPasses() const { return *passes; }

private:
    double trainingLoss() override;
    double trainingLossGradient(std::vector<double>& g) override;
    void threadsChanged() override;

    int inputs;  // d, the training set's dimension when the problem was made
    int outputs;
    int nodes;
    // The solvers' passes, on the calling thread and over the threads.
    std::unique_ptr<TwoLayerSolverPasses> passes;
};

#endif
