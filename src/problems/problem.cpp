// Problem's record of a run, its random sample points and its margins.
#include "problems/problem.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "threads/randomstream.h"

namespace {

// The C library generator's maximum, by which getSample scales rand().
constexpr double kRandMax = 2147483647.0;

}  // namespace

// Members are initialised in the order the class declares them, dimension first, so both margins
// are sized from the clamped value: n = -3 gives dimension 0 and two empty margins.
Problem::Problem(int n)
    : dimension(n < 0 ? 0 : n),
      lmargin(dimension, 0.0),
      rmargin(dimension, 0.0),
      besty(kNoValue),
      functionCalls(0),
      randomStream(nullptr)
{
}

double Problem::statFunmin(const std::vector<double>& x)
{
    return record(x, funmin(x));
}

double Problem::statFunminGradient(const std::vector<double>& x, std::vector<double>& g)
{
    // statFunmin already counts and records this point, so the gradient that follows adds nothing
    // to the record.
    const double value = statFunmin(x);
    gradientInto(x, g);
    return value;
}

void Problem::gradientInto(const std::vector<double>& x, std::vector<double>& g)
{
    g = gradient(x);
}

double Problem::record(const std::vector<double>& x, double value)
{
    // A NaN fails this comparison and so never becomes the best, though it is still counted below.
    // On a tie the earlier point stays.
    if (besty > value) {
        besty = value;
        bestx = x;
    }
    functionCalls++;
    return value;
}

double Problem::grms(const std::vector<double>& x)
{
    // Filling the member rather than a local lets an override of gradientInto reuse its storage on
    // the next call.
    gradientInto(x, rmsGradient);
    const std::vector<double>& g = rmsGradient;
    const size_t n = x.size();
    const size_t terms = g.size() < n ? g.size() : n;
    double sum = 0.0;
    for (size_t i = 0; i < terms; i++)
        sum = sum + g[i] * g[i];
    // The divisor is the length of x: a gradient of (3, 4) gives sqrt(25 / 2), about 3.54.
    return std::sqrt(sum / static_cast<double>(n));
}

std::vector<double> Problem::getSample()
{
    std::vector<double> x(dimension);
    for (int i = 0; i < dimension; i++) {
        const int draw = randomStream != nullptr ? randomStream->next() : std::rand();
        const double q = static_cast<double>(draw) / kRandMax;
        // Stretches [0, 1] to [-1, 1]: a draw of 0 gives -1 and one of 2147483647 gives 1. The
        // margins play no part.
        x[i] = 2.0 * std::fabs(q) - 1.0;
    }
    return x;
}

void Problem::setRandomStream(RandomStream* stream)
{
    randomStream = stream;
}

std::vector<double> Problem::getBestx() const
{
    return bestx;
}

double Problem::getBesty() const
{
    return besty;
}

int Problem::getFunctionCalls() const
{
    constexpr int kLargest = std::numeric_limits<int>::max();
    // Compared while still a long long, so a larger count is capped before the narrowing cast.
    return functionCalls > kLargest ? kLargest : static_cast<int>(functionCalls);
}

int Problem::getDimension() const
{
    return dimension;
}

void Problem::setLeftMargin(const std::vector<double>& x)
{
    lmargin = x;
}

void Problem::setRightMargin(const std::vector<double>& x)
{
    rmargin = x;
}

std::vector<double> Problem::getLeftMargin() const
{
    return lmargin;
}

std::vector<double> Problem::getRightMargin() const
{
    return rmargin;
}

Problem::~Problem() = default;
