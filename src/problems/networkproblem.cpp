// The entry points every network problem shares: the memo in front of the
// passes, the decay's terms, and when a pass is worth its threads.
#include "problems/networkproblem.h"

#include <limits>

#include "problems/gradientmemo.h"
#include "threads/threadpool.h"

namespace {

// The bounds of every weight, kept for the Problem interface; no solver reads them.
constexpr double kLeftMargin = -10.0;
constexpr double kRightMargin = 10.0;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Below this many patterns times weights a pass runs on the calling thread
// alone: the hand-offs would cost more than the threads gain.
constexpr long long kLeastSharedWork = 1LL << 19;

}  // namespace

NetworkProblem::NetworkProblem(int dimension, Dataset* train)
    : Problem(dimension), trainSet(train), memo(std::make_unique<GradientMemo>())
{
    lmargin.assign(this->dimension, kLeftMargin);
    rmargin.assign(this->dimension, kRightMargin);
    weight.assign(this->dimension, 0.0);
}

NetworkProblem::~NetworkProblem() = default;

void NetworkProblem::setWeights(const std::vector<double>& w)
{
    if (accepts(w))
        weight = w;
}

const std::vector<double>& NetworkProblem::getWeights() const
{
    return weight;
}

void NetworkProblem::setDecay(double lambda)
{
    if (lambda >= 0.0) {
        decay = lambda;
        memo->drop();
    }
}

double NetworkProblem::getDecay() const
{
    return decay;
}

void NetworkProblem::setActivation(Activation function)
{
    activation = function;
    memo->drop();
}

Activation NetworkProblem::getActivation() const
{
    return activation;
}

void NetworkProblem::setGradientMemo(bool on)
{
    memo->setOn(on);
}

void NetworkProblem::setThreads(int n)
{
    pool = n > 1 ? std::make_unique<ThreadPool>(n) : nullptr;
    threadsChanged();
}

int NetworkProblem::getThreads() const
{
    return pool ? pool->threads() : 1;
}

ThreadPool* NetworkProblem::poolFor(const Dataset& data) const
{
    const long long work = static_cast<long long>(data.count()) * static_cast<long long>(weight.size());
    return pool && ThreadPool::worthSharing(work, kLeastSharedWork) ? pool.get() : nullptr;
}

double NetworkProblem::objective(const std::vector<double>& x, double loss) const
{
    return GradientMemo::objective(x, decayed, decay, loss);
}

double NetworkProblem::funmin(const std::vector<double>& x)
{
    if (!accepts(x))
        return kNaN;
    weight = x;
    const bool answered = memo->answers(x, decay, trainSet->revision());
    return objective(x, answered ? memo->loss() : trainingLoss());
}

double NetworkProblem::gradientPass(const std::vector<double>& x, std::vector<double>& g)
{
    if (!accepts(x)) {
        g.assign(x.size(), kNaN);
        return kNaN;
    }
    weight = x;
    return memo->lossAndGradient(x, decayed, decay, trainSet->revision(), g,
                                 [this](std::vector<double>& sums) { return trainingLossGradient(sums); });
}

std::vector<double> NetworkProblem::gradient(const std::vector<double>& x)
{
    std::vector<double> g;
    (void)gradientPass(x, g);
    return g;
}

void NetworkProblem::gradientInto(const std::vector<double>& x, std::vector<double>& g)
{
    if (inPlaceType != nullptr && typeid(*this) == *inPlaceType)
        (void)gradientPass(x, g);
    else
        g = gradient(x);
}

double NetworkProblem::statFunminGradient(const std::vector<double>& x, std::vector<double>& g)
{
    const double loss = gradientPass(x, g);
    return record(x, accepts(x) ? objective(x, loss) : kNaN);
}
