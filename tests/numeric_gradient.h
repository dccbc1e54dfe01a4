#ifndef MLPTRAIN_TESTS_NUMERIC_GRADIENT_H
#define MLPTRAIN_TESTS_NUMERIC_GRADIENT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The derivative of a problem's objective by central differences, weight
// by weight, with steps scaled to each weight.
template <class Problem>
std::vector<double> numericGradient(Problem& problem, const std::vector<double>& w)
{
    std::vector<double> g(w.size());
    for (std::size_t m = 0; m < w.size(); m++) {
        const double step = 1e-6 * std::max(1.0, std::fabs(w[m]));
        std::vector<double> up = w;
        std::vector<double> down = w;
        up[m] = w[m] + step;
        down[m] = w[m] - step;
        g[m] = (problem.funmin(up) - problem.funmin(down)) / (up[m] - down[m]);
    }
    return g;
}

#endif
