// HiddenLayer: the hidden units of a network laid out in vector registers,
// for the exact passes over blocks of patterns.
#ifndef MLPTRAIN_HIDDENLAYER_H
#define MLPTRAIN_HIDDENLAYER_H

#include <cstddef>
#include <vector>

#include "problems/activation.h"
#include "problems/exactarithmetic.h"

// The hidden units of a network over d inputs, their weights rearranged for
// passes over blocks of patterns. Every value keeps the bits of the plain
// pattern-by-pattern pass: each unit's sum adds its terms in input order
// from 0.0 and its bias last, its value is the activation of the sum
// (activation.h; the sigmoid 1 / (1 + exp(-sum)) by default), the output
// adds the units' terms in unit order from 0.0, and each derivative term is
// formed and added in the same operations. Within that order the units
// share vector registers (four to an AVX2 register where the CPU has AVX2,
// two to an SSE2 one otherwise, two to a pair of doubles on CPUs other than
// x86-64), and exp is taken over a block at a time.
//
// A classifier's units have no output weight: they are laid out from blocks
// of d + 1 values (assignUnits), only their sigmoid values are formed
// (forwardUnits), and each unit's terms are scaled by the signal the outputs
// send back to it (addToGradient with a signal per pattern and unit).
class HiddenLayer {
public:
    // Patterns in one forward pass.
    static constexpr int kBlock = 64;
    // Blocks of `patterns` patterns, the last perhaps not full.
    static int blocksOf(int patterns) { return (patterns + kBlock - 1) / kBlock; }

    // Units to a register: any choice gives the same bits.
    enum class Lanes { Two, Four };
    // Four where the CPU has AVX2 and MLPTRAIN_EXP=scalar is not set, else two.
    static Lanes widestLanes();

    // The whole units of `weight`: blocks of d + 2 values, each the output
    // weight, the d input weights and the bias. Four lanes on a CPU without
    // AVX2 give way to two.
    HiddenLayer(const std::vector<double>& weight, int d, Activation activation = Activation::Sigmoid,
                Lanes lanes = widestLanes());
    HiddenLayer(const HiddenLayer&) = delete;
    HiddenLayer& operator=(const HiddenLayer&) = delete;
    // What a pass after an assign forms: the values alone leave the gradient
    // sums as they were, unsized and not zeroed, for a later Gradient assign.
    enum class Pass { Values, Gradient };
    // Becomes the layer the constructor makes of the same arguments, in the
    // storage it holds, so that one pass after another allocates nothing.
    void assign(const std::vector<double>& weight, int d, Activation activation = Activation::Sigmoid,
                Lanes lanes = widestLanes(), Pass pass = Pass::Gradient);
    // Becomes the layer of `units` units without output weights: blocks of
    // d + 1 values from weight on, each the d input weights and the bias.
    void assignUnits(const double* weight, int units, int d, Activation activation = Activation::Sigmoid,
                     Lanes lanes = widestLanes(), Pass pass = Pass::Gradient);

    Activation activationFunction() const { return function_; }
    int units() const { return units_; }
    // Units rounded up to whole registers of four.
    int lanes() const { return lanes_; }
    int d() const { return d_; }
    double outWeight(int k) const { return outWeight_[k]; }
    // Length of one unit's block of weights: d + 2, or d + 1 without the
    // output weight.
    std::size_t blockWidth() const { return static_cast<std::size_t>(d_) + (withOutWeight_ ? 2 : 1); }
    // Length of the weight vector that whole units fill.
    std::size_t used() const { return units_ * blockWidth(); }

    // The outputs of `count` patterns (1 to kBlock), pattern p's first
    // `inputs` values (at most d) at first + p * stride, into outputs[p].
    void forward(const double* first, std::size_t stride, int count, int inputs, double* outputs);
    // The same pass without the output: the units' values only.
    void forwardUnits(const double* first, std::size_t stride, int count, int inputs);
    // forward into storage of the caller's, activationSize() values: the
    // layer is only read, so that threads may share it, each with its own.
    // Pattern p's values are left at activation + p * units(), and the
    // blocks of one range of patterns, formed in order each at its first
    // pattern's place, leave the whole range's so, in activationSize(range).
    std::size_t activationSize(int patterns = kBlock) const
    {
        return static_cast<std::size_t>(patterns) * units_ + lanes_;
    }
    void forwardInto(const double* first, std::size_t stride, int count, int inputs, double* activation,
                     double* outputs) const;
    // Value of unit k for pattern p of the last forward pass.
    double activation(int p, int k) const { return activation_[static_cast<std::size_t>(p) * units_ + k]; }
    // Its derivative, formed from the value as the gradient's terms form it.
    double slope(int p, int k) const;
    // Pattern p's units() values, unit after unit.
    const double* activations(int p) const { return activation_.data() + static_cast<std::size_t>(p) * units_; }

    // Adds the derivative terms of `count` patterns of the last forward
    // pass from pattern p0 on, in pattern order, each times the pattern's
    // error, to the layer's gradient sums: pattern p0 + i's inputs, as given
    // to forward, at first + i * stride, its error e[i].
    void addErrorTerms(int p0, const double* first, std::size_t stride, int count, int inputs, const double* e);
    // The same for units without output weights, and for the first `count`
    // patterns of the last forward pass at once, their inputs as given to
    // forward: unit k's terms of pattern p, the derivatives of its value s,
    // each times the signal signal[p * lanes() + k], as h * signal for the
    // bias, h the derivative from s (activation.h), and x[j] times that for input j,
    // added in pattern order. The values of a row beyond units() take part
    // in nothing.
    void addToGradient(const double* first, std::size_t stride, int count, int inputs, const double* signal);
    // The gradient sums as chains that threads may add to at once, each
    // its own: for every four units, one chain for each of the first
    // `inputs` inputs and one for the output weights and the biases.
    int chains(int inputs) const { return lanes_ / 4 * (inputs + 1); }
    // Adds the terms of `count` patterns to the chains [firstChain,
    // lastChain), each in pattern order with the operations of
    // addErrorTerms: the patterns' inputs as given to forward, their errors
    // e[p], and their units' values s as forwardInto leaves a range's.
    void addToChains(int firstChain, int lastChain, const double* first, std::size_t stride, int count, int inputs,
                     const double* e, const double* s);
    // For passes whose patterns and sums are shared out over threads: the
    // terms of units without output weights, formed apart from the sums.
    //
    // The terms h * signal of the first `count` patterns of the
    // last forward pass, signal as addToGradient takes it, into rows of
    // lanes() values of terms; terms may be signal itself.
    void signalTerms(int count, const double* signal, double* terms) const;
    // Adds such terms of `count` patterns, their inputs as given to forward,
    // to the sums of the inputs j0 to j1 - 1 and with `bias` to the biases'
    // sums of the units k0 to k1 - 1 (multiples of four, at most lanes()),
    // each in pattern order: the sums addToGradient forms, so that these
    // chains may go to one thread and the others to another.
    void addTermChains(const double* first, std::size_t stride, int count, const double* terms, int k0, int k1,
                       int j0, int j1, bool bias);
    // The gradient sums in the weight layout, g[0] to g[used() - 1]; zeros
    // before the first pattern.
    void gradientSums(double* g) const;

private:
    // Sizes the storage for `units` units over d inputs: the lanes beyond
    // them 0, and for a Gradient pass every sum 0.
    void layOut(int units, int d, bool withOutWeight, Activation activation, Lanes lanes, Pass pass);
    // The storage of a new shape, its extra lanes 0.
    void layOutShape(int units, int d, bool withOutWeight);
    // Unit k's d input weights and bias.
    void takeUnit(int k, const double* inputWeights);

    int d_ = 0;
    int units_ = 0;
    int lanes_ = 0;  // units rounded up to whole registers of four; the extra lanes hold zero weights
    bool fourLanes_ = false;
    bool withOutWeight_ = true;  // blocks of d + 2 values, else d + 1
    Activation function_ = Activation::Sigmoid;
    std::vector<double> inputWeight_;  // [j * lanes + k]: input j's weight in unit k
    std::vector<double> bias_;         // [k]
    std::vector<double> outWeight_;    // [k]
    std::vector<double> activation_;   // [p * units + k], and room for a register beyond the last
    std::vector<double> gradientOut_;  // [k]: the sums for the output weights
    std::vector<double> gradientIn_;   // [j * lanes + k]
    std::vector<double> gradientBias_; // [k]
    std::vector<double> term_;         // [p * lanes + k]: a block's terms of units without output weights

};

#endif
