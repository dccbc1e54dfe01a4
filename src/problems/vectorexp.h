// exp over many values with the C library's bits, and the choice of its
// kernel by a self-check.
#ifndef MLPTRAIN_VECTOREXP_H
#define MLPTRAIN_VECTOREXP_H

#include <cstddef>
#include <vector>

// exp over many values at once, giving for every double the bits that the C
// library's exp gives in this process. The C library picks one of its builds
// of exp when it is loaded (by the CPU, or as told by GLIBC_TUNABLES), and
// its builds differ in the last bit now and then; so the kernel here is
// chosen once, by checking candidates against the library's own answers, not
// by the CPU alone. On CPUs other than x86-64 there is the scalar kernel
// only.
//
// MLPTRAIN_EXP=scalar in the environment makes the choice the scalar call,
// and makes the framework's other vector code do without AVX2: the same
// bits, more slowly, for users who suspect the vector path. Unset, empty,
// "auto" or any other value leaves the choice to the self-check.
enum class ExpKernel {
    Scalar,    // the C library's exp, one value at a time
    TwoLanes,  // SSE2, two values to a register: the library's build without fused operations
    FourLanes  // AVX2, four values to a register: the library's build with fused multiply-adds
};

// Replaces each of values[0..count) by its exp, with the kernel chosen for
// this process.
void expInPlace(double* values, std::size_t count);

// What a pass forms of each value x with its exp, in the one pass:
enum class ExpStep {
    Exp,      // exp(x)
    Sigmoid,  // 1 / (1 + exp(x)), a sigmoid unit's value from minus its sum
    Tanh      // 2 / (1 + exp(x + x)) - 1, a tanh unit's value from minus its sum
};

// Replaces each of values[0..count) by its step, each operation the one of
// the plain formula with the library's exp, with the kernel chosen for this
// process.
void expStepInPlace(ExpStep step, double* values, std::size_t count);
// The same with a kernel named by the caller, as expInPlace takes it.
void expStepInPlace(ExpKernel kernel, ExpStep step, double* values, std::size_t count);

// The kernel expInPlace uses, chosen at its first call.
ExpKernel chosenExpKernel();

// expInPlace with a kernel named by the caller, whatever MLPTRAIN_EXP says;
// one that this CPU cannot run gives way to the scalar call.
void expInPlace(ExpKernel kernel, double* values, std::size_t count);

// Whether MLPTRAIN_EXP=scalar was set, as read once, at the first call.
bool scalarExpForced();

// Whether a value of MLPTRAIN_EXP (null: unset) asks for the scalar call.
bool namesScalarExp(const char* setting);

// Whether this CPU can run the kernel.
bool cpuRuns(ExpKernel kernel);

// The choice itself: the widest kernel that the CPU runs and that gives the
// bits of `reference` on every input of a fixed self-check (range ends,
// table boundaries, random values, and inputs on which the library's builds
// differ); the scalar call when none does.
ExpKernel chooseExpKernel(double (*reference)(double));

// The self-check's inputs, in the order they are checked.
std::vector<double> expSelfCheckInputs();

// "scalar", "sse2" or "avx2-fma".
const char* expKernelName(ExpKernel kernel);

#endif
