// The memo's bit-for-bit match of the point, and the decay's terms added to a
// loss and its gradient.
#include "problems/gradientmemo.h"

#include <cstring>

namespace {

bool reaches(const std::vector<unsigned char>& decayed, std::size_t m)
{
    return decayed.empty() || (m < decayed.size() && decayed[m] != 0);
}

bool sameBits(const double* a, const double* b, std::size_t n)
{
    return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

}  // namespace

void GradientMemo::setOn(bool on)
{
    on_ = on;
    held_ = false;
}

bool GradientMemo::answers(const std::vector<double>& x, double decay, unsigned long long revision) const
{
    return on_ && held_ && revision_ == revision && sameBits(&decay_, &decay, 1) && point_.size() == x.size() &&
           sameBits(point_.data(), x.data(), x.size());
}

double GradientMemo::objective(const std::vector<double>& x, const std::vector<unsigned char>& decayed, double decay,
                               double loss)
{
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
    point_ = x;
    decay_ = decay;
    revision_ = revision;
    loss_ = loss;
    gradient_ = gradient;
    held_ = true;
}
