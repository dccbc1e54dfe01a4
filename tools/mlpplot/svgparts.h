// What both of mlpplot's charts are drawn with: the area, the value axis, the
// colours and the legend.
#ifndef MLPTRAIN_TOOLS_MLPPLOT_SVGPARTS_H
#define MLPTRAIN_TOOLS_MLPPLOT_SVGPARTS_H

#include <cstddef>
#include <string>
#include <vector>

// What mlpplot's two charts, of the progress lines and of a search table,
// share: the plotting area, the logarithmic value axis at its left, the
// runs' colours and the legend to its right.

// Text as SVG holds it: markup escaped, control characters as '?'.
std::string escaped(const std::string& text);

// printf of one number.
std::string format(const char* pattern, double value);

// A coordinate of a chart. Every one is finite by construction; should one
// not be, the chart is refused (Failure) rather than drawn wrong.
std::string at(double coordinate, const char* pattern = "%.2f");

// The plotting area; the legend, where there is one, to its right.
struct Area {
    static constexpr double kWidth = 800, kHeight = 480;
    static constexpr double kLeft = 90, kRight = 40, kTop = 50, kBottom = 60;
    static constexpr double kLegendWidth = 320;
};

// The value axis: whole decades, from the lowest value's down to the
// highest's up, over the height of the area.
struct ValueAxis {
    double decadeLo, decadeHi;  // log10 of the axis' ends
    double yOfDecade(double decade) const;
    double y(double value) const;
};

// The axis from the lowest to the highest value given, both positive.
ValueAxis valueAxisSpanning(double lo, double hi);

// The chart's start, the white ground and the title; the chart is
// Area::kWidth wide, and Area::kLegendWidth more with a legend.
std::string openSvg(bool withLegend, const std::string& title);

// The group that the charts' texts are written in.
inline constexpr const char* kTextGroup = "<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#222\">\n";

// The two axes' lines at the left and the bottom of the area.
std::string axisLines();

// The value axis' ticks: a grid line and a label at each of at most about
// eight decades.
std::string decadeTicks(const ValueAxis& axis);

// What the value axis shows, along it.
std::string valueAxisName(const std::string& name);

// The colour of the run or the curve at index i, in turn; the 11th takes
// the first again.
const char* runColour(size_t i);

struct Stroke {
    std::string colour;
    bool dashed = false;
};

struct LegendRow {
    Stroke stroke;  // no colour: a row of text alone
    std::string text;
    bool ringed = false;  // a ring in the stroke's colour in place of its line
    bool hollow = false;  // a hollow point in the stroke's colour in place of its line
};

// The legend's rows, from the top of the area down, beside it.
std::string legend(const std::vector<LegendRow>& rows);

#endif
