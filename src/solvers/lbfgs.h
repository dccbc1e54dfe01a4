// LBFGS: the limited-memory quasi-Newton solver, for networks of any size.
#ifndef MLPTRAIN_LBFGS_H
#define MLPTRAIN_LBFGS_H

#include <vector>

#include "solvers/quasinewton.h"

// Limited-memory BFGS on any Problem, run by GradientDescent's Solve: the
// same start point, stop test, progress lines, iteration limit and ends
// (diverged, stalled, interrupted). Each updatePoint moves the point along
// the quasi-Newton direction of the last m pairs (s = step, y = change of
// the gradient) by QuasiNewton's strong Wolfe line search; a failed search
// drops the pairs. quasinewton.h says how the start is evaluated and when
// a problem may still be changed.
//
// Source: Nocedal and Wright, Numerical Optimization (2nd ed.): the
// two-loop recursion (Algorithm 7.4) with the initial matrix gamma I,
// gamma = s'y / y'y of the newest pair (eq. 7.20).
class LBFGS : public QuasiNewton {
    // Vectors, not deques: a deque allocates as its pairs come and go.
    std::vector<std::vector<double>> steps;    // s of the kept pairs, oldest first
    std::vector<std::vector<double>> changes;  // y of the kept pairs
    std::vector<double> inverseCurvatures;     // 1 / s'y of the kept pairs
    std::vector<std::vector<double>> forgotten;  // the storage of the pairs forget dropped
    double newestGamma = 0.0;                 // s'y / y'y of the newest kept pair
    size_t memory;                            // m, the pairs kept
    // Storage reused from iteration to iteration, so that an iteration seldom allocates.
    std::vector<double> searchDirection;
    std::vector<double> alpha;

public:
    explicit LBFGS(Problem* p);

    // Ignores a memory below 1.
    void setMemory(int m);
    int getMemory() const;

    ~LBFGS();

protected:
    bool learnt() const override;
    const std::vector<double>& direction() override;
    void takePair(std::vector<double>& step, std::vector<double>& change, double curvature,
                  double squaredLength) override;
    void forget() override;
};

#endif
