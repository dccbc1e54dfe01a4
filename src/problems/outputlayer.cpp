// The linear outputs' kernels, with the outputs in register lanes, and the
// shares of the shared passes' chains.
#include "problems/outputlayer.h"

#include <cstddef>
#include <vector>

#include "problems/registers.h"

using namespace registers;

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

namespace {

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
// s, into z.
template <class V>
MLPTRAIN_KERNEL void blockLogits(const OutputView& w, const double* s, int count, double* z)
{
    inGroups(count, [&](int p0, auto patterns) __attribute__((always_inline)) {
        for (int c0 = 0; c0 < w.classLanes; c0 += lanesOf<V>()) {
            logits<V, decltype(patterns)::value>(w, c0, s + static_cast<std::size_t>(p0) * w.units,
                                                 z + static_cast<std::size_t>(p0) * w.classLanes);
        }
    });
}

void blockLogitsTwoLanes(const OutputView& w, const double* s, int count, double* z)
{
    blockLogits<Pair>(w, s, count, z);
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

__attribute__((target("avx2"))) void blockLogitsFourLanes(const OutputView& w, const double* s, int count, double* z)
{
    blockLogits<Quad>(w, s, count, z);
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

}  // namespace

void LinearOutputs::assign(const double* weight, int units, int unitLanes, int classes, HiddenLayer::Lanes lanes,
                           HiddenLayer::Pass pass)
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
    if (pass == HiddenLayer::Pass::Values)
        return;
    residual_.assign(values, 0.0);
    gradientWeight_.assign(static_cast<std::size_t>(units) * classLanes_, 0.0);
    gradientBias_.assign(classLanes_, 0.0);
}

void LinearOutputs::forward(const HiddenLayer& layer, int count)
{
    const OutputView w = view();
#if defined(__x86_64__)
    if (fourLanes_) {
        blockLogitsFourLanes(w, layer.activations(0), count, logit_.data());
        return;
    }
#endif
    blockLogitsTwoLanes(w, layer.activations(0), count, logit_.data());
}

void LinearOutputs::addToGradient(const HiddenLayer& layer, int count, double* signal)
{
    addChains(layer.activations(0), residual_.data(), count, 0, classLanes_, 0, units_, true);
    signals(residual_.data(), count, signal);
}

void LinearOutputs::signals(const double* r, int count, double* signal) const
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

void LinearOutputs::addChains(const double* s, const double* r, int count, int from, int to, int k0, int k1,
                              bool bias)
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

void LinearOutputs::gradientSums(double* g) const
{
    for (int c = 0; c < classes_; c++) {
        double* block = g + static_cast<std::size_t>(c) * (units_ + 1);
        for (int k = 0; k < units_; k++)
            block[k] = gradientWeight_[static_cast<std::size_t>(k) * classLanes_ + c];
        block[units_] = gradientBias_[c];
    }
}

// The weights, for the kernels that write no sums.
OutputView LinearOutputs::view() const
{
    return {units_, unitLanes_, classes_, classLanes_, byUnit_.data(), byClass_.data(), bias_.data(), nullptr, nullptr};
}

OutputView LinearOutputs::viewWithSums()
{
    OutputView w = view();
    w.gradientWeight = gradientWeight_.data();
    w.gradientBias = gradientBias_.data();
    return w;
}

void twolayers::rectangles(int from, int to, int columns, std::vector<Cells>& cells)
{
    cells.clear();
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
}

