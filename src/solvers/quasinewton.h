// QuasiNewton, what BFGS and LBFGS share: the start's evaluation, the strong
// Wolfe line search and the iteration around it.
#ifndef MLPTRAIN_QUASINEWTON_H
#define MLPTRAIN_QUASINEWTON_H

#include <vector>

#include "solvers/gradientdescent.h"

// What the two BFGS solvers share, run by GradientDescent's Solve: the
// evaluation of the start, the strong Wolfe line search and the iteration
// that uses it. Each updatePoint moves the point along the derived class's
// quasi-Newton direction by a step that meets the strong Wolfe conditions:
//     f(x + a d) <= f(x) + c1 a g'd    and    |g(x + a d)'d| <= c2 |g'd|
// with c1 = 1e-4 and c2 = 0.9, then hands the derived class the pair of the
// move (s = step, y = change of the gradient).
//
// Source: Nocedal and Wright, Numerical Optimization (2nd ed.): the line
// search by bracketing and zoom (Algorithms 3.5 and 3.6) with safeguarded
// cubic interpolation (eq. 3.59). The first step of a search from the
// steepest direction has length 1 in the point's units; later ones try
// a = 1.
//
// A pair whose curvature s'y is not above 2.2e-16 y'y is not handed on.
// While no pair has been taken, and when a search fails, the derived class
// forgets what it learnt and the search is made from the steepest
// direction; when that fails too, the point stays where it is (Solve then
// reports a stall), unless a step with sufficient decrease was found, which
// is taken. Values and gradients come through statFunminGradient (counted
// once each), the stop test through grms.
//
// The constructor draws the start point only (one rand() per coordinate);
// the start is evaluated, value and gradient, when Solve begins, so the
// problem may still be changed (MlpProblem::setDecay) after the solver is
// made. Each Solve evaluates its current point afresh (counted) and forgets
// what was learnt, so a change made between two calls is seen too. An
// updatePoint called outside Solve evaluates the start first if nothing has.
class QuasiNewton : public GradientDescent {
protected:
    std::vector<double> currentGradient;  // the gradient at the current point, from its evaluation

private:
    bool startEvaluated = false;  // whether ypoint and currentGradient belong to xpoint
    // Storage reused from iteration to iteration, so that an iteration
    // allocates nothing once the searches have met their longest.
    std::vector<double> steepest;
    std::vector<double> newStep;
    std::vector<double> newChange;
    std::vector<std::vector<double>> spares;  // the trials' points and gradients not in use

public:
    // One quasi-Newton iteration: direction, line search, move, new pair.
    void updatePoint() override;
    // Never: a search that failed from the steepest direction fails again
    // from the same point.
    bool rateMayGrow() const override;

protected:
    explicit QuasiNewton(Problem* p);
    ~QuasiNewton();

    // Evaluates the current point: value and gradient.
    void beginSolve() override;

    // Whether a pair has been taken since the last forget: only then is
    // direction asked for.
    virtual bool learnt() const = 0;
    // Minus the estimate of the inverse Hessian times currentGradient.
    virtual const std::vector<double>& direction() = 0;
    // Takes the pair of the move that is about to be made, s'y (above the
    // floor) and y'y. step and change may be moved from or swapped with
    // storage of the same use: they are resized before the next pair.
    virtual void takePair(std::vector<double>& step, std::vector<double>& change, double curvature,
                          double squaredLength) = 0;
    // Drops what the pairs taught, back to the steepest direction.
    virtual void forget() = 0;

    // a'b, summed in index order over the shorter of the two.
    static double dot(const std::vector<double>& a, const std::vector<double>& b);

private:
    struct Trial;
    void evaluateStart();
    Trial emptyTrial();
    Trial evaluate(const std::vector<double>& d, double step);
    bool search(const std::vector<double>& d, double firstStep, Trial& accepted);
    bool zoom(const std::vector<double>& d, double value0, double slope0, Trial low, Trial high,
              Trial& accepted, Trial& bestDecrease);
    void remember(const Trial& accepted);
};

#endif
