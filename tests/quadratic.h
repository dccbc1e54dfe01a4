#ifndef MLPTRAIN_TESTS_QUADRATIC_H
#define MLPTRAIN_TESTS_QUADRATIC_H

#include <vector>

#include "problems/problem.h"

// scale * sum of x_i^2, with a gradient of 2 * scale * x_i times
// gradientSign (-1 makes every move go uphill). Counts its own calls.
class Quadratic : public Problem {
public:
    Quadratic(int n, double scale, double gradientSign = 1.0)
        : Problem(n), scale_(scale), gradientSign_(gradientSign)
    {
    }

    double funmin(const std::vector<double>& x) override
    {
        valueCalls++;
        double sum = 0.0;
        for (double v : x)
            sum = sum + v * v;
        return scale_ * sum;
    }

    std::vector<double> gradient(const std::vector<double>& x) override
    {
        gradientCalls++;
        std::vector<double> g(x.size());
        for (size_t i = 0; i < x.size(); i++)
            g[i] = gradientSign_ * 2.0 * scale_ * x[i];
        return g;
    }

    int valueCalls = 0;
    int gradientCalls = 0;

private:
    double scale_;
    double gradientSign_;
};

#endif
