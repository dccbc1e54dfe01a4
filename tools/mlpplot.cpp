// mlpplot: draws mlptrain's progress lines as an SVG line chart, the value
// on a logarithmic axis against the iteration.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pending_file.h"

namespace {

const char* const kProgram = "mlpplot";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: mlpplot LOG [OUTPUT.svg]\n"
    "Reads the progress lines of mlptrain (\"Iteration=   1 Value=...\") from LOG,\n"
    "or from standard input when LOG is '-', and writes an SVG chart of the value\n"
    "against the iteration, the value on a logarithmic axis, to OUTPUT.svg or to\n"
    "standard output. Other lines are passed over.\n";

struct Point {
    long iteration;
    double value;
};

struct Curve {
    std::vector<Point> points;  // the values that a log axis can show
    long leftOut = 0;           // values that are not positive finite numbers
};

// "Iteration=%4d Value=%20.10lg", as mlptrain prints it.
bool parseProgressLine(const std::string& line, Point& point)
{
    // On false, point may already hold an iteration from the rejected line, so callers must not
    // use it.
    const char* text = line.c_str();
    const char* const prefix = "Iteration=";
    if (std::strncmp(text, prefix, std::strlen(prefix)) != 0)
        return false;
    char* end = nullptr;
    const char* number = text + std::strlen(prefix);
    // strtol reports a number out of range only through errno, which therefore has to be cleared
    // first.
    errno = 0;
    // strtol passes over leading blanks, which takes care of the padding in "Iteration=   1".
    point.iteration = std::strtol(number, &end, 10);
    if (end == number || errno == ERANGE || std::strncmp(end, " Value=", 7) != 0)
        return false;
    const char* value = end + 7;
    // strtod also reads "inf" and "nan"; readCurve sorts such values out, so they still count as
    // progress lines.
    point.value = std::strtod(value, &end);
    if (end == value)
        return false;
    // Allows the CR of a log with CRLF line ends; any other text after the value rejects the line.
    while (*end == ' ' || *end == '\r' || *end == '\n')
        end++;
    return *end == '\0';
}

// Returns at least one point, or throws. frameFor and chart rely on this when they take the first
// and last point.
Curve readCurve(const std::string& path)
{
    const bool standardInput = path == "-";
    FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "r");
    if (file == nullptr)
        throw Failure{path + ": cannot read: " + std::strerror(errno)};
    Curve curve;
    long progressLines = 0;
    std::string line;
    int c;
    // The second condition lets a last line without a line break through: at EOF it is parsed and
    // cleared, and the next round, with EOF again and an empty line, ends the loop.
    while ((c = std::getc(file)) != EOF || !line.empty()) {
        if (c != '\n' && c != EOF) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        Point point;
        if (parseProgressLine(line, point)) {
            progressLines++;
            if (std::isfinite(point.value) && point.value > 0.0)
                curve.points.push_back(point);
            else
                curve.leftOut++;
        }
        line.clear();
    }
    // Asked before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(file) != 0;
    if (!standardInput)
        std::fclose(file);
    if (failed)
        throw Failure{path + ": cannot read: " + std::strerror(errno)};
    // Counts the left-out values too, so a log without progress lines gets a different message
    // from one whose values cannot be drawn.
    if (progressLines == 0)
        throw Failure{path + ": no progress lines (\"Iteration=... Value=...\") to plot"};
    if (curve.points.empty())
        throw Failure{path + ": no progress value is a positive number, which a log axis needs"};
    return curve;
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Control characters, which XML 1.0 mostly forbids, become '?'. The cast keeps the bytes
        // of UTF-8 characters intact: as a signed char they would be negative and count as below
        // 0x20.
        default: out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
        }
    }
    return out;
}

// The pattern must take exactly one double; a result longer than 63 characters is cut off.
std::string format(const char* pattern, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// A step of 1, 2 or 5 times a power of ten that cuts the span into at most
// about eight parts.
double niceStep(double span)
{
    // The span must be positive for the logarithm, which frameFor ensures. For a span of 100,
    // rough is 12.5 and power 10; 10 is too small, so the step is 20 and gives five parts.
    const double rough = span / 8.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return factor * power;
    // Reached when rough lies above 5 times the power: a span of 50 gives 6.25, and so a step of
    // 10.
    return 10.0 * power;
}

// The chart's geometry: the plotting area and the two axes' ranges.
struct Frame {
    // The svg and rect elements in chart repeat this size as literal text, so the two must change
    // together.
    static constexpr double kWidth = 800, kHeight = 480;
    static constexpr double kLeft = 90, kRight = 40, kTop = 50, kBottom = 60;
    double xMin, xMax;        // iterations
    double decadeLo, decadeHi;  // log10 of the value axis' ends
    // Maps xMin to 90 and xMax to 760. The two must differ, or this divides by zero.
    double x(double iteration) const
    {
        return kLeft + (iteration - xMin) / (xMax - xMin) * (kWidth - kLeft - kRight);
    }
    // SVG's y grows downwards, so the top decade maps to 50 and the bottom one to 420. With
    // decades -2 to 0, the value 0.1 lands halfway, at 235. The value must be positive.
    double y(double value) const
    {
        return kTop + (decadeHi - std::log10(value)) / (decadeHi - decadeLo) * (kHeight - kTop - kBottom);
    }
};

Frame frameFor(const Curve& curve)
{
    Frame frame{};
    // The range comes from the first and last points, not from a search, and so relies on the
    // iterations rising through the log.
    frame.xMin = static_cast<double>(curve.points.front().iteration);
    frame.xMax = static_cast<double>(curve.points.back().iteration);
    // A single point would give an empty range; widening it to 1 keeps x() and niceStep from
    // dividing by zero or taking the logarithm of zero.
    if (frame.xMax <= frame.xMin)
        frame.xMax = frame.xMin + 1;
    double lo = curve.points[0].value;
    double hi = lo;
    for (const Point& p : curve.points) {
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    // Rounds outwards to whole decades: values from 0.003 to 0.4 give -3 and 0, an axis from 0.001
    // to 1.
    frame.decadeLo = std::floor(std::log10(lo));
    frame.decadeHi = std::ceil(std::log10(hi));
    // Happens when all the values are the same power of ten: for 0.01 both ends are -2, and the
    // upper one becomes -1.
    if (frame.decadeHi <= frame.decadeLo)
        frame.decadeHi = frame.decadeLo + 1;
    return frame;
}

void writeAxes(std::string& svg, const Frame& f)
{
    const std::string bottom = format("%.1f", Frame::kHeight - Frame::kBottom);
    const std::string right = format("%.1f", Frame::kWidth - Frame::kRight);
    svg += "<g stroke=\"#444\" fill=\"none\"><path d=\"M" + format("%.1f", Frame::kLeft) + " " +
           format("%.1f", Frame::kTop) + " V" + bottom + " H" + right + "\"/></g>\n";
    svg += "<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#222\">\n";
    // A whole number of decades, so that each label is a power of ten, with at most eight parts:
    // 20 decades give 2.5, rounded up to 3.
    const double decadeStep = std::max(1.0, std::ceil((f.decadeHi - f.decadeLo) / 8.0));
    for (double k = f.decadeLo; k <= f.decadeHi; k += decadeStep) {
        const std::string y = format("%.1f", f.y(std::pow(10.0, k)));
        svg += "<line x1=\"" + format("%.1f", Frame::kLeft - 5) + "\" y1=\"" + y + "\" x2=\"" + right + "\" y2=\"" +
               y + "\" stroke=\"#ddd\"/>\n";
        svg += "<text x=\"" + format("%.1f", Frame::kLeft - 8) + "\" y=\"" + y +
               "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + format("%g", std::pow(10.0, k)) +
               "</text>\n";
    }
    const double step = niceStep(f.xMax - f.xMin);
    // Starts at the first multiple of the step not below xMin: for iterations 1 to 100 the step is
    // 20 and the ticks stand at 20, 40, 60, 80 and 100.
    for (double t = std::ceil(f.xMin / step) * step; t <= f.xMax; t += step) {
        const std::string x = format("%.1f", f.x(t));
        svg += "<line x1=\"" + x + "\" y1=\"" + bottom + "\" x2=\"" + x + "\" y2=\"" +
               format("%.1f", Frame::kHeight - Frame::kBottom + 5) + "\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + x + "\" y=\"" + format("%.1f", Frame::kHeight - Frame::kBottom + 20) +
               "\" text-anchor=\"middle\">" + format("%.0f", t) + "</text>\n";
    }
    svg += "<text x=\"" + format("%.1f", (Frame::kLeft + Frame::kWidth - Frame::kRight) / 2) + "\" y=\"" +
           format("%.1f", Frame::kHeight - 15) + "\" text-anchor=\"middle\">iteration</text>\n";
    svg += "<text transform=\"translate(20 " + format("%.1f", (Frame::kTop + Frame::kHeight - Frame::kBottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">training error (log scale)</text>\n</g>\n";
}

std::string chart(const Curve& curve, const std::string& title)
{
    const Frame f = frameFor(curve);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"480\" viewBox=\"0 0 800 480\">\n";
    svg += "<rect width=\"800\" height=\"480\" fill=\"white\"/>\n";
    // The title holds the log's path, which may contain characters that XML reserves.
    svg += "<text x=\"400\" y=\"28\" font-family=\"sans-serif\" font-size=\"16\" text-anchor=\"middle\">" +
           escaped(title) + "</text>\n";
    // SVG paints in document order, so the grid has to come before the curve to lie beneath it.
    writeAxes(svg, f);
    svg += "<polyline fill=\"none\" stroke=\"#1f6fb4\" stroke-width=\"1.5\" points=\"";
    for (size_t i = 0; i < curve.points.size(); i++) {
        svg += (i == 0 ? "" : " ") + format("%.2f", f.x(static_cast<double>(curve.points[i].iteration))) + "," +
               format("%.2f", f.y(curve.points[i].value));
    }
    svg += "\"/>\n";
    const Point& last = curve.points.back();
    const std::string lx = format("%.2f", f.x(static_cast<double>(last.iteration)));
    const std::string ly = format("%.2f", f.y(last.value));
    // Also makes a curve of one point visible, as a polyline with a single point draws no line.
    svg += "<circle cx=\"" + lx + "\" cy=\"" + ly + "\" r=\"4\" fill=\"#d9480f\"/>\n";
    // Anchored at its end, the label runs left from the last point, which lies at the right edge
    // of the plot. The white stroke, painted first, keeps it readable across the curve.
    svg += "<text x=\"" + lx + "\" y=\"" + format("%.2f", f.y(last.value) - 10) +
           "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"end\" fill=\"#d9480f\" "
           "stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\">final " +
           format("%.10g", last.value) + " at iteration " + std::to_string(last.iteration) + "</text>\n";
    svg += "</svg>\n";
    return svg;
}

void writeFile(const std::string& path, const std::string& text)
{
    PendingFile file(path);
    file.write(text);
    file.commit();
}

void writeOutput(const std::string& text)
{
    // The flush brings out an error that buffering would hide until exit, such as a full disk,
    // while it can still be reported.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw Failure{std::string("cannot write the output: ") + std::strerror(errno)};
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A lone "-" means standard input and is let through by the size test; anything longer that
    // starts with '-' is taken as an unknown option.
    if (argc < 2 || argc > 3 || (first.size() > 1 && first[0] == '-')) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    try {
        const Curve curve = readCurve(first);
        if (curve.leftOut > 0) {
            // Goes to stderr because stdout may be carrying the SVG.
            std::fprintf(stderr, "%s: %s: left out %ld values that are not positive numbers\n", kProgram,
                         first.c_str(), curve.leftOut);
        }
        // The whole chart is built before any output is started, so a log that is refused leaves
        // an existing output file as it was.
        const std::string svg = chart(curve, "mlptrain: " + (first == "-" ? std::string("standard input") : first));
        if (argc == 3)
            writeFile(argv[2], svg);
        else
            writeOutput(svg);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", kProgram, failure.message.c_str());
        return kExitFailure;
    }
    return 0;
}
