// GradientMemo: the last pass's loss and gradient, which answer the solvers'
// repeated questions at one point.
#ifndef MLPTRAIN_GRADIENTMEMO_H
#define MLPTRAIN_GRADIENTMEMO_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// What the network problems share about their objective: a loss summed over
// the training patterns, plus decay times the sum of squared weights, and
// the memo of their last pass.
//
// The solvers ask for the gradient many times at one point; the memo answers
// those from one pass. It answers only the same bits of the point, of the
// same length, with the same bits of the decay and the training set of the
// same revision(): 0.0 and -0.0, or two NaNs, may give results of different
// bits, so values are not compared.
class GradientMemo {
public:
    // Off drops what the memo holds and keeps it from holding anything.
    void setOn(bool on);
    // Forgets the pass held, as a change of the objective must.
    void drop() { held_ = false; }

    // Whether the pass held answers for the point x. Inline, as every
    // evaluation asks it, and most often of a point that differs from the
    // first coordinate on: that coordinate's bits are compared before the
    // call that compares them all.
    bool answers(const std::vector<double>& x, double decay, unsigned long long revision) const
    {
        return on_ && held_ && revision_ == revision && sameBits(decay_, decay) && point_.size() == x.size() &&
               (x.empty() || (sameBits(point_[0], x[0]) && sameBits(point_.data(), x.data(), x.size())));
    }
    // The loss of the pass held, without the decay.
    double loss() const { return loss_; }

    // The loss at x, and in g the objective's gradient there: the memo's
    // when it answers, else lossGradient(g)'s, which is given zeros of x's
    // length, adds the loss's gradient into them and returns the loss; the
    // decay's terms (2 * decay) * x[m] of the weights it reaches (decayed,
    // see objective) are added after it when the decay is not 0, and the
    // memo holds the pass when it is on.
    template <class LossGradient>
    double lossAndGradient(const std::vector<double>& x, const std::vector<unsigned char>& decayed, double decay,
                           unsigned long long revision, std::vector<double>& g, LossGradient lossGradient)
    {
        if (answers(x, decay, revision)) {
            g = gradient_;
            return loss_;
        }
        g.assign(x.size(), 0.0);
        const double loss = lossGradient(g);
        if (decay != 0.0)
            addDecayGradient(decay, x, decayed, g);
        hold(x, decay, revision, loss, g);
        return loss;
    }

    // The objective at x from the loss there: the loss, plus decay * (sum of
    // x[m]^2, in index order, of the weights it reaches) when the decay is
    // not 0. It reaches weight m where decayed[m] is not 0, and every weight
    // when decayed is empty.
    static double objective(const std::vector<double>& x, const std::vector<unsigned char>& decayed, double decay,
                            double loss);

private:
    static bool sameBits(double a, double b)
    {
        std::uint64_t aBits;
        std::uint64_t bBits;
        std::memcpy(&aBits, &a, sizeof a);
        std::memcpy(&bBits, &b, sizeof b);
        return aBits == bBits;
    }
    static bool sameBits(const double* a, const double* b, std::size_t n)
    {
        return std::memcmp(a, b, n * sizeof(double)) == 0;
    }
    static void addDecayGradient(double decay, const std::vector<double>& x,
                                 const std::vector<unsigned char>& decayed, std::vector<double>& g);
    void hold(const std::vector<double>& x, double decay, unsigned long long revision, double loss,
              const std::vector<double>& gradient);

    bool on_ = true;
    bool held_ = false;
    std::vector<double> point_;        // compared bit for bit
    double decay_ = 0.0;               // compared bit for bit
    unsigned long long revision_ = 0;  // the training set's
    double loss_ = 0.0;
    std::vector<double> gradient_;
};

#endif
