#include "hiddenlayer.h"

#include <algorithm>
#include <type_traits>

#include "vectorexp.h"

namespace {

// Registers of two and four doubles; each lane does its own IEEE additions
// and multiplications, never fused (-ffp-contract=off holds for them).
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

constexpr int kQuadLanes = 4;

// The kernels below are written once for both widths and inlined into a
// plain function and, on x86-64, into one compiled for AVX2. They take and
// return registers only by reference, as an AVX2 register passed by value to
// code compiled without AVX2 would change the calling convention. Their loops
// over a fixed number of registers are unrolled, so that the registers stay
// registers and do not go through memory.
#define MLPTRAIN_KERNEL __attribute__((always_inline)) inline

template <class V>
constexpr int lanesOf()
{
    return static_cast<int>(sizeof(V) / sizeof(double));
}

// The same registers at any double's address: GCC's vector types alias
// their element type, so these loads and stores may touch any double.
typedef double UnalignedPair __attribute__((vector_size(16), aligned(8)));
typedef double UnalignedQuad __attribute__((vector_size(32), aligned(8)));

MLPTRAIN_KERNEL void load(Pair& v, const double* from)
{
    v = *reinterpret_cast<const UnalignedPair*>(from);
}

MLPTRAIN_KERNEL void load(Quad& v, const double* from)
{
    v = *reinterpret_cast<const UnalignedQuad*>(from);
}

MLPTRAIN_KERNEL void store(double* to, const Pair& v)
{
    *reinterpret_cast<UnalignedPair*>(to) = v;
}

MLPTRAIN_KERNEL void store(double* to, const Quad& v)
{
    *reinterpret_cast<UnalignedQuad*>(to) = v;
}

template <class V>
MLPTRAIN_KERNEL void broadcast(V& v, double value)
{
    for (int lane = 0; lane < lanesOf<V>(); lane++)
        v[lane] = value;
}

// What the kernels read and write of a layer.
struct LayerView {
    int lanes;  // a multiple of 4
    // Row j of the input weights starts at j * lanes, and gradientIn has the same shape: with 8
    // lanes, input 2 of unit 3 stands at 2 * 8 + 3 = 19.
    const double* inputWeight;
    const double* bias;
    const double* outWeight;
    double* gradientOut;
    double* gradientIn;
    double* gradientBias;
    const double* signal;
};

// Runs run(g0, G) over a layer's registers, G of them from register g0 on:
// four at a time and the rest in one go, so that the chains of G registers
// stay in registers for any number of units.
template <class Run>
MLPTRAIN_KERNEL void inGroups(int registers, Run run)
{
    int g0 = 0;
    for (; g0 + 4 <= registers; g0 += 4)
        run(g0, std::integral_constant<int, 4>{});
    switch (registers - g0) {
    case 3:
        run(g0, std::integral_constant<int, 3>{});
        break;
    case 2:
        run(g0, std::integral_constant<int, 2>{});
        break;
    case 1:
        run(g0, std::integral_constant<int, 1>{});
        break;
    default:
        break;
    }
}

// Minus the sums of G registers of units from register g0 on, for the
// inputs x, into minusSum: the chains of one register each stay apart.
template <class V, int G>
MLPTRAIN_KERNEL void minusSums(const LayerView& w, int g0, const double* x, int inputs, double* minusSum)
{
    constexpr int L = lanesOf<V>();
    V a[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        a[g] = V{};
    for (int j = 0; j < inputs; j++) {
        V xj;
        broadcast(xj, x[j]);
        const double* wj = w.inputWeight + static_cast<std::size_t>(j) * w.lanes + g0 * L;
#pragma GCC unroll 4
        for (int g = 0; g < G; g++) {
            V weight;
            load(weight, wj + g * L);
            a[g] = a[g] + weight * xj;
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; g++) {
        V bias;
        load(bias, w.bias + (g0 + g) * L);
        store(minusSum + (g0 + g) * L, -(a[g] + bias));
    }
}

template <class V>
MLPTRAIN_KERNEL void minusSums(const LayerView& w, const double* x, int inputs, double* minusSum)
{
    inGroups(w.lanes / lanesOf<V>(), [&](int g0, auto groups) __attribute__((always_inline)) {
        minusSums<V, decltype(groups)::value>(w, g0, x, inputs, minusSum);
    });
}

// 1 / (1 + e) in place.
template <class V>
MLPTRAIN_KERNEL void sigmoidsOfExp(double* values, std::size_t count)
{
    constexpr int L = lanesOf<V>();
    // Just `count` values are touched, with no run into extra lanes: for 15 values and four lanes
    // this loop takes 0 to 11 and the scalar one after it takes 12 to 14 by the same formula.
    std::size_t i = 0;
    for (; i + L <= count; i += L) {
        V e;
        load(e, values + i);
        store(values + i, 1.0 / (1.0 + e));
    }
    for (; i < count; i++)
        values[i] = 1.0 / (1.0 + values[i]);
}

// Pattern p's units are written one register after another at p * units, so
// that a last register's extra lanes run into the next pattern's place and
// are overwritten by it; activation holds a register beyond the last pattern.
// Null outputs: the sigmoid values only.
template <class V>
MLPTRAIN_KERNEL void forwardBlock(const LayerView& w, int units, const double* first, std::size_t stride, int count,
                                  int inputs, double* activation, double* outputs)
{
    // The patterns must go upwards. With 5 units in 8 lanes, pattern 0 writes places 0 to 7 and
    // pattern 1 then writes from 5 on, replacing the three extra values; going downwards, pattern
    // 0's extra lanes would destroy the first three values of pattern 1.
    for (int p = 0; p < count; p++)
        minusSums<V>(w, first + p * stride, inputs, activation + static_cast<std::size_t>(p) * units);
    const std::size_t values = static_cast<std::size_t>(count) * units;
    expInPlace(activation, values);
    sigmoidsOfExp<V>(activation, values);
    if (outputs == nullptr)
        return;
    for (int p = 0; p < count; p++) {
        const double* s = activation + static_cast<std::size_t>(p) * units;
        double out = 0.0;
        for (int k = 0; k < units; k++)
            out = out + s[k] * w.outWeight[k];
        outputs[p] = out;
    }
}

// Adds term(g, xj, t), the term of input j (xj, broadcast) in register g,
// to the sums of every input of G registers of units from register g0 on.
template <class V, int G, class Term>
MLPTRAIN_KERNEL void addInputTerms(const LayerView& w, int g0, const double* x, int inputs, Term term)
{
    constexpr int L = lanesOf<V>();
    for (int j = 0; j < inputs; j++) {
        V xj;
        broadcast(xj, x[j]);
        double* gj = w.gradientIn + static_cast<std::size_t>(j) * w.lanes + g0 * L;
#pragma GCC unroll 4
        for (int g = 0; g < G; g++) {
            V t;
            term(g, xj, t);
            V sum;
            load(sum, gj + g * L);
            store(gj + g * L, t + sum);
        }
    }
}

// The terms of G registers of units from register g0 on. Extra lanes read
// the next pattern's sigmoid values and add to sums that are never read.
template <class V, int G>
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
        h[g] = (1.0 - sv) * sv;
        V sum;
        load(sum, w.gradientOut + at);
        store(w.gradientOut + at, sv * ev + sum);
        load(sum, w.gradientBias + at);
        store(w.gradientBias + at, (v[g] * h[g]) * ev + sum);
    }
    addInputTerms<V, G>(w, g0, x, inputs, [&](int g, const V& xj, V& t) __attribute__((always_inline)) {
        t = ((xj * h[g]) * v[g]) * ev;
    });
}

template <class V>
MLPTRAIN_KERNEL void addTerms(const LayerView& w, const double* s, const double* x, int inputs, double e)
{
    inGroups(w.lanes / lanesOf<V>(), [&](int g0, auto groups) __attribute__((always_inline)) {
        addTerms<V, decltype(groups)::value>(w, g0, s, x, inputs, e);
    });
}

// The terms of G registers of units without output weights, each unit's
// times its signal; the extra lanes' signal is 0.
template <class V, int G>
MLPTRAIN_KERNEL void addSignalTerms(const LayerView& w, int g0, const double* s, const double* x, int inputs)
{
    constexpr int L = lanesOf<V>();
    V t[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++) {
        const int at = (g0 + g) * L;
        V sv;
        load(sv, s + at);
        V signal;
        load(signal, w.signal + at);
        t[g] = ((1.0 - sv) * sv) * signal;
        V sum;
        load(sum, w.gradientBias + at);
        store(w.gradientBias + at, t[g] + sum);
    }
    addInputTerms<V, G>(w, g0, x, inputs,
                        [&](int g, const V& xj, V& term) __attribute__((always_inline)) { term = xj * t[g]; });
}

template <class V>
MLPTRAIN_KERNEL void addSignalTerms(const LayerView& w, const double* s, const double* x, int inputs)
{
    inGroups(w.lanes / lanesOf<V>(), [&](int g0, auto groups) __attribute__((always_inline)) {
        addSignalTerms<V, decltype(groups)::value>(w, g0, s, x, inputs);
    });
}

// The two-lane forms carry no target attribute, so they run on any processor the program is built
// for; they serve whenever fourLanes_ is false.
void forwardTwoLanes(const LayerView& w, int units, const double* first, std::size_t stride, int count, int inputs,
                     double* activation, double* outputs)
{
    forwardBlock<Pair>(w, units, first, stride, count, inputs, activation, outputs);
}

void addTermsTwoLanes(const LayerView& w, const double* s, const double* x, int inputs, double e)
{
    addTerms<Pair>(w, s, x, inputs, e);
}

void addSignalTermsTwoLanes(const LayerView& w, const double* s, const double* x, int inputs)
{
    addSignalTerms<Pair>(w, s, x, inputs);
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) void forwardFourLanes(const LayerView& w, int units, const double* first,
                                                      std::size_t stride, int count, int inputs,
                                                      double* activation, double* outputs)
{
    forwardBlock<Quad>(w, units, first, stride, count, inputs, activation, outputs);
}

__attribute__((target("avx2"))) void addTermsFourLanes(const LayerView& w, const double* s, const double* x, int inputs,
                                                       double e)
{
    addTerms<Quad>(w, s, x, inputs, e);
}

__attribute__((target("avx2"))) void addSignalTermsFourLanes(const LayerView& w, const double* s, const double* x,
                                                             int inputs)
{
    addSignalTerms<Quad>(w, s, x, inputs);
}

#endif

// n zeros in v's storage; inlined, where vector::assign is a call.
void setZeros(std::vector<double>& v, std::size_t n)
{
    v.resize(n);
    std::fill(v.begin(), v.end(), 0.0);
}

bool cpuHasAvx2()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

HiddenLayer::Lanes HiddenLayer::widestLanes()
{
    return cpuHasAvx2() && !scalarExpForced() ? Lanes::Four : Lanes::Two;
}

HiddenLayer::HiddenLayer(const std::vector<double>& weight, int d, Lanes lanes)
{
    assign(weight, d, lanes);
}

void HiddenLayer::assign(const std::vector<double>& weight, int d, Lanes lanes)
{
    // A unit's block is its output weight, d input weights and the bias, d + 2 values: 10 weights
    // with d = 3 make 10 / 5 = 2 units. The division rounds down, so values past the last whole
    // block are not read.
    const int units = static_cast<int>(weight.size() / (static_cast<std::size_t>(d) + 2));
    layOut(units, d, true, lanes);
    for (int k = 0; k < units_; k++) {
        const double* block = weight.data() + k * blockWidth();
        outWeight_[k] = block[0];
        takeUnit(k, block + 1);
    }
}

// Here a block is d input weights and the bias. outWeight_ stays at zero, and as it is a factor of
// the input and bias terms in the addToGradient that takes e, such a layer gets its gradient from
// the form that takes a signal.
void HiddenLayer::assignUnits(const double* weight, int units, int d, Lanes lanes)
{
    layOut(units, d, false, lanes);
    for (int k = 0; k < units_; k++)
        takeUnit(k, weight + k * blockWidth());
}

void HiddenLayer::layOut(int units, int d, bool withOutWeight, Lanes lanes)
{
    d_ = d;
    units_ = units;
    withOutWeight_ = withOutWeight;
    lanes_ = (units_ + kQuadLanes - 1) / kQuadLanes * kQuadLanes;
    fourLanes_ = lanes == Lanes::Four && cpuHasAvx2();
    const std::size_t laidOut = static_cast<std::size_t>(d) * lanes_;
    setZeros(inputWeight_, laidOut);
    setZeros(bias_, lanes_);
    setZeros(outWeight_, lanes_);
    // Every value read is written by forward first, so an earlier pass's may stay.
    activation_.resize(static_cast<std::size_t>(kBlock) * units_ + lanes_);
    setZeros(gradientOut_, lanes_);
    setZeros(gradientIn_, laidOut);
    setZeros(gradientBias_, lanes_);
    setZeros(signal_, lanes_);
}

// Spreads one unit's weights, which come in a row, over the rows of the layout: with 8 lanes,
// input 1 of unit 2 goes to 1 * 8 + 2 = 10. The bias is the value after the d weights.
void HiddenLayer::takeUnit(int k, const double* inputWeights)
{
    for (int j = 0; j < d_; j++)
        inputWeight_[static_cast<std::size_t>(j) * lanes_ + k] = inputWeights[j];
    bias_[k] = inputWeights[d_];
}

void HiddenLayer::forward(const double* first, std::size_t stride, int count, int inputs, double* outputs)
{
    const LayerView w{lanes_, inputWeight_.data(), bias_.data(), outWeight_.data(), nullptr, nullptr, nullptr,
                      nullptr};
#if defined(__x86_64__)
    if (fourLanes_) {
        forwardFourLanes(w, units_, first, stride, count, inputs, activation_.data(), outputs);
        return;
    }
#endif
    forwardTwoLanes(w, units_, first, stride, count, inputs, activation_.data(), outputs);
}

void HiddenLayer::forwardUnits(const double* first, std::size_t stride, int count, int inputs)
{
    forward(first, stride, count, inputs, nullptr);
}

void HiddenLayer::addToGradient(int p, const double* x, int inputs, double e)
{
    const LayerView w{lanes_,           inputWeight_.data(),  bias_.data(),         outWeight_.data(),
                      gradientOut_.data(), gradientIn_.data(), gradientBias_.data(), signal_.data()};
    const double* s = activation_.data() + static_cast<std::size_t>(p) * units_;
#if defined(__x86_64__)
    if (fourLanes_) {
        addTermsFourLanes(w, s, x, inputs, e);
        return;
    }
#endif
    addTermsTwoLanes(w, s, x, inputs, e);
}

void HiddenLayer::addToGradient(int p, const double* x, int inputs, const double* signal)
{
    std::copy(signal, signal + units_, signal_.begin());
    const LayerView w{lanes_,           inputWeight_.data(),  bias_.data(),         outWeight_.data(),
                      gradientOut_.data(), gradientIn_.data(), gradientBias_.data(), signal_.data()};
    const double* s = activation_.data() + static_cast<std::size_t>(p) * units_;
#if defined(__x86_64__)
    if (fourLanes_) {
        addSignalTermsFourLanes(w, s, x, inputs);
        return;
    }
#endif
    addSignalTermsTwoLanes(w, s, x, inputs);
}

// Sets g rather than adding to it, in the order the weights came in: the output weight if the
// layer has one, d input weights, the bias. The loop ends at units_, which drops whatever the
// extra lanes gathered.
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
