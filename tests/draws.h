#ifndef MLPTRAIN_TESTS_DRAWS_H
#define MLPTRAIN_TESTS_DRAWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Doubles in [-1, 1) from a linear congruential state: the same numbers on
// every machine.
inline double draw(std::uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 52) - 1.0;
}

// count draws from seed, each doubled: in [-2, 2).
inline std::vector<double> draws(std::size_t count, std::uint64_t seed)
{
    std::vector<double> values(count);
    for (double& v : values)
        v = 2.0 * draw(seed);
    return values;
}

#endif
