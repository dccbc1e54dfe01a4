// The solvers' passes of the networks of a hidden layer and linear outputs.
#include "problems/twolayerproblem.h"

#include "problems/outputlayer.h"

long long TwoLayerProblem::weightCount(int nodes, int d, int outputs)
{
    // Widened to long long before multiplying, so the products are not formed in int. With 10
    // nodes, d = 4 and 3 outputs the count is 10 * 5 + 3 * 11 = 83.
    const long long units = nodes < 0 ? 0 : nodes;
    const long long count = outputs < 0 ? 0 : outputs;
    return units * (static_cast<long long>(d) + 1) + count * (units + 1);
}

TwoLayerProblem::TwoLayerProblem(int dimension, int nodes, int outputs, Dataset* train,
                                 std::unique_ptr<TwoLayerSolverPasses> passes)
    : NetworkProblem(dimension, train),
      inputs(train->dimension()),
      outputs(outputs),
      nodes(nodes < 0 ? 0 : nodes),
      passes(std::move(passes))
{
}

// Defaulted here because the header only forward-declares TwoLayerSolverPasses, and unique_ptr
// needs the complete type to delete it.
TwoLayerProblem::~TwoLayerProblem() = default;

int TwoLayerProblem::hiddenCount() const
{
    return nodes;
}

TwoLayerShape TwoLayerProblem::shape() const
{
    // Built anew for each pass, so a pass sees the activation as it is at that call.
    return {nodes, inputs, outputs, activation};
}

void TwoLayerProblem::threadsChanged()
{
    passes->useThreads(threadPool(), inputs);
}

double TwoLayerProblem::trainingLoss()
{
    return passes->loss(weight, shape(), *trainSet, poolFor(*trainSet));
}

double TwoLayerProblem::trainingLossGradient(std::vector<double>& g)
{
    return passes->lossGradient(weight, shape(), *trainSet, poolFor(*trainSet), g);
}
