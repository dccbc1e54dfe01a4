// The C library's exp repeated in two and four lanes, the self-check's inputs
// and the choice of a kernel.
#include "problems/vectorexp.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "problems/exactarithmetic.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The C library's algorithm: x = k ln2/128 + r with k rounded to nearest by
// the shift, ln2/128 in two parts; exp(x) = 2^(k/128) (1 + tail + p(r)) with
// 2^(k/128) from a table of 128 (its bits less k << 45) and its rounding
// error as the tail, p a polynomial of degree 5 whose first two terms are
// 0 + r. These are that algorithm's figures; every operation below repeats
// one of the library's, in its order.
constexpr double kInvLn2N = 0x1.71547652b82fep0 * 128;
constexpr double kNegLn2HiN = -0x1.62e42fefa0000p-8;
constexpr double kNegLn2LoN = -0x1.cf79abc9e3b3ap-47;
constexpr double kShift = 0x1.8p52;
constexpr double kC2 = 0x1.ffffffffffdbdp-2;
constexpr double kC3 = 0x1.555555555543cp-3;
constexpr double kC4 = 0x1.55555cf172b91p-5;
constexpr double kC5 = 0x1.1111167a4d017p-7;
constexpr int kTableBits = 7;
constexpr uint64_t kIndexMask = (1u << kTableBits) - 1;

// The main path takes |x| below 512: beyond it the library takes other
// paths (a rescaled result near overflow and underflow, the special
// values), which the edges' lanes repeat. Its 1 + x for |x| below 2^-54 is
// 1, as the main path's result is there.
constexpr double kVectorLow = 0x1p-54;
constexpr double kVectorHigh = 512.0;

// The library's thresholds, as bisection against it finds them in both of
// its builds: exp is inf from kFirstInfinite on, 0 up to kLastZero.
constexpr double kFirstInfinite = 0x1.62e42fefa39fp+9;
constexpr double kLastZero = -0x1.74910d52d3052p+9;
// Up to this m, 1 + exp(m) rounds to 1; from this x on, 2 / (1 + exp(x))
// - 1 rounds to -1.
constexpr double kLastSigmoidOne = -0x1.25e4f7b2737fbp+5;
constexpr double kFirstTanhMinusOne = 0x1.30fc1931f09cap+5;

// The rescaled path's exponents, 1009 and 1022, as bits of a double.
constexpr long long kHighRescaleBits = 1009LL << 52;
constexpr long long kLowRescaleBits = 1022LL << 52;

// Entry i: the rounding error of 2^(i/128) as a double, relative to it
// (the tail), and that double's bits less i << 45 (the exponent of 2^k is
// added to them). One load brings both.
struct TableEntry {
    uint64_t tail;
    uint64_t scaleBits;
};

alignas(64) const TableEntry kTable[1 << kTableBits] = {
    {0x0000000000000000, 0x3ff0000000000000}, {0x3c9b3b4f1a88bf6e, 0x3feff63da9fb3335},
    {0xbc7160139cd8dc5d, 0x3fefec9a3e778061}, {0xbc905e7a108766d1, 0x3fefe315e86e7f85},
    {0x3c8cd2523567f613, 0x3fefd9b0d3158574}, {0xbc8bce8023f98efa, 0x3fefd06b29ddf6de},
    {0x3c60f74e61e6c861, 0x3fefc74518759bc8}, {0x3c90a3e45b33d399, 0x3fefbe3ecac6f383},
    {0x3c979aa65d837b6d, 0x3fefb5586cf9890f}, {0x3c8eb51a92fdeffc, 0x3fefac922b7247f7},
    {0x3c3ebe3d702f9cd1, 0x3fefa3ec32d3d1a2}, {0xbc6a033489906e0b, 0x3fef9b66affed31b},
    {0xbc9556522a2fbd0e, 0x3fef9301d0125b51}, {0xbc5080ef8c4eea55, 0x3fef8abdc06c31cc},
    {0xbc91c923b9d5f416, 0x3fef829aaea92de0}, {0x3c80d3e3e95c55af, 0x3fef7a98c8a58e51},
    {0xbc801b15eaa59348, 0x3fef72b83c7d517b}, {0xbc8f1ff055de323d, 0x3fef6af9388c8dea},
    {0x3c8b898c3f1353bf, 0x3fef635beb6fcb75}, {0xbc96d99c7611eb26, 0x3fef5be084045cd4},
    {0x3c9aecf73e3a2f60, 0x3fef54873168b9aa}, {0xbc8fe782cb86389d, 0x3fef4d5022fcd91d},
    {0x3c8a6f4144a6c38d, 0x3fef463b88628cd6}, {0x3c807a05b0e4047d, 0x3fef3f49917ddc96},
    {0x3c968efde3a8a894, 0x3fef387a6e756238}, {0x3c875e18f274487d, 0x3fef31ce4fb2a63f},
    {0x3c80472b981fe7f2, 0x3fef2b4565e27cdd}, {0xbc96b87b3f71085e, 0x3fef24dfe1f56381},
    {0x3c82f7e16d09ab31, 0x3fef1e9df51fdee1}, {0xbc3d219b1a6fbffa, 0x3fef187fd0dad990},
    {0x3c8b3782720c0ab4, 0x3fef1285a6e4030b}, {0x3c6e149289cecb8f, 0x3fef0cafa93e2f56},
    {0x3c834d754db0abb6, 0x3fef06fe0a31b715}, {0x3c864201e2ac744c, 0x3fef0170fc4cd831},
    {0x3c8fdd395dd3f84a, 0x3feefc08b26416ff}, {0xbc86a3803b8e5b04, 0x3feef6c55f929ff1},
    {0xbc924aedcc4b5068, 0x3feef1a7373aa9cb}, {0xbc9907f81b512d8e, 0x3feeecae6d05d866},
    {0xbc71d1e83e9436d2, 0x3feee7db34e59ff7}, {0xbc991919b3ce1b15, 0x3feee32dc313a8e5},
    {0x3c859f48a72a4c6d, 0x3feedea64c123422}, {0xbc9312607a28698a, 0x3feeda4504ac801c},
    {0xbc58a78f4817895b, 0x3feed60a21f72e2a}, {0xbc7c2c9b67499a1b, 0x3feed1f5d950a897},
    {0x3c4363ed60c2ac11, 0x3feece086061892d}, {0x3c9666093b0664ef, 0x3feeca41ed1d0057},
    {0x3c6ecce1daa10379, 0x3feec6a2b5c13cd0}, {0x3c93ff8e3f0f1230, 0x3feec32af0d7d3de},
    {0x3c7690cebb7aafb0, 0x3feebfdad5362a27}, {0x3c931dbdeb54e077, 0x3feebcb299fddd0d},
    {0xbc8f94340071a38e, 0x3feeb9b2769d2ca7}, {0xbc87deccdc93a349, 0x3feeb6daa2cf6642},
    {0xbc78dec6bd0f385f, 0x3feeb42b569d4f82}, {0xbc861246ec7b5cf6, 0x3feeb1a4ca5d920f},
    {0x3c93350518fdd78e, 0x3feeaf4736b527da}, {0x3c7b98b72f8a9b05, 0x3feead12d497c7fd},
    {0x3c9063e1e21c5409, 0x3feeab07dd485429}, {0x3c34c7855019c6ea, 0x3feea9268a5946b7},
    {0x3c9432e62b64c035, 0x3feea76f15ad2148}, {0xbc8ce44a6199769f, 0x3feea5e1b976dc09},
    {0xbc8c33c53bef4da8, 0x3feea47eb03a5585}, {0xbc845378892be9ae, 0x3feea34634ccc320},
    {0xbc93cedd78565858, 0x3feea23882552225}, {0x3c5710aa807e1964, 0x3feea155d44ca973},
    {0xbc93b3efbf5e2228, 0x3feea09e667f3bcd}, {0xbc6a12ad8734b982, 0x3feea012750bdabf},
    {0xbc6367efb86da9ee, 0x3fee9fb23c651a2f}, {0xbc80dc3d54e08851, 0x3fee9f7df9519484},
    {0xbc781f647e5a3ecf, 0x3fee9f75e8ec5f74}, {0xbc86ee4ac08b7db0, 0x3fee9f9a48a58174},
    {0xbc8619321e55e68a, 0x3fee9feb564267c9}, {0x3c909ccb5e09d4d3, 0x3feea0694fde5d3f},
    {0xbc7b32dcb94da51d, 0x3feea11473eb0187}, {0x3c94ecfd5467c06b, 0x3feea1ed0130c132},
    {0x3c65ebe1abd66c55, 0x3feea2f336cf4e62}, {0xbc88a1c52fb3cf42, 0x3feea427543e1a12},
    {0xbc9369b6f13b3734, 0x3feea589994cce13}, {0xbc805e843a19ff1e, 0x3feea71a4623c7ad},
    {0xbc94d450d872576e, 0x3feea8d99b4492ed}, {0x3c90ad675b0e8a00, 0x3feeaac7d98a6699},
    {0x3c8db72fc1f0eab4, 0x3feeace5422aa0db}, {0xbc65b6609cc5e7ff, 0x3feeaf3216b5448c},
    {0x3c7bf68359f35f44, 0x3feeb1ae99157736}, {0xbc93091fa71e3d83, 0x3feeb45b0b91ffc6},
    {0xbc5da9b88b6c1e29, 0x3feeb737b0cdc5e5}, {0xbc6c23f97c90b959, 0x3feeba44cbc8520f},
    {0xbc92434322f4f9aa, 0x3feebd829fde4e50}, {0xbc85ca6cd7668e4b, 0x3feec0f170ca07ba},
    {0x3c71affc2b91ce27, 0x3feec49182a3f090}, {0x3c6dd235e10a73bb, 0x3feec86319e32323},
    {0xbc87c50422622263, 0x3feecc667b5de565}, {0x3c8b1c86e3e231d5, 0x3feed09bec4a2d33},
    {0xbc91bbd1d3bcbb15, 0x3feed503b23e255d}, {0x3c90cc319cee31d2, 0x3feed99e1330b358},
    {0x3c8469846e735ab3, 0x3feede6b5579fdbf}, {0xbc82dfcd978e9db4, 0x3feee36bbfd3f37a},
    {0x3c8c1a7792cb3387, 0x3feee89f995ad3ad}, {0xbc907b8f4ad1d9fa, 0x3feeee07298db666},
    {0xbc55c3d956dcaeba, 0x3feef3a2b84f15fb}, {0xbc90a40e3da6f640, 0x3feef9728de5593a},
    {0xbc68d6f438ad9334, 0x3feeff76f2fb5e47}, {0xbc91eee26b588a35, 0x3fef05b030a1064a},
    {0x3c74ffd70a5fddcd, 0x3fef0c1e904bc1d2}, {0xbc91bdfbfa9298ac, 0x3fef12c25bd71e09},
    {0x3c736eae30af0cb3, 0x3fef199bdd85529c}, {0x3c8ee3325c9ffd94, 0x3fef20ab5fffd07a},
    {0x3c84e08fd10959ac, 0x3fef27f12e57d14b}, {0x3c63cdaf384e1a67, 0x3fef2f6d9406e7b5},
    {0x3c676b2c6c921968, 0x3fef3720dcef9069}, {0xbc808a1883ccb5d2, 0x3fef3f0b555dc3fa},
    {0xbc8fad5d3ffffa6f, 0x3fef472d4a07897c}, {0xbc900dae3875a949, 0x3fef4f87080d89f2},
    {0x3c74a385a63d07a7, 0x3fef5818dcfba487}, {0xbc82919e2040220f, 0x3fef60e316c98398},
    {0x3c8e5a50d5c192ac, 0x3fef69e603db3285}, {0x3c843a59ac016b4b, 0x3fef7321f301b460},
    {0xbc82d52107b43e1f, 0x3fef7c97337b9b5f}, {0xbc892ab93b470dc9, 0x3fef864614f5a129},
    {0x3c74b604603a88d3, 0x3fef902ee78b3ff6}, {0x3c83c5ec519d7271, 0x3fef9a51fbc74c83},
    {0xbc8ff7128fd391f0, 0x3fefa4afa2a490da}, {0xbc8dae98e223747d, 0x3fefaf482d8e67f1},
    {0x3c8ec3bc41aa2008, 0x3fefba1bee615a27}, {0x3c842b94c3a9eb32, 0x3fefc52b376bba97},
    {0x3c8a64a931d185ee, 0x3fefd0765b6e4540}, {0xbc8e37bae43be3ed, 0x3fefdbfdad9cbe14},
    {0x3c77893b4d91cd9d, 0x3fefe7c1819e90d8}, {0x3c5305c14160cc89, 0x3feff3c22b8f71f1},
};

// What a pass forms of each value with its exp: the exp alone, or a
// sigmoid or tanh unit's value from minus its sum. Where that result is
// known without the exp -- at and below kLastLow it is kLowValue, at and
// above kFirstHigh kHighValue -- a lane out of the main path's range that
// knows it takes it at once.
struct ExpAlone {
    static constexpr double kLastLow = kLastZero;
    static constexpr double kLowValue = 0.0;
    static constexpr double kFirstHigh = kFirstInfinite;
    static constexpr double kHighValue = std::numeric_limits<double>::infinity();
    template <class V>
    __attribute__((always_inline)) static void before(V&)
    {
    }
    template <class V>
    __attribute__((always_inline)) static void after(V&)
    {
    }
};

// 1 / (1 + e) is 1 where 1 + e rounds to 1, and 0 where e is inf.
struct SigmoidStep : ExpAlone {
    static constexpr double kLastLow = kLastSigmoidOne;
    static constexpr double kLowValue = 1.0;
    static constexpr double kHighValue = 0.0;
    template <class V>
    __attribute__((always_inline)) static void after(V& e)
    {
        e = 1.0 / (1.0 + e);
    }
};

// 2 / (1 + e) - 1 of e = exp(m + m): 1 where the sigmoid is, -1 from where
// 2 / (1 + e) is below half the spacing of the doubles next to -1.
struct TanhStep : SigmoidStep {
    static constexpr double kFirstHigh = kFirstTanhMinusOne;
    static constexpr double kHighValue = -1.0;
    template <class V>
    __attribute__((always_inline)) static void before(V& m)
    {
        m = m + m;
    }
    template <class V>
    __attribute__((always_inline)) static void after(V& e)
    {
        e = 2.0 / (1.0 + e) - 1.0;
    }
};

template <class Step>
void scalarSteps(double* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; i++) {
        double v = values[i];
        Step::before(v);
        v = std::exp(v);
        Step::after(v);
        values[i] = v;
    }
}

#if defined(__x86_64__)

// SSE2 has no blend: the lanes of `mask` take a, the others b.
__m128d select(__m128d mask, __m128d a, __m128d b)
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// The main path's results and what the library's other paths start from.
struct TwoLaneParts {
    __m128d y;
    __m128d tmp;
    __m128i scaleBits;
};

// The library's builds without fused operations (for SSE2, and for AVX
// without FMA), two lanes, each operation in the library's order.
inline TwoLaneParts twoLaneMainPath(__m128d x)
{
    const __m128d shift = _mm_set1_pd(kShift);
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kInvLn2N), x), shift);
    const __m128i ki = _mm_castpd_si128(shifted);
    const __m128d kd = _mm_sub_pd(shifted, shift);
    const __m128d r = _mm_add_pd(_mm_add_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kNegLn2HiN))),
                                 _mm_mul_pd(kd, _mm_set1_pd(kNegLn2LoN)));
    const uint64_t k0 = static_cast<uint64_t>(_mm_cvtsi128_si64(ki)) & kIndexMask;
    const uint64_t k1 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(ki, ki))) & kIndexMask;
    const __m128i entry0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kTable + k0));
    const __m128i entry1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kTable + k1));
    const __m128d tail = _mm_castsi128_pd(_mm_unpacklo_epi64(entry0, entry1));
    const __m128i scaleBits = _mm_add_epi64(_mm_unpackhi_epi64(entry0, entry1), _mm_slli_epi64(ki, 52 - kTableBits));
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d low = _mm_mul_pd(r2, _mm_add_pd(_mm_set1_pd(kC2), _mm_mul_pd(r, _mm_set1_pd(kC3))));
    const __m128d high =
        _mm_mul_pd(_mm_mul_pd(r2, r2), _mm_add_pd(_mm_set1_pd(kC4), _mm_mul_pd(r, _mm_set1_pd(kC5))));
    const __m128d tmp = _mm_add_pd(_mm_add_pd(_mm_add_pd(tail, r), low), high);
    const __m128d scale = _mm_castsi128_pd(scaleBits);
    return {_mm_add_pd(scale, _mm_mul_pd(scale, tmp)), tmp, scaleBits};
}

// The library's rescaled path, for |x| in [512, 1024), where 2^k alone may
// leave the range of doubles: its bits are taken 2^1009 smaller for k > 0
// and the result scaled back, 2^1022 larger for k < 0; and a result below
// the normal range is first rounded to its place there, as 1 + y rounds
// it, so that it is rounded once. This build fuses nothing.
__m128d twoLaneRescaled(__m128d x, const TwoLaneParts& parts)
{
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d up = _mm_castsi128_pd(_mm_sub_epi64(parts.scaleBits, _mm_set1_epi64x(kHighRescaleBits)));
    const __m128d above = _mm_mul_pd(_mm_set1_pd(0x1p1009), _mm_add_pd(up, _mm_mul_pd(up, parts.tmp)));
    const __m128d down = _mm_castsi128_pd(_mm_add_epi64(parts.scaleBits, _mm_set1_epi64x(kLowRescaleBits)));
    const __m128d scaled = _mm_add_pd(down, _mm_mul_pd(down, parts.tmp));
    const __m128d lo = _mm_add_pd(_mm_sub_pd(down, scaled), _mm_mul_pd(down, parts.tmp));
    const __m128d hi = _mm_add_pd(one, scaled);
    const __m128d rest = _mm_add_pd(_mm_add_pd(_mm_sub_pd(one, hi), scaled), lo);
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(hi, rest), one);
    const __m128d below =
        _mm_mul_pd(_mm_set1_pd(0x1p-1022), select(_mm_cmplt_pd(scaled, one), rounded, scaled));
    return select(_mm_cmplt_pd(x, _mm_setzero_pd()), below, above);
}

// The lanes the library does not take through its main path, as it takes
// them: the rescaled path's, NaN's 1 + x, and beyond the thresholds inf or
// 0 (-inf, inf and |x| >= 1024 among them). The rescaled path is taken only
// for a register with a lane in its band short of the thresholds: on lanes
// far out of range it works on subnormal numbers, slowly.
__m128d twoLaneEdges(__m128d x, const TwoLaneParts& parts)
{
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    const __m128d beyond = _mm_cmpge_pd(magnitude, _mm_set1_pd(kVectorHigh));
    __m128d y = parts.y;
    if (_mm_movemask_pd(_mm_and_pd(beyond, _mm_cmple_pd(magnitude, _mm_set1_pd(-kLastZero)))) != 0)
        y = select(beyond, twoLaneRescaled(x, parts), y);
    y = select(_mm_cmpunord_pd(x, x), _mm_add_pd(_mm_set1_pd(1.0), x), y);
    y = select(_mm_cmpge_pd(x, _mm_set1_pd(kFirstInfinite)), _mm_set1_pd(ExpAlone::kHighValue), y);
    return _mm_andnot_pd(_mm_cmple_pd(x, _mm_set1_pd(kLastZero)), y);
}

// The exp with its edges, then the step; out of line, as few registers
// need it.
template <class Step>
__attribute__((noinline)) __m128d twoLanesWithEdges(__m128d x)
{
    __m128d y = twoLaneEdges(x, twoLaneMainPath(x));
    Step::after(y);
    return y;
}

// A register with a lane out of the main path's range: the known results
// of lanes beyond the step's thresholds, the main path's of the others
// when they are in its range, else the exp with its edges. A saturated
// unit's lane so costs no more than the main path's.
template <class Step>
inline __m128d twoLanesOutOfRange(__m128d x, __m128d inRange)
{
    const __m128d low = _mm_cmple_pd(x, _mm_set1_pd(Step::kLastLow));
    const __m128d known = _mm_or_pd(low, _mm_cmpge_pd(x, _mm_set1_pd(Step::kFirstHigh)));
    const __m128d knownValues = select(low, _mm_set1_pd(Step::kLowValue), _mm_set1_pd(Step::kHighValue));
    if (_mm_movemask_pd(known) == 0x3)
        return knownValues;
    if (_mm_movemask_pd(_mm_or_pd(known, inRange)) != 0x3)
        return twoLanesWithEdges<Step>(x);
    __m128d y = twoLaneMainPath(x).y;
    Step::after(y);
    return select(known, knownValues, y);
}

template <class Step>
void twoLaneSteps(double* values, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        __m128d x = _mm_loadu_pd(values + i);
        Step::before(x);
        const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
        const __m128d inRange = _mm_cmplt_pd(magnitude, _mm_set1_pd(kVectorHigh));
        __m128d y;
        if (_mm_movemask_pd(inRange) == 0x3) {
            y = twoLaneMainPath(x).y;
            Step::after(y);
        } else {
            y = twoLanesOutOfRange<Step>(x, inRange);
        }
        _mm_storeu_pd(values + i, y);
    }
    scalarSteps<Step>(values + i, count - i);
}

// The entries of lanes 0 and 2 in one register, of 1 and 3 in another.
__attribute__((target("avx2"))) __m256i entryPairs(const uint64_t* index, int first)
{
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(kTable + index[first]));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(kTable + index[first + 2]));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

struct FourLaneParts {
    __m256d y;
    __m256d tmp;
    __m256i scaleBits;
};

// The library's build for CPUs with FMA and AVX2, four lanes: the compiler
// fused every a * b + c of the algorithm, all eight, and nothing else.
__attribute__((target("avx2,fma"))) inline FourLaneParts fourLaneMainPath(__m256d x)
{
    const __m256d shift = _mm256_set1_pd(kShift);
    const __m256d shifted = _mm256_fmadd_pd(x, _mm256_set1_pd(kInvLn2N), shift);
    const __m256i ki = _mm256_castpd_si256(shifted);
    const __m256d kd = _mm256_sub_pd(shifted, shift);
    const __m256d r =
        _mm256_fmadd_pd(kd, _mm256_set1_pd(kNegLn2LoN), _mm256_fmadd_pd(kd, _mm256_set1_pd(kNegLn2HiN), x));
    alignas(32) uint64_t index[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                       _mm256_and_si256(ki, _mm256_set1_epi64x(static_cast<long long>(kIndexMask))));
    const __m256i even = entryPairs(index, 0);
    const __m256i odd = entryPairs(index, 1);
    const __m256d tail = _mm256_castsi256_pd(_mm256_unpacklo_epi64(even, odd));
    const __m256i scaleBits =
        _mm256_add_epi64(_mm256_unpackhi_epi64(even, odd), _mm256_slli_epi64(ki, 52 - kTableBits));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d low =
        _mm256_fmadd_pd(_mm256_fmadd_pd(r, _mm256_set1_pd(kC3), _mm256_set1_pd(kC2)), r2, _mm256_add_pd(tail, r));
    const __m256d tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2),
                                        _mm256_fmadd_pd(r, _mm256_set1_pd(kC5), _mm256_set1_pd(kC4)), low);
    const __m256d scale = _mm256_castsi256_pd(scaleBits);
    return {_mm256_fmadd_pd(scale, tmp, scale), tmp, scaleBits};
}

// twoLaneRescaled in four lanes, as the library's build with FMA and AVX2
// takes it: its compiler fused a * b + c above the range, but not below
// it, where scale * tmp is used again in another branch.
__attribute__((target("avx2,fma"))) inline __m256d fourLaneRescaled(__m256d x, const FourLaneParts& parts)
{
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d up = _mm256_castsi256_pd(_mm256_sub_epi64(parts.scaleBits, _mm256_set1_epi64x(kHighRescaleBits)));
    const __m256d above = _mm256_mul_pd(_mm256_set1_pd(0x1p1009), _mm256_fmadd_pd(up, parts.tmp, up));
    const __m256d down = _mm256_castsi256_pd(_mm256_add_epi64(parts.scaleBits, _mm256_set1_epi64x(kLowRescaleBits)));
    const __m256d product = _mm256_mul_pd(down, parts.tmp);
    const __m256d scaled = _mm256_add_pd(down, product);
    const __m256d lo = _mm256_add_pd(_mm256_sub_pd(down, scaled), product);
    const __m256d hi = _mm256_add_pd(one, scaled);
    const __m256d rest = _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(one, hi), scaled), lo);
    const __m256d rounded = _mm256_sub_pd(_mm256_add_pd(hi, rest), one);
    const __m256d below = _mm256_mul_pd(_mm256_set1_pd(0x1p-1022),
                                        _mm256_blendv_pd(scaled, rounded, _mm256_cmp_pd(scaled, one, _CMP_LT_OQ)));
    // The sign bit of x chooses.
    return _mm256_blendv_pd(above, below, x);
}

// twoLaneEdges in four lanes.
__attribute__((target("avx2,fma"))) inline __m256d fourLaneEdges(__m256d x, const FourLaneParts& parts)
{
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d beyond = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kVectorHigh), _CMP_GE_OQ);
    __m256d y = parts.y;
    if (_mm256_movemask_pd(_mm256_and_pd(beyond, _mm256_cmp_pd(magnitude, _mm256_set1_pd(-kLastZero), _CMP_LE_OQ))) != 0)
        y = _mm256_blendv_pd(y, fourLaneRescaled(x, parts), beyond);
    y = _mm256_blendv_pd(y, _mm256_add_pd(_mm256_set1_pd(1.0), x), _mm256_cmp_pd(x, x, _CMP_UNORD_Q));
    y = _mm256_blendv_pd(y, _mm256_set1_pd(ExpAlone::kHighValue),
                         _mm256_cmp_pd(x, _mm256_set1_pd(kFirstInfinite), _CMP_GE_OQ));
    return _mm256_andnot_pd(_mm256_cmp_pd(x, _mm256_set1_pd(kLastZero), _CMP_LE_OQ), y);
}

template <class Step>
__attribute__((target("avx2,fma"), noinline)) __m256d fourLanesWithEdges(__m256d x)
{
    __m256d y = fourLaneEdges(x, fourLaneMainPath(x));
    Step::after(y);
    return y;
}

// twoLanesOutOfRange in four lanes.
template <class Step>
__attribute__((target("avx2,fma"))) inline __m256d fourLanesOutOfRange(__m256d x, __m256d inRange)
{
    const __m256d low = _mm256_cmp_pd(x, _mm256_set1_pd(Step::kLastLow), _CMP_LE_OQ);
    const __m256d known = _mm256_or_pd(low, _mm256_cmp_pd(x, _mm256_set1_pd(Step::kFirstHigh), _CMP_GE_OQ));
    const __m256d knownValues = _mm256_blendv_pd(_mm256_set1_pd(Step::kHighValue), _mm256_set1_pd(Step::kLowValue), low);
    if (_mm256_movemask_pd(known) == 0xf)
        return knownValues;
    if (_mm256_movemask_pd(_mm256_or_pd(known, inRange)) != 0xf)
        return fourLanesWithEdges<Step>(x);
    __m256d y = fourLaneMainPath(x).y;
    Step::after(y);
    return _mm256_blendv_pd(y, knownValues, known);
}

template <class Step>
__attribute__((target("avx2,fma"))) void fourLaneSteps(double* values, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256d x = _mm256_loadu_pd(values + i);
        Step::before(x);
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
        const __m256d inRange = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kVectorHigh), _CMP_LT_OQ);
        __m256d y;
        if (_mm256_movemask_pd(inRange) == 0xf) {
            y = fourLaneMainPath(x).y;
            Step::after(y);
        } else {
            y = fourLanesOutOfRange<Step>(x, inRange);
        }
        _mm256_storeu_pd(values + i, y);
    }
    scalarSteps<Step>(values + i, count - i);
}

#endif

// Inputs on which the library's two builds give different bits, found by
// comparing them on random inputs; with them, a kernel agrees with only
// one build.
const uint64_t kBuildsDiffer[] = {
    0x404ba6c01a34cce0, 0xc0756d3a6f3d47e5, 0xc04d85736507e3b0, 0xbfe2d0aa33013965,
    0x407f6dacd5c98ecc, 0x406d899951d55b38, 0xc06665220cbb37e4, 0x3fe542e109f7d4c1,
    0x4035df974fa24ea8, 0xc02144ad61b0c7be, 0xc041e85dace1eb80, 0x403cf0fd64fc77f0,
};

// A fixed stream of doubles, the same in every process.
class CheckStream {
public:
    uint64_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_;
    }
    double uniform(double low, double high)
    {
        return low + (high - low) * (static_cast<double>(next() >> 11) * 0x1p-53);
    }

private:
    uint64_t state_ = 0x6d6c70747261696eULL;
};

double fromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::vector<double> expSelfCheckInputs()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> inputs = {0.0, -0.0, 1.0, -1.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min()};
    for (double end : {kVectorLow, kVectorHigh}) {
        for (double sign : {1.0, -1.0}) {
            inputs.push_back(sign * end);
            inputs.push_back(sign * std::nextafter(end, 0.0));
            inputs.push_back(sign * std::nextafter(end, inf));
        }
    }
    // Where the rounding of k changes: half-way between two multiples of ln2/128.
    for (int k = -1100 * 128; k <= 1100 * 128; k += 977) {
        const double boundary = (k + 0.5) / kInvLn2N;
        inputs.push_back(boundary);
        inputs.push_back(std::nextafter(boundary, -inf));
        inputs.push_back(std::nextafter(boundary, inf));
    }
    CheckStream stream;
    for (int n = 0; n < 512; n++)
        inputs.push_back(stream.uniform(-746.0, 746.0));
    for (int n = 0; n < 512; n++)
        inputs.push_back(fromBits(stream.next()));
    for (uint64_t bits : kBuildsDiffer)
        inputs.push_back(fromBits(bits));
    return inputs;
}

namespace {

bool agrees(ExpKernel kernel, double (*reference)(double), const std::vector<double>& inputs)
{
    std::vector<double> results = inputs;
    expInPlace(kernel, results.data(), results.size());
    for (std::size_t i = 0; i < inputs.size(); i++) {
        const double expected = reference(inputs[i]);
        if (std::memcmp(&expected, &results[i], sizeof expected) != 0)
            return false;
    }
    return true;
}

double libraryExp(double x)
{
    return std::exp(x);
}

}  // namespace

bool cpuRuns(ExpKernel kernel)
{
#if defined(__x86_64__)
    switch (kernel) {
    case ExpKernel::Scalar:
    case ExpKernel::TwoLanes:
        return true;
    case ExpKernel::FourLanes:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }
    return false;
#else
    return kernel == ExpKernel::Scalar;
#endif
}

namespace {

template <class Step>
void stepsInPlace(ExpKernel kernel, double* values, std::size_t count)
{
#if defined(__x86_64__)
    switch (cpuRuns(kernel) ? kernel : ExpKernel::Scalar) {
    case ExpKernel::FourLanes:
        fourLaneSteps<Step>(values, count);
        return;
    case ExpKernel::TwoLanes:
        twoLaneSteps<Step>(values, count);
        return;
    case ExpKernel::Scalar:
        break;
    }
#else
    (void)kernel;
#endif
    scalarSteps<Step>(values, count);
}

}  // namespace

void expStepInPlace(ExpKernel kernel, ExpStep step, double* values, std::size_t count)
{
    switch (step) {
    case ExpStep::Sigmoid:
        stepsInPlace<SigmoidStep>(kernel, values, count);
        return;
    case ExpStep::Tanh:
        stepsInPlace<TanhStep>(kernel, values, count);
        return;
    case ExpStep::Exp:
        break;
    }
    stepsInPlace<ExpAlone>(kernel, values, count);
}

void expInPlace(ExpKernel kernel, double* values, std::size_t count)
{
    expStepInPlace(kernel, ExpStep::Exp, values, count);
}

ExpKernel chooseExpKernel(double (*reference)(double))
{
    const std::vector<double> inputs = expSelfCheckInputs();
    for (ExpKernel kernel : {ExpKernel::FourLanes, ExpKernel::TwoLanes})
        if (cpuRuns(kernel) && agrees(kernel, reference, inputs))
            return kernel;
    return ExpKernel::Scalar;
}

bool namesScalarExp(const char* setting)
{
    return setting != nullptr && std::strcmp(setting, "scalar") == 0;
}

bool scalarExpForced()
{
    static const bool forced = namesScalarExp(std::getenv("MLPTRAIN_EXP"));
    return forced;
}

ExpKernel chosenExpKernel()
{
    static const ExpKernel chosen = scalarExpForced() ? ExpKernel::Scalar : chooseExpKernel(libraryExp);
    return chosen;
}

void expInPlace(double* values, std::size_t count)
{
    expInPlace(chosenExpKernel(), values, count);
}

void expStepInPlace(ExpStep step, double* values, std::size_t count)
{
    expStepInPlace(chosenExpKernel(), step, values, count);
}

const char* expKernelName(ExpKernel kernel)
{
    switch (kernel) {
    case ExpKernel::FourLanes:
        return "avx2-fma";
    case ExpKernel::TwoLanes:
        return "sse2";
    case ExpKernel::Scalar:
        break;
    }
    return "scalar";
}
