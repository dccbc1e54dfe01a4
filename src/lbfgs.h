#ifndef MLPTRAIN_LBFGS_H
#define MLPTRAIN_LBFGS_H

#include <deque>
#include <vector>

#include "gradientdescent.h"

// Limited-memory BFGS on any Problem, run by GradientDescent's Solve: the
// same start point, stop test, progress lines, iteration limit and ends
// (diverged, stalled, interrupted). Each updatePoint moves the point along
// the quasi-Newton direction of the last m pairs (s = step, y = change of
// the gradient) by a step that meets the strong Wolfe conditions:
//     f(x + a d) <= f(x) + c1 a g'd    and    |g(x + a d)'d| <= c2 |g'd|
// with c1 = 1e-4 and c2 = 0.9.
//
// Sources: Nocedal and Wright, Numerical Optimization (2nd ed.): the
// two-loop recursion (Algorithm 7.4) with the initial matrix gamma I,
// gamma = s'y / y'y of the newest pair (eq. 7.20); the line search by
// bracketing and zoom (Algorithms 3.5 and 3.6) with safeguarded cubic
// interpolation (eq. 3.59). The first step of a search from the steepest
// direction has length 1 in the point's units; later ones try a = 1.
//
// A pair whose curvature s'y is not above 2.2e-16 y'y is not kept. When a
// search fails, the pairs are dropped and the search is made again from the
// steepest direction; when that fails too, the point stays where it is
// (Solve then reports a stall), unless a step with sufficient decrease was
// found, which is taken. Values and gradients come through
// statFunminGradient (counted once each), the stop test through grms.
//
// The constructor draws the start point only (one rand() per coordinate);
// the start is evaluated, value and gradient, when Solve begins, so the
// problem may still be changed (MlpProblem::setDecay) after the solver is
// made. Each Solve evaluates its current point afresh (counted) and drops
// the kept pairs, so a change made between two calls is seen too. An
// updatePoint called outside Solve evaluates the start first if nothing has.
class LBFGS : public GradientDescent {
    std::deque<std::vector<double>> steps;    // s of the kept pairs, oldest first
    std::deque<std::vector<double>> changes;  // y of the kept pairs
    std::deque<double> inverseCurvatures;     // 1 / s'y of the kept pairs
    double newestGamma = 0.0;                 // s'y / y'y of the newest kept pair
    std::vector<double> currentGradient;      // the gradient at the current point, from its evaluation
    size_t memory;                            // m, the pairs kept
    bool startEvaluated = false;              // whether ypoint and currentGradient belong to xpoint
    // Storage reused from iteration to iteration, so that an iteration seldom allocates.
    std::vector<double> searchDirection;
    std::vector<double> alpha;
    std::vector<double> newStep;
    std::vector<double> newChange;
    std::vector<double> spareX;  // the storage of the point before the last move
    std::vector<double> spareG;

public:
    explicit LBFGS(Problem* p);

    // Ignores a memory below 1.
    void setMemory(int m);
    int getMemory() const;

    // One quasi-Newton iteration: direction, line search, move, new pair.
    void updatePoint() override;
    // Never: a search that failed from the steepest direction fails again
    // from the same point.
    bool rateMayGrow() const override;

    ~LBFGS();

protected:
    // Evaluates the current point: value and gradient.
    void beginSolve() override;

private:
    struct Trial;
    void evaluateStart();
    const std::vector<double>& direction();
    Trial evaluate(const std::vector<double>& d, double step);
    bool search(const std::vector<double>& d, double firstStep, Trial& accepted);
    bool zoom(const std::vector<double>& d, double value0, double slope0, Trial low, Trial high,
              Trial& accepted, Trial& bestDecrease);
    void remember(const Trial& accepted);
    void forget();
};

#endif
