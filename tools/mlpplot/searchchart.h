// mlpplot's SVG chart of a search table, the score against the decay.
#ifndef MLPTRAIN_TOOLS_MLPPLOT_SEARCHCHART_H
#define MLPTRAIN_TOOLS_MLPPLOT_SEARCHCHART_H

#include <string>

#include "mlpplot/searchtable.h"

// The SVG chart of a search table: the score, on a logarithmic axis,
// against the decay, on another, a decay of 0 apart at its left, a curve
// for each hidden size (against the hidden size, one curve, where the
// search tried one decay); the SD across the folds a bar about each point,
// the chosen combination ringed. The legend names the curves and the pick,
// and the axis says what the score sums. Scores a log axis cannot show are
// left out, and counted in the legend. Throws Failure should a coordinate
// not be a finite number.
std::string searchChart(const SearchTable& table, const std::string& title);

// The rows whose score a log axis cannot show.
long undrawnScores(const SearchTable& table);

#endif
