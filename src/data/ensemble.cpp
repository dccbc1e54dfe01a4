// The members' values summed in member order and divided, and the ensemble's
// errors from the averages.
#include "data/ensemble.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "problems/classifierproblem.h"
#include "data/inputscaling.h"
#include "problems/mlpproblem.h"
#include "problems/multitargetproblem.h"
#include "problems/rowweight.h"

namespace {

// Adds a member's values into sum, the first member's taking its place: a
// lone member's values are kept as they are, a -0.0 among them too.
void addMember(const std::vector<double>& values, int member, std::vector<double>& sum)
{
    if (member == 0) {
        sum = values;
        return;
    }
    // The length of sum comes from member 0, so every later member must give at least as many
    // values; all of them are run on the same data.
    for (std::size_t i = 0; i < sum.size(); i++)
        sum[i] = sum[i] + values[i];
}

std::vector<double> divided(std::vector<double> sum, int members)
{
    if (members == 1)
        return sum;
    // With no members the sum is empty, so the loop never divides by 0. Three members giving 1.0,
    // 2.0 and 4.5 for a pattern average to 7.5 / 3 = 2.5.
    for (double& value : sum)
        value = value / static_cast<double>(members);
    return sum;
}

// K outputs a pattern, each mapped back by its target's map.
std::vector<double> memberTargetOutputs(const SavedNetwork& network, int member, const Dataset& data, int threads)
{
    // The problem's constructor takes the address of shape, so shape is filled first and, being
    // declared earlier, is destroyed after the problem.
    Dataset shape;
    shapeOf(network, shape);
    const int targets = targetCount(network);
    MultiTargetProblem problem(network.hidden, targets, &shape);
    problem.setActivation(network.activation);
    problem.setWeights(memberWeights(network, member));
    problem.setThreads(threads);
    std::vector<double> outputs = problem.getOutputs(&data);
    TargetMaps maps;
    for (int k = 0; k < targets; k++)
        maps.push_back(targetMap(network, k));
    // Outputs lie pattern after pattern, so the remainder by K is the target: with K = 3, output 7
    // is target 1 of pattern 2. The caller comes here only for K > 1, so the divisor is not 0.
    for (std::size_t i = 0; i < outputs.size(); i++)
        outputs[i] = maps[i % maps.size()].unmap(outputs[i]);
    return outputs;
}

// Shares its signature with memberProbabilities so that averaged can take either. Values are
// mapped back here, member by member, so the averages need no further mapping.
std::vector<double> memberOutputs(const SavedNetwork& network, int member, const Dataset& data, int threads)
{
    if (targetCount(network) > 1)
        return memberTargetOutputs(network, member, data, threads);
    Dataset shape;
    shapeOf(network, shape);
    MlpProblem problem(network.hidden, &shape, network.outputBias);
    problem.setActivation(network.activation);
    problem.setWeights(memberWeights(network, member));
    problem.setThreads(threads);
    std::vector<double> outputs = problem.getOutputs(&data);
    for (double& output : outputs)
        output = network.target.unmap(output);
    return outputs;
}

std::vector<double> memberProbabilities(const SavedNetwork& network, int member, const Dataset& data, int threads)
{
    Dataset shape;
    shapeOf(network, shape);
    ClassifierProblem problem(network.hidden, static_cast<int>(network.classNames.size()), &shape);
    problem.setActivation(network.activation);
    problem.setWeights(memberWeights(network, member));
    problem.setThreads(threads);
    return problem.getProbabilities(&data);
}

double summedCrossEntropy(const std::vector<double>& probabilities, int classes, const Dataset& data)
{
    double sum = 0.0;
    for (int p = 0; p < data.count(); p++) {
        const double y = data.getYPoint(p);
        // Guards the cast below: converting a NaN, a negative or a too large double to an index is
        // undefined. A target that is no class gets offset 0, which is never read, and an infinite
        // loss, which makes an unweighted sum infinite.
        const bool isClass = ClassifierProblem::isClassNumber(y, classes);
        // With 3 classes, pattern 2 of class 1 reads place 2 * 3 + 1 = 7.
        const std::size_t at = static_cast<std::size_t>(p) * static_cast<std::size_t>(classes) +
                               (isClass ? static_cast<std::size_t>(y) : 0);
        const double loss = isClass ? -std::log(probabilities[at]) : std::numeric_limits<double>::infinity();
        sum = sum + (data.weighted() ? weighed(data.weight(p), loss) : loss);
    }
    return sum;
}

// A percentage of patterns, each counted once whatever its weight: 3 wrong of 8 gives 37.5. A
// negative prediction is wrong even if the target is the same number, and a NaN target matches
// nothing. Data without patterns gives 0 / 0, a NaN.
double wrongClassShare(const std::vector<int>& predicted, const Dataset& data)
{
    long long wrong = 0;
    for (int p = 0; p < data.count(); p++)
        if (predicted[static_cast<std::size_t>(p)] < 0 ||
            static_cast<double>(predicted[static_cast<std::size_t>(p)]) != data.getYPoint(p))
            wrong++;
    return static_cast<double>(wrong) * 100.0 / static_cast<double>(data.count());
}

// The members' values, as memberValues gives each, averaged.
std::vector<double> averaged(const SavedNetwork& network, const Dataset& data, int threads,
                             std::vector<double> (*memberValues)(const SavedNetwork&, int, const Dataset&, int))
{
    // Members run one after another, so only the running sum and one member's values are held
    // here. Rounding depends on the order of the additions, so changing the member order can
    // change the last digits.
    std::vector<double> sum;
    const int members = memberCount(network);
    for (int m = 0; m < members; m++)
        addMember(memberValues(network, m, data, threads), m, sum);
    return divided(std::move(sum), members);
}

}  // namespace

std::vector<double> averagedOutputs(const SavedNetwork& network, const Dataset& data, int threads)
{
    return averaged(network, data, threads, memberOutputs);
}

std::vector<double> averagedProbabilities(const SavedNetwork& network, const Dataset& data, int threads)
{
    return averaged(network, data, threads, memberProbabilities);
}

std::vector<int> mostProbableClasses(const std::vector<double>& probabilities, int classes)
{
    const std::size_t width = static_cast<std::size_t>(classes);
    // Zero classes give an empty list instead of a division by 0. Values short of a whole row are
    // dropped: 7 values of 3 classes make 2 patterns.
    std::vector<int> predicted(width == 0 ? 0 : probabilities.size() / width);
    for (std::size_t p = 0; p < predicted.size(); p++)
        predicted[p] = ClassifierProblem::mostProbableClass(probabilities.data() + p * width, classes);
    return predicted;
}

EnsembleScore ensembleScore(const SavedNetwork& network, const Dataset& data, int threads)
{
    EnsembleScore score;
    // Tested before the classifier flag, so several targets always take this branch, which leaves
    // classError and classes as EnsembleScore starts them.
    if (targetCount(network) > 1) {
        score.outputs = averagedOutputs(network, data, threads);
        score.error = squaredErrors(TargetMaps(), score.outputs, data);
        return score;
    }
    if (!network.classifier) {
        score.outputs = averagedOutputs(network, data, threads);
        // The averages are already in the target's own units, so they are scored by a default
        // scaling and not by network.target.
        const TargetScaling plain;
        score.error = plain.squaredError(score.outputs, data);
        score.classError = plain.classError(score.outputs, data);
        return score;
    }
    const int classes = static_cast<int>(network.classNames.size());
    // The loss is that of the averaged probabilities, not the mean of the members' losses: 0.9 and
    // 0.1 for the true class average to 0.5, a loss of 0.693, where the two losses average 1.204.
    const std::vector<double> probabilities = averagedProbabilities(network, data, threads);
    score.classes = mostProbableClasses(probabilities, classes);
    score.error = summedCrossEntropy(probabilities, classes, data);
    score.classError = wrongClassShare(score.classes, data);
    return score;
}
