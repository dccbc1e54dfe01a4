// GradientDescent: the steepest descent whose Solve every solver runs, its
// stop tests and ends; early stopping.
#ifndef MLPTRAIN_GRADIENTDESCENT_H
#define MLPTRAIN_GRADIENTDESCENT_H

#include <csignal>
#include <cstdio>
#include <vector>

#include "problems/problem.h"

// Steepest descent on any Problem: each iteration lets updateRate choose the
// learning rate, moves the current point against the gradient (updatePoint)
// and stops once the gradient's root mean square at the new point is below
// the tolerance (0.001 unless setTolerance says otherwise). Every iteration
// but the last prints one progress line, on stdout unless
// setProgressOutput says otherwise.
//
// The constructor draws the start point and evaluates it, so whatever
// changes the objective (MlpProblem::setDecay, the training data) is set
// before the solver is made; the rate, tolerance, limit and output may be
// set at any time before Solve.
//
// Besides that stop test, Solve ends a run that can no longer reach it:
// - Diverged: the value at the new point or its gradient is not a finite
//   number;
// - Stalled: a move left every coordinate as it was and no later move can do
//   otherwise (rateMayGrow() says no);
// - NoDecrease, the no-decrease rule: 1000 moves (kIdleMovesToStall) whose
//   value was not below the one before have come since the value last fell
//   below the lowest of the run. The value then hovers without reaching a
//   new low (on huge targets it stands at the same number for ever); a
//   descent that climbs and comes back down lowers its value at nearly every
//   move of the way back, so the count grows only while it climbs. On the
//   recorded runs and a sweep of seeds and sizes the count never passed 62.
// Two further stop tests are off unless set:
// - SmallDecrease, the relative rule of setRelativeTolerance(T): for
//   kSmallMovesToConverge iterations in a row, the move's change of the
//   value |f_prev - f| / max(|f_prev|, DBL_MIN) was below T, f_prev the
//   value before the move and f the one after. A converged end: the value
//   no longer changes enough to matter. The change is taken in magnitude so
//   that a descent that climbs fast is not taken as converged.
// - EarlyStopped: the EarlyStopping of setEarlyStopping saw no gain on its
//   held-out data for its patience.
// It also ends after the iteration in which a stop was requested, after the
// iteration limit of setMaxIterations, and at the first progress line that
// cannot be written (the output failed; errno tells why).
enum class SolveEnd {
    Converged,
    Diverged,
    Stalled,
    NoDecrease,
    Interrupted,
    IterationLimit,
    OutputFailed,
    SmallDecrease,
    EarlyStopped,
};

// The error of a point on data the run does not train on, for early
// stopping.
class HeldOutError {
public:
    virtual double errorAt(const std::vector<double>& x) = 0;

protected:
    ~HeldOutError() = default;
};

// Early stopping: measures the point after every move on held-out data and
// keeps a copy of the point with the lowest error (the earliest of equal
// ones). A gain is an error below best * (1 - tolerance), best the lowest
// before it; the run is to end once `patience` iterations in a row have
// brought none. An error that is not a number is never the lowest nor a
// gain. Made for one run: a second Solve goes on from what the first saw.
class EarlyStopping {
public:
    static constexpr long long kDefaultPatience = 10;
    static constexpr double kDefaultTolerance = 1e-4;

private:
    HeldOutError* heldOut;          // not owned
    long long patience;             // iterations without a gain that end the run
    double tolerance;               // the relative size of a gain
    double lastError;               // of the last point measured; NaN before any
    double lowestError;             // NaN until a number was measured
    long long lowestIteration = 0;  // the iteration of lowestPoint; 0 before any
    std::vector<double> lowestPoint;
    long long withoutGain = 0;      // iterations since the last gain

public:
    // A patience below 1 is taken as 1, a tolerance that is negative or
    // not a number as 0.
    EarlyStopping(HeldOutError* error, long long patience, double tolerance);
    EarlyStopping(const EarlyStopping&) = delete;
    EarlyStopping& operator=(const EarlyStopping&) = delete;

    // Measures x, the point after iteration's move; whether the run is to
    // end there.
    bool measure(long long iteration, const std::vector<double>& x);
    double getLastError() const;
    // The lowest error measured, its point (empty before any) and iteration.
    double getBestError() const;
    const std::vector<double>& getBestPoint() const;
    long long getBestIteration() const;
};

struct SolveOutcome {
    SolveEnd end;
    long long iteration;  // the iteration whose move ended the run
    double startValue;    // the current value when Solve began
    double highestValue;  // the highest value after a move (startValue if none was higher)
};

class GradientDescent {
public:
    // The no-decrease rule's count: this many moves whose value is not
    // below the one before, since the value last fell below the run's
    // lowest, end a run as NoDecrease.
    static constexpr long long kIdleMovesToStall = 1000;
    // The relative rule's count: this many small changes in a row end a run
    // as SmallDecrease.
    static constexpr long long kSmallMovesToConverge = 3;

protected:
    double rate;                  // factor of the gradient in a move; 0.001 at start
    std::vector<double> xpoint;   // current point, the problem's dimension long
    double ypoint;                // objective at the current point, from statFunmin; NaN until evaluated
    Problem* problem;             // the problem minimised; not owned

private:
    bool rateChanged = false;     // whether the last updateRate changed the rate
    double tolerance;             // the stop test's gradient root mean square
    long long maxIterations = 0;  // iterations after which Solve ends; 0: no limit
    double relativeTolerance = 0.0;       // the relative rule's T; 0: off
    EarlyStopping* earlyStopping = nullptr;  // measures every move; none when null; not owned
    std::FILE* progressOutput;    // where progress lines go; none when null
    std::vector<double> moveGradient;  // updatePoint's, its storage kept from move to move
    std::vector<double> pointBefore;   // Solve's point before the move, likewise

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
    // The relative rule's T (see SolveEnd::SmallDecrease); one that is not a
    // positive number turns the rule off.
    void setRelativeTolerance(double t);
    // Measures the point after every move, its verdict a stop test; null
    // removes it. With one, every progress line ends in
    // " Validation=%20.10lg", the error it measured at that point.
    void setEarlyStopping(EarlyStopping* check);
    // Progress lines go to `out` (stdout at first), or nowhere when it is
    // null; the stream is not owned. Their numbers are written in the C
    // locale, whatever locale the caller has set.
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
    // handler may set it), the run ends there. May be called again: the
    // iterations are numbered from 1 anew and at least one move is made.
    SolveOutcome Solve(const volatile std::sig_atomic_t* stopRequested = nullptr);
    // Copy of the current point (not the problem's best point). The lower
    // case x is the name the descent has always had, beside the problem's
    // getBestx.
    std::vector<double> getbestx() const;

    ~GradientDescent();

protected:
    enum class StartEvaluation { AtConstruction, WhenSolveBegins };
    // Draws the start point; evaluates it now, or leaves that to beginSolve
    // (the current value is NaN until then).
    GradientDescent(Problem* p, StartEvaluation when);
    // Called as Solve begins, before the first iteration; does nothing here,
    // where the constructor evaluated the start.
    virtual void beginSolve();
};

#endif
