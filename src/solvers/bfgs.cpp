// The dense inverse Hessian: its product with the gradient, and its update by
// a pair, symmetric to the bit.
#include "solvers/bfgs.h"

#include <algorithm>
#include <stdexcept>

namespace {

// p, once its dimension is known to be within the limit.
Problem* withinLimit(Problem* p)
{
    if (p->getDimension() > BFGS::kMaxDimension)
        throw std::length_error("BFGS: more variables than its dense matrix is made for; use LBFGS");
    return p;
}

}  // namespace

BFGS::BFGS(Problem* p)
    : QuasiNewton(withinLimit(p)), n(static_cast<size_t>(p->getDimension()))
{
    inverseHessian.resize(n * n);
}

bool BFGS::learnt() const
{
    return hasPairs;
}

// H v, each row's sum in index order.
void BFGS::multiply(const std::vector<double>& v, std::vector<double>& product) const
{
    product.resize(n);
    for (size_t i = 0; i < n; i++) {
        const double* row = inverseHessian.data() + i * n;
        double sum = 0.0;
        for (size_t j = 0; j < n; j++)
            sum = sum + row[j] * v[j];
        product[i] = sum;
    }
}

const std::vector<double>& BFGS::direction()
{
    multiply(currentGradient, searchDirection);
    for (double& d : searchDirection)
        d = -d;
    return searchDirection;
}

void BFGS::resetToIdentity()
{
    std::fill(inverseHessian.begin(), inverseHessian.end(), 0.0);
    for (size_t i = 0; i < n; i++)
        inverseHessian[i * n + i] = 1.0;
}

// H+ = H - r (s u' + u s') + (r + r^2 y'u) s s' with u = H y, the product
// expanded; each element's terms are formed so that H+ is symmetric to the
// bit when H is.
void BFGS::takePair(std::vector<double>& step, std::vector<double>& change, double curvature, double)
{
    if (!hasPairs)
        resetToIdentity();
    hasPairs = true;
    multiply(change, hy);
    const double* s = step.data();
    const double r = 1.0 / curvature;
    const double ss = r + r * r * dot(change, hy);
    const double* u = hy.data();
    for (size_t i = 0; i < n; i++) {
        double* row = inverseHessian.data() + i * n;
        const double si = s[i];
        const double ui = u[i];
        for (size_t j = 0; j < n; j++)
            row[j] = row[j] - r * (si * u[j] + ui * s[j]) + ss * (si * s[j]);
    }
}

void BFGS::forget()
{
    hasPairs = false;
}

BFGS::~BFGS() = default;
