#ifndef MLPTRAIN_TESTS_SAME_BITS_H
#define MLPTRAIN_TESTS_SAME_BITS_H

#include <cstring>
#include <vector>

// Bits, not values: 0.0 and -0.0 compare equal and NaN equals nothing, but
// a result that must be exact has one bit pattern.
inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

#endif
