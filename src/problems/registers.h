// The registers of two and four doubles that the exact passes' kernels are
// written with, and their loops.
#ifndef MLPTRAIN_REGISTERS_H
#define MLPTRAIN_REGISTERS_H

#include <cstddef>
#include <type_traits>

// What the framework's vector kernels are written with: registers of two
// and four doubles, their loads and stores, and the loop over a layer's
// registers. Internal; included by the sources of the exact passes only.
namespace registers {

// Registers of two and four doubles; each lane does its own IEEE additions
// and multiplications, never fused (-ffp-contract=off holds for them).
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

// Lanes of the widest register: layers are laid out in whole registers of it.
constexpr int kQuadLanes = 4;

// The kernels are written once for both widths and inlined into a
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

// Into v the lanes of a and b, numbered on from a's first, in the order I
// names: GCC and clang name this operation differently.
template <int... I, class V>
MLPTRAIN_KERNEL void shuffle(V& v, const V& a, const V& b)
{
#if defined(__clang__)
    v = __builtin_shufflevector(a, b, I...);
#else
    typedef long long Lanes __attribute__((vector_size(sizeof(V))));
    v = __builtin_shuffle(a, b, Lanes{I...});
#endif
}

// Written whole first, so that no compiler takes the lanes for unset.
template <class V>
MLPTRAIN_KERNEL void broadcast(V& v, double value)
{
    v = V{};
    for (int lane = 0; lane < lanesOf<V>(); lane++)
        v[lane] = value;
}

// Runs run(i0, G) over n registers (or patterns), G of them from i0 on:
// four at a time and the rest in one go, so that G chains of sums stay in
// registers for any n.
template <class Run>
MLPTRAIN_KERNEL void inGroups(int n, Run run)
{
    int g0 = 0;
    for (; g0 + 4 <= n; g0 += 4)
        run(g0, std::integral_constant<int, 4>{});
    switch (n - g0) {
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

// The sums of G registers: lane l of a[g] adds x[i] * m[i * stride + g * L + l]
// over i from 0 to n - 1 in order, from 0.0; each register's chain apart.
// n is an int or a std::integral_constant, whose loop is unrolled whole up
// to 8 (an int's loop unrolled runs slower on wide inputs).
template <class V, int G, class Count>
MLPTRAIN_KERNEL void weightedSums(const double* x, Count n, const double* m, std::size_t stride, V (&a)[G])
{
    constexpr int L = lanesOf<V>();
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        a[g] = V{};
    auto addInput = [&](int i) __attribute__((always_inline)) {
        V xi;
        broadcast(xi, x[i]);
        const double* mi = m + static_cast<std::size_t>(i) * stride;
#pragma GCC unroll 4
        for (int g = 0; g < G; g++) {
            V weight;
            load(weight, mi + g * L);
            a[g] = a[g] + xi * weight;
        }
    };
    if constexpr (std::is_integral<Count>::value) {
        for (int i = 0; i < n; i++)
            addInput(i);
    } else {
#pragma GCC unroll 8
        for (int i = 0; i < Count::value; i++)
            addInput(i);
    }
}

// J rows of G registers each from at, row i at at + i * stride, and back:
// sums kept in registers over a loop.
template <class V, int J, int G>
MLPTRAIN_KERNEL void loadRows(V (&rows)[J][G], const double* at, std::size_t stride)
{
    constexpr int L = lanesOf<V>();
#pragma GCC unroll 4
    for (int i = 0; i < J; i++) {
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
            load(rows[i][g], at + static_cast<std::size_t>(i) * stride + g * L);
    }
}

template <class V, int J, int G>
MLPTRAIN_KERNEL void storeRows(double* at, std::size_t stride, const V (&rows)[J][G])
{
    constexpr int L = lanesOf<V>();
#pragma GCC unroll 4
    for (int i = 0; i < J; i++) {
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
            store(at + static_cast<std::size_t>(i) * stride + g * L, rows[i][g]);
    }
}

// Adds to sum[i][g] the term of input x[i] and register g, for J inputs
// and G registers: term(t, xi, g) sets t from xi, x[i] in every lane.
template <class V, int J, int G, class Term>
MLPTRAIN_KERNEL void addInputTerms(V (&sum)[J][G], const double* x, Term term)
{
#pragma GCC unroll 4
    for (int i = 0; i < J; i++) {
        V xi;
        broadcast(xi, x[i]);
#pragma GCC unroll 4
        for (int g = 0; g < G; g++) {
            V t;
            term(t, xi, g);
            sum[i][g] = t + sum[i][g];
        }
    }
}

// Whether this CPU runs AVX2: the four-lane kernels need it.
inline bool cpuHasAvx2()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// n rounded up to whole registers of four.
constexpr int wholeQuads(int n)
{
    return (n + kQuadLanes - 1) / kQuadLanes * kQuadLanes;
}

}  // namespace registers

#endif
