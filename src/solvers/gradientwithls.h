// GradientWithLS: gradient descent whose rate a line search chooses, golden
// section or Armijo.
#ifndef MLPTRAIN_GRADIENTWITHLS_H
#define MLPTRAIN_GRADIENTWITHLS_H

#include <string>
#include <vector>

#include "solvers/gradientdescent.h"

// Gradient descent whose learning rate is chosen anew before every move by a
// search along the negative gradient: golden-section search over
// [0.9 rate, 1.1 rate] (method "golden", the default), or Armijo
// backtracking from a step of 2 (any other method name). Made as a
// GradientDescent is: the start point is evaluated by the constructor, so
// the objective is set up before the solver is made.
class GradientWithLS : public GradientDescent {
    std::string lineSearchMethod;  // "golden" selects golden section, anything else Armijo
    // fl's gradient and trial point, their storage kept from trial to trial.
    std::vector<double> lineGradient;
    std::vector<double> trialPoint;

public:
    explicit GradientWithLS(Problem* p);

    // Ignores an empty name.
    void setLineSearchMethod(std::string method);
    std::string getLineSearchMethod() const;

    // Objective (counted) at the current point moved by t against its
    // gradient, f along the line; the current point does not move.
    double fl(double t);
    // Armijo backtracking (the name's spelling is the one it has always had).
    // t   In: the start step. Out: the first of t/2, t/4, ... (19 trials)
    //     whose value is a finite number within the Armijo bound
    //     f0 - grms(x) * 0.001 t, or, when all 19 fail, t/2^20, a step that
    //     was never tried (a value at the moved point that is not finite then
    //     ends Solve as diverged).
    void armijoSerch(double& t);
    // a, b   In: the bracket. Out: the bracket narrowed by golden section
    //        until b - a is below about 4.236e-6; unchanged if it already is.
    void goldenSearch(double& a, double& b);
    void updateRate() override;
    // With "golden", while the bracket around the rate is wide enough to be
    // searched; Armijo's step depends on the point alone.
    bool rateMayGrow() const override;

    ~GradientWithLS();
};

#endif
