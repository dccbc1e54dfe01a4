#ifndef MLPTRAIN_TESTS_PLAIN_UNITS_H
#define MLPTRAIN_TESTS_PLAIN_UNITS_H

#include <cmath>

#include "problems/activation.h"

// A hidden unit's value of its sum x and its derivative from that value,
// as plainly written, with the C library's exp.
inline double plainUnit(Activation activation, double x)
{
    switch (activation) {
    case Activation::Tanh:
        return 2.0 / (1.0 + std::exp(-2.0 * x)) - 1.0;
    case Activation::Relu:
        return std::isnan(x) || x > 0.0 ? x : 0.0;
    case Activation::Sigmoid:
        break;
    }
    return 1.0 / (1.0 + std::exp(-x));
}

inline double plainSlope(Activation activation, double s)
{
    switch (activation) {
    case Activation::Tanh:
        return 1.0 - s * s;
    case Activation::Relu:
        return s > 0.0 ? 1.0 : 0.0;
    case Activation::Sigmoid:
        break;
    }
    return (1.0 - s) * s;
}

constexpr Activation kActivations[] = {Activation::Sigmoid, Activation::Tanh, Activation::Relu};

#endif
