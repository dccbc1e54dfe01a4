// The hidden layer's kernels, forward and gradient, in two and four lanes,
// and the chains of sums that threads share.
#include "problems/hiddenlayer.h"

#include <algorithm>
#include <type_traits>

#include "problems/registers.h"
#include "problems/vectorexp.h"

using namespace registers;

namespace {

// What the kernels read and write of a layer.
struct LayerView {
    int lanes;  // a multiple of 4
    Activation activation;
    const double* inputWeight;
    const double* bias;
    const double* outWeight;
    double* gradientOut;
    double* gradientIn;
    double* gradientBias;
    const double* signal;
};

// Minus the sums of G registers of units from register g0 on, for the
// inputs x, into minusSum: the chains of one register each stay apart.
template <class V, int G, class Count>
MLPTRAIN_KERNEL void minusSums(const LayerView& w, int g0, const double* x, Count inputs, double* minusSum)
{
    constexpr int L = lanesOf<V>();
    V a[G];
    weightedSums(x, inputs, w.inputWeight + g0 * L, static_cast<std::size_t>(w.lanes), a);
#pragma GCC unroll 4
    for (int g = 0; g < G; g++) {
        V bias;
        load(bias, w.bias + (g0 + g) * L);
        store(minusSum + (g0 + g) * L, -(a[g] + bias));
    }
}

// Pattern p's units are written one register after another at p * units, so
// that a last register's extra lanes run into the next pattern's place and
// are overwritten by it; activation holds a register beyond the last pattern.
// A layer of one group of registers takes the group's size once, for its
// loop over the patterns to keep the weights' places at hand.
template <class V, class Count>
MLPTRAIN_KERNEL void minusSums(const LayerView& w, int units, const double* first, std::size_t stride, int count,
                               Count inputs, double* activation)
{
    const int registers = w.lanes / lanesOf<V>();
    if (registers <= 4) {
        inGroups(registers, [&](int, auto groups) __attribute__((always_inline)) {
            for (int p = 0; p < count; p++)
                minusSums<V, decltype(groups)::value>(w, 0, first + p * stride, inputs,
                                                      activation + static_cast<std::size_t>(p) * units);
        });
        return;
    }
    for (int p = 0; p < count; p++) {
        inGroups(registers, [&](int g0, auto groups) __attribute__((always_inline)) {
            minusSums<V, decltype(groups)::value>(w, g0, first + p * stride, inputs,
                                                  activation + static_cast<std::size_t>(p) * units);
        });
    }
}

// Runs run(n) with n the count of inputs as a constant from N up to 8, so
// that a few inputs' sums are unrolled whole, and as an int beyond.
template <int N = 1, class Run>
MLPTRAIN_KERNEL void withInputCount(int inputs, Run run)
{
    if constexpr (N > 8) {
        run(inputs);
    } else if (inputs == N) {
        run(std::integral_constant<int, N>{});
    } else {
        withInputCount<N + 1>(inputs, run);
    }
}

// Runs run(A) with A the activation as a type, so that each kernel is
// compiled for each function and chooses it once a call, not once a value.
template <class Run>
MLPTRAIN_KERNEL void withActivation(Activation activation, Run run)
{
    switch (activation) {
    case Activation::Tanh:
        run(std::integral_constant<Activation, Activation::Tanh>{});
        return;
    case Activation::Relu:
        run(std::integral_constant<Activation, Activation::Relu>{});
        return;
    case Activation::Sigmoid:
        break;
    }
    run(std::integral_constant<Activation, Activation::Sigmoid>{});
}

// h, the derivative of a unit's function from its value s, in registers
// or one double.
template <Activation A, class V>
MLPTRAIN_KERNEL void setSlope(V& h, const V& s)
{
    if constexpr (A == Activation::Sigmoid) {
        h = (1.0 - s) * s;
    } else if constexpr (A == Activation::Tanh) {
        h = 1.0 - s * s;
    } else {
        const V zero{};
        const V one = zero + 1.0;
        h = s > zero ? one : zero;
    }
}

// f(v) on each of count values in place, registers first.
template <class V, class F>
MLPTRAIN_KERNEL void mapInPlace(double* values, std::size_t count, F f)
{
    constexpr int L = lanesOf<V>();
    std::size_t i = 0;
    for (; i + L <= count; i += L) {
        V v;
        load(v, values + i);
        f(v);
        store(values + i, v);
    }
    for (; i < count; i++)
        f(values[i]);
}

// The units' values from minus their sums, in place, each exp taken with
// its step in one pass. tanh is taken as 2 / (1 + exp(-2x)) - 1: the
// sigmoid's exp and operations, -2x formed exactly as m + m, and both ends
// saturate to -1 and 1 where the form (1 - e) / (1 + e) would give
// inf / inf. Near 0 it keeps the absolute error of a value near 1, which is
// what a sum of units sees.
template <class V, Activation A>
MLPTRAIN_KERNEL void unitValues(double* minusSum, std::size_t count)
{
    if constexpr (A == Activation::Sigmoid) {
        expStepInPlace(ExpStep::Sigmoid, minusSum, count);
    } else if constexpr (A == Activation::Tanh) {
        expStepInPlace(ExpStep::Tanh, minusSum, count);
    } else {
        // x <= 0 is false for a NaN, which so stays.
        mapInPlace<V>(minusSum, count, [](auto& m) __attribute__((always_inline)) {
            m = -m;
            const std::remove_reference_t<decltype(m)> zero{};
            m = m <= zero ? zero : m;
        });
    }
}

// Units k to k + L - 1 of the L patterns whose units start at s, s +
// stride, ...: sk[i] holds unit k + i, one pattern to a lane. Loads of L
// units and a transpose in registers; units beyond a pattern's last read
// the next pattern's values, or the register beyond the last pattern.
MLPTRAIN_KERNEL void unitsAcross(Pair (&sk)[2], const double* s, std::size_t stride)
{
    Pair r0;
    Pair r1;
    load(r0, s);
    load(r1, s + stride);
    shuffle<0, 2>(sk[0], r0, r1);
    shuffle<1, 3>(sk[1], r0, r1);
}

MLPTRAIN_KERNEL void unitsAcross(Quad (&sk)[4], const double* s, std::size_t stride)
{
    Quad r[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++)
        load(r[j], s + j * stride);
    Quad low01;
    Quad high01;
    Quad low23;
    Quad high23;
    shuffle<0, 4, 2, 6>(low01, r[0], r[1]);
    shuffle<1, 5, 3, 7>(high01, r[0], r[1]);
    shuffle<0, 4, 2, 6>(low23, r[2], r[3]);
    shuffle<1, 5, 3, 7>(high23, r[2], r[3]);
    shuffle<0, 1, 4, 5>(sk[0], low01, low23);
    shuffle<0, 1, 4, 5>(sk[1], high01, high23);
    shuffle<2, 3, 6, 7>(sk[2], low01, low23);
    shuffle<2, 3, 6, 7>(sk[3], high01, high23);
}

// The outputs of `count` patterns, a register of patterns at a time: each
// lane adds its pattern's terms in unit order from 0.0, as one pattern
// alone does.
template <class V>
MLPTRAIN_KERNEL void outputSums(const LayerView& w, int units, const double* activation, int count, double* outputs)
{
    constexpr int L = lanesOf<V>();
    const std::size_t stride = static_cast<std::size_t>(units);
    int p = 0;
    for (; p + L <= count; p += L) {
        const double* s = activation + p * stride;
        V out{};
        for (int k = 0; k < units; k += L) {
            V sk[L];
            unitsAcross(sk, s + k, stride);
            const int n = std::min(L, units - k);
#pragma GCC unroll 4
            for (int i = 0; i < n; i++) {
                V weight;
                broadcast(weight, w.outWeight[k + i]);
                out = out + sk[i] * weight;
            }
        }
        store(outputs + p, out);
    }
    for (; p < count; p++) {
        const double* s = activation + p * stride;
        double out = 0.0;
        for (int k = 0; k < units; k++)
            out = out + s[k] * w.outWeight[k];
        outputs[p] = out;
    }
}

// Null outputs: the units' values only.
template <class V>
MLPTRAIN_KERNEL void forwardBlock(const LayerView& w, int units, const double* first, std::size_t stride, int count,
                                  int inputs, double* activation, double* outputs)
{
    withInputCount(inputs, [&](auto n) __attribute__((always_inline)) {
        minusSums<V>(w, units, first, stride, count, n, activation);
    });
    const std::size_t values = static_cast<std::size_t>(count) * units;
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        unitValues<V, decltype(a)::value>(activation, values);
    });
    if (outputs != nullptr)
        outputSums<V>(w, units, activation, count, outputs);
}

// The terms of G registers of units from register g0 on. Extra lanes read
// the next pattern's sigmoid values and add to sums that are never read.
template <class V, Activation A, int G>
MLPTRAIN_KERNEL void addTerms(const LayerView& w, int g0, const double* s, const double* x, int inputs, double e)
{
    constexpr int L = lanesOf<V>();
    V ev;
    broadcast(ev, e);
    V h[G];
    V v[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++) {
        const int at = (g0 + g) * L;
        V sv;
        load(sv, s + at);
        load(v[g], w.outWeight + at);
        setSlope<A>(h[g], sv);
        V sum;
        load(sum, w.gradientOut + at);
        store(w.gradientOut + at, sv * ev + sum);
        load(sum, w.gradientBias + at);
        store(w.gradientBias + at, (v[g] * h[g]) * ev + sum);
    }
    for (int j = 0; j < inputs; j++) {
        V xj;
        broadcast(xj, x[j]);
        double* gj = w.gradientIn + static_cast<std::size_t>(j) * w.lanes + g0 * L;
#pragma GCC unroll 4
        for (int g = 0; g < G; g++) {
            V sum;
            load(sum, gj + g * L);
            store(gj + g * L, ((xj * h[g]) * v[g]) * ev + sum);
        }
    }
}

// The terms of `count` patterns, pattern p's values at s + p * units, its
// inputs at first + p * stride and its error e[p], in pattern order.
template <class V, Activation A>
MLPTRAIN_KERNEL void addTerms(const LayerView& w, int units, const double* s, const double* first,
                              std::size_t stride, int count, int inputs, const double* e)
{
    for (int p = 0; p < count; p++) {
        inGroups(w.lanes / lanesOf<V>(), [&](int g0, auto groups) __attribute__((always_inline)) {
            addTerms<V, A, decltype(groups)::value>(w, g0, s + static_cast<std::size_t>(p) * units, first + p * stride,
                                                    inputs, e[p]);
        });
    }
}

// Units without output weights: the term t = ((1 - s) * s) * signal of
// every unit of `count` patterns into rows of lanes of terms. Extra lanes
// read the next pattern's sigmoid values and make terms that add to sums
// that are never read.
template <class V, Activation A>
MLPTRAIN_KERNEL void signalTerms(const LayerView& w, int units, const double* s, int count, double* terms)
{
    constexpr int L = lanesOf<V>();
    for (int p = 0; p < count; p++) {
        const std::size_t row = static_cast<std::size_t>(p) * w.lanes;
        const double* sp = s + static_cast<std::size_t>(p) * units;
        for (int at = 0; at < w.lanes; at += L) {
            V sv;
            load(sv, sp + at);
            V signal;
            load(signal, w.signal + row + at);
            V h;
            setSlope<A>(h, sv);
            store(terms + row + at, h * signal);
        }
    }
}

// The sums of J inputs from j0 on in G registers of units from g0 on, held
// in registers over the block: each adds x[j] * t in pattern order.
template <class V, int G, int J>
MLPTRAIN_KERNEL void addBlockInputTerms(const LayerView& w, int g0, int j0, const double* first, std::size_t stride,
                                        int count, const double* terms)
{
    constexpr int L = lanesOf<V>();
    V sum[J][G];
    double* at = w.gradientIn + static_cast<std::size_t>(j0) * w.lanes + g0 * L;
    loadRows(sum, at, static_cast<std::size_t>(w.lanes));
    for (int p = 0; p < count; p++) {
        const double* x = first + p * stride + j0;
        const double* tp = terms + static_cast<std::size_t>(p) * w.lanes + g0 * L;
        V t[G];
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
            load(t[g], tp + g * L);
        addInputTerms(sum, x, [&](V& term, const V& xj, int g) __attribute__((always_inline)) { term = xj * t[g]; });
    }
    storeRows(at, static_cast<std::size_t>(w.lanes), sum);
}

// The bias sums of G registers of units from g0 on: each adds t in pattern
// order.
template <class V, int G>
MLPTRAIN_KERNEL void addBlockBiasTerms(const LayerView& w, int g0, int count, const double* terms)
{
    constexpr int L = lanesOf<V>();
    V sum[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        load(sum[g], w.gradientBias + (g0 + g) * L);
    for (int p = 0; p < count; p++) {
#pragma GCC unroll 4
        for (int g = 0; g < G; g++) {
            V t;
            load(t, terms + static_cast<std::size_t>(p) * w.lanes + (g0 + g) * L);
            sum[g] = t + sum[g];
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        store(w.gradientBias + (g0 + g) * L, sum[g]);
}

template <class V, Activation A>
MLPTRAIN_KERNEL void addSignalBlock(const LayerView& w, int units, const double* s, const double* first,
                                    std::size_t stride, int count, int inputs, double* terms)
{
    signalTerms<V, A>(w, units, s, count, terms);
    inGroups(w.lanes / lanesOf<V>(), [&](int g0, auto groups) __attribute__((always_inline)) {
        constexpr int G = decltype(groups)::value;
        addBlockBiasTerms<V, G>(w, g0, count, terms);
        int j0 = 0;
        for (; j0 + 2 <= inputs; j0 += 2)
            addBlockInputTerms<V, G, 2>(w, g0, j0, first, stride, count, terms);
        if (j0 < inputs)
            addBlockInputTerms<V, G, 1>(w, g0, j0, first, stride, count, terms);
    });
}

// The chains of J inputs from j0 on of the four units from q * 4 on, and
// with Out their output weights' and biases' chains, held in registers over
// `count` patterns: addTerms' terms, in pattern order, each pattern's slopes
// formed once for all of them. Pattern p's values of those units are at
// s + p * units.
template <class V, Activation A, int J, bool Out>
MLPTRAIN_KERNEL void addQuadChains(const LayerView& w, int units, int q, int j0, const double* first,
                                   std::size_t stride, int count, const double* e, const double* s)
{
    constexpr int L = lanesOf<V>();
    constexpr int G = kQuadLanes / L;
    const int at = q * kQuadLanes;
    double* sums = w.gradientIn + static_cast<std::size_t>(j0) * w.lanes + at;
    V v[G];
    V sum[J > 0 ? J : 1][G];
    V out[G];
    V bias[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++) {
        load(v[g], w.outWeight + at + g * L);
        if constexpr (Out) {
            load(out[g], w.gradientOut + at + g * L);
            load(bias[g], w.gradientBias + at + g * L);
        }
    }
    if constexpr (J > 0)
        loadRows(sum, sums, static_cast<std::size_t>(w.lanes));
    for (int p = 0; p < count; p++) {
        const double* x = first + p * stride + j0;
        const double* sp = s + static_cast<std::size_t>(p) * units;
        V ev;
        broadcast(ev, e[p]);
        V sv[G];
        V hv[G];
#pragma GCC unroll 4
        for (int g = 0; g < G; g++) {
            load(sv[g], sp + g * L);
            setSlope<A>(hv[g], sv[g]);
        }
        if constexpr (J > 0) {
            addInputTerms(sum, x, [&](V& term, const V& xj, int g) __attribute__((always_inline)) {
                term = ((xj * hv[g]) * v[g]) * ev;
            });
        }
        if constexpr (Out) {
#pragma GCC unroll 4
            for (int g = 0; g < G; g++) {
                out[g] = sv[g] * ev + out[g];
                bias[g] = (v[g] * hv[g]) * ev + bias[g];
            }
        }
    }
    if constexpr (J > 0)
        storeRows(sums, static_cast<std::size_t>(w.lanes), sum);
    if constexpr (Out) {
#pragma GCC unroll 4
        for (int g = 0; g < G; g++) {
            store(w.gradientOut + at + g * L, out[g]);
            store(w.gradientBias + at + g * L, bias[g]);
        }
    }
}

// Runs run(N) with N = n, 0 to Max, as a type.
template <int Max, class Run>
MLPTRAIN_KERNEL void withCount(int n, Run run)
{
    if constexpr (Max > 0) {
        if (n == Max) {
            run(std::integral_constant<int, Max>{});
            return;
        }
        withCount<Max - 1>(n, run);
    } else {
        run(std::integral_constant<int, 0>{});
    }
}

// Input chains of one register of units that one pass over the patterns
// holds at most: as many as the registers allow beside the slopes, the
// output weights and the terms (eight in four lanes spill, and measured
// slower than six).
template <class V>
constexpr int kChainsAPass = lanesOf<V>() == kQuadLanes ? 6 : 4;

// Chain c is row c % (inputs + 1) of the four units from (c / (inputs + 1)) * 4
// on: inputs first, then the output weights and biases. A register's rows
// go in as few passes over the patterns as hold them, of sizes differing by
// one at most: a pass of few chains waits on its additions. Extra lanes
// read the next pattern's values, as addTerms' do.
template <class V, Activation A>
MLPTRAIN_KERNEL void addChains(const LayerView& w, int units, int firstChain, int lastChain, const double* first,
                               std::size_t stride, int count, int inputs, const double* e, const double* s)
{
    constexpr int M = kChainsAPass<V>;
    const int rows = inputs + 1;
    int c = firstChain;
    while (c < lastChain) {
        const int q = c / rows;
        const int row = c - q * rows;
        const int end = std::min(lastChain - q * rows, rows);
        const int inputChains = std::min(end, inputs) - row;
        const bool out = end > inputs;
        const int passes = std::max(1, (inputChains + M - 1) / M);
        for (int pass = 0, j0 = row; pass < passes; pass++) {
            const int size = inputChains / passes + (pass < inputChains % passes ? 1 : 0);
            const bool last = pass == passes - 1;
            withCount<M>(size, [&](auto chains) __attribute__((always_inline)) {
                constexpr int J = decltype(chains)::value;
                if (out && last)
                    addQuadChains<V, A, J, true>(w, units, q, j0, first, stride, count, e, s + q * kQuadLanes);
                else if constexpr (J > 0)
                    addQuadChains<V, A, J, false>(w, units, q, j0, first, stride, count, e, s + q * kQuadLanes);
            });
            j0 += size;
        }
        c = q * rows + end;
    }
}

void forwardTwoLanes(const LayerView& w, int units, const double* first, std::size_t stride, int count, int inputs,
                     double* activation, double* outputs)
{
    forwardBlock<Pair>(w, units, first, stride, count, inputs, activation, outputs);
}

void addTermsTwoLanes(const LayerView& w, int units, const double* s, const double* first, std::size_t stride,
                      int count, int inputs, const double* e)
{
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        addTerms<Pair, decltype(a)::value>(w, units, s, first, stride, count, inputs, e);
    });
}

void addSignalBlockTwoLanes(const LayerView& w, int units, const double* s, const double* first, std::size_t stride,
                            int count, int inputs, double* terms)
{
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        addSignalBlock<Pair, decltype(a)::value>(w, units, s, first, stride, count, inputs, terms);
    });
}

void addChainsTwoLanes(const LayerView& w, int units, int firstChain, int lastChain, const double* first,
                       std::size_t stride, int count, int inputs, const double* e, const double* s)
{
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        addChains<Pair, decltype(a)::value>(w, units, firstChain, lastChain, first, stride, count, inputs, e, s);
    });
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) void addChainsFourLanes(const LayerView& w, int units, int firstChain,
                                                        int lastChain, const double* first, std::size_t stride,
                                                        int count, int inputs, const double* e, const double* s)
{
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        addChains<Quad, decltype(a)::value>(w, units, firstChain, lastChain, first, stride, count, inputs, e, s);
    });
}

__attribute__((target("avx2"))) void forwardFourLanes(const LayerView& w, int units, const double* first,
                                                      std::size_t stride, int count, int inputs,
                                                      double* activation, double* outputs)
{
    forwardBlock<Quad>(w, units, first, stride, count, inputs, activation, outputs);
}

__attribute__((target("avx2"))) void addTermsFourLanes(const LayerView& w, int units, const double* s,
                                                       const double* first, std::size_t stride, int count,
                                                       int inputs, const double* e)
{
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        addTerms<Quad, decltype(a)::value>(w, units, s, first, stride, count, inputs, e);
    });
}

__attribute__((target("avx2"))) void addSignalBlockFourLanes(const LayerView& w, int units, const double* s,
                                                             const double* first, std::size_t stride, int count,
                                                             int inputs, double* terms)
{
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        addSignalBlock<Quad, decltype(a)::value>(w, units, s, first, stride, count, inputs, terms);
    });
}

#endif

// n zeros in v's storage; inlined, where vector::assign is a call.
void setZeros(std::vector<double>& v, std::size_t n)
{
    v.resize(n);
    std::fill(v.begin(), v.end(), 0.0);
}

}  // namespace

HiddenLayer::Lanes HiddenLayer::widestLanes()
{
    return cpuHasAvx2() && !scalarExpForced() ? Lanes::Four : Lanes::Two;
}

HiddenLayer::HiddenLayer(const std::vector<double>& weight, int d, Activation activation, Lanes lanes)
{
    assign(weight, d, activation, lanes);
}

// Inline, as every pass lays out every unit: on a small set the layout is a
// share of the pass.
inline void HiddenLayer::takeUnit(int k, const double* inputWeights)
{
    for (int j = 0; j < d_; j++)
        inputWeight_[static_cast<std::size_t>(j) * lanes_ + k] = inputWeights[j];
    bias_[k] = inputWeights[d_];
}

void HiddenLayer::assign(const std::vector<double>& weight, int d, Activation activation, Lanes lanes, Pass pass)
{
    const int units = static_cast<int>(weight.size() / (static_cast<std::size_t>(d) + 2));
    layOut(units, d, true, activation, lanes, pass);
    for (int k = 0; k < units_; k++) {
        const double* block = weight.data() + k * blockWidth();
        outWeight_[k] = block[0];
        takeUnit(k, block + 1);
    }
}

void HiddenLayer::assignUnits(const double* weight, int units, int d, Activation activation, Lanes lanes,
                              Pass pass)
{
    layOut(units, d, false, activation, lanes, pass);
    for (int k = 0; k < units_; k++)
        takeUnit(k, weight + k * blockWidth());
}

void HiddenLayer::layOut(int units, int d, bool withOutWeight, Activation activation, Lanes lanes, Pass pass)
{
    function_ = activation;
    fourLanes_ = lanes == Lanes::Four && cpuHasAvx2();
    // The storage of the same shape is sized, and its extra lanes still
    // hold their zeros: only the units' own lanes are ever written.
    if (d != d_ || units != units_ || withOutWeight != withOutWeight_)
        layOutShape(units, d, withOutWeight);
    if (pass == Pass::Values)
        return;
    const std::size_t laidOut = static_cast<std::size_t>(d) * lanes_;
    setZeros(gradientOut_, lanes_);
    setZeros(gradientIn_, laidOut);
    setZeros(gradientBias_, lanes_);
}

void HiddenLayer::layOutShape(int units, int d, bool withOutWeight)
{
    d_ = d;
    units_ = units;
    withOutWeight_ = withOutWeight;
    lanes_ = wholeQuads(units_);
    const std::size_t laidOut = static_cast<std::size_t>(d) * lanes_;
    // The units' own lanes are written next (takeUnit); only the extra lanes need their zeros.
    inputWeight_.resize(laidOut);
    for (std::size_t row = 0; row < laidOut; row += lanes_)
        std::fill(inputWeight_.begin() + row + units_, inputWeight_.begin() + row + lanes_, 0.0);
    setZeros(bias_, lanes_);
    setZeros(outWeight_, lanes_);
    // Every value read is written by forward first, so an earlier pass's may stay.
    activation_.resize(activationSize());
    // Written before it is read, as activation_ is.
    term_.resize(static_cast<std::size_t>(kBlock) * lanes_);
}

double HiddenLayer::slope(int p, int k) const
{
    const double s = activation(p, k);
    double h = 0.0;
    withActivation(function_, [&](auto a) { setSlope<decltype(a)::value>(h, s); });
    return h;
}

void HiddenLayer::forward(const double* first, std::size_t stride, int count, int inputs, double* outputs)
{
    forwardInto(first, stride, count, inputs, activation_.data(), outputs);
}

void HiddenLayer::forwardInto(const double* first, std::size_t stride, int count, int inputs, double* activation,
                              double* outputs) const
{
    const LayerView w{lanes_, function_, inputWeight_.data(), bias_.data(), outWeight_.data(), nullptr, nullptr, nullptr,
                      nullptr};
#if defined(__x86_64__)
    if (fourLanes_) {
        forwardFourLanes(w, units_, first, stride, count, inputs, activation, outputs);
        return;
    }
#endif
    forwardTwoLanes(w, units_, first, stride, count, inputs, activation, outputs);
}

void HiddenLayer::addToChains(int firstChain, int lastChain, const double* first, std::size_t stride, int count,
                              int inputs, const double* e, const double* s)
{
    const LayerView w{lanes_, function_,           inputWeight_.data(),  bias_.data(),         outWeight_.data(),
                      gradientOut_.data(), gradientIn_.data(), gradientBias_.data(), nullptr};
#if defined(__x86_64__)
    if (fourLanes_) {
        addChainsFourLanes(w, units_, firstChain, lastChain, first, stride, count, inputs, e, s);
        return;
    }
#endif
    addChainsTwoLanes(w, units_, firstChain, lastChain, first, stride, count, inputs, e, s);
}

void HiddenLayer::forwardUnits(const double* first, std::size_t stride, int count, int inputs)
{
    forward(first, stride, count, inputs, nullptr);
}

void HiddenLayer::addErrorTerms(int p0, const double* first, std::size_t stride, int count, int inputs,
                                const double* e)
{
    const LayerView w{lanes_, function_,           inputWeight_.data(),  bias_.data(),         outWeight_.data(),
                      gradientOut_.data(), gradientIn_.data(), gradientBias_.data(), nullptr};
    const double* s = activation_.data() + static_cast<std::size_t>(p0) * units_;
#if defined(__x86_64__)
    if (fourLanes_) {
        addTermsFourLanes(w, units_, s, first, stride, count, inputs, e);
        return;
    }
#endif
    addTermsTwoLanes(w, units_, s, first, stride, count, inputs, e);
}

void HiddenLayer::addToGradient(const double* first, std::size_t stride, int count, int inputs, const double* signal)
{
    const LayerView w{lanes_, function_,           inputWeight_.data(),  bias_.data(),         outWeight_.data(),
                      gradientOut_.data(), gradientIn_.data(), gradientBias_.data(), signal};
#if defined(__x86_64__)
    if (fourLanes_) {
        addSignalBlockFourLanes(w, units_, activation_.data(), first, stride, count, inputs, term_.data());
        return;
    }
#endif
    addSignalBlockTwoLanes(w, units_, activation_.data(), first, stride, count, inputs, term_.data());
}

void HiddenLayer::gradientSums(double* g) const
{
    for (int k = 0; k < units_; k++) {
        double* block = g + k * blockWidth();
        if (withOutWeight_)
            *block++ = gradientOut_[k];
        for (int j = 0; j < d_; j++)
            block[j] = gradientIn_[static_cast<std::size_t>(j) * lanes_ + k];
        block[d_] = gradientBias_[k];
    }
}

namespace {

template <class V>
MLPTRAIN_KERNEL void addTermChains(const LayerView& w, const double* first, std::size_t stride, int count,
                                   const double* terms, int k0, int k1, int j0, int j1, bool bias)
{
    constexpr int L = lanesOf<V>();
    inGroups((k1 - k0) / L, [&](int i0, auto groups) __attribute__((always_inline)) {
        constexpr int G = decltype(groups)::value;
        const int g0 = k0 / L + i0;
        if (bias)
            addBlockBiasTerms<V, G>(w, g0, count, terms);
        // A thread's share may be one register of units: four inputs at a
        // time then keep as many chains going as two registers do.
        int j = j0;
        if (G == 1) {
            for (; j + 4 <= j1; j += 4)
                addBlockInputTerms<V, G, 4>(w, g0, j, first, stride, count, terms);
        }
        for (; j + 2 <= j1; j += 2)
            addBlockInputTerms<V, G, 2>(w, g0, j, first, stride, count, terms);
        if (j < j1)
            addBlockInputTerms<V, G, 1>(w, g0, j, first, stride, count, terms);
    });
}

void signalTermsTwoLanes(const LayerView& w, int units, const double* s, int count, double* terms)
{
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        signalTerms<Pair, decltype(a)::value>(w, units, s, count, terms);
    });
}

void addTermChainsTwoLanes(const LayerView& w, const double* first, std::size_t stride, int count,
                           const double* terms, int k0, int k1, int j0, int j1, bool bias)
{
    addTermChains<Pair>(w, first, stride, count, terms, k0, k1, j0, j1, bias);
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) void signalTermsFourLanes(const LayerView& w, int units, const double* s, int count,
                                                          double* terms)
{
    withActivation(w.activation, [&](auto a) __attribute__((always_inline)) {
        signalTerms<Quad, decltype(a)::value>(w, units, s, count, terms);
    });
}

__attribute__((target("avx2"))) void addTermChainsFourLanes(const LayerView& w, const double* first,
                                                            std::size_t stride, int count, const double* terms,
                                                            int k0, int k1, int j0, int j1, bool bias)
{
    addTermChains<Quad>(w, first, stride, count, terms, k0, k1, j0, j1, bias);
}

#endif

}  // namespace

void HiddenLayer::signalTerms(int count, const double* signal, double* terms) const
{
    const LayerView w{lanes_, function_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, signal};
#if defined(__x86_64__)
    if (fourLanes_) {
        signalTermsFourLanes(w, units_, activation_.data(), count, terms);
        return;
    }
#endif
    signalTermsTwoLanes(w, units_, activation_.data(), count, terms);
}

void HiddenLayer::addTermChains(const double* first, std::size_t stride, int count, const double* terms, int k0,
                                int k1, int j0, int j1, bool bias)
{
    const LayerView w{lanes_, function_,  nullptr, nullptr, nullptr, nullptr, gradientIn_.data(), gradientBias_.data(),
                      nullptr};
#if defined(__x86_64__)
    if (fourLanes_) {
        addTermChainsFourLanes(w, first, stride, count, terms, k0, k1, j0, j1, bias);
        return;
    }
#endif
    addTermChainsTwoLanes(w, first, stride, count, terms, k0, k1, j0, j1, bias);
}
