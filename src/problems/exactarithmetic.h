// Refuses a build under fast-math, which would change the bits of the exact
// passes and of exp.
#ifndef MLPTRAIN_EXACTARITHMETIC_H
#define MLPTRAIN_EXACTARITHMETIC_H

// Fast-math lets the compiler reassociate, contract and assume that no NaN
// or infinity occurs, which would change the bits of every sum and hide
// divergence. Every build of the library compiles the sources that include
// this (the exact passes and exp); no installed header includes it, so a
// user's own code may take any flags.
#if defined(__FAST_MATH__) || __FINITE_MATH_ONLY__
#error "mlptrain's exact arithmetic cannot be built with -ffast-math, -Ofast or -ffinite-math-only"
#endif

#endif
