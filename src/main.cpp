#include "main.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dataset.h"
#include "gradientwithls.h"
#include "mlpproblem.h"

namespace {

const char* const kProgram = "mlptrain";
constexpr int kHiddenUnits = 10;
constexpr int kExitUsage = 2;

void printUsage(FILE* stream)
{
    std::fprintf(stream, "usage: %s TRAIN_FILE TEST_FILE\n", kProgram);
}

void printResults(MlpProblem& network, Dataset& test)
{
    std::printf("Train Error: %20.10lg\n", network.getTrainError());
    std::printf("Test  Error: %20.10lg\n", network.getTestError(&test));
    std::printf("Class Error: %20.2lf%%\n", network.getClassTestError(&test));
}

}  // namespace

int runTraining(int argc, char** argv)
{
    std::srand(1);
    if (argc < 3) {
        printUsage(stderr);
        return kExitUsage;
    }
    Dataset train(argv[1]);
    Dataset test(argv[2]);
    MlpProblem network(kHiddenUnits, &train);
    GradientWithLS solver(&network);
    solver.Solve();
    const std::vector<double> weights = solver.getbestx();
    network.setWeights(weights);
    printResults(network, test);
    return 0;
}

int main(int argc, char** argv)
{
    return runTraining(argc, argv);
}
