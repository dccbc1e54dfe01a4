// mlpplot's SVG chart of a log's progress lines.
#ifndef MLPTRAIN_TOOLS_MLPPLOT_CHART_H
#define MLPTRAIN_TOOLS_MLPPLOT_CHART_H

#include <string>

#include "mlpplot/plotlog.h"

// The SVG line chart of a log: each run's training values, and its
// validation values where it has them, against the iteration, the values
// on a logarithmic axis. One run without validation values is one curve
// with its final value beside its end; otherwise a legend names each curve
// and gives its final (and best validation) value. Throws Failure should a
// coordinate not be a finite number.
std::string chart(const PlotLog& log, const std::string& title);

#endif
