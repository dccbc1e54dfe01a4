// --ensemble K: the averaging itself, and mlptrain and mlppredict running
// it, against its members trained one by one.
#include "data/ensemble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "problems/classifierproblem.h"
#include "problems/mlpproblem.h"
#include "data/network.h"
#include "bare_solver.h"
#include "run_program.h"
#include "same_bits.h"
#include "temp_dir.h"

namespace {

// Tests at two levels: some build a small network in memory and compare the averaging and scoring
// functions with sums worked out here, while the others run the two programs and read back what
// they print and save. Regression and classification both pass through these checks, in the
// program tests by way of one table of cases. Numbers are compared by their bits or as printed
// text, not within a tolerance, so the order in which an expected value is added up and divided is
// part of what is tested.
const std::string kTrain = MLPTRAIN_BINARY;
const std::string kPredict = MLPPREDICT_BINARY;
// The macro must be a string literal, since the slash is joined to it at compile time; file names
// are then appended directly.
const std::string kData = TEST_DATA_DIR "/";

using Values = std::vector<double>;

// Three patterns of two inputs, matching the two inputs of twoMembers. The targets 0, 1, 1 serve
// both as regression values and as class indices.
void fillPatterns(Dataset& data)
{
    data.setData({{0.1, 0.9}, {0.5, -0.2}, {1.5, 0.3}}, {0.0, 1.0, 1.0});
}

// Builds an ensemble without training. The sine gives each weight a different value between -3 and
// 3, so the two members differ and a mix-up between them shows in the outputs.
SavedNetwork twoMembers(bool classifier)
{
    SavedNetwork network;
    network.inputs = 2;
    network.hidden = 2;
    network.classifier = classifier;
    network.classNames = {"a", "b"};
    // Weights per member: 12 for the classifier, 8 for regression, so the loop stores 24 or 16.
    // The count must agree with the inputs, hidden units and classes set above.
    const size_t each = classifier ? 2 * 3 + 2 * 3 : 2 * 4;
    for (size_t k = 0; k < 2 * each; k++)
        network.weights.push_back(std::sin(1.0 + static_cast<double>(k)) * 3.0);
    network.seeds = {1, 2};
    // A scaling for regression only, so that a result left in the network's own units would not
    // pass for one mapped back.
    if (!classifier)
        network.target = TargetScaling(-3.0, 40.0);
    return network;
}

// Cuts one member out as a network of its own. The target scaling is copied along with the rest,
// so its outputs are still mapped back; the seeds are emptied because the list described two
// members.
SavedNetwork member(const SavedNetwork& ensemble, int m)
{
    SavedNetwork one = ensemble;
    one.weights = memberWeights(ensemble, m);
    one.seeds = {};
    return one;
}

// Member m's outputs (a classifier's probabilities) by a problem of its own.
template <typename Problem>
Values membersAlone(const SavedNetwork& network, int m, const Dataset& data)
{
    // The problem is built on this shape, and the patterns come in only at evaluation. It is
    // declared before the problem that receives its address, so it outlives it.
    Dataset shape;
    shapeOf(network, shape);
    if constexpr (std::is_same_v<Problem, ClassifierProblem>) {
        ClassifierProblem problem(network.hidden, static_cast<int>(network.classNames.size()), &shape);
        problem.setWeights(memberWeights(network, m));
        return problem.getProbabilities(&data);
    } else {
        MlpProblem problem(network.hidden, &shape);
        problem.setWeights(memberWeights(network, m));
        return problem.getOutputs(&data);
    }
}

// Each member's outputs mapped back, summed in member order, halved.
TEST(Ensemble, AveragesItsMembersOutputsInTheTargetsUnits)
{
    const SavedNetwork network = twoMembers(false);
    Dataset data;
    fillPatterns(data);
    const Values members[2] = {membersAlone<MlpProblem>(network, 0, data), membersAlone<MlpProblem>(network, 1, data)};
    const Values averaged = averagedOutputs(network, data);
    ASSERT_EQ(averaged.size(), 3u);
    for (size_t i = 0; i < averaged.size(); i++) {
        // Each output is mapped back before the sum. Averaging first and mapping once is equal on
        // paper but can round differently, which a comparison of bits would notice.
        const double sum = network.target.unmap(members[0][i]) + network.target.unmap(members[1][i]);
        EXPECT_TRUE(sameBits(averaged[i], sum / 2.0)) << i;
        // With a single member the average must be that member's own mapped output, unchanged.
        EXPECT_TRUE(sameBits(averagedOutputs(member(network, 1), data)[i], network.target.unmap(members[1][i])));
    }
    const EnsembleScore score = ensembleScore(network, data, 2);
    double error = 0.0;
    for (size_t i = 0; i < averaged.size(); i++)
        error = error + (averaged[i] - data.getYPoint(static_cast<int>(i))) * (averaged[i] - data.getYPoint(static_cast<int>(i)));
    EXPECT_TRUE(sameBits(score.error, error));
    EXPECT_TRUE(sameBits(score.outputs, averaged));
}

// The loss is the averaged probabilities' cross-entropy, the class theirs;
// a target that is no class adds infinity and counts wrong.
TEST(Ensemble, ScoresAClassifierByItsAveragedProbabilities)
{
    const SavedNetwork network = twoMembers(true);
    Dataset data;
    fillPatterns(data);
    const Values members[2] = {membersAlone<ClassifierProblem>(network, 0, data),
                               membersAlone<ClassifierProblem>(network, 1, data)};
    const Values averaged = averagedProbabilities(network, data, 3);
    double loss = 0.0;
    double wrong = 0.0;
    for (int p = 0; p < 3; p++) {
        // Probabilities lie in rows of two, one row per pattern: pattern 2 starts at index 4 and
        // its class 1 is at index 5.
        const size_t at = static_cast<size_t>(p) * 2;
        for (size_t c = 0; c < 2; c++)
            EXPECT_TRUE(sameBits(averaged[at + c], (members[0][at + c] + members[1][at + c]) / 2.0)) << p;
        const int y = static_cast<int>(data.getYPoint(p));
        loss = loss + -std::log(averaged[at + static_cast<size_t>(y)]);
        // The strict comparison gives a tie to class 0, as mostProbableClasses does below.
        const int predicted = averaged[at + 1] > averaged[at] ? 1 : 0;
        wrong += predicted == y ? 0.0 : 1.0;
    }
    const EnsembleScore score = ensembleScore(network, data);
    EXPECT_TRUE(sameBits(score.error, loss));
    // Class error is a percentage of the patterns: one wrong out of three gives 33.3.
    EXPECT_TRUE(sameBits(score.classError, wrong * 100.0 / 3.0));
    EXPECT_EQ(score.classes, mostProbableClasses(averaged, 2));
    // Three rows of two: a tie goes to the lower class, a row of NaN has no class and gives -1,
    // and 0.2 against 0.8 gives class 1.
    EXPECT_EQ(mostProbableClasses({0.5, 0.5, NAN, NAN, 0.2, 0.8}, 2), (std::vector<int>{0, -1, 1}));
    // Only classes 0 and 1 exist, so target 2 is no class; as the sole pattern it makes the class
    // error 1 of 1, or 100.
    data.setData({{0.1, 0.9}}, {2.0});
    EXPECT_EQ(ensembleScore(network, data).error, INFINITY);
    EXPECT_EQ(ensembleScore(network, data).classError, 100.0);
}

// Options come first, then the training and test files, both named relative to the data directory.
RunResult train(const std::vector<std::string>& options, const std::string& trainFile, const std::string& testFile)
{
    std::vector<std::string> args = options;
    args.push_back(kData + trainFile);
    args.push_back(kData + testFile);
    return runProgram(kTrain, args);
}

// Reads the first number of each line and stops at the first line with a colon, where the labelled
// figures begin. A line such as "0.25,0.75" yields 0.25; a line without space or comma is read
// whole.
Values numbersOf(const std::string& lines)
{
    Values values;
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line) && line.find(':') == std::string::npos)
        values.push_back(std::strtod(line.substr(0, line.find_first_of(" ,")).c_str(), nullptr));
    return values;
}

struct TaskCase {
    const char* name;
    std::vector<std::string> options;
    const char* train;
    const char* test;
    const char* testLabel;  // of the test figure, as both programs print it
};

// The classifier trains and tests on the same file, while regression has a separate test file.
const TaskCase kTasks[] = {
    {"regression", {"--solver", "lbfgs", "--hidden", "3", "--scale-target", "--quiet"}, "quadrants.train",
     "quadrants.test", "Test  Error:"},
    {"classifier", {"--task", "classify", "--solver", "lbfgs", "--hidden", "3", "--quiet"}, "classify/three.train",
     "classify/three.train", "Test  Loss:"},
};

// mlppredict on the ensemble's file prints mlptrain's own figures, and
// its outputs are its members' (each trained alone from its seed) averaged.
TEST(Ensemble, PredictsTheAverageOfItsMembersAsMlptrainScoresIt)
{
    for (const TaskCase& c : kTasks) {
        TempDir dir;
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--ensemble", "3", "--save", dir.path("all.net")});
        const RunResult fitted = train(options, c.train, c.test);
        ASSERT_EQ(fitted.status, 0) << c.name << fitted.err;
        // Wrapping one side in std::string compares the text; two char pointers would compare
        // addresses.
        const std::string trainLabel = c.testLabel == std::string("Test  Loss:") ? "Train Loss:" : "Train Error:";
        const std::string shownFigure = trainLabel == "Train Loss:" ? " loss " : " error ";
        Values sum;
        for (int seed = 1; seed <= 3; seed++) {
            std::vector<std::string> alone = c.options;
            const std::string net = dir.path(std::to_string(seed) + ".net");
            alone.insert(alone.end(), {"--seed", std::to_string(seed), "--save", net});
            const RunResult one = train(alone, c.train, c.test);
            const std::string head = "Member " + std::to_string(seed) + " (seed " + std::to_string(seed) + "): ";
            EXPECT_EQ(figure(fitted.out, head), "converged") << c.name;
            // The search starts at this member's heading, so the figure found is its own and not
            // an earlier member's. The comma is expected because the figure is followed by one in
            // the member's line.
            EXPECT_EQ(figure(fitted.out.substr(fitted.out.find(head)), "; train" + shownFigure),
                      figure(one.out, trainLabel) + ",")
                << c.name;
            const std::vector<std::string> proba = trainLabel == "Train Loss:" ? std::vector<std::string>{"--proba"}
                                                                                : std::vector<std::string>{};
            std::vector<std::string> args = proba;
            args.insert(args.end(), {net, kData + c.test});
            const Values outputs = numbersOf(runProgram(kPredict, args).out);
            // Only regression outputs are summed. For the classifier sum stays empty, so the bit
            // comparison after this loop has nothing to visit and the printed figures carry the
            // check.
            if (trainLabel == "Train Loss:")
                continue;
            for (size_t i = 0; i < outputs.size(); i++) {
                // The first seed's outputs start the sum and later ones are added in seed order,
                // the same order as the members.
                if (sum.size() <= i)
                    sum.push_back(outputs[i]);
                else
                    sum[i] = sum[i] + outputs[i];
            }
        }
        const RunResult onTest = runProgram(kPredict, {dir.path("all.net"), kData + c.test});
        EXPECT_EQ(figure(onTest.out, c.testLabel), figure(fitted.out, c.testLabel)) << c.name;
        EXPECT_EQ(figure(onTest.out, "Class Error:"), figure(fitted.out, "Class Error:")) << c.name;
        const RunResult onTrain = runProgram(kPredict, {dir.path("all.net"), kData + c.train});
        // mlppredict labels its figure as a test figure whatever file it is given, so the training
        // file's result is looked up under the test label.
        EXPECT_EQ(figure(onTrain.out, c.testLabel), figure(fitted.out, trainLabel)) << c.name;
        // Guards against two missing labels comparing equal as empty strings.
        EXPECT_NE(figure(fitted.out, trainLabel), "") << c.name;
        const Values averaged = numbersOf(onTest.out);
        for (size_t i = 0; i < sum.size(); i++)
            EXPECT_TRUE(sameBits(averaged[i], sum[i] / 3.0)) << c.name << " " << i;
        const RunResult described = runProgram(kPredict, {"--describe", dir.path("all.net")});
        EXPECT_NE(described.out.find("members: ensemble of 3 networks, seeds 1 2 3\n"), std::string::npos);
    }
}

// The members side by side, or their passes over threads, print and save
// the same bytes; one member is the plain single network.
TEST(Ensemble, TheSameBytesAtAnyJobsOrThreads)
{
    for (const TaskCase& c : kTasks) {
        TempDir dir;
        // The order matters: each odd entry is compared with the one before it, so entries stand
        // in pairs. The third must also match the first, apart from its added summary.
        const std::vector<std::vector<std::string>> ways = {
            {"--ensemble", "4"}, {"--ensemble", "4", "--jobs", "3"}, {"--ensemble", "4", "--threads", "2", "--summary"},
            {"--ensemble", "4", "--jobs", "2", "--threads", "3", "--summary"}, {}, {"--ensemble", "1"}};
        std::vector<RunResult> results;
        std::vector<std::string> saved;
        for (size_t w = 0; w < ways.size(); w++) {
            std::vector<std::string> options = c.options;
            options.insert(options.end(), ways[w].begin(), ways[w].end());
            options.insert(options.end(), {"--save", dir.path(std::to_string(w) + ".net")});
            results.push_back(train(options, c.train, c.test));
            // The options and file name differ from run to run, so the recorded command line is
            // removed before the bytes are compared.
            saved.push_back(withoutCommandLine(readFile(dir.path(std::to_string(w) + ".net"))));
        }
        EXPECT_NE(results[0].out.find("Member 4 (seed 4): "), std::string::npos) << c.name;
        EXPECT_EQ(saved[0].substr(0, 19), "mlptrain-network 4\n") << c.name;
        for (size_t w : {1, 3, 5}) {
            EXPECT_EQ(results[w].out, results[w - 1].out) << c.name << " " << w;
            EXPECT_EQ(results[w].err, results[w - 1].err) << c.name << " " << w;
            EXPECT_EQ(saved[w], saved[w - 1]) << c.name << " " << w;
        }
        // The summary may only be appended: everything printed without it must come first,
        // unchanged.
        EXPECT_EQ(results[2].out.substr(0, results[0].out.size()), results[0].out) << c.name;
        EXPECT_EQ(saved[2], saved[0]) << c.name;
        EXPECT_EQ(saved[4].substr(0, 19), "mlptrain-network 3\n") << c.name;
    }
}

// A search scores each combination by the ensemble it then fits: the
// chosen one's validation error is the fit's.
TEST(Ensemble, ASearchScoresTheEnsembleItFits)
{
    const RunResult result =
        train(bareRegression("lbfgs", {"--quiet", "--hidden", "2,3", "--validation", "0.3", "--ensemble", "2"}),
              "quadrants.train", "quadrants.test");
    // The star marks the chosen combination; cutting there keeps the rows before it out of the
    // lookup.
    const std::string chosen = result.out.substr(result.out.find('*'));
    EXPECT_EQ(figure(chosen, "0 "), figure(result.out, "Validation Error:"));
    EXPECT_NE(figure(result.out, "Validation Error:"), "");
    // Shows that the match above is meaningful: if the first member's error equalled the
    // ensemble's, scoring by one member would pass too.
    EXPECT_NE(figure(result.out.substr(result.out.find("Member 1")), "validation error "),
              figure(result.out, "Validation Error:"))
        << "a member's own is not the ensemble's";
}

TEST(Ensemble, IsRefusedBesideRuns)
{
    const RunResult result = train({"--ensemble", "3", "--runs", "2"}, "xor.dat", "xor.dat");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // Compares the first line with its newline. Were there no newline, npos + 1 wraps to 0 and the
    // empty result fails the comparison.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
              "mlptrain: --ensemble: an ensemble averages its networks into one fit, which --runs would repeat; "
              "give --runs 1 or --ensemble 1\n");
}

}  // namespace
