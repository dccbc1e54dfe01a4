// The hidden units' functions by name.
#include "problems/activation.h"

namespace {

// The values parseActivation tries; one left out here could be named but not parsed.
constexpr Activation kActivations[] = {Activation::Sigmoid, Activation::Tanh, Activation::Relu};

}  // namespace

const char* activationName(Activation activation)
{
    switch (activation) {
    case Activation::Tanh:
        return "tanh";
    case Activation::Relu:
        return "relu";
    case Activation::Sigmoid:
        break;
    }
    // Sigmoid breaks to here, so a value outside the enumerators also gets a name.
    return "sigmoid";
}

bool parseActivation(const std::string& name, Activation& activation)
{
    for (Activation candidate : kActivations) {
        if (name == activationName(candidate)) {
            activation = candidate;
            return true;
        }
    }
    // The match is exact, case included; on failure the caller's activation is left untouched.
    return false;
}

const char* activationNames()
{
    return "sigmoid, tanh or relu";
}
