/*
 * Evaluates a softmax classifier with one hidden layer, and the gradient of its cross-entropy
 * loss, for a solver that supplies weight vectors. One flat vector holds the hidden layer's
 * weights first, then a block for each class. ClassifierLayers unpacks that vector, runs both
 * layers over a dataset block by block and hands each block to a callback that gathers losses,
 * gradients, probabilities or errors. The solver's calls share passLayers and the memo and leave
 * the last fitting point in weight; the const queries build layers of their own from that weight.
 */
#include "classifierproblem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "exactarithmetic.h"
#include "gradientmemo.h"
#include "hiddenlayer.h"
#include "vectorexp.h"

namespace {

// The bounds of every weight, as MlpProblem's; no solver reads them.
constexpr double kLeftMargin = -10.0;
constexpr double kRightMargin = 10.0;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs in the base class's initialiser, so a bad class count or an oversized network throws before
// any member is built. The count stays in long long until it is known to fit an int.
int checkedDimension(int nodes, int d, int classes)
{
    if (classes < 2 || classes > ClassifierProblem::kMaxClasses) {
        throw std::invalid_argument("a classifier has 2 to " + std::to_string(ClassifierProblem::kMaxClasses) +
                                    " classes, not " + std::to_string(classes));
    }
    const long long count = ClassifierProblem::weightCount(nodes, d, classes);
    if (count > std::numeric_limits<int>::max())
        throw std::length_error("the classifier's weights do not fit an int dimension");
    return static_cast<int>(count);
}

// The inputs of a dataset's patterns that a network over d inputs reads.
int availableInputs(const Dataset& data, int d)
{
    // A network of 3 inputs reads 3 from a dataset of 5, and 2 from a dataset of 2, so no row is
    // asked for inputs it lacks.
    return data.dimension() < d ? data.dimension() : d;
}

// The outputs of a classifier over a block of the hidden layer's sigmoid
// values: the logits, their softmax, and the sums of the output weights'
// gradient.
class ClassifierOutputs {
public:
    // `classes` blocks of units + 1 values from weight on.
    void assign(const double* weight, int units, int classes)
    {
        units_ = units;
        classes_ = classes;
        const std::size_t weights = static_cast<std::size_t>(classes) * units;
        weight_.resize(weights);
        bias_.resize(classes);
        for (int c = 0; c < classes; c++) {
            // A block ends with its bias: with 3 units, class 2 starts at offset 8 and its bias is
            // at 11.
            const double* block = weight + static_cast<std::size_t>(c) * (units + 1);
            std::copy(block, block + units, weight_.begin() + static_cast<std::ptrdiff_t>(c) * units);
            bias_[c] = block[units];
        }
        // Sized for a full block, so the same buffers also serve a shorter last block.
        const std::size_t values = static_cast<std::size_t>(HiddenLayer::kBlock) * classes;
        logit_.resize(values);
        probability_.resize(values);
        logSumExp_.resize(HiddenLayer::kBlock);
        // The sums restart here and nowhere else; a second gradient pass without a new assign
        // would add to the first.
        gradientWeight_.assign(weights, 0.0);
        gradientBias_.assign(classes, 0.0);
    }

    // The logits and probabilities of the layer's first `count` patterns.
    void forward(const HiddenLayer& layer, int count)
    {
        // probability_ is worked on in place: shifted logits, then their exps, then the quotients.
        // The rows are contiguous, so one exp call covers count * classes values.
        for (int p = 0; p < count; p++)
            shiftedLogits(layer, p);
        expInPlace(probability_.data(), static_cast<std::size_t>(count) * classes_);
        for (int p = 0; p < count; p++)
            normalise(p);
    }

    const double* probabilities(int p) const { return probability_.data() + static_cast<std::size_t>(p) * classes_; }

    // The cross-entropy of pattern p against the target y; infinity for a
    // target that is not a class number.
    double loss(int p, double y) const
    {
        // This check must come first, because y is used as an index below.
        if (!ClassifierProblem::isClassNumber(y, classes_))
            return std::numeric_limits<double>::infinity();
        // This is -log of the target's probability, taken from the logits so that a probability
        // rounded to 0 still gives a finite loss. Logits 2 and 0 give a logSumExp_ of about 2.127,
        // so the loss is 0.127 for class 0 and 2.127 for class 1.
        return logSumExp_[p] - logit_[static_cast<std::size_t>(p) * classes_ + static_cast<int>(y)];
    }

    // Whether pattern p's probabilities are numbers: a logit that is NaN or
    // infinite makes them all NaN.
    bool hasProbabilities(int p) const { return !std::isnan(probabilities(p)[0]); }

    // The most probable class of pattern p, the lowest on a tie.
    int mostProbable(int p) const
    {
        const double* q = probabilities(p);
        int best = 0;
        for (int c = 1; c < classes_; c++) {
            // With NaN probabilities each comparison is false and class 0 comes out, so a caller
            // that must tell the difference asks hasProbabilities.
            if (q[c] > q[best])
                best = c;
        }
        return best;
    }

    // Adds pattern p's terms for the target y to the output weights' sums,
    // and writes each unit's signal to `signal`: all NaN for a target that is
    // not a class number.
    void addToGradient(const HiddenLayer& layer, int p, double y, double* signal)
    {
        const double* q = probabilities(p);
        const bool valid = ClassifierProblem::isClassNumber(y, classes_);
        const int target = valid ? static_cast<int>(y) : -1;
        // The signal belongs to one pattern and is cleared each time, while the gradient sums run
        // on over the whole pass.
        std::fill(signal, signal + units_, 0.0);
        for (int c = 0; c < classes_; c++) {
            // The loss's derivative by logit c. Probabilities 0.7 and 0.3 with target 1 give 0.7
            // and -0.7. An invalid target's NaN spreads from here into the sums and the signal.
            const double r = !valid ? kNaN : c == target ? q[c] - 1.0 : q[c];
            const double* v = weight_.data() + static_cast<std::size_t>(c) * units_;
            double* gv = gradientWeight_.data() + static_cast<std::size_t>(c) * units_;
            for (int k = 0; k < units_; k++) {
                gv[k] = r * layer.activation(p, k) + gv[k];
                // Summed over the classes, this is the loss's derivative by unit k's activation,
                // which lossGradient passes on to the hidden layer.
                signal[k] = signal[k] + r * v[k];
            }
            gradientBias_[c] = r + gradientBias_[c];
        }
    }

    // The sums in the weight layout of the outputs.
    void gradientSums(double* g) const
    {
        for (int c = 0; c < classes_; c++) {
            // Reverses the split made in assign, so that each sum lands at the position of its own
            // weight. The block is overwritten, not added to.
            double* block = g + static_cast<std::size_t>(c) * (units_ + 1);
            const auto from = gradientWeight_.begin() + static_cast<std::ptrdiff_t>(c) * units_;
            std::copy(from, from + units_, block);
            block[units_] = gradientBias_[c];
        }
    }

private:
    // z_c into logit_, z_c - m into probability_ and m into logSumExp_.
    void shiftedLogits(const HiddenLayer& layer, int p)
    {
        double* z = logit_.data() + static_cast<std::size_t>(p) * classes_;
        for (int c = 0; c < classes_; c++) {
            const double* v = weight_.data() + static_cast<std::size_t>(c) * units_;
            double sum = 0.0;
            for (int k = 0; k < units_; k++)
                sum = sum + layer.activation(p, k) * v[k];
            z[c] = sum + bias_[c];
        }
        // Subtracting the largest logit makes the largest exponent 0, so finite logits cannot
        // overflow the exp and their sum S is at least 1. Logits 1000 and 999 become 0 and -1.
        double m = z[0];
        for (int c = 1; c < classes_; c++) {
            if (z[c] > m)
                m = z[c];
        }
        double* shifted = probability_.data() + static_cast<std::size_t>(p) * classes_;
        for (int c = 0; c < classes_; c++)
            shifted[c] = z[c] - m;
        // Holds m alone until normalise adds log(S), so normalise must follow exactly once before
        // loss reads it.
        logSumExp_[p] = m;
    }

    // The exps into probabilities, and log(S) + m into logSumExp_.
    void normalise(int p)
    {
        double* e = probability_.data() + static_cast<std::size_t>(p) * classes_;
        double sum = 0.0;
        for (int c = 0; c < classes_; c++)
            sum = sum + e[c];
        // All classes share one divisor, so a single NaN turns the whole row into NaN;
        // hasProbabilities relies on this when it looks at the first value alone.
        for (int c = 0; c < classes_; c++)
            e[c] = e[c] / sum;
        logSumExp_[p] = std::log(sum) + logSumExp_[p];
    }

    // The extents of the packed rows below. assign sets them together with the vectors' sizes, so
    // it has to run before the other methods.
    int units_ = 0;
    int classes_ = 0;
    std::vector<double> weight_;          // [c * units + k]: v_ck
    std::vector<double> bias_;            // [c]
    std::vector<double> logit_;           // [p * classes + c]
    std::vector<double> probability_;     // [p * classes + c]
    std::vector<double> logSumExp_;       // [p]: log(S) + m
    std::vector<double> gradientWeight_;  // [c * units + k]
    std::vector<double> gradientBias_;    // [c]
};

}  // namespace

// A classifier's two layers at one weight vector, and what a pass over a
// dataset needs.
class ClassifierLayers {
public:
    // Leaves outputs and signal empty, so assign must be called before any pass.
    explicit ClassifierLayers(int d) : hidden(std::vector<double>(), d) {}
    ClassifierLayers(const std::vector<double>& weight, int nodes, int d, int classes) : ClassifierLayers(d)
    {
        assign(weight, nodes, d, classes);
    }
    ClassifierLayers(const ClassifierLayers&) = delete;
    ClassifierLayers& operator=(const ClassifierLayers&) = delete;

    void assign(const std::vector<double>& weight, int nodes, int d, int classes)
    {
        hidden.assignUnits(weight.data(), nodes, d);
        // The output weights start where the hidden layer's end, so the hidden layer has to be
        // assigned before used() is asked.
        outputs.assign(weight.data() + hidden.used(), nodes, classes);
        signal.resize(nodes);
    }

    // Runs both layers over every pattern of data, a block at a time, and
    // hands each block's first index and size to visit.
    template <class Visit>
    void forEachBlock(const Dataset& data, Visit visit)
    {
        const int inputs = availableInputs(data, hidden.d());
        // Rows are a full dataset width apart, even when the network reads fewer inputs from each.
        const std::size_t stride = static_cast<std::size_t>(data.dimension());
        for (int start = 0; start < data.count(); start += HiddenLayer::kBlock) {
            const int count = std::min(HiddenLayer::kBlock, data.count() - start);
            hidden.forwardUnits(data.xRow(start), stride, count, inputs);
            outputs.forward(hidden, count);
            // Index p in the layers is pattern start + p of the data. The next block overwrites
            // the layers' buffers, so visit must take what it needs before it returns. An empty
            // dataset means no visit at all.
            visit(start, count);
        }
    }

    double loss(const Dataset& data)
    {
        // Adds in the same pattern order as lossGradient, so rounding builds up alike on both
        // paths.
        double sum = 0.0;
        forEachBlock(data, [&](int start, int count) {
            for (int p = 0; p < count; p++)
                sum = sum + outputs.loss(p, data.getYPoint(start + p));
        });
        return sum;
    }

    HiddenLayer hidden;
    ClassifierOutputs outputs;
    std::vector<double> signal;  // [k]: the outputs' signal to unit k
};

// A unit has d + 1 weights and a class has units + 1: 4 nodes, 3 inputs and 2 classes need 4 * 4 +
// 2 * 5 = 26. Negative counts are taken as 0, and the constructor clamps nodes to match.
long long ClassifierProblem::weightCount(int nodes, int d, int classes)
{
    const long long units = nodes < 0 ? 0 : nodes;
    const long long outputs = classes < 0 ? 0 : classes;
    return units * (static_cast<long long>(d) + 1) + outputs * (units + 1);
}

bool ClassifierProblem::isClassNumber(double y, int classes)
{
    // NaN fails the first comparison. With 3 classes 2.0 passes, while 3.0 and 2.5 do not, so a
    // caller may cast an accepted y to int and index with it.
    return y >= 0.0 && y < static_cast<double>(classes) && y == std::floor(y);
}

// train is dereferenced in the initialisers, so it must not be null, and later passes read through
// the same pointer, so it must stay alive.
ClassifierProblem::ClassifierProblem(int nodes, int classes, Dataset* train)
    : Problem(checkedDimension(nodes, train->dimension(), classes)),
      trainSet(train),
      classes(classes),
      nodes(nodes < 0 ? 0 : nodes),
      memo(std::make_unique<GradientMemo>()),
      passLayers(std::make_unique<ClassifierLayers>(train->dimension()))
{
    lmargin.assign(dimension, kLeftMargin);
    rmargin.assign(dimension, kRightMargin);
    // weight has the full dimension from the start, so the const queries work before any weights
    // are set.
    weight.assign(dimension, 0.0);
}

// Defined here because deleting passLayers needs the complete ClassifierLayers type.
ClassifierProblem::~ClassifierProblem() = default;

int ClassifierProblem::classCount() const
{
    return classes;
}

int ClassifierProblem::hiddenCount() const
{
    return nodes;
}

bool ClassifierProblem::fits(const std::vector<double>& x) const
{
    return x.size() == static_cast<std::size_t>(dimension);
}

void ClassifierProblem::setWeights(const std::vector<double>& w)
{
    // A vector of the wrong size is ignored without notice and the old weights stay.
    if (fits(w))
        weight = w;
}

const std::vector<double>& ClassifierProblem::getWeights() const
{
    return weight;
}

void ClassifierProblem::setDecay(double lambda)
{
    // A negative or NaN lambda fails this test and leaves both the decay and the memo as they
    // were.
    if (lambda >= 0.0) {
        decay = lambda;
        memo->drop();
    }
}

double ClassifierProblem::getDecay() const
{
    return decay;
}

void ClassifierProblem::setGradientMemo(bool on)
{
    memo->setOn(on);
}

double ClassifierProblem::funmin(const std::vector<double>& x)
{
    if (!fits(x))
        return kNaN;
    // Set even when the memo answers, so getWeights and the const queries follow the latest point
    // tried.
    weight = x;
    // A hit depends on the point, the decay and the training data's revision, and saves the pass
    // over the data.
    if (memo->answers(x, decay, trainSet->revision()))
        return GradientMemo::objective(x, decay, memo->loss());
    passLayers->assign(weight, nodes, trainSet->dimension(), classes);
    return GradientMemo::objective(x, decay, passLayers->loss(*trainSet));
}

// Takes the loss and its gradient sums in one pass at the member weight, so the caller sets that
// first. g must already hold dimension values, as the sums are written through raw pointers.
// Neither result includes the decay.
double ClassifierProblem::lossGradient(std::vector<double>& g)
{
    ClassifierLayers& layers = *passLayers;
    layers.assign(weight, nodes, trainSet->dimension(), classes);
    const Dataset& data = *trainSet;
    const int inputs = availableInputs(data, layers.hidden.d());
    double loss = 0.0;
    layers.forEachBlock(data, [&](int start, int count) {
        for (int p = 0; p < count; p++) {
            const double y = data.getYPoint(start + p);
            loss = loss + layers.outputs.loss(p, y);
            // Must precede the hidden layer's call, which reads the signal written here.
            layers.outputs.addToGradient(layers.hidden, p, y, layers.signal.data());
            layers.hidden.addToGradient(p, data.xRow(start + p), inputs, layers.signal.data());
        }
    });
    layers.hidden.gradientSums(g.data());
    layers.outputs.gradientSums(g.data() + layers.hidden.used());
    return loss;
}

double ClassifierProblem::gradientPass(const std::vector<double>& x, std::vector<double>& g)
{
    if (!fits(x)) {
        // The caller gets a gradient as long as its x, all NaN, and weight and the memo stay
        // untouched.
        g.assign(x.size(), kNaN);
        return kNaN;
    }
    // The callback below works from weight, not from x, so this assignment has to come first.
    weight = x;
    return memo->lossAndGradient(x, decay, trainSet->revision(), g,
                                 [this](std::vector<double>& sums) { return lossGradient(sums); });
}

std::vector<double> ClassifierProblem::gradient(const std::vector<double>& x)
{
    std::vector<double> g;
    (void)gradientPass(x, g);
    return g;
}

double ClassifierProblem::statFunminGradient(const std::vector<double>& x, std::vector<double>& g)
{
    const double loss = gradientPass(x, g);
    // The gradient pass yields the loss alone, so the decay is brought in here, as in funmin. An x
    // of the wrong size is still recorded, as NaN.
    return record(x, fits(x) ? GradientMemo::objective(x, decay, loss) : kNaN);
}

std::vector<double> ClassifierProblem::getProbabilities(const Dataset* data) const
{
    // Local layers leave passLayers alone in a const method. They take the training set's
    // dimension, because that fixed the weight layout, whatever the width of data.
    ClassifierLayers layers(weight, nodes, trainSet->dimension(), classes);
    std::vector<double> probabilities(static_cast<std::size_t>(data->count()) * classes);
    layers.forEachBlock(*data, [&](int start, int count) {
        // The block's rows are contiguous from pattern 0, so one copy moves them all. With 3
        // classes, pattern 100's row starts at index 300 of the result.
        const double* q = layers.outputs.probabilities(0);
        std::copy(q, q + static_cast<std::ptrdiff_t>(count) * classes,
                  probabilities.begin() + static_cast<std::ptrdiff_t>(start) * classes);
    });
    return probabilities;
}

std::vector<int> ClassifierProblem::getClasses(const Dataset* data) const
{
    ClassifierLayers layers(weight, nodes, trainSet->dimension(), classes);
    std::vector<int> predicted(data->count());
    layers.forEachBlock(*data, [&](int start, int count) {
        for (int p = 0; p < count; p++)
            predicted[start + p] = layers.outputs.mostProbable(p);
    });
    return predicted;
}

double ClassifierProblem::getTrainLoss() const
{
    return getTestLoss(trainSet);
}

// The sum over the patterns, not their mean, and without the decay. One target that is not a class
// number keeps it from being finite.
double ClassifierProblem::getTestLoss(const Dataset* test) const
{
    ClassifierLayers layers(weight, nodes, trainSet->dimension(), classes);
    return layers.loss(*test);
}

double ClassifierProblem::getClassTestError(const Dataset* test) const
{
    ClassifierLayers layers(weight, nodes, trainSet->dimension(), classes);
    double wrong = 0.0;
    layers.forEachBlock(*test, [&](int start, int count) {
        for (int p = 0; p < count; p++) {
            const double y = test->getYPoint(start + p);
            // The class check guards the cast of y. Without the test for NaN probabilities,
            // mostProbable's 0 would count as right for patterns of class 0.
            const bool right = isClassNumber(y, classes) && layers.outputs.hasProbabilities(p) &&
                               layers.outputs.mostProbable(p) == static_cast<int>(y);
            if (!right)
                wrong = wrong + 1.0;
        }
    });
    // A percentage: 3 wrong out of 40 give 7.5. An empty test set gives 0 / 0, which is NaN.
    return wrong * 100.0 / static_cast<double>(test->count());
}
