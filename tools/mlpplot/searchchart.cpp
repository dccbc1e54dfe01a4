// The search chart's axes (a decay of 0 apart), its curves, SD bars and
// ringed pick, and its legend.
#include "mlpplot/searchchart.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <vector>

#include "mlpplot/plotlog.h"
#include "mlpplot/svgparts.h"

namespace {

const char* const kPickColour = "#111";
const char* const kCutColour = "#777";

// Which of a combination's two numbers lies along the axis; the other
// tells its curve. The decay does, unless the search tried only one.
struct Sides {
    bool byDecay;
    double along(const SearchRow& row) const { return byDecay ? row.decay : static_cast<double>(row.hidden); }
    double curve(const SearchRow& row) const { return byDecay ? static_cast<double>(row.hidden) : row.decay; }
    std::string alongText(const SearchRow& row) const
    {
        return byDecay ? row.decayText : std::to_string(row.hidden);
    }
    std::string curveName(const SearchRow& row) const
    {
        return byDecay ? "--hidden " + std::to_string(row.hidden) : "--decay " + row.decayText;
    }
};

// The rows of the distinct values that side() gives, in ascending order,
// the first row of each.
template <typename Side>
std::vector<SearchRow> distinct(const std::vector<SearchRow>& rows, Side side)
{
    std::vector<SearchRow> kept;
    for (const SearchRow& row : rows)
        if (std::none_of(kept.begin(), kept.end(), [&](const SearchRow& k) { return side(k) == side(row); }))
            kept.push_back(row);
    std::sort(kept.begin(), kept.end(), [&](const SearchRow& a, const SearchRow& b) { return side(a) < side(b); });
    return kept;
}

// The horizontal axis: positive values on a logarithmic scale, a value of
// 0, which no log scale holds, at a place of its own to the left, past a
// break in the axis.
struct AlongAxis {
    static constexpr double kZeroX = Area::kLeft + 30;
    static constexpr double kBreakX = Area::kLeft + 55;
    bool zeroApart = false;
    double decadeLo = 0, decadeHi = 1;  // log10 of the positive values' span, one value's centred
    double x(double value) const
    {
        if (value == 0.0)
            return kZeroX;
        const double from = Area::kLeft + (zeroApart ? 80 : 30);
        const double to = Area::kWidth - Area::kRight - 30;
        return from + (std::log10(value) - decadeLo) / (decadeHi - decadeLo) * (to - from);
    }
};

AlongAxis alongAxis(const std::vector<SearchRow>& ticks, const Sides& sides)
{
    AlongAxis axis;
    std::vector<double> logs;
    for (const SearchRow& tick : ticks) {
        if (sides.along(tick) == 0.0)
            axis.zeroApart = true;
        else
            logs.push_back(std::log10(sides.along(tick)));
    }
    if (logs.empty())
        return axis;
    axis.decadeLo = logs.front();
    axis.decadeHi = logs.back();
    if (axis.decadeHi <= axis.decadeLo) {
        axis.decadeLo -= 0.5;
        axis.decadeHi += 0.5;
    }
    return axis;
}

bool drawnSpread(const SearchRow& row)
{
    return std::isfinite(row.spread) && std::isfinite(row.score + row.spread);
}

// The scores and the upper ends of their bars; the lower ends down to a
// decade below the lowest score, past which a bar runs off the axis.
ValueAxis scoreAxis(const std::vector<SearchRow>& rows)
{
    double lo = HUGE_VAL;
    double hi = 0.0;
    for (const SearchRow& row : rows) {
        if (!drawable(row.score))
            continue;
        lo = std::min(lo, row.score);
        hi = std::max(hi, drawnSpread(row) ? row.score + row.spread : row.score);
    }
    const double floor = lo / 10.0;
    for (const SearchRow& row : rows)
        if (drawable(row.score) && drawnSpread(row) && row.score - row.spread >= floor)
            lo = std::min(lo, row.score - row.spread);
    return valueAxisSpanning(lo, hi);
}

struct Frame {
    Sides sides;
    AlongAxis along;
    ValueAxis score;
    std::vector<SearchRow> ticks;   // a row of each value along the axis
    std::vector<SearchRow> curves;  // a row of each curve
    double x(const SearchRow& row) const
    {
        const double curve = static_cast<double>(curveIndex(row));
        const double count = static_cast<double>(curves.size());
        const double dodge = std::min(6.0, 36.0 / count);  // keeps the bars of one place apart
        return along.x(sides.along(row)) + (curve - (count - 1) / 2) * dodge;
    }
    double y(double value) const { return score.y(value); }
    size_t curveIndex(const SearchRow& row) const
    {
        size_t c = 0;
        while (sides.curve(curves[c]) != sides.curve(row))
            c++;
        return c;
    }
};

Frame frameFor(const SearchTable& table)
{
    Frame f;
    const auto decay = [](const SearchRow& row) { return row.decay; };
    f.sides.byDecay = distinct(table.rows, decay).size() > 1;
    const Sides sides = f.sides;
    f.ticks = distinct(table.rows, [&](const SearchRow& row) { return sides.along(row); });
    f.curves = distinct(table.rows, [&](const SearchRow& row) { return sides.curve(row); });
    f.along = alongAxis(f.ticks, sides);
    f.score = scoreAxis(table.rows);
    return f;
}

constexpr double kBottom = Area::kHeight - Area::kBottom;

// A tick at each value along the axis, labelled as the table gives it
// unless the label would run into the one before; the break past 0.
std::string alongTicks(const Frame& f)
{
    std::string svg;
    double labelEnd = -HUGE_VAL;
    for (const SearchRow& tick : f.ticks) {
        const double x = f.along.x(f.sides.along(tick));
        const std::string text = f.sides.alongText(tick);
        const double halfWidth = 3.5 * static_cast<double>(text.size());
        svg += "<line x1=\"" + at(x, "%.1f") + "\" y1=\"" + at(kBottom, "%.1f") + "\" x2=\"" + at(x, "%.1f") +
               "\" y2=\"" + at(kBottom + 5, "%.1f") + "\" stroke=\"#444\"/>\n";
        if (x - halfWidth < labelEnd + 6)
            continue;
        labelEnd = x + halfWidth;
        svg += "<text x=\"" + at(x, "%.1f") + "\" y=\"" + at(kBottom + 20, "%.1f") + "\" text-anchor=\"middle\">" +
               escaped(text) + "</text>\n";
    }
    return svg;
}

std::string axisBreak(const Frame& f)
{
    if (!f.along.zeroApart)
        return "";
    const double x = AlongAxis::kBreakX;
    return "<path d=\"M" + at(x - 5, "%.1f") + " " + at(kBottom, "%.1f") + " H" + at(x + 5, "%.1f") +
           "\" stroke=\"white\" stroke-width=\"3\"/>\n<path d=\"M" + at(x - 7, "%.1f") + " " + at(kBottom + 5, "%.1f") +
           " l4 -10 M" + at(x + 3, "%.1f") + " " + at(kBottom + 5, "%.1f") + " l4 -10\" stroke=\"#444\"/>\n";
}

// "CV Error" as a phrase: "CV error", "validation loss".
std::string scorePhrase(const std::string& scoreName)
{
    std::string phrase = scoreName;
    for (size_t i = phrase.rfind(' ') + 1; i < phrase.size(); i++)
        phrase[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(phrase[i])));
    if (phrase[0] == 'V')
        phrase[0] = 'v';
    return phrase;
}

bool byFolds(const SearchTable& table)
{
    return table.scoreName.compare(0, 2, "CV") == 0;
}

std::string axes(const Frame& f, const SearchTable& table)
{
    const std::string alongName =
        f.sides.byDecay ? std::string("decay (log scale") + (f.along.zeroApart ? "; 0 apart at the left)" : ")")
                        : "hidden units (log scale)";
    const std::string sum = byFolds(table) ? "a sum over a fold's held-out rows" : "a sum over the held-out rows";
    return axisLines() + axisBreak(f) + kTextGroup + decadeTicks(f.score) + alongTicks(f) + "<text x=\"" +
           at((Area::kLeft + Area::kWidth - Area::kRight) / 2, "%.1f") + "\" y=\"" + at(Area::kHeight - 15, "%.1f") +
           "\" text-anchor=\"middle\">" + alongName + "</text>\n" +
           valueAxisName(scorePhrase(table.scoreName) + ": " + sum) + "</g>\n";
}

// The bar of one SD either side of the score, capped at each end; one
// that reaches below the axis runs off it without a cap.
std::string spreadBar(const Frame& f, const SearchRow& row, const std::string& colour)
{
    const double x = f.x(row);
    const double top = f.y(row.score + row.spread);
    const double lower = row.score - row.spread;
    const bool capped = lower > 0.0 && f.y(lower) <= kBottom;
    const double bottom = capped ? f.y(lower) : kBottom;
    std::string path = "M" + at(x) + " " + at(top) + " V" + at(bottom) + " M" + at(x - 4) + " " + at(top) + " H" +
                       at(x + 4);
    if (capped)
        path += " M" + at(x - 4) + " " + at(bottom) + " H" + at(x + 4);
    return "<path d=\"" + path + "\" stroke=\"" + colour + "\" fill=\"none\"/>\n";
}

// A curve's rows that are drawn, along the axis in order.
std::vector<SearchRow> curveRows(const Frame& f, const SearchTable& table, const SearchRow& curve)
{
    std::vector<SearchRow> rows;
    for (const SearchRow& row : table.rows)
        if (f.sides.curve(row) == f.sides.curve(curve) && drawable(row.score))
            rows.push_back(row);
    std::sort(rows.begin(), rows.end(),
              [&](const SearchRow& a, const SearchRow& b) { return f.sides.along(a) < f.sides.along(b); });
    return rows;
}

std::string point(const Frame& f, const SearchRow& row)
{
    return at(f.x(row)) + "," + at(f.y(row.score));
}

// A point: filled, or hollow for a row cut short, whose score is the mean
// of fewer folds than the others'.
std::string pointMark(const Frame& f, const SearchRow& row, const std::string& colour)
{
    const std::string fill = row.cutShort() ? "white\" stroke=\"" + colour + "\" stroke-width=\"1.5" : colour;
    return "<circle cx=\"" + at(f.x(row)) + "\" cy=\"" + at(f.y(row.score)) + "\" r=\"3.5\" fill=\"" + fill + "\"/>\n";
}

// A curve: its line through the positive values along the axis, dashed
// across the break to 0; its bars and its points.
std::string curve(const Frame& f, const SearchTable& table, size_t c)
{
    const std::string colour = runColour(c);
    const std::vector<SearchRow> rows = curveRows(f, table, f.curves[c]);
    std::string svg;
    const bool fromZero = !rows.empty() && f.sides.along(rows.front()) == 0.0;
    if (fromZero && rows.size() > 1) {
        svg += "<polyline fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\"" +
               " points=\"" + point(f, rows[0]) + " " + point(f, rows[1]) + "\"/>\n";
    }
    std::string line;
    for (size_t i = fromZero ? 1 : 0; i < rows.size(); i++)
        line += (line.empty() ? "" : " ") + point(f, rows[i]);
    if (!line.empty())
        svg += "<polyline fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\" points=\"" + line + "\"/>\n";
    for (const SearchRow& row : rows)
        if (drawnSpread(row))
            svg += spreadBar(f, row, colour);
    for (const SearchRow& row : rows)
        svg += pointMark(f, row, colour);
    return svg;
}

std::string pickRing(const Frame& f, const SearchTable& table)
{
    if (table.picked < 0 || !drawable(table.rows[static_cast<size_t>(table.picked)].score))
        return "";
    const SearchRow& pick = table.rows[static_cast<size_t>(table.picked)];
    return "<circle cx=\"" + at(f.x(pick)) + "\" cy=\"" + at(f.y(pick.score)) + "\" r=\"8\" fill=\"none\" stroke=\"" +
           kPickColour + "\" stroke-width=\"2\"/>\n";
}

// No more curves are named than leave room for the rows after them, in
// the legend's rows beside the chart.
constexpr size_t kCurveRows = 18;
constexpr size_t kLegendRows = 27;

std::vector<LegendRow> curveRows(const Frame& f, size_t room)
{
    std::vector<LegendRow> rows;
    for (size_t c = 0; c < f.curves.size(); c++) {
        if (c + 1 == room && f.curves.size() > room) {
            rows.push_back({{}, "and " + std::to_string(f.curves.size() - c) + " more curves"});
            break;
        }
        rows.push_back({{runColour(c)}, f.sides.curveName(f.curves[c])});
    }
    return rows;
}

// "CV error 0.14 ± 0.19", as the table gives them.
std::string scoreText(const SearchTable& table, const SearchRow& row)
{
    std::string text = scorePhrase(table.scoreName) + " " + format("%.10g", row.score);
    if (table.hasSpread)
        text += " \u00b1 " + format("%.10g", row.spread);
    return text;
}

std::vector<LegendRow> pickRows(const SearchTable& table)
{
    if (table.picked < 0) {
        return {{{}, table.partial.empty() ? "none chosen" : "none chosen: cut short, " + table.partial}};
    }
    const SearchRow& pick = table.rows[static_cast<size_t>(table.picked)];
    return {{{kPickColour}, "chosen: " + combination(pick.hidden, pick.decayText), true},
            {{}, scoreText(table, pick)}};
}

// "1 of 5 folds", "1 to 3 of 5 folds": those the rows cut short had.
std::string foldsHad(const std::vector<SearchRow>& cut)
{
    const auto fewer = [](const SearchRow& a, const SearchRow& b) { return a.foldsHad < b.foldsHad; };
    const long long fewest = std::min_element(cut.begin(), cut.end(), fewer)->foldsHad;
    const long long most = std::max_element(cut.begin(), cut.end(), fewer)->foldsHad;
    return std::to_string(fewest) + (fewest == most ? "" : " to " + std::to_string(most)) + " of " +
           std::to_string(cut.front().folds) + " folds";
}

// The rows cut short: their points hollow, each the mean of the folds it
// had when it could no longer have the lowest score.
std::vector<LegendRow> cutRows(const SearchTable& table)
{
    std::vector<SearchRow> cut;
    std::copy_if(table.rows.begin(), table.rows.end(), std::back_inserter(cut),
                 [](const SearchRow& row) { return row.cutShort(); });
    if (cut.empty())
        return {};
    LegendRow hollow{{kCutColour}, std::to_string(cut.size()) + " of " + std::to_string(table.rows.size()) +
                                       " cut short, each the mean of the"};
    hollow.hollow = true;
    return {hollow, {{}, foldsHad(cut) + " it had before it was cut,"}, {{}, "which can only be higher than the pick's"}};
}

std::vector<LegendRow> noteRows(const SearchTable& table)
{
    std::vector<LegendRow> rows;
    if (byFolds(table))
        rows.push_back({{}, "points: the mean over the folds"});
    if (table.hasSpread)
        rows.push_back({{}, "bars: \u00b1 one SD across the folds"});
    const long undrawn = undrawnScores(table);
    if (undrawn > 0)
        rows.push_back({{}, std::to_string(undrawn) + " not drawn: a score of 0, nan or inf"});
    const std::vector<LegendRow> cut = cutRows(table);
    rows.insert(rows.end(), cut.begin(), cut.end());
    return rows;
}

}  // namespace

long undrawnScores(const SearchTable& table)
{
    return std::count_if(table.rows.begin(), table.rows.end(),
                         [](const SearchRow& row) { return !drawable(row.score); });
}

std::string searchChart(const SearchTable& table, const std::string& title)
{
    const Frame f = frameFor(table);
    std::string svg = openSvg(true, title) + axes(f, table);
    for (size_t c = 0; c < f.curves.size(); c++)
        svg += curve(f, table, c);
    svg += pickRing(f, table);
    std::vector<LegendRow> after;
    for (const std::vector<LegendRow>& more : {pickRows(table), noteRows(table)}) {
        if (!more.empty())
            after.push_back({{}, ""});
        after.insert(after.end(), more.begin(), more.end());
    }
    std::vector<LegendRow> rows = curveRows(f, std::min(kCurveRows, kLegendRows - after.size()));
    rows.insert(rows.end(), after.begin(), after.end());
    return svg + legend(rows) + "</svg>\n";
}
