// The progress chart's frame, its curves thinned to bins, the final values
// marked, and its legend.
#include "mlpplot/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "mlpplot/svgparts.h"

namespace {

// A step of 1, 2 or 5 times a power of ten, at least 1, that cuts the span
// into at most about eight parts.
unsigned long long niceStep(unsigned long long span)
{
    const double rough = static_cast<double>(span) / 8.0;
    if (rough <= 1.0)
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return static_cast<unsigned long long>(factor * power);
    return static_cast<unsigned long long>(10.0 * power);
}

// The chart's geometry: the plotting area and the two axes' ranges.
// Iterations are placed by their distance from the first, taken in
// integers, so that numbers beyond 2^53 still spread over the axis.
struct Frame : Area, ValueAxis {
    unsigned long long first, last;  // iterations
    double x(unsigned long long iteration) const
    {
        const double span = last > first ? static_cast<double>(last - first) : 1.0;
        return kLeft + static_cast<double>(iteration - first) / span * (kWidth - kLeft - kRight);
    }
};

// Where a run's final value is marked: at the value of its result line
// when the log holds one (the weights it ended with, which no progress line
// shows), else at its last progress value; at the end of its curve, or at
// its best validation value's iteration where the log names that of the
// weights it kept.
Point finalPoint(const Run& run)
{
    const Point& last = run.train.back();
    if (run.result.label.empty())
        return last;
    const bool kept = run.best.reported && run.best.placed;
    return {kept ? run.best.point.iteration : last.iteration, run.result.value};
}

// Whether a run's best validation value is marked where it lies.
bool markedBest(const Run& run)
{
    return run.best.placed && drawable(run.best.point.value);
}

Frame frameFor(const PlotLog& log)
{
    const Point& start = log.runs[0].train[0];
    Frame frame{};
    frame.first = frame.last = start.iteration;
    double lo = start.value;
    double hi = lo;
    const auto takeIn = [&](const Point& p) {
        frame.first = std::min(frame.first, p.iteration);
        frame.last = std::max(frame.last, p.iteration);
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    };
    for (const Run& run : log.runs) {
        std::for_each(run.train.begin(), run.train.end(), takeIn);
        std::for_each(run.validation.begin(), run.validation.end(), takeIn);
        if (drawable(finalPoint(run).value))
            takeIn(finalPoint(run));
        if (markedBest(run))
            takeIn(run.best.point);
    }
    static_cast<ValueAxis&>(frame) = valueAxisSpanning(lo, hi);
    return frame;
}

void writeAxes(std::string& svg, const Frame& f, const std::string& valueName)
{
    const std::string bottom = at(Frame::kHeight - Frame::kBottom, "%.1f");
    svg += axisLines() + kTextGroup + decadeTicks(f);
    const unsigned long long step = niceStep(f.last - f.first);
    // The first multiple of the step from the first iteration on; at most
    // about nine ticks follow, counted in integers (iterations are at most
    // 2^63 - 1, so no sum overflows).
    for (unsigned long long t = f.first + (step - f.first % step) % step; t <= f.last; t += step) {
        const std::string x = at(f.x(t), "%.1f");
        svg += "<line x1=\"" + x + "\" y1=\"" + bottom + "\" x2=\"" + x + "\" y2=\"" +
               at(Frame::kHeight - Frame::kBottom + 5, "%.1f") + "\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + x + "\" y=\"" + at(Frame::kHeight - Frame::kBottom + 20, "%.1f") +
               "\" text-anchor=\"middle\">" + std::to_string(t) + "</text>\n";
    }
    svg += "<text x=\"" + at((Frame::kLeft + Frame::kWidth - Frame::kRight) / 2, "%.1f") + "\" y=\"" +
           at(Frame::kHeight - 15, "%.1f") + "\" text-anchor=\"middle\">iteration</text>\n";
    svg += valueAxisName(valueName) + "</g>\n";
}

// No more bins than this are drawn: a long run's curve keeps its shape in
// a few thousand points, which any renderer draws.
constexpr size_t kMaxBins = 1000;

// The points to draw: all of them while they are few; otherwise the
// iterations cut into kMaxBins bins of equal count, and of each bin its
// first, lowest, highest and last point, in order. The global minimum and
// maximum and the final point are always among them.
std::vector<Point> thinned(const std::vector<Point>& points)
{
    if (points.size() <= 4 * kMaxBins)
        return points;
    const size_t binSize = (points.size() + kMaxBins - 1) / kMaxBins;
    std::vector<Point> kept;
    for (size_t start = 0; start < points.size(); start += binSize) {
        const size_t end = std::min(points.size(), start + binSize);
        size_t lowest = start;
        size_t highest = start;
        for (size_t i = start; i < end; i++) {
            if (points[i].value < points[lowest].value)
                lowest = i;
            if (points[i].value > points[highest].value)
                highest = i;
        }
        std::vector<size_t> chosen = {start, lowest, highest, end - 1};
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        for (size_t i : chosen)
            kept.push_back(points[i]);
    }
    return kept;
}

const char* const kTrainColour = "#1f6fb4";
const char* const kValidationColour = "#2f9e44";
const char* const kFinalColour = "#d9480f";
const char* const kKeyColour = "#444";

// The training and the validation curve of the run at index `run`.
Stroke trainStroke(const PlotLog& log, size_t run)
{
    return {log.runs.size() == 1 ? kTrainColour : runColour(run), false};
}

Stroke validationStroke(const PlotLog& log, size_t run)
{
    if (log.runs.size() == 1)
        return {kValidationColour, false};
    return {trainStroke(log, run).colour, true};  // dashed beside the run's training curve
}

std::string polyline(const Frame& f, const std::vector<Point>& points, const Stroke& stroke)
{
    std::string svg = "<polyline fill=\"none\" stroke=\"" + stroke.colour + "\" stroke-width=\"1.5\"" +
                      (stroke.dashed ? " stroke-dasharray=\"6 4\"" : "") + " points=\"";
    const std::vector<Point> drawn = thinned(points);
    for (size_t i = 0; i < drawn.size(); i++)
        svg += (i == 0 ? "" : " ") + at(f.x(drawn[i].iteration)) + "," + at(f.y(drawn[i].value));
    return svg + "\"/>\n";
}

// "final 0.0083 at iteration 590", or with the run's result line "final
// Train Error 0.0083".
std::string finalText(const Run& run)
{
    if (run.result.label.empty()) {
        return "final " + format("%.10g", run.train.back().value) + " at iteration " +
               std::to_string(run.train.back().iteration);
    }
    return "final " + run.result.label + " " + format("%.10g", run.result.value);
}

// "validation: best 2.5 at iteration 3", without its iteration where the
// log does not name it.
std::string bestValidationText(const Run& run)
{
    const Point& best = run.best.point;
    return "validation: best " + format("%.10g", best.value) +
           (run.best.placed ? " at iteration " + std::to_string(best.iteration) : "");
}

std::string circle(const Frame& f, const Point& p, const char* radius, const std::string& paint)
{
    return "<circle cx=\"" + at(f.x(p.iteration)) + "\" cy=\"" + at(f.y(p.value)) + "\" r=\"" + radius + "\" " +
           paint + "/>\n";
}

// The final value's mark, and its text beside it: the chart of one run
// without validation values.
std::string finalLabel(const Frame& f, const Run& run)
{
    const Point mark = finalPoint(run);
    const Point textAt = drawable(mark.value) ? mark : run.train.back();
    std::string svg;
    if (drawable(mark.value))
        svg += circle(f, mark, "4", std::string("fill=\"") + kFinalColour + "\"");
    return svg + "<text x=\"" + at(f.x(textAt.iteration)) + "\" y=\"" + at(f.y(textAt.value) - 10) +
           "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"end\" fill=\"" + kFinalColour + "\">" +
           escaped(finalText(run)) + "</text>\n";
}

// Each run's curves, its final value and its best validation value marked
// in the curve's colour; what they show is in the legend.
std::string runCurves(const Frame& f, const PlotLog& log)
{
    std::string svg;
    for (size_t r = 0; r < log.runs.size(); r++) {
        const Run& run = log.runs[r];
        const Stroke train = trainStroke(log, r);
        svg += polyline(f, run.train, train);
        if (!run.validation.empty())
            svg += polyline(f, run.validation, validationStroke(log, r));
        if (drawable(finalPoint(run).value))
            svg += circle(f, finalPoint(run), "3", "fill=\"" + train.colour + "\"");
        if (markedBest(run)) {
            svg += circle(f, run.best.point, "4",
                          "fill=\"white\" stroke=\"" + validationStroke(log, r).colour + "\" stroke-width=\"1.5\"");
        }
    }
    return svg;
}

// No more rows than fit beside the plotting area; the runs past them are
// counted in the last.
constexpr size_t kLegendRows = 24;

// Both curves are sums, over rows unequal in number (four to one with
// --validation 0.2), and so not to be compared height for height; the log
// counts neither, so the legend says what each is. One run's curves are
// named by their own strokes, several runs' by a neutral solid and dashed.
std::vector<LegendRow> keyRows(const PlotLog& log)
{
    if (!log.hasValidation())
        return {};
    const bool oneRun = log.runs.size() == 1;
    const Stroke train = oneRun ? trainStroke(log, 0) : Stroke{kKeyColour, false};
    const Stroke validation = oneRun ? validationStroke(log, 0) : Stroke{kKeyColour, true};
    return {{train, "training error: a sum over the rows trained on"},
            {validation, "validation error: a sum over the held-out rows"}};
}

// A run's rows; one run's take no strokes, which the key rows above show.
std::vector<LegendRow> runRows(const PlotLog& log, size_t r)
{
    const Run& run = log.runs[r];
    const bool keyed = log.runs.size() == 1 && log.hasValidation();
    const std::string name = run.name.empty() ? "train" : run.name;
    std::vector<LegendRow> rows = {{keyed ? Stroke{} : trainStroke(log, r), name + ": " + finalText(run)}};
    if (run.best.given)
        rows.push_back({keyed ? Stroke{} : validationStroke(log, r), bestValidationText(run)});
    return rows;
}

std::vector<LegendRow> legendRows(const PlotLog& log)
{
    std::vector<LegendRow> rows = keyRows(log);
    for (size_t r = 0; r < log.runs.size(); r++) {
        const std::vector<LegendRow> more = runRows(log, r);
        const size_t room = kLegendRows - (r + 1 < log.runs.size() ? 1 : 0);
        if (rows.size() + more.size() > room) {
            const size_t left = log.runs.size() - r;
            rows.push_back({{}, "and " + std::to_string(left) + " more run" + (left == 1 ? "" : "s")});
            break;
        }
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

}  // namespace

std::string chart(const PlotLog& log, const std::string& title)
{
    const Frame f = frameFor(log);
    const bool withLegend = log.runs.size() > 1 || log.hasValidation();
    std::string svg = openSvg(withLegend, title);
    writeAxes(svg, f, log.hasValidation() ? "error" : "training error");
    if (withLegend)
        svg += runCurves(f, log) + legend(legendRows(log));
    else
        svg += polyline(f, log.runs[0].train, {kTrainColour, false}) + finalLabel(f, log.runs[0]);
    svg += "</svg>\n";
    return svg;
}
