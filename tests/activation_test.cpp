// --activation: mlptrain training other hidden units, the network file
// keeping them, and mlppredict computing them as the problems do.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/datafile.h"
#include "data/network.h"
#include "problems/classifierproblem.h"
#include "problems/mlpproblem.h"
#include "run_program.h"
#include "same_bits.h"
#include "temp_dir.h"

namespace {

const std::string kTrain = MLPTRAIN_BINARY;
const std::string kPredict = MLPPREDICT_BINARY;
const std::string kData = TEST_DATA_DIR "/";

using Values = std::vector<double>;

// One kind of training run: the options its runs share, the data files relative to kData, and the
// labels by which its figures are found in the output. The test label also tells the classifier
// from the regression.
struct TaskCase {
    const char* name;
    std::vector<std::string> options;
    std::string train;
    std::string test;
    const char* trainLabel;
    const char* testLabel;
};

// The classifier is tested on its own training file. The labels must match the programs' output to
// the character, the double space after Test included.
const TaskCase kTasks[] = {
    {"regression", {"--solver", "lbfgs", "--hidden", "3", "--no-scale-target", "--quiet"}, "quadrants.train",
     "quadrants.test", "Train Error:", "Test  Error:"},
    {"classifier", {"--task", "classify", "--solver", "lbfgs", "--hidden", "3", "--quiet"}, "classify/three.train",
     "classify/three.train", "Train Loss:", "Test  Loss:"},
};

// Every number of mlppredict's prediction lines (a classifier's --proba
// fields after the class), up to its error lines.
Values predictedNumbers(const std::string& out, bool classifier)
{
    Values values;
    std::istringstream in(out);
    std::string line;
    // The first line with a colon ends the predictions, so the error figures are not taken for
    // outputs.
    while (std::getline(in, line) && line.find(':') == std::string::npos) {
        std::istringstream fields(line);
        std::string field;
        bool first = true;
        while (std::getline(fields, field, ',')) {
            // A classifier's line starts with its class, which is no probability: a line of a
            // class and three probabilities gives three values.
            if (!(classifier && first))
                values.push_back(std::strtod(field.c_str(), nullptr));
            first = false;
        }
    }
    return values;
}

// The outputs (probabilities) of the saved network by the training
// problem, given the activation itself rather than the file's.
Values problemsOwn(const std::string& netPath, const std::string& dataPath, Activation activation)
{
    SavedNetwork saved;
    NetworkFileReport networkReport;
    EXPECT_TRUE(readNetworkFile(netPath.c_str(), saved, networkReport)) << networkReport.problem;
    // The network below is given the caller's activation, so this check is what ties that choice
    // to the one the file holds.
    EXPECT_EQ(saved.activation, activation);
    Dataset data;
    DataFileReport dataReport;
    EXPECT_TRUE(readDataFile(dataPath.c_str(), data, dataReport)) << dataReport.problem;
    // A problem is built over a dataset; this one is made from the saved network, while the
    // patterns in data are only evaluated. The weights go in after the activation, and the outputs
    // are computed last.
    Dataset shape;
    shapeOf(saved, shape);
    if (saved.classifier) {
        ClassifierProblem network(saved.hidden, static_cast<int>(saved.classNames.size()), &shape);
        network.setActivation(activation);
        network.setWeights(saved.weights);
        return network.getProbabilities(&data);
    }
    MlpProblem network(saved.hidden, &shape);
    network.setActivation(activation);
    network.setWeights(saved.weights);
    return network.getOutputs(&data);
}

// At 1, 3 and 16 threads (every set shared out) a run prints and saves the
// same bytes; the file is version 5 with the activation, and mlppredict
// prints the run's figures and the training problem's outputs bit for bit.
TEST(ActivationRun, SavesWhatMlppredictComputesTheSameAtAnyThreads)
{
    for (const TaskCase& c : kTasks) {
        for (Activation activation : {Activation::Tanh, Activation::Relu}) {
            const std::string name = activationName(activation);
            SCOPED_TRACE(std::string(c.name) + ", " + name);
            TempDir dir;
            std::vector<RunResult> runs;
            std::vector<std::string> saved;
            // The run at one thread comes first, so that it is the reference for the other two and
            // 1.net is the file mlppredict reads below.
            for (int threads : {1, 3, 16}) {
                std::vector<std::string> args = c.options;
                const std::string net = dir.path(std::to_string(threads) + ".net");
                args.insert(args.end(), {"--activation", name, "--threads", std::to_string(threads), "--save", net,
                                         kData + c.train, kData + c.test});
                RunOptions options;
                options.extraEnv = {"MLPTRAIN_THREADED=always"};
                runs.push_back(runProgram(kTrain, args, options));
                // A failed run ends the test here, before its missing file or figures could
                // confuse the comparisons.
                ASSERT_EQ(runs.back().status, 0) << runs.back().err;
                // The runs differ in --threads and in the --save path, so the command line the
                // file records has to go before the bytes are compared.
                saved.push_back(withoutCommandLine(readFile(net)));
            }
            for (size_t k = 1; k < runs.size(); k++) {
                EXPECT_EQ(runs[k].out, runs[0].out) << k;
                EXPECT_EQ(runs[k].err, runs[0].err) << k;
                EXPECT_EQ(saved[k], saved[0]) << k;
            }
            EXPECT_EQ(saved[0].substr(0, 19), "mlptrain-network 5\n");
            // The file names the activation twice. This is the line among the network's own
            // fields, between the hidden units and the columns; the next check finds the other one
            // by the decay that follows it.
            EXPECT_NE(saved[0].find("\nhidden 3\nactivation " + name + "\ncolumns 0\n"), std::string::npos);
            EXPECT_NE(saved[0].find("\nactivation " + name + "\ndecay "), std::string::npos) << "the about pair";

            // Comparing with a std::string compares the characters; two char pointers would
            // compare addresses.
            const bool classifier = c.testLabel == std::string("Test  Loss:");
            std::vector<std::string> args = classifier ? std::vector<std::string>{"--proba"} : std::vector<std::string>{};
            args.insert(args.end(), {dir.path("1.net"), kData + c.test});
            const RunResult predicted = runProgram(kPredict, args);
            ASSERT_EQ(predicted.status, 0) << predicted.err;
            EXPECT_EQ(figure(predicted.out, c.testLabel), figure(runs[0].out, c.testLabel));
            // Two empty figures would also be equal, so the comparison above counts only if this
            // one holds.
            EXPECT_NE(figure(predicted.out, c.testLabel), "");
            const RunResult described = runProgram(kPredict, {"--describe", dir.path("1.net")});
            EXPECT_NE(described.out.find("\nhidden units: 3\nactivation: " + name + "\n"), std::string::npos);
            // The numbers are read back from printed text, so this also requires mlppredict to
            // print enough digits for each double to return to its exact bits.
            EXPECT_TRUE(sameBits(predictedNumbers(predicted.out, classifier),
                                 problemsOwn(dir.path("1.net"), kData + c.test, activation)));

            // The same run without --activation. If the option were accepted but ignored, the
            // checks on figures above could still pass, and only a differing training figure shows
            // that the units changed.
            std::vector<std::string> plain = c.options;
            plain.insert(plain.end(), {kData + c.train, kData + c.test});
            EXPECT_NE(figure(runProgram(kTrain, plain).out, c.trainLabel), figure(runs[0].out, c.trainLabel))
                << "the activation changes the fit";
        }
    }
}

// --activation sigmoid is the plain run, its file the plain version 3.
TEST(ActivationRun, TheSigmoidNamedIsThePlainRun)
{
    TempDir dir;
    const std::string train = kData + "xor.dat";
    const RunResult plain = runProgram(kTrain, {"--save", dir.path("plain.net"), train});
    const RunResult named = runProgram(kTrain, {"--activation", "sigmoid", "--save", dir.path("named.net"), train});
    EXPECT_EQ(named.out, plain.out);
    EXPECT_EQ(named.err, plain.err);
    // The two command lines differ in the option and in the path, so only the rest of the files
    // can be equal.
    EXPECT_EQ(withoutCommandLine(readFile(dir.path("named.net"))), withoutCommandLine(readFile(dir.path("plain.net"))));
    EXPECT_EQ(readFile(dir.path("plain.net")).substr(0, 19), "mlptrain-network 3\n");
}

// A name of no activation, on the command line and in a network file.
TEST(ActivationRun, AnUnknownNameIsRefused)
{
    // A bad option ends with status 2 and the usage line, a bad network file further down with
    // status 1 and the place in the file. In both cases standard output stays empty.
    const RunResult refused = runProgram(kTrain, {"--activation", "softplus", kData + "xor.dat"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "mlptrain: --activation: 'softplus' is not sigmoid, tanh or relu\n"
                           "usage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE] (mlptrain --help lists the options)\n");

    TempDir dir;
    const std::string net = dir.path("tanh.net");
    // A real training run supplies a file that is valid but for the one word changed below.
    ASSERT_EQ(runProgram(kTrain, {"--activation", "tanh", "--quiet", "--save", net, kData + "xor.dat"}).status, 0);
    std::string text = readFile(net);
    text.replace(text.find("activation tanh\n"), 15, "activation relus");
    const std::string damaged = dir.write("damaged.net", text);
    const RunResult read = runProgram(kPredict, {damaged, kData + "xor.dat"});
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.out, "");
    EXPECT_EQ(read.err, "mlppredict: " + damaged +
                            ":5: 'relus' is not tanh or relu (the activation; the sigmoid has no line)\n");
}

}  // namespace
