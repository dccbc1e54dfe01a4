// The decay's terms added to a loss and its gradient.
#include "problems/gradientmemo.h"

namespace {

bool reaches(const std::vector<unsigned char>& decayed, std::size_t m)
{
    // A non-empty mask shorter than the weights leaves those beyond its end undecayed.
    return decayed.empty() || (m < decayed.size() && decayed[m] != 0);
}

}  // namespace

void GradientMemo::setOn(bool on)
{
    on_ = on;
    // Dropped on turning on as well, so the next evaluation runs a pass.
    held_ = false;
}

double GradientMemo::objective(const std::vector<double>& x, const std::vector<unsigned char>& decayed, double decay,
                               double loss)
{
    // Not only a shortcut: with weights whose squares overflow, 0 times infinity would turn the
    // loss into NaN.
    if (decay == 0.0)
        return loss;
    double sum = 0.0;
    for (std::size_t m = 0; m < x.size(); m++) {
        if (reaches(decayed, m))
            sum = sum + x[m] * x[m];
    }
    return loss + decay * sum;
}

void GradientMemo::addDecayGradient(double decay, const std::vector<double>& x,
                                    const std::vector<unsigned char>& decayed, std::vector<double>& g)
{
    // The derivative of decay * x^2: a decay of 0.5 at x = 3 adds 3 to the gradient.
    const double twice = 2.0 * decay;
    for (std::size_t m = 0; m < g.size() && m < x.size(); m++) {
        if (reaches(decayed, m))
            g[m] = g[m] + twice * x[m];
    }
}

void GradientMemo::hold(const std::vector<double>& x, double decay, unsigned long long revision, double loss,
                        const std::vector<double>& gradient)
{
    if (!on_)
        return;
    // The gradient held includes the decay's terms while the loss does not, so the decay is kept
    // as part of what answers compares.
    point_ = x;
    decay_ = decay;
    revision_ = revision;
    loss_ = loss;
    gradient_ = gradient;
    held_ = true;
}
