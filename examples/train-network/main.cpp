// Trains the network of the framework on a dataset made in memory (the four
// patterns of exclusive or), once with each solver, and reads what it
// learnt: its outputs, its errors, its classes. The descent's progress lines
// go to a file of their own; the quasi-Newton solver's are silenced.
#include <mlptrain/data/dataset.h>
#include <mlptrain/solvers/gradientwithls.h>
#include <mlptrain/solvers/lbfgs.h>
#include <mlptrain/problems/mlpproblem.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Runs the solver to its end and reports on the network it leaves.
void report(const char* name, GradientDescent& solver, MlpProblem& network, Dataset& data)
{
    const SolveOutcome outcome = solver.Solve();
    network.setWeights(solver.getbestx());  // the solver's point, installed
    std::printf("%s: %s after %lld iterations, %d evaluations, training error %.3g, class error %.0f%%\n", name,
                outcome.end == SolveEnd::Converged ? "converged" : "stopped", outcome.iteration,
                network.getFunctionCalls(), network.getTrainError(), network.getClassTestError(&data));
    for (int i = 0; i < data.count(); i++) {
        const std::vector<double> x = data.getXPoint(i);
        const double output = network.getOutput(x);
        std::printf("  (%g, %g) -> %.3f, class %g\n", x[0], x[1], output, data.getClass(output));
    }
}

}  // namespace

int main()
{
    Dataset data;
    data.setData({{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {0, 1, 1, 0});

    std::srand(1);  // the start point comes from rand()
    MlpProblem descentNetwork(10, &data);  // ten hidden units over the dataset's two inputs
    GradientWithLS descent(&descentNetwork);
    std::FILE* log = std::tmpfile();
    descent.setProgressOutput(log);  // not stdout
    report("descent", descent, descentNetwork, data);
    std::printf("  %ld bytes of progress lines went to the log\n", std::ftell(log));
    std::fclose(log);

    std::srand(1);
    MlpProblem lbfgsNetwork(10, &data);
    LBFGS lbfgs(&lbfgsNetwork);
    lbfgs.setProgressOutput(nullptr);  // no progress lines at all
    report("lbfgs", lbfgs, lbfgsNetwork, data);
    return 0;
}
