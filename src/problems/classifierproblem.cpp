// The classifier's passes: the output kernels with the classes in register
// lanes, the layers of a pass, and the pass shared over threads with one
// thread's bits.
#include "problems/classifierproblem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "problems/exactarithmetic.h"
#include "problems/hiddenlayer.h"
#include "threads/threadpool.h"
#include "problems/registers.h"
#include "problems/rowweight.h"
#include "problems/vectorexp.h"

using namespace registers;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The weights of data's patterns from `start` on; null without weights.
const double* rowWeights(const Dataset& data, int start)
{
    return data.weighted() ? data.weights() + start : nullptr;
}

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

// What the output kernels read and write: the weights laid out twice, with
// the classes in the lanes of a register for the logits and the output
// weights' gradient, and with the units in the lanes for the signals.
struct OutputView {
    int units;
    int unitLanes;  // the hidden layer's lanes: units in whole registers of four
    int classes;
    int classLanes;  // classes in whole registers of four
    const double* byUnit;   // [k * classLanes + c]: v_ck, zeros in the extra lanes
    const double* byClass;  // [c * unitLanes + k]: v_ck, zeros in the extra lanes
    const double* bias;     // [c]
    double* gradientWeight;  // [k * classLanes + c]
    double* gradientBias;    // [c]
};

// The logits of P patterns from the sigmoid values s (pattern after
// pattern, `units` apart) in the register of classes from lane c0 on, into
// z (rows of classLanes): each lane's chain adds the units' terms in unit
// order from 0.0, then the bias. The patterns' chains stay apart, so that
// they run side by side.
template <class V, int P>
MLPTRAIN_KERNEL void logits(const OutputView& w, int c0, const double* s, double* z)
{
    V a[P];
#pragma GCC unroll 4
    for (int p = 0; p < P; p++)
        a[p] = V{};
    for (int k = 0; k < w.units; k++) {
        V v;
        load(v, w.byUnit + static_cast<std::size_t>(k) * w.classLanes + c0);
#pragma GCC unroll 4
        for (int p = 0; p < P; p++) {
            V sk;
            broadcast(sk, s[static_cast<std::size_t>(p) * w.units + k]);
            a[p] = a[p] + sk * v;
        }
    }
    V b;
    load(b, w.bias + c0);
#pragma GCC unroll 4
    for (int p = 0; p < P; p++)
        store(z + static_cast<std::size_t>(p) * w.classLanes + c0, a[p] + b);
}

// exp(0) is 1 exactly (C's Annex F), but the vector exp hands 0 to the
// scalar call; so a term z_c - m of 0 is given to exp as this stand-in, and
// its exp set to 1 afterwards.
constexpr double kStandInForZero = -1.0;

// Row z's logits less m, their largest, into shifted (classes values), and m.
MLPTRAIN_KERNEL void shift(const OutputView& w, const double* z, double* shifted, double& m)
{
    // Selections, not branches: which class is largest is not predictable.
    m = z[0];
    for (int c = 1; c < w.classes; c++)
        m = z[c] > m ? z[c] : m;
    for (int c = 0; c < w.classes; c++) {
        const double difference = z[c] - m;
        shifted[c] = difference == 0.0 ? kStandInForZero : difference;
    }
}

// The terms r_c * s_k of U units from unit k0 on and one register of
// classes from lane c0 on, over `count` patterns (their residuals r in rows
// of classLanes, their sigmoid values `units` apart from s), added in
// pattern order to sums held in registers for the block.
template <class V, int U>
MLPTRAIN_KERNEL void outputTerms(const OutputView& w, int k0, int c0, const double* s, const double* r, int count)
{
    V sum[U];
    double* g = w.gradientWeight + static_cast<std::size_t>(k0) * w.classLanes + c0;
#pragma GCC unroll 4
    for (int u = 0; u < U; u++)
        load(sum[u], g + static_cast<std::size_t>(u) * w.classLanes);
    for (int p = 0; p < count; p++) {
        V rv;
        load(rv, r + static_cast<std::size_t>(p) * w.classLanes + c0);
        const double* sp = s + static_cast<std::size_t>(p) * w.units + k0;
#pragma GCC unroll 4
        for (int u = 0; u < U; u++) {
            V sk;
            broadcast(sk, sp[u]);
            sum[u] = rv * sk + sum[u];
        }
    }
#pragma GCC unroll 4
    for (int u = 0; u < U; u++)
        store(g + static_cast<std::size_t>(u) * w.classLanes, sum[u]);
}

// The terms r_c of the biases of one register of classes from lane c0 on.
template <class V>
MLPTRAIN_KERNEL void biasTerms(const OutputView& w, int c0, const double* r, int count)
{
    V sum;
    load(sum, w.gradientBias + c0);
    for (int p = 0; p < count; p++) {
        V rv;
        load(rv, r + static_cast<std::size_t>(p) * w.classLanes + c0);
        sum = rv + sum;
    }
    store(w.gradientBias + c0, sum);
}

// The signals of G registers of units from register g0 on: each lane's
// chain adds r_c * v_ck in class order from 0.0.
template <class V, int G>
MLPTRAIN_KERNEL void signals(const OutputView& w, int g0, const double* r, double* signal)
{
    constexpr int L = lanesOf<V>();
    V a[G];
    weightedSums(r, w.classes, w.byClass + g0 * L, static_cast<std::size_t>(w.unitLanes), a);
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        store(signal + (g0 + g) * L, a[g]);
}

// The output weights' terms of `count` patterns for the class lanes from
// `from` to `to` - 1 (multiples of four) and the units k0 to k1 - 1 and,
// with `bias`, the biases' terms.
template <class V>
MLPTRAIN_KERNEL void outputChains(const OutputView& w, int from, int to, int k0, int k1, bool bias, const double* s,
                                  const double* r, int count)
{
    for (int c0 = from; c0 < to; c0 += lanesOf<V>()) {
        inGroups(k1 - k0, [&](int i0, auto units) __attribute__((always_inline)) {
            outputTerms<V, decltype(units)::value>(w, k0 + i0, c0, s, r, count);
        });
        if (bias)
            biasTerms<V>(w, c0, r, count);
    }
}

// Each of `count` patterns' signals into a row of unitLanes values of signal.
template <class V>
MLPTRAIN_KERNEL void blockSignals(const OutputView& w, const double* r, int count, double* signal)
{
    for (int p = 0; p < count; p++) {
        const double* rp = r + static_cast<std::size_t>(p) * w.classLanes;
        double* signalp = signal + static_cast<std::size_t>(p) * w.unitLanes;
        inGroups(w.unitLanes / lanesOf<V>(), [&](int g0, auto groups) __attribute__((always_inline)) {
            signals<V, decltype(groups)::value>(w, g0, rp, signalp);
        });
    }
}

// The logits of `count` patterns, their sigmoid values `units` apart from
// s, into z, their shifted values into shifted and each one's largest logit
// into m[p].
template <class V>
MLPTRAIN_KERNEL void blockLogits(const OutputView& w, const double* s, int count, double* z, double* shifted,
                                 double* m)
{
    inGroups(count, [&](int p0, auto patterns) __attribute__((always_inline)) {
        for (int c0 = 0; c0 < w.classLanes; c0 += lanesOf<V>()) {
            logits<V, decltype(patterns)::value>(w, c0, s + static_cast<std::size_t>(p0) * w.units,
                                                 z + static_cast<std::size_t>(p0) * w.classLanes);
        }
    });
    for (int p = 0; p < count; p++) {
        const std::size_t row = static_cast<std::size_t>(p);
        shift(w, z + row * w.classLanes, shifted + row * w.classes, m[p]);
    }
}

void blockLogitsTwoLanes(const OutputView& w, const double* s, int count, double* z, double* shifted, double* m)
{
    blockLogits<Pair>(w, s, count, z, shifted, m);
}

void outputChainsTwoLanes(const OutputView& w, int from, int to, int k0, int k1, bool bias, const double* s,
                          const double* r, int count)
{
    outputChains<Pair>(w, from, to, k0, k1, bias, s, r, count);
}

void blockSignalsTwoLanes(const OutputView& w, const double* r, int count, double* signal)
{
    blockSignals<Pair>(w, r, count, signal);
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) void blockLogitsFourLanes(const OutputView& w, const double* s, int count, double* z,
                                                          double* shifted, double* m)
{
    blockLogits<Quad>(w, s, count, z, shifted, m);
}

__attribute__((target("avx2"))) void outputChainsFourLanes(const OutputView& w, int from, int to, int k0, int k1,
                                                           bool bias, const double* s, const double* r, int count)
{
    outputChains<Quad>(w, from, to, k0, k1, bias, s, r, count);
}

__attribute__((target("avx2"))) void blockSignalsFourLanes(const OutputView& w, const double* r, int count,
                                                           double* signal)
{
    blockSignals<Quad>(w, r, count, signal);
}

#endif

// The outputs of a classifier over a block of the hidden layer's sigmoid
// values: the logits, their softmax, and the sums of the output weights'
// gradient. The classes share vector registers as the hidden units do.
class ClassifierOutputs {
public:
    // `classes` blocks of units + 1 values from weight on; the signals go to
    // units laid out in unitLanes lanes.
    void assign(const double* weight, int units, int unitLanes, int classes, HiddenLayer::Lanes lanes)
    {
        units_ = units;
        unitLanes_ = unitLanes;
        classes_ = classes;
        classLanes_ = wholeQuads(classes);
        fourLanes_ = lanes == HiddenLayer::Lanes::Four && cpuHasAvx2();
        byUnit_.assign(static_cast<std::size_t>(units) * classLanes_, 0.0);
        byClass_.assign(static_cast<std::size_t>(classes) * unitLanes, 0.0);
        bias_.assign(classLanes_, 0.0);
        for (int c = 0; c < classes; c++) {
            const double* block = weight + static_cast<std::size_t>(c) * (units + 1);
            for (int k = 0; k < units; k++) {
                byUnit_[static_cast<std::size_t>(k) * classLanes_ + c] = block[k];
                byClass_[static_cast<std::size_t>(c) * unitLanes + k] = block[k];
            }
            bias_[c] = block[units];
        }
        const std::size_t values = static_cast<std::size_t>(HiddenLayer::kBlock) * classLanes_;
        logit_.resize(values);
        probability_.resize(values);
        logSumExp_.resize(HiddenLayer::kBlock);
        residual_.assign(values, 0.0);
        gradientWeight_.assign(static_cast<std::size_t>(units) * classLanes_, 0.0);
        gradientBias_.assign(classLanes_, 0.0);
    }

    // The logits and probabilities of the layer's first `count` patterns.
    void forward(const HiddenLayer& layer, int count)
    {
        shiftedLogits(layer.activations(0), count);
        expInPlace(probability_.data(), static_cast<std::size_t>(count) * classes_);
        for (int p = 0; p < count; p++)
            normalise(p);
    }

    const double* probabilities(int p) const
    {
        return probability_.data() + static_cast<std::size_t>(p) * classes_;
    }

    // The class number of the target y, or -1 for a target that is none.
    int classOf(double y) const { return ClassifierProblem::isClassNumber(y, classes_) ? static_cast<int>(y) : -1; }

    // The cross-entropy of pattern p against the class y (classOf);
    // infinity for -1.
    double loss(int p, int y) const
    {
        if (y < 0)
            return std::numeric_limits<double>::infinity();
        return logSumExp_[p] - logit_[static_cast<std::size_t>(p) * classLanes_ + y];
    }

    // The loss of pattern p, the dataset's pattern `index`, of the class y
    // as data weighs it.
    double loss(int p, int y, const Dataset& data, int index) const
    {
        return data.weighted() ? weighed(data.weights()[index], loss(p, y)) : loss(p, y);
    }

    // The most probable class of pattern p, the lowest on a tie; -1 for
    // a pattern without probabilities, which has no class.
    int mostProbable(int p) const { return ClassifierProblem::mostProbableClass(probabilities(p), classes_); }

    // Adds the terms of the layer's first `count` patterns, of the classes
    // y (classOf) and the weights w (null: none), to the output weights'
    // sums, and writes each pattern's signals to a row of unitLanes values
    // of signal: all NaN for a target that is not a class number.
    void addToGradient(const HiddenLayer& layer, int count, const int* y, const double* w, double* signal)
    {
        residuals(count, y, w, residual_.data());
        addChains(layer.activations(0), residual_.data(), count, 0, classLanes_, 0, units_, true);
        signals(residual_.data(), count, signal);
    }

    // What addToGradient does, in the parts that threads share out: the
    // residuals of `count` patterns, weighed by w unless it is null, into
    // rows of classLanes values of r (zeros in the extra lanes stay), their
    // signals from r, and the terms of the class lanes `from` to `to` - 1
    // (multiples of four) of the units k0 to k1 - 1 (and with `bias` of the
    // biases) added from the sigmoid values s (pattern after pattern, units
    // apart) and r.
    void residuals(int count, const int* y, const double* w, double* r) const
    {
        for (int p = 0; p < count; p++) {
            double* row = r + static_cast<std::size_t>(p) * classLanes_;
            if (w != nullptr)
                weighedResiduals(p, y[p], w[p], row);
            else
                residuals(p, y[p], row);
        }
    }

    void signals(const double* r, int count, double* signal) const
    {
        const OutputView w = view();
#if defined(__x86_64__)
        if (fourLanes_) {
            blockSignalsFourLanes(w, r, count, signal);
            return;
        }
#endif
        blockSignalsTwoLanes(w, r, count, signal);
    }

    void addChains(const double* s, const double* r, int count, int from, int to, int k0, int k1, bool bias)
    {
        const OutputView w = viewWithSums();
#if defined(__x86_64__)
        if (fourLanes_) {
            outputChainsFourLanes(w, from, to, k0, k1, bias, s, r, count);
            return;
        }
#endif
        outputChainsTwoLanes(w, from, to, k0, k1, bias, s, r, count);
    }

    int units() const { return units_; }
    int classLanes() const { return classLanes_; }

    // The sums in the weight layout of the outputs.
    void gradientSums(double* g) const
    {
        for (int c = 0; c < classes_; c++) {
            double* block = g + static_cast<std::size_t>(c) * (units_ + 1);
            for (int k = 0; k < units_; k++)
                block[k] = gradientWeight_[static_cast<std::size_t>(k) * classLanes_ + c];
            block[units_] = gradientBias_[c];
        }
    }

private:
    // The weights, for the kernels that write no sums.
    OutputView view() const
    {
        return {units_,  unitLanes_,   classes_, classLanes_, byUnit_.data(), byClass_.data(),
                bias_.data(), nullptr, nullptr};
    }

    OutputView viewWithSums()
    {
        OutputView w = view();
        w.gradientWeight = gradientWeight_.data();
        w.gradientBias = gradientBias_.data();
        return w;
    }

    // The logits into logit_, z - m into probability_ and m into logSumExp_.
    void shiftedLogits(const double* s, int count)
    {
        const OutputView w = view();
#if defined(__x86_64__)
        if (fourLanes_) {
            blockLogitsFourLanes(w, s, count, logit_.data(), probability_.data(), logSumExp_.data());
            return;
        }
#endif
        blockLogitsTwoLanes(w, s, count, logit_.data(), probability_.data(), logSumExp_.data());
    }

    // r_c = q_c, less 1 for c = y, into pattern p's row r; NaN for y = -1.
    void residuals(int p, int y, double* r) const
    {
        const double* q = probabilities(p);
        for (int c = 0; c < classes_; c++)
            r[c] = y < 0 ? kNaN : q[c];
        if (y >= 0)
            r[y] = q[y] - 1.0;
    }

    // Pattern p's residuals, each weighed by w.
    void weighedResiduals(int p, int y, double w, double* r) const
    {
        residuals(p, y, r);
        for (int c = 0; c < classes_; c++)
            r[c] = weighed(w, r[c]);
    }

    // The exps into probabilities, and log(S) + m into logSumExp_.
    void normalise(int p)
    {
        double* e = probability_.data() + static_cast<std::size_t>(p) * classes_;
        const double* z = logit_.data() + static_cast<std::size_t>(p) * classLanes_;
        const double m = logSumExp_[p];
        double sum = 0.0;
        for (int c = 0; c < classes_; c++) {
            e[c] = z[c] - m == 0.0 ? 1.0 : e[c];
            sum = sum + e[c];
        }
        for (int c = 0; c < classes_; c++)
            e[c] = e[c] / sum;
        logSumExp_[p] = std::log(sum) + logSumExp_[p];
    }

    int units_ = 0;
    int unitLanes_ = 0;
    int classes_ = 0;
    int classLanes_ = 0;
    bool fourLanes_ = false;
    std::vector<double> byUnit_;          // [k * classLanes + c]: v_ck
    std::vector<double> byClass_;         // [c * unitLanes + k]: v_ck
    std::vector<double> bias_;            // [c]
    std::vector<double> logit_;           // [p * classLanes + c]
    std::vector<double> probability_;     // [p * classes + c]: z - m, then the probabilities
    std::vector<double> logSumExp_;       // [p]: m, then log(S) + m
    std::vector<double> residual_;        // [p * classLanes + c]: r_c, zeros in the extra lanes
    std::vector<double> gradientWeight_;  // [k * classLanes + c]
    std::vector<double> gradientBias_;    // [c]
};

}  // namespace

// A classifier's two layers at one weight vector, and what a pass over a
// dataset needs.
class ClassifierLayers {
public:
    explicit ClassifierLayers(int d, HiddenLayer::Lanes lanes = HiddenLayer::widestLanes())
        : hidden(std::vector<double>(), d, Activation::Sigmoid, lanes), lanes(lanes)
    {
    }
    ClassifierLayers(const std::vector<double>& weight, int nodes, int d, int classes, Activation activation)
        : ClassifierLayers(d)
    {
        assign(weight, nodes, d, classes, activation);
    }
    ClassifierLayers(const ClassifierLayers&) = delete;
    ClassifierLayers& operator=(const ClassifierLayers&) = delete;

    void assign(const std::vector<double>& weight, int nodes, int d, int classes, Activation activation)
    {
        hidden.assignUnits(weight.data(), nodes, d, activation, lanes);
        outputs.assign(weight.data() + hidden.used(), nodes, hidden.lanes(), classes, lanes);
        signal.resize(static_cast<std::size_t>(HiddenLayer::kBlock) * hidden.lanes());
    }

    // Runs both layers over the blocks `first` to `last` - 1 of data, blocks
    // of kBlock patterns from its first on, and hands each block's first
    // index and size to visit.
    template <class Visit>
    void forBlocks(const Dataset& data, int first, int last, Visit visit)
    {
        const int inputs = NetworkProblem::availableInputs(data, hidden.d());
        const std::size_t stride = static_cast<std::size_t>(data.dimension());
        for (int block = first; block < last; block++) {
            const int start = block * HiddenLayer::kBlock;
            const int count = std::min(HiddenLayer::kBlock, data.count() - start);
            hidden.forwardUnits(data.xRow(start), stride, count, inputs);
            outputs.forward(hidden, count);
            visit(start, count);
        }
    }

    template <class Visit>
    void forEachBlock(const Dataset& data, Visit visit)
    {
        forBlocks(data, 0, HiddenLayer::blocksOf(data.count()), visit);
    }

    // The losses of the first `count` patterns of the last forward pass,
    // from the dataset's pattern `start` on, into loss.
    void losses(const Dataset& data, int start, int count, double* loss) const
    {
        for (int p = 0; p < count; p++)
            loss[p] = outputs.loss(p, outputs.classOf(data.getYPoint(start + p)), data, start + p);
    }

    double loss(const Dataset& data)
    {
        double sum = 0.0;
        double block[HiddenLayer::kBlock];
        forEachBlock(data, [&](int start, int count) {
            losses(data, start, count, block);
            sum = addInOrder(sum, block, count);
        });
        return sum;
    }

    static double addInOrder(double sum, const double* values, int count)
    {
        for (int i = 0; i < count; i++)
            sum = sum + values[i];
        return sum;
    }

    HiddenLayer hidden;
    HiddenLayer::Lanes lanes;
    ClassifierOutputs outputs;
    std::vector<double> signal;  // [p * lanes + k]: the outputs' signal to unit k, in the hidden layer's lanes
};

namespace {

// Blocks of patterns a thread takes in one stage of a shared pass: work
// enough between two hand-offs, and the blocks of every thread still in
// the caches when the next stage reads them.
constexpr int kBlocksPerPart = 4;

// One block of patterns as the first stage of a shared gradient pass leaves
// it for the second.
struct PatternBlock {
    int start = 0;
    int count = 0;
    std::vector<double> sigmoid;   // [p * units + k]
    std::vector<double> residual;  // [p * classLanes + c], zeros in the extra lanes
    std::vector<double> term;      // [p * lanes + k]: the signals, then the hidden units' terms
    std::vector<double> loss;      // [p]

    void layOut(const ClassifierLayers& layers)
    {
        const std::size_t patterns = HiddenLayer::kBlock;
        sigmoid.resize(patterns * layers.hidden.units());
        residual.resize(patterns * layers.outputs.classLanes());
        term.resize(patterns * layers.hidden.lanes());
        loss.resize(patterns);
    }
};

// The chains of sums are cells of two grids, each a row of registers of
// four lanes by columns, the last column the biases': the hidden layer's
// unit registers by inputs, and the outputs' class registers by units. A
// rectangle of them: registers r0 to r1 - 1, columns i0 to i1 - 1.
struct Cells {
    int r0;
    int r1;
    int i0;
    int i1;
};

// The rectangles, at most three, that the cells `from` to `to` - 1 of a grid
// of `columns` columns fill, register after register.
std::vector<Cells> rectangles(int from, int to, int columns)
{
    std::vector<Cells> cells;
    const int r = from / columns;
    if (from < to && from % columns > 0) {
        const int end = r == (to - 1) / columns ? to - r * columns : columns;
        cells.push_back({r, r + 1, from % columns, end});
        from = r * columns + end;
    }
    const int whole = from < to ? (to - from) / columns : 0;
    if (whole > 0) {
        cells.push_back({from / columns, from / columns + whole, 0, columns});
        from += whole * columns;
    }
    if (from < to)
        cells.push_back({from / columns, from / columns + 1, 0, to - from});
    return cells;
}

// A thread's share of the chains of both grids.
struct Chains {
    std::vector<Cells> hidden;
    std::vector<Cells> outputs;
};

}  // namespace

// A pass shared out over the threads of a pool, with the bits of one thread.
// A gradient pass takes a superblock of patterns at a time in two stages:
// the first forms each block's values, losses and terms, pattern by
// pattern; the second adds, for each share of the weights, the terms of
// every block in pattern order to the sums. One job of the pool runs the
// first stage of a superblock beside the second of the one before, in the
// other half of the blocks, its blocks and shares taken by the threads as
// they come free. The losses are added in pattern order by the caller.
class ClassifierSharedPass {
public:
    ClassifierSharedPass(ThreadPool& pool, int d) : pool(pool)
    {
        for (int part = 0; part < pool.threads(); part++)
            layers.push_back(std::make_unique<ClassifierLayers>(d));
        chains.resize(parts());
    }
    ClassifierSharedPass(const ClassifierSharedPass&) = delete;
    ClassifierSharedPass& operator=(const ClassifierSharedPass&) = delete;

    void assign(const std::vector<double>& weight, int nodes, int d, int classes, Activation activation)
    {
        for (const std::unique_ptr<ClassifierLayers>& part : layers)
            part->assign(weight, nodes, d, classes, activation);
    }

    // Runs visit(part, layers, start, count) over every block of data, as
    // ClassifierLayers::forBlocks does, each thread over a range of blocks
    // on layers of its own.
    template <class Visit>
    void forEachBlock(const Dataset& data, Visit visit)
    {
        const int blocks = HiddenLayer::blocksOf(data.count());
        pool.run([&](int part) {
            const ThreadPool::Range mine = ThreadPool::share(blocks, part, parts());
            ClassifierLayers& own = *layers[part];
            own.forBlocks(data, mine.first, mine.last, [&](int start, int count) { visit(part, own, start, count); });
        });
    }

    double loss(const Dataset& data)
    {
        const int blocks = HiddenLayer::blocksOf(data.count());
        const int perJob = parts() * kBlocksPerPart;
        losses.resize(static_cast<std::size_t>(perJob) * HiddenLayer::kBlock);
        double sum = 0.0;
        for (int first = 0; first < blocks; first += perJob) {
            const int last = std::min(blocks, first + perJob);
            const int base = first * HiddenLayer::kBlock;
            runTasks(last - first, [&](int part, int task) {
                ClassifierLayers& own = *layers[part];
                own.forBlocks(data, first + task, first + task + 1, [&](int start, int count) {
                    own.losses(data, start, count, losses.data() + (start - base));
                });
            });
            const long long end = static_cast<long long>(last) * HiddenLayer::kBlock;
            const int patterns = static_cast<int>(std::min<long long>(data.count(), end)) - base;
            sum = ClassifierLayers::addInOrder(sum, losses.data(), patterns);
        }
        return sum;
    }

    // The loss, and the gradient's sums into the zeros of `sums`, laid out
    // for the same weights.
    double lossGradient(const Dataset& data, ClassifierLayers& sums)
    {
        const int blocks = HiddenLayer::blocksOf(data.count());
        const int perJob = parts() * kBlocksPerPart;
        const int jobs = blocks / perJob + (blocks % perJob != 0 ? 1 : 0);
        for (std::vector<PatternBlock>& half : halves) {
            half.resize(perJob);
            for (PatternBlock& block : half)
                block.layOut(sums);
        }
        const int inputs = NetworkProblem::availableInputs(data, sums.hidden.d());
        for (int part = 0; part < parts(); part++)
            shareChains(inputs, sums, part);
        double loss = 0.0;
        for (int job = 0; job <= jobs; job++) {
            const int formed = job < jobs ? std::min(blocks, (job + 1) * perJob) - job * perJob : 0;
            const int added = job > 0 ? parts() : 0;
            std::vector<PatternBlock>& into = halves[job % 2];
            for (int i = formed; i < perJob; i++)
                into[i].count = 0;
            // The second stage's shares first: they are the longer tasks.
            runTasks(added + formed, [&](int part, int task) {
                if (task < added)
                    addChains(data, inputs, chains[task], sums, halves[(job - 1) % 2]);
                else
                    formBlock(data, *layers[part], job * perJob + task - added, into[task - added]);
            });
            if (job > 0) {
                for (const PatternBlock& block : halves[(job - 1) % 2])
                    loss = ClassifierLayers::addInOrder(loss, block.loss.data(), block.count);
            }
        }
        return loss;
    }

private:
    int parts() const { return static_cast<int>(layers.size()); }

    // Runs task(part, i) for i from 0 to count - 1 on the pool's threads,
    // each thread taking the next task as it comes free: a thread that is
    // slow, or kept from its core, holds up one task, not a share.
    template <class Task>
    void runTasks(int count, Task task)
    {
        std::atomic<int> next{0};
        pool.run([&](int part) {
            for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
                 i = next.fetch_add(1, std::memory_order_relaxed))
                task(part, i);
        });
    }

    // The first stage of the block `index` of data into block.
    static void formBlock(const Dataset& data, ClassifierLayers& own, int index, PatternBlock& block)
    {
        own.forBlocks(data, index, index + 1, [&](int start, int count) {
            block.start = start;
            block.count = count;
            formBlock(data, own, block);
        });
    }

    static void formBlock(const Dataset& data, const ClassifierLayers& own, PatternBlock& block)
    {
        int targets[HiddenLayer::kBlock];
        for (int p = 0; p < block.count; p++) {
            targets[p] = own.outputs.classOf(data.getYPoint(block.start + p));
            block.loss[p] = own.outputs.loss(p, targets[p], data, block.start + p);
        }
        own.outputs.residuals(block.count, targets, rowWeights(data, block.start), block.residual.data());
        own.outputs.signals(block.residual.data(), block.count, block.term.data());
        own.hidden.signalTerms(block.count, block.term.data(), block.term.data());
        const double* s = own.hidden.activations(0);
        std::copy(s, s + static_cast<std::size_t>(block.count) * own.hidden.units(), block.sigmoid.begin());
    }

    // The second stage: one share of the sums over the blocks of half, in
    // order.
    static void addChains(const Dataset& data, int inputs, const Chains& mine, ClassifierLayers& sums,
                          const std::vector<PatternBlock>& half)
    {
        const std::size_t stride = static_cast<std::size_t>(data.dimension());
        const int units = sums.outputs.units();
        for (const PatternBlock& block : half) {
            if (block.count == 0)
                continue;
            for (const Cells& c : mine.hidden) {
                sums.hidden.addTermChains(data.xRow(block.start), stride, block.count, block.term.data(),
                                          kQuadLanes * c.r0, kQuadLanes * c.r1, c.i0, std::min(c.i1, inputs),
                                          c.i1 > inputs);
            }
            for (const Cells& c : mine.outputs) {
                sums.outputs.addChains(block.sigmoid.data(), block.residual.data(), block.count, kQuadLanes * c.r0,
                                       kQuadLanes * c.r1, c.i0, std::min(c.i1, units), c.i1 > units);
            }
        }
    }

    // Share `part` of parts() of the cells of both grids, the hidden
    // layer's first, in a contiguous run: the cells' work is about the same,
    // a register's multiplication and addition a pattern. A share reads the
    // terms of its own registers, not every term the first stage formed.
    void shareChains(int inputs, const ClassifierLayers& sums, int part)
    {
        const int hiddenColumns = inputs + 1;
        const int hiddenCells = sums.hidden.lanes() / kQuadLanes * hiddenColumns;
        const int outputColumns = sums.outputs.units() + 1;
        const int outputCells = sums.outputs.classLanes() / kQuadLanes * outputColumns;
        const ThreadPool::Range mine = ThreadPool::share(hiddenCells + outputCells, part, parts());
        chains[part].hidden = rectangles(mine.first, std::min(mine.last, hiddenCells), hiddenColumns);
        chains[part].outputs = rectangles(std::max(mine.first, hiddenCells) - hiddenCells,
                                          mine.last - hiddenCells, outputColumns);
    }

    ThreadPool& pool;
    std::vector<std::unique_ptr<ClassifierLayers>> layers;  // each part's
    std::vector<double> losses;                            // a superblock's, in pattern order
    std::vector<PatternBlock> halves[2];                   // a superblock's blocks, one half after the other
    std::vector<Chains> chains;                            // parts() shares of the second stage
};

long long ClassifierProblem::weightCount(int nodes, int d, int classes)
{
    const long long units = nodes < 0 ? 0 : nodes;
    const long long outputs = classes < 0 ? 0 : classes;
    return units * (static_cast<long long>(d) + 1) + outputs * (units + 1);
}

int ClassifierProblem::mostProbableClass(const double* probabilities, int classes)
{
    // A logit that is NaN or plus infinity makes every probability NaN.
    if (std::isnan(probabilities[0]))
        return -1;
    int best = 0;
    for (int c = 1; c < classes; c++)
        if (probabilities[c] > probabilities[best])
            best = c;
    return best;
}

double ClassifierProblem::suggestedDecay(int patterns)
{
    const double n = static_cast<double>(std::max(patterns, 0));
    return kSuggestedDecay * n / (n + kSuggestedDecayPatterns);
}

bool ClassifierProblem::isClassNumber(double y, int classes)
{
    return y >= 0.0 && y < static_cast<double>(classes) && y == std::floor(y);
}

ClassifierProblem::ClassifierProblem(int nodes, int classes, Dataset* train)
    : NetworkProblem(checkedDimension(nodes, train->dimension(), classes), train),
      inputs(train->dimension()),
      classes(classes),
      nodes(nodes < 0 ? 0 : nodes),
      passLayers(std::make_unique<ClassifierLayers>(train->dimension()))
{
}

ClassifierProblem::~ClassifierProblem() = default;

int ClassifierProblem::classCount() const
{
    return classes;
}

int ClassifierProblem::hiddenCount() const
{
    return nodes;
}

void ClassifierProblem::threadsChanged()
{
    ThreadPool* pool = threadPool();
    sharedPass = pool != nullptr ? std::make_unique<ClassifierSharedPass>(*pool, inputs) : nullptr;
}

double ClassifierProblem::trainingLoss()
{
    if (poolFor(*trainSet) != nullptr) {
        sharedPass->assign(weight, nodes, inputs, classes, activation);
        return sharedPass->loss(*trainSet);
    }
    passLayers->assign(weight, nodes, inputs, classes, activation);
    return passLayers->loss(*trainSet);
}

double ClassifierProblem::trainingLossGradient(std::vector<double>& g)
{
    ClassifierLayers& layers = *passLayers;
    layers.assign(weight, nodes, inputs, classes, activation);
    const Dataset& data = *trainSet;
    double loss = 0.0;
    if (poolFor(data) != nullptr) {
        sharedPass->assign(weight, nodes, inputs, classes, activation);
        loss = sharedPass->lossGradient(data, layers);
    } else {
        const int available = NetworkProblem::availableInputs(data, inputs);
        const std::size_t stride = static_cast<std::size_t>(data.dimension());
        int targets[HiddenLayer::kBlock];
        layers.forEachBlock(data, [&](int start, int count) {
            for (int p = 0; p < count; p++) {
                targets[p] = layers.outputs.classOf(data.getYPoint(start + p));
                loss = loss + layers.outputs.loss(p, targets[p], data, start + p);
            }
            layers.outputs.addToGradient(layers.hidden, count, targets, rowWeights(data, start),
                                         layers.signal.data());
            layers.hidden.addToGradient(data.xRow(start), stride, count, available, layers.signal.data());
        });
    }
    layers.hidden.gradientSums(g.data());
    layers.outputs.gradientSums(g.data() + layers.hidden.used());
    return loss;
}

template <class Visit>
void ClassifierProblem::forEachBlock(const Dataset& data, Visit visit) const
{
    ThreadPool* shared = poolFor(data);
    if (shared == nullptr) {
        ClassifierLayers layers(weight, nodes, inputs, classes, activation);
        layers.forEachBlock(data, [&](int start, int count) { visit(0, layers, start, count); });
        return;
    }
    ClassifierSharedPass pass(*shared, inputs);
    pass.assign(weight, nodes, inputs, classes, activation);
    pass.forEachBlock(data, visit);
}

std::vector<double> ClassifierProblem::getProbabilities(const Dataset* data) const
{
    std::vector<double> probabilities(static_cast<std::size_t>(data->count()) * classes);
    forEachBlock(*data, [&](int, const ClassifierLayers& layers, int start, int count) {
        for (int p = 0; p < count; p++) {
            const double* q = layers.outputs.probabilities(p);
            std::copy(q, q + classes, probabilities.begin() + static_cast<std::ptrdiff_t>(start + p) * classes);
        }
    });
    return probabilities;
}

std::vector<int> ClassifierProblem::getClasses(const Dataset* data) const
{
    std::vector<int> predicted(data->count());
    forEachBlock(*data, [&](int, const ClassifierLayers& layers, int start, int count) {
        for (int p = 0; p < count; p++)
            predicted[start + p] = layers.outputs.mostProbable(p);
    });
    return predicted;
}

double ClassifierProblem::getTrainLoss() const
{
    return getTestLoss(trainSet);
}

double ClassifierProblem::getTestLoss(const Dataset* test) const
{
    ThreadPool* shared = poolFor(*test);
    if (shared == nullptr) {
        ClassifierLayers layers(weight, nodes, inputs, classes, activation);
        return layers.loss(*test);
    }
    ClassifierSharedPass pass(*shared, inputs);
    pass.assign(weight, nodes, inputs, classes, activation);
    return pass.loss(*test);
}

// The wrong patterns are counted by each thread apart: whole numbers, which
// add to the same sum in any order.
double ClassifierProblem::getClassTestError(const Dataset* test) const
{
    std::vector<long long> wrong(getThreads(), 0);
    forEachBlock(*test, [&](int part, const ClassifierLayers& layers, int start, int count) {
        for (int p = 0; p < count; p++) {
            const int y = layers.outputs.classOf(test->getYPoint(start + p));
            const bool right = y >= 0 && layers.outputs.mostProbable(p) == y;
            if (!right)
                wrong[part]++;
        }
    });
    long long total = 0;
    for (long long part : wrong)
        total += part;
    return static_cast<double>(total) * 100.0 / static_cast<double>(test->count());
}
