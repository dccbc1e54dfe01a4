// How a pattern's weight enters a loss, the same in every pass.
#ifndef MLPTRAIN_ROWWEIGHT_H
#define MLPTRAIN_ROWWEIGHT_H

// A pattern of weight w adds w times its term of the loss (a squared error,
// a cross-entropy) and w times each residual (an error, q_c less the
// target's 1) to the gradient's terms. A weight of 1 keeps every bit, one of
// 0 adds zeros, which leave each sum's bits as if the pattern were absent
// (for a finite term).
inline double weighed(double w, double value)
{
    return w * value;
}

// Each of a pattern's `count` residuals in row, weighed by w.
inline void weighRow(double w, double* row, int count)
{
    for (int c = 0; c < count; c++)
        row[c] = weighed(w, row[c]);
}

#endif
