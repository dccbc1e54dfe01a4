// BFGS: the quasi-Newton solver with a dense inverse Hessian, for networks of
// a few thousand weights.
#ifndef MLPTRAIN_BFGS_H
#define MLPTRAIN_BFGS_H

#include <vector>

#include "solvers/quasinewton.h"

// BFGS with a dense estimate H of the inverse Hessian, for problems of a
// few thousand variables at most, run by GradientDescent's Solve as LBFGS
// is: the same start point, stop test, progress lines and ends, and
// QuasiNewton's strong Wolfe line search along d = -H g. Where LBFGS keeps
// the last pairs, this keeps all that was learnt since the last failed
// search in n x n doubles, and so needs fewer iterations on small problems.
// quasinewton.h says how the start is evaluated and when a problem may
// still be changed.
//
// Each pair (s, y) taken updates H by
//     H+ = (I - r s y') H (I - r y s') + r s s',    r = 1 / s'y
// from H = I at the start and after each failed search, which searches
// again from the steepest direction. H stays symmetric to the bit. The
// first H is not scaled by s'y / y'y as LBFGS's is: on small networks that
// scaling doubles the iterations (pima: a median of 1068 against 438).
//
// Source: Nocedal and Wright, Numerical Optimization (2nd ed.), the BFGS
// method (eq. 6.17).
class BFGS : public QuasiNewton {
public:
    // The most variables a BFGS takes: its matrix is then 128 MiB.
    static constexpr int kMaxDimension = 4096;

private:
    std::vector<double> inverseHessian;  // H, n x n row-major; valid while learnt
    bool hasPairs = false;               // whether H holds a pair since the last reset
    size_t n;                            // the problem's dimension
    // Storage reused from iteration to iteration.
    std::vector<double> searchDirection;
    std::vector<double> hy;  // H y of the pair being taken

public:
    // Throws std::length_error for a problem of more than kMaxDimension
    // variables (LBFGS is the solver for those).
    explicit BFGS(Problem* p);

    ~BFGS();

protected:
    bool learnt() const override;
    const std::vector<double>& direction() override;
    void takePair(std::vector<double>& step, std::vector<double>& change, double curvature,
                  double squaredLength) override;
    void forget() override;

private:
    void resetToIdentity();
    void multiply(const std::vector<double>& v, std::vector<double>& product) const;
};

#endif
