// The shared pieces as SVG: escaped text, coordinates, the decade ticks and
// the legend's rows.
#include "mlpplot/svgparts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "failure.h"

namespace {

// "1e-05", "100"; beyond the range of normal doubles, "1e-324".
std::string decadeLabel(double decade)
{
    // Past these bounds the power is no longer a normal double: 10 to the 309 is infinity and 10
    // to the -324 is 0, so the label is written from the exponent itself. The ends can lie there,
    // as valueAxisSpanning rounds outward.
    if (decade >= -307 && decade <= 308)
        return format("%g", std::pow(10.0, decade));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "1e%+03d", static_cast<int>(decade));
    return buffer;
}

const char* const kRunColours[] = {"#1f6fb4", "#d9480f", "#2f9e44", "#c2255c", "#7048e8",
                                   "#0c8599", "#e67700", "#5c940d", "#862e9c", "#495057"};

}  // namespace

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Each character is replaced once as it is read, so the '&' of an entity written here is
        // not escaped again.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative,
        // fall below 0x20 and turn into '?'. Tabs and line breaks do become '?'.
        default: out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
        }
    }
    return out;
}

std::string format(const char* pattern, double value)
{
    char buffer[64];
    // The pattern must take exactly one double; a result longer than 63 characters is cut.
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string at(double coordinate, const char* pattern)
{
    if (!std::isfinite(coordinate))
        throw Failure{"cannot draw the chart: a coordinate is not a finite number"};
    return format(pattern, coordinate);
}

double ValueAxis::yOfDecade(double decade) const
{
    // SVG's y grows downward, so the highest decade lies at the top, 50, and the lowest at 420. On
    // an axis from -3 to 1, decade -1 falls at 50 + 2/4 * 370 = 235. The two ends must differ.
    return Area::kTop + (decadeHi - decade) / (decadeHi - decadeLo) * (Area::kHeight - Area::kTop - Area::kBottom);
}

double ValueAxis::y(double value) const
{
    // The value must be positive: 0 gives an infinite position and a negative one NaN, both of
    // which at() refuses.
    return yOfDecade(std::log10(value));
}

ValueAxis valueAxisSpanning(double lo, double hi)
{
    ValueAxis axis{std::floor(std::log10(lo)), std::ceil(std::log10(hi))};
    // Values from 0.02 to 3 span decades -2 to 1. When both are the same power of ten, floor and
    // ceil agree, and one decade is added so that yOfDecade does not divide by zero.
    if (axis.decadeHi <= axis.decadeLo)
        axis.decadeHi = axis.decadeLo + 1;
    return axis;
}

std::string openSvg(bool withLegend, const std::string& title)
{
    // The width is 800, or 1120 with a legend. The title stays centred at 400, over the plotting
    // area and not the whole picture.
    const std::string width = format("%.0f", Area::kWidth + (withLegend ? Area::kLegendWidth : 0));
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"480\" viewBox=\"0 0 " + width +
           " 480\">\n";
    svg += "<rect width=\"" + width + "\" height=\"480\" fill=\"white\"/>\n";
    svg += "<text x=\"400\" y=\"28\" font-family=\"sans-serif\" font-size=\"16\" text-anchor=\"middle\">" +
           escaped(title) + "</text>\n";
    // The svg element is left open, so the caller appends the chart's parts and then the closing
    // tag.
    return svg;
}

std::string axisLines()
{
    return "<g stroke=\"#444\" fill=\"none\"><path d=\"M" + at(Area::kLeft, "%.1f") + " " + at(Area::kTop, "%.1f") +
           " V" + at(Area::kHeight - Area::kBottom, "%.1f") + " H" + at(Area::kWidth - Area::kRight, "%.1f") +
           "\"/></g>\n";
}

std::string decadeTicks(const ValueAxis& axis)
{
    const std::string right = at(Area::kWidth - Area::kRight, "%.1f");
    std::string svg;
    // At most about eight decades are labelled, and never more than the
    // few hundred that doubles span.
    const double decadeStep = std::max(1.0, std::ceil((axis.decadeHi - axis.decadeLo) / 8.0));
    // A span of 10 decades gives a step of 2 and six ticks. A span of 9 also steps by 2, so the
    // top end gets no tick. Ends and step are whole numbers, which keeps k exact as it adds up.
    for (double k = axis.decadeLo; k <= axis.decadeHi; k += decadeStep) {
        const std::string y = at(axis.yOfDecade(k), "%.1f");
        svg += "<line x1=\"" + at(Area::kLeft - 5, "%.1f") + "\" y1=\"" + y + "\" x2=\"" + right + "\" y2=\"" + y +
               "\" stroke=\"#ddd\"/>\n";
        svg += "<text x=\"" + at(Area::kLeft - 8, "%.1f") + "\" y=\"" + y +
               "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + decadeLabel(k) + "</text>\n";
    }
    return svg;
}

std::string valueAxisName(const std::string& name)
{
    // The middle of the area is (50 + 480 - 60) / 2 = 235. Moving before rotating turns the text
    // about its own anchor.
    return "<text transform=\"translate(20 " + at((Area::kTop + Area::kHeight - Area::kBottom) / 2, "%.1f") +
           ") rotate(-90)\" text-anchor=\"middle\">" + escaped(name) + " (log scale)</text>\n";
}

const char* runColour(size_t i)
{
    // The divisor follows the array, so a colour added there lengthens the cycle.
    return kRunColours[i % std::size(kRunColours)];
}

std::string legend(const std::vector<LegendRow>& rows)
{
    const double sampleFrom = Area::kWidth - Area::kRight + 20;
    const double sampleTo = sampleFrom + 24;
    std::string svg = kTextGroup;
    double y = Area::kTop;
    for (const LegendRow& row : rows) {
        const std::string yText = at(y, "%.1f");
        // A ring wins over a hollow point, and either over a line; a row with neither and no
        // colour gets its text alone. The text starts at the same x in each case, so the rows line
        // up.
        if (row.ringed) {
            svg += "<circle cx=\"" + at((sampleFrom + sampleTo) / 2, "%.1f") + "\" cy=\"" + yText +
                   "\" r=\"6\" fill=\"none\" stroke=\"" + row.stroke.colour + "\" stroke-width=\"2\"/>\n";
        } else if (row.hollow) {
            svg += "<circle cx=\"" + at((sampleFrom + sampleTo) / 2, "%.1f") + "\" cy=\"" + yText +
                   "\" r=\"3.5\" fill=\"white\" stroke=\"" + row.stroke.colour + "\" stroke-width=\"1.5\"/>\n";
        } else if (!row.stroke.colour.empty()) {
            svg += "<line x1=\"" + at(sampleFrom, "%.1f") + "\" y1=\"" + yText + "\" x2=\"" + at(sampleTo, "%.1f") +
                   "\" y2=\"" + yText + "\" stroke=\"" + row.stroke.colour + "\" stroke-width=\"1.5\"" +
                   (row.stroke.dashed ? " stroke-dasharray=\"6 4\"" : "") + "/>\n";
        }
        svg += "<text x=\"" + at(sampleTo + 6, "%.1f") + "\" y=\"" + yText + "\" dominant-baseline=\"middle\">" +
               escaped(row.text) + "</text>\n";
        y += 16;
    }
    // This closes the group that kTextGroup opened, which gives the rows their font.
    return svg + "</g>\n";
}
