// --output-bias from mlptrain's command line to mlppredict: the option
// reaches every fit, the network file keeps it, the predictions apply it
// (e2e_test.cpp has its refusal for a classifier).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

const std::string kTrain = MLPTRAIN_BINARY;
const std::string kPredict = MLPPREDICT_BINARY;
const std::string kData = TEST_DATA_DIR "/";

// The squared errors of mlppredict's outputs (their lines before the first
// with a ':') against a data file's targets, summed in pattern order as
// mlptrain sums them, as it prints the sum.
std::string errorOfOutputs(const std::string& predicted, const std::string& dataFile)
{
    std::istringstream data(readFile(dataFile));
    std::istringstream outputs(predicted);
    int d = 0;
    int n = 0;
    data >> d >> n;
    double sum = 0.0;
    std::string line;
    for (int p = 0; p < n && std::getline(outputs, line) && line.find(':') == std::string::npos; p++) {
        double value = 0.0;
        for (int j = 0; j <= d; j++)
            data >> value;
        const double e = std::strtod(line.c_str(), nullptr) - value;
        sum = sum + e * e;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", sum);
    return text;
}

// What a cross-validation or a search prints before its fit's members;
// all of a run that has neither.
std::string beforeTheFit(const std::string& out)
{
    const size_t fit = out.find("Member 1 ");
    return fit == 0 ? out : out.substr(0, fit);
}

// A single network, an ensemble, the fit after a cross-validation and after
// a search all keep the bias, and their files give mlptrain's figures.
TEST(OutputBias, MlppredictGivesMlptrainsFiguresFromTheFile)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* head;  // of the saved file
    } cases[] = {
        {"single", {}, "mlptrain-network 5\ntask regress\ninputs 2\nhidden 3\noutput-bias\ncolumns 0\n"},
        {"ensemble", {"--ensemble", "3"}, "mlptrain-network 5\ntask regress\ninputs 2\nhidden 3\noutput-bias\n"},
        {"cv", {"--cv", "3"}, "mlptrain-network 5\ntask regress\ninputs 2\nhidden 3\noutput-bias\n"},
        {"search", {"--hidden", "2,3", "--cv", "2"}, "mlptrain-network 5\ntask regress\ninputs 2\nhidden 3\n"
                                                     "output-bias\n"},
    };
    const std::string train = kData + "quadrants.train";
    const std::string test = kData + "quadrants.test";
    for (const auto& c : cases) {
        TempDir dir;
        const std::string saved = dir.path("net");
        std::vector<std::string> plain = {"--solver", "lbfgs", "--hidden", "3", "--quiet"};
        plain.insert(plain.end(), c.options.begin(), c.options.end());
        std::vector<std::string> biased = plain;
        biased.insert(biased.end(), {"--output-bias", "--save", saved, train, test});
        plain.insert(plain.end(), {train, test});
        const RunResult fitted = runProgram(kTrain, biased);
        ASSERT_EQ(fitted.status, 0) << c.name << fitted.err;
        EXPECT_NE(beforeTheFit(fitted.out), beforeTheFit(runProgram(kTrain, plain).out)) << c.name;
        const std::string text = readFile(saved);
        EXPECT_EQ(text.substr(0, std::string(c.head).size()), c.head) << c.name;
        EXPECT_NE(text.find("\noutput-bias yes\n"), std::string::npos) << c.name;
        const RunResult onTest = runProgram(kPredict, {saved, test});
        ASSERT_EQ(onTest.status, 0) << c.name << onTest.err;
        EXPECT_EQ(figure(onTest.out, "Test  Error:"), figure(fitted.out, "Test  Error:")) << c.name;
        EXPECT_EQ(figure(onTest.out, "Class Error:"), figure(fitted.out, "Class Error:")) << c.name;
        EXPECT_EQ(errorOfOutputs(onTest.out, test), figure(fitted.out, "Test  Error:")) << c.name;
        EXPECT_EQ(figure(runProgram(kPredict, {saved, train}).out, "Test  Error:"),
                  figure(fitted.out, "Train Error:"))
            << c.name;
        EXPECT_NE(figure(fitted.out, "Train Error:"), "") << c.name;
    }
}

}  // namespace
