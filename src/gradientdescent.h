#ifndef MLPTRAIN_GRADIENTDESCENT_H
#define MLPTRAIN_GRADIENTDESCENT_H

#include <csignal>
#include <cstdio>
#include <vector>

#include "problem.h"

// Steepest descent on any Problem: each iteration lets updateRate choose the
// learning rate, moves the current point against the gradient (updatePoint)
// and stops once the gradient's root mean square at the new point is below
// the tolerance (0.001 unless setTolerance says otherwise). Every iteration
// but the last prints one progress line, on stdout unless
// setProgressOutput says otherwise.
//
// Besides that stop test, Solve ends a run that can no longer reach it: the
// gradient is not a finite number (diverged), or a move left every
// coordinate as it was and no later move can do otherwise (stalled: the move
// changed nothing and rateMayGrow() says no). It also ends after the
// iteration in which a stop was requested, after the iteration limit of
// setMaxIterations, and at the first progress line that cannot be written
// (the output failed; errno tells why).
enum class SolveEnd { Converged, Diverged, Stalled, Interrupted, IterationLimit, OutputFailed };

struct SolveOutcome {
    SolveEnd end;
    long long iteration;  // the iteration whose move ended the run
    double startValue;    // the current value when Solve began
    double highestValue;  // the highest value after a move (startValue if none was higher)
};

class GradientDescent {
protected:
    double rate;                  // factor of the gradient in a move; 0.001 at start
    std::vector<double> xpoint;   // current point, the problem's dimension long
    double ypoint;                // objective at the current point, from statFunmin
    Problem* problem;             // the problem minimised; not owned

private:
    bool rateChanged = false;     // whether the last updateRate changed the rate
    double tolerance;             // the stop test's gradient root mean square
    long long maxIterations = 0;  // iterations after which Solve ends; 0: no limit
    std::FILE* progressOutput;    // where progress lines go; none when null

public:
    // Draws a random start point from the problem and evaluates it (counted).
    explicit GradientDescent(Problem* p);
    GradientDescent(const GradientDescent&) = delete;
    GradientDescent& operator=(const GradientDescent&) = delete;

    // Ignores a rate that is not a positive number.
    void setRate(double r);
    double getRate() const;
    // Ignores a tolerance that is not a positive number.
    void setTolerance(double t);
    double getTolerance() const;
    // Solve ends after n iterations that did not converge; 0 removes the
    // limit, a negative n is ignored.
    void setMaxIterations(long long n);
    // Progress lines go to `out` (stdout at first), or nowhere when it is
    // null; the stream is not owned.
    void setProgressOutput(std::FILE* out);

    // Chooses the learning rate before each move; does nothing here.
    virtual void updateRate();
    // One move: point -= gradient * rate, then a counted evaluation.
    virtual void updatePoint();
    // Whether a later updateRate may choose a larger rate for the same point.
    // By default, whether the last updateRate changed the rate: a fixed rate
    // never grows, and a class that chooses its rate without overriding this
    // is never taken as stalled while its rate moves.
    virtual bool rateMayGrow() const;
    // stopRequested: when given and nonzero after an iteration (a signal
    // handler may set it), the run ends there.
    SolveOutcome Solve(const volatile std::sig_atomic_t* stopRequested = nullptr);
    // Copy of the current point (not the problem's best point).
    std::vector<double> getbestx() const;

    ~GradientDescent();
};

#endif
