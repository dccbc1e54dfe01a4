// The class counts, the prior loss, the labels cut to their column, and the
// summary's tables.
#include "classreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/quoting.h"
#include "formatting.h"

namespace {

// Pads with blanks to a width in characters as labelColumns counts them, not in bytes, so a UTF-8
// class name lines up with an ASCII one. With right the text is set flush right.
std::string padded(const std::string& text, int width, bool right)
{
    // Text already wider than width comes back uncut; without the max, the negative difference
    // would turn into a huge size_t.
    const std::string blanks(static_cast<size_t>(std::max(0, width - labelColumns(text))), ' ');
    return right ? blanks + text : text + blanks;
}

int digitsOf(long long n)
{
    return static_cast<int>(std::to_string(n).size());
}

using Matrix = std::vector<std::vector<long long>>;

// counts[t][p]: the test patterns of class t given class p; the column
// after the classes counts those given none (logits that overflow).
Matrix confusionOf(const std::vector<int>& targets, const std::vector<int>& predicted, size_t classes)
{
    Matrix counts(classes, std::vector<long long>(classes + 1, 0));
    // Stops at the shorter list, so a target without a prediction is not counted.
    for (size_t i = 0; i < targets.size() && i < predicted.size(); i++) {
        const size_t t = static_cast<size_t>(targets[i]);
        // A negative prediction means no class: with 3 classes, -1 lands in column 3, past the
        // classes' own 0 to 2.
        const size_t p = predicted[i] < 0 ? classes : static_cast<size_t>(predicted[i]);
        // A negative target has become a huge size_t by the cast above, so this one test keeps out
        // both ends of the range.
        if (t < classes && p <= classes)
            counts[t][p]++;
    }
    return counts;
}

// The columns of the confusion matrix: the classes', and the patterns
// given none where there are any.
size_t shownColumns(const Matrix& counts)
{
    // The last entry of a row holds its patterns given no class; one such row is enough to show
    // the column for all.
    for (const std::vector<long long>& row : counts)
        if (row.back() > 0)
            return counts.size() + 1;
    return counts.size();
}

std::vector<std::string> labelsOf(const std::vector<std::string>& names)
{
    std::vector<std::string> labels;
    for (const std::string& name : names)
        labels.push_back(classLabel(name));
    return labels;
}

int widestLabel(const std::vector<std::string>& labels)
{
    int widest = 0;
    for (const std::string& label : labels)
        widest = std::max(widest, labelColumns(label));
    return widest;
}

// Each class's diagonal count over its row sum. The sum takes in the column of those given none,
// so they count as wrong: with two classes, a first row of 8, 1, 1 gives 8 of 10, 80.00%.
std::string accuracyLines(const Matrix& counts, const std::vector<std::string>& labels)
{
    std::vector<long long> tested(counts.size(), 0);
    for (size_t t = 0; t < counts.size(); t++)
        for (long long n : counts[t])
            tested[t] += n;
    // Needs at least one class, as the maximum of an empty range cannot be read. The right answers
    // are part of the tested ones, so this width fits both numbers.
    const int width = digitsOf(*std::max_element(tested.begin(), tested.end()));
    const int labelWidth = widestLabel(labels);
    std::string lines = "Test accuracy by class:\n";
    for (size_t t = 0; t < counts.size(); t++) {
        const std::string right = std::to_string(counts[t][t]);
        // A class without test patterns shows "-" instead of the NaN of 0 / 0.
        const std::string percent = tested[t] == 0 ? "-" : formatted("%.2f%%", 100.0 * counts[t][t] / tested[t]);
        lines += "  " + padded(labels[t], labelWidth, false) + " " + padded(right, width, true) + " of " +
                 padded(std::to_string(tested[t]), width, true) + " " + padded(percent, 7, true) + "\n";
    }
    return lines;
}

std::string confusionLines(const Matrix& counts, const std::vector<std::string>& labels)
{
    const size_t columns = shownColumns(counts);
    std::vector<std::string> heads = labels;
    // Always appended, but the loops below stop at columns, so it is printed only when some
    // pattern was given no class.
    heads.push_back("(none)");
    std::vector<int> widths;
    for (size_t p = 0; p < columns; p++) {
        long long largest = 0;
        for (const std::vector<long long>& row : counts)
            largest = std::max(largest, row[p]);
        // Each column is as wide as its heading or its longest count, whichever is wider.
        widths.push_back(std::max(labelColumns(heads[p]), digitsOf(largest)));
    }
    const int labelWidth = widestLabel(labels);
    std::string lines = "Test confusion matrix (rows: true class, columns: predicted class):\n";
    lines += "  " + std::string(static_cast<size_t>(labelWidth), ' ');
    for (size_t p = 0; p < columns; p++)
        lines += " " + padded(heads[p], widths[p], true);
    lines += "\n";
    for (size_t t = 0; t < counts.size(); t++) {
        lines += "  " + padded(labels[t], labelWidth, false);
        for (size_t p = 0; p < columns; p++)
            lines += " " + padded(std::to_string(counts[t][p]), widths[p], true);
        lines += "\n";
    }
    return lines;
}

}  // namespace

ClassFacts classFactsOf(const Dataset& train, const Dataset& test, const std::vector<std::string>& names)
{
    ClassFacts facts;
    facts.names = names;
    for (int i = 0; i < test.count(); i++)
        facts.testClasses.push_back(static_cast<int>(test.getYPoint(i)));
    facts.trainCount = train.totalWeight();
    // 0 marks a test set without weights; classSummaryLines then divides by the number of test
    // classes.
    facts.testWeight = test.weighted() ? test.totalWeight() : 0.0;
    facts.priorLoss = priorLoss(train, static_cast<int>(names.size()));
    return facts;
}

std::vector<long long> classCounts(const Dataset& data, int classes)
{
    std::vector<long long> counts(static_cast<size_t>(classes), 0);
    for (int i = 0; i < data.count(); i++)
        counts[static_cast<size_t>(data.getYPoint(i))]++;
    return counts;
}

namespace {

// The same sum as priorLoss, with each class's summed weights in place of its count.
double weighedPriorLoss(const Dataset& train, int classes)
{
    std::vector<double> sums(static_cast<size_t>(classes), 0.0);
    for (int i = 0; i < train.count(); i++)
        sums[static_cast<size_t>(train.getYPoint(i))] += train.weight(i);
    const double total = train.totalWeight();
    double loss = 0.0;
    // A class of no weight adds nothing; 0 times log(0) would make the loss NaN.
    for (double sum : sums)
        if (sum > 0.0)
            loss = loss - sum * std::log(sum / total);
    return loss;
}

}  // namespace

// A class of c patterns among n adds -c ln(c / n): counts of 3 and 1 give 0.863 + 1.386 = 2.249.
double priorLoss(const Dataset& train, int classes)
{
    if (train.weighted())
        return weighedPriorLoss(train, classes);
    const std::vector<long long> counts = classCounts(train, classes);
    const double n = train.count();
    double loss = 0.0;
    for (long long count : counts)
        if (count > 0)
            loss = loss - static_cast<double>(count) * std::log(static_cast<double>(count) / n);
    return loss;
}

// Measures the whole name first, since only one that does not fit gives up a column to the "~".
std::string classLabel(const std::string& name)
{
    const std::vector<std::string> characters = shownCharacters(name);
    int columns = 0;
    for (const std::string& character : characters)
        columns += labelColumns(character);
    std::string label;
    if (columns <= kLabelColumns) {
        for (const std::string& character : characters)
            label += character;
        return label;
    }
    int used = 0;
    for (const std::string& character : characters) {
        // An escaped byte is kept whole or dropped whole: after 9 columns a \xNN would reach 13,
        // over the 11 allowed, so the label ends there with "~", 10 columns wide.
        if (used + labelColumns(character) > kLabelColumns - 1)
            break;
        label += character;
        used += labelColumns(character);
    }
    return label + "~";
}

int labelColumns(const std::string& label)
{
    return static_cast<int>(shownCharacters(label).size());
}

std::string classSummaryLines(const Results& results, const ClassFacts& facts, bool tested)
{
    // The losses are sums; dividing this one and the prior's by the same trainCount keeps the two
    // comparable.
    const std::string train = formatted("Train Mean Loss: %16.10lg\n", results.trainError / facts.trainCount);
    const std::string prior = formatted("Prior Mean Loss: %16.10lg\n", facts.priorLoss / facts.trainCount);
    // Returns before the test figures, whose divisor would be 0 for an empty test set.
    if (!tested)
        return train + prior;
    const double testCount = facts.testWeight > 0.0 ? facts.testWeight : static_cast<double>(facts.testClasses.size());
    const Matrix counts = confusionOf(facts.testClasses, results.testClasses, facts.names.size());
    const std::vector<std::string> labels = labelsOf(facts.names);
    return train + formatted("Test  Mean Loss: %16.10lg\n", results.testError / testCount) + prior +
           accuracyLines(counts, labels) + confusionLines(counts, labels);
}
