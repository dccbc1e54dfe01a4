// Problem, the objective every solver minimises, with the record of a run's
// best point and its count of evaluations.
#ifndef MLPTRAIN_PROBLEM_H
#define MLPTRAIN_PROBLEM_H

#include <vector>

class RandomStream;

// The abstract objective every solver minimises, and the record of one run:
// the best point and value seen through statFunmin and the number of
// statFunmin calls. A derived problem provides
//     double funmin(const std::vector<double>& x);               // objective at x
//     std::vector<double> gradient(const std::vector<double>& x); // same length as x
// and neither counts itself nor touches the record. It may also override
//     double statFunminGradient(const std::vector<double>& x, std::vector<double>& g);
// when it can form the value and the gradient in one pass; the override
// keeps the record through record().
//
// A negative dimension is treated as 0. The destructor is not virtual: a
// problem is destroyed through its own type, never through a Problem pointer.
class Problem {
public:
    // The best value of a record that no value has entered: every value was
    // NaN or at least this large. No value at or above it enters.
    static constexpr double kNoValue = 1e100;

protected:
    int dimension;                   // number of variables, fixed at construction
    std::vector<double> lmargin;     // lower bound of each variable
    std::vector<double> rmargin;     // upper bound of each variable
    std::vector<double> bestx;       // point of the best value; empty until the first improvement
    double besty;                    // lowest value seen by statFunmin; kNoValue before any
    long long functionCalls;         // statFunmin calls since construction
    RandomStream* randomStream;      // what getSample draws from; null: std::rand()

private:
    std::vector<double> rmsGradient;  // grms's gradient, its storage kept from call to call

public:
    explicit Problem(int n);
    Problem(const Problem&) = delete;
    Problem& operator=(const Problem&) = delete;

    virtual double funmin(const std::vector<double>& x) = 0;
    virtual std::vector<double> gradient(const std::vector<double>& x) = 0;

    // funmin(x), counted; x becomes the best point only when its value is
    // strictly smaller than the best value. Returns the value at x.
    double statFunmin(const std::vector<double>& x);
    // The value at x, counted and recorded as statFunmin does (once), and
    // in g the gradient at x. By default statFunmin, then gradient.
    virtual double statFunminGradient(const std::vector<double>& x, std::vector<double>& g);
    // gradient(x) into g, not counted: by default a copy of it; a problem
    // that can fill g's storage in place overrides it, so that the solvers'
    // repeated questions allocate nothing.
    virtual void gradientInto(const std::vector<double>& x, std::vector<double>& g);
    // Root mean square of the gradient at x; not counted.
    double grms(const std::vector<double>& x);
    // Random point, every coordinate in [-1, 1]; one draw per coordinate,
    // from the stream set, or else from std::rand().
    std::vector<double> getSample();
    // The stream getSample draws from, not owned; null (the default) for
    // std::rand(). Runs on several threads each set one of their own.
    void setRandomStream(RandomStream* stream);

    // The record's point and value (upper case B, beside the solvers'
    // getbestx, their current point); kNoValue and an empty point until a
    // value has entered.
    std::vector<double> getBestx() const;
    double getBesty() const;
    // The evaluation count; the largest int once the count is beyond it.
    int getFunctionCalls() const;
    int getDimension() const;
    void setLeftMargin(const std::vector<double>& x);
    void setRightMargin(const std::vector<double>& x);
    std::vector<double> getLeftMargin() const;
    std::vector<double> getRightMargin() const;

protected:
    // Counts one evaluation of value at x and keeps x when it is the best.
    // Returns value.
    double record(const std::vector<double>& x, double value);

    ~Problem();
};

#endif
