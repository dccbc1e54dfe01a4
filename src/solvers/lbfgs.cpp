// The L-BFGS direction: the two-loop recursion over the last pairs; and the
// pairs kept and dropped.
#include "solvers/lbfgs.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kDefaultMemory = 10;

std::vector<double> takeLast(std::vector<std::vector<double>>& vectors)
{
    std::vector<double> last = std::move(vectors.back());
    vectors.pop_back();
    return last;
}

// The oldest vector of pairs, taken out; the others move up by swaps, so
// that no storage is freed.
std::vector<double> dropOldest(std::vector<std::vector<double>>& pairs)
{
    std::rotate(pairs.begin(), pairs.begin() + 1, pairs.end());
    return takeLast(pairs);
}

}  // namespace

LBFGS::LBFGS(Problem* p) : QuasiNewton(p), memory(kDefaultMemory)
{
}

void LBFGS::setMemory(int m)
{
    if (m >= 1)
        memory = static_cast<size_t>(m);
}

int LBFGS::getMemory() const
{
    return static_cast<int>(memory);
}

bool LBFGS::learnt() const
{
    return !steps.empty();
}

// The two-loop recursion: minus the product of the inverse Hessian
// estimate and the current gradient. Each pass that updates q also forms
// the next product with q's new values: the loops' own operations in their
// own order, the first pass's scaling by gamma and the last one's sign too.
const std::vector<double>& LBFGS::direction()
{
    searchDirection = currentGradient;
    double* q = searchDirection.data();
    const size_t n = searchDirection.size();
    const size_t k = steps.size();
    alpha.resize(k);
    double sum = dot(steps[k - 1], searchDirection);
    for (size_t i = k; i-- > 0;) {
        alpha[i] = inverseCurvatures[i] * sum;
        const double a = alpha[i];
        const double* y = changes[i].data();
        const bool last = i == 0;
        const double* next = last ? changes[0].data() : steps[i - 1].data();
        sum = 0.0;
        for (size_t j = 0; j < n; j++) {
            const double updated = q[j] - a * y[j];
            q[j] = last ? newestGamma * updated : updated;
            sum = sum + next[j] * q[j];
        }
    }
    for (size_t i = 0; i < k; i++) {
        const double beta = inverseCurvatures[i] * sum;
        const double c = alpha[i] - beta;
        const double* step = steps[i].data();
        if (i + 1 == k) {
            for (size_t j = 0; j < n; j++)
                q[j] = -(q[j] + step[j] * c);
            break;
        }
        const double* next = changes[i + 1].data();
        sum = 0.0;
        for (size_t j = 0; j < n; j++) {
            q[j] = q[j] + step[j] * c;
            sum = sum + next[j] * q[j];
        }
    }
    return searchDirection;
}

void LBFGS::takePair(std::vector<double>& step, std::vector<double>& change, double curvature, double squaredLength)
{
    steps.push_back(std::move(step));
    changes.push_back(std::move(change));
    inverseCurvatures.push_back(1.0 / curvature);
    newestGamma = curvature / squaredLength;
    if (steps.size() > memory) {
        // The pair dropped lends its storage to the next one.
        step = dropOldest(steps);
        change = dropOldest(changes);
        inverseCurvatures.erase(inverseCurvatures.begin());
    } else if (forgotten.size() >= 2) {
        // A pair that forget dropped lends its storage instead.
        step = takeLast(forgotten);
        change = takeLast(forgotten);
    }
}

void LBFGS::forget()
{
    for (std::vector<std::vector<double>>* pairs : {&steps, &changes}) {
        for (std::vector<double>& kept : *pairs)
            forgotten.push_back(std::move(kept));
        pairs->clear();
    }
    inverseCurvatures.clear();
}

LBFGS::~LBFGS() = default;
