// The hidden units' functions a network may use, and their names.
#ifndef MLPTRAIN_ACTIVATION_H
#define MLPTRAIN_ACTIVATION_H

#include <string>

// The function of every hidden unit of a network, of its weighted sum x:
//   Sigmoid  1 / (1 + exp(-x)), the default
//   Tanh     2 / (1 + exp(-2x)) - 1
//   Relu     x for x > 0, else 0 (a NaN sum stays NaN)
// Each derivative is formed from the unit's value s: (1 - s) * s,
// 1 - s * s, and 1 for s > 0 else 0.
enum class Activation { Sigmoid, Tanh, Relu };

// "sigmoid", "tanh", "relu".
const char* activationName(Activation activation);
// The activation of one of those names; false for any other text.
bool parseActivation(const std::string& name, Activation& activation);
// The names for a message: "sigmoid, tanh or relu".
const char* activationNames();

#endif
