// mlpplot: draws mlptrain's progress lines as an SVG line chart, the value
// on a logarithmic axis against the iteration.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure.h"
#include "numbers.h"
#include "options.h"
#include "outputfile.h"
#include "quoting.h"

namespace {

const char* const kProgram = "mlpplot";

const char* const kUsage =
    "usage: mlpplot LOG [OUTPUT.svg]\n"
    "Reads the progress lines of mlptrain (\"Iteration=   1 Value=...\") from LOG,\n"
    "or from standard input when LOG is '-', and writes an SVG chart of the value\n"
    "against the iteration, the value on a logarithmic axis, to OUTPUT.svg or to\n"
    "standard output. Other lines are passed over.\n"
    "\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "  --             the options end here\n";

struct Point {
    unsigned long long iteration;
    double value;
};

struct Curve {
    std::vector<Point> points;  // the values that a log axis can show
    long leftOut = 0;           // values that are not positive finite numbers
};

// No progress line is longer; the rest of a longer line is passed over
// unread, so a log of one endless line costs no memory.
constexpr size_t kMaxLineLength = 256;

std::string afterBlanks(const std::string& text, size_t from)
{
    const size_t start = text.find_first_not_of(' ', from);
    return start == std::string::npos ? "" : text.substr(start);
}

// "Iteration=%4lld Value=%20.10lg", as mlptrain prints it.
bool parseProgressLine(std::string line, Point& point)
{
    const std::string prefix = "Iteration=";
    const std::string separator = " Value=";
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string rest = afterBlanks(line, prefix.size());
    const size_t split = rest.find(separator);
    long long iteration = 0;
    if (split == std::string::npos || !readInteger(rest.substr(0, split), iteration) || iteration < 0)
        return false;
    point.iteration = static_cast<unsigned long long>(iteration);
    return readDouble(afterBlanks(rest, split + separator.size()), point.value);
}

void addLine(const std::string& line, Curve& curve, long& progressLines)
{
    Point point;
    if (!parseProgressLine(line, point))
        return;
    progressLines++;
    if (std::isfinite(point.value) && point.value > 0.0)
        curve.points.push_back(point);
    else
        curve.leftOut++;
}

// Hands every line of the log to addLine. A line longer than any progress
// line is passed over unread; a NUL byte ends the reading as a binary file.
void readLines(FILE* file, const std::string& name, Curve& curve, long& progressLines)
{
    std::string line;
    bool tooLong = false;
    long lineNumber = 1;
    int c;
    while ((c = std::getc(file)) != EOF || !line.empty()) {
        if (c == '\0')
            throw Failure{name + ":" + std::to_string(lineNumber) + ": a NUL byte: this is a binary file, not a log"};
        if (c != '\n' && c != EOF) {
            tooLong = tooLong || line.size() >= kMaxLineLength;
            if (!tooLong)
                line.push_back(static_cast<char>(c));
            continue;
        }
        if (!tooLong)
            addLine(line, curve, progressLines);
        line.clear();
        tooLong = false;
        lineNumber++;
    }
}

Curve readCurve(const std::string& path)
{
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : shownName(path);
    FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "r");
    if (file == nullptr)
        throw Failure{name + ": cannot read: " + std::strerror(errno)};
    std::unique_ptr<FILE, int (*)(FILE*)> closer(standardInput ? nullptr : file, std::fclose);
    Curve curve;
    long progressLines = 0;
    readLines(file, name, curve, progressLines);
    if (std::ferror(file) != 0)
        throw Failure{name + ": cannot read: " + std::strerror(errno)};
    if (progressLines == 0)
        throw Failure{name + ": no progress lines (\"Iteration=... Value=...\") to plot"};
    if (curve.points.empty())
        throw Failure{name + ": no progress value is a positive number, which a log axis needs"};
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
        default: out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
        }
    }
    return out;
}

std::string format(const char* pattern, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// A coordinate of the chart. Every one is finite by construction; should one
// not be, the chart is refused rather than drawn wrong.
std::string at(double coordinate, const char* pattern = "%.2f")
{
    if (!std::isfinite(coordinate))
        throw Failure{"cannot draw the chart: a coordinate is not a finite number"};
    return format(pattern, coordinate);
}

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

// "1e-05", "100"; beyond the range of normal doubles, "1e-324".
std::string decadeLabel(double decade)
{
    if (decade >= -307 && decade <= 308)
        return format("%g", std::pow(10.0, decade));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "1e%+03d", static_cast<int>(decade));
    return buffer;
}

// The chart's geometry: the plotting area and the two axes' ranges.
// Iterations are placed by their distance from the first, taken in
// integers, so that numbers beyond 2^53 still spread over the axis.
struct Frame {
    static constexpr double kWidth = 800, kHeight = 480;
    static constexpr double kLeft = 90, kRight = 40, kTop = 50, kBottom = 60;
    unsigned long long first, last;  // iterations
    double decadeLo, decadeHi;       // log10 of the value axis' ends
    double x(unsigned long long iteration) const
    {
        const double span = last > first ? static_cast<double>(last - first) : 1.0;
        return kLeft + static_cast<double>(iteration - first) / span * (kWidth - kLeft - kRight);
    }
    double yOfDecade(double decade) const
    {
        return kTop + (decadeHi - decade) / (decadeHi - decadeLo) * (kHeight - kTop - kBottom);
    }
    double y(double value) const { return yOfDecade(std::log10(value)); }
};

Frame frameFor(const Curve& curve)
{
    Frame frame{};
    frame.first = frame.last = curve.points[0].iteration;
    double lo = curve.points[0].value;
    double hi = lo;
    for (const Point& p : curve.points) {
        frame.first = std::min(frame.first, p.iteration);
        frame.last = std::max(frame.last, p.iteration);
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    frame.decadeLo = std::floor(std::log10(lo));
    frame.decadeHi = std::ceil(std::log10(hi));
    if (frame.decadeHi <= frame.decadeLo)
        frame.decadeHi = frame.decadeLo + 1;
    return frame;
}

void writeAxes(std::string& svg, const Frame& f)
{
    const std::string bottom = at(Frame::kHeight - Frame::kBottom, "%.1f");
    const std::string right = at(Frame::kWidth - Frame::kRight, "%.1f");
    svg += "<g stroke=\"#444\" fill=\"none\"><path d=\"M" + at(Frame::kLeft, "%.1f") + " " +
           at(Frame::kTop, "%.1f") + " V" + bottom + " H" + right + "\"/></g>\n";
    svg += "<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#222\">\n";
    // At most about eight decades are labelled, and never more than the
    // few hundred that doubles span.
    const double decadeStep = std::max(1.0, std::ceil((f.decadeHi - f.decadeLo) / 8.0));
    for (double k = f.decadeLo; k <= f.decadeHi; k += decadeStep) {
        const std::string y = at(f.yOfDecade(k), "%.1f");
        svg += "<line x1=\"" + at(Frame::kLeft - 5, "%.1f") + "\" y1=\"" + y + "\" x2=\"" + right + "\" y2=\"" +
               y + "\" stroke=\"#ddd\"/>\n";
        svg += "<text x=\"" + at(Frame::kLeft - 8, "%.1f") + "\" y=\"" + y +
               "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + decadeLabel(k) + "</text>\n";
    }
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
    svg += "<text transform=\"translate(20 " + at((Frame::kTop + Frame::kHeight - Frame::kBottom) / 2, "%.1f") +
           ") rotate(-90)\" text-anchor=\"middle\">training error (log scale)</text>\n</g>\n";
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

std::string chart(const Curve& curve, const std::string& title)
{
    const Frame f = frameFor(curve);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"480\" viewBox=\"0 0 800 480\">\n";
    svg += "<rect width=\"800\" height=\"480\" fill=\"white\"/>\n";
    svg += "<text x=\"400\" y=\"28\" font-family=\"sans-serif\" font-size=\"16\" text-anchor=\"middle\">" +
           escaped(title) + "</text>\n";
    writeAxes(svg, f);
    svg += "<polyline fill=\"none\" stroke=\"#1f6fb4\" stroke-width=\"1.5\" points=\"";
    const std::vector<Point> drawn = thinned(curve.points);
    for (size_t i = 0; i < drawn.size(); i++)
        svg += (i == 0 ? "" : " ") + at(f.x(drawn[i].iteration)) + "," + at(f.y(drawn[i].value));
    svg += "\"/>\n";
    const Point& last = curve.points.back();
    const std::string lx = at(f.x(last.iteration));
    const std::string ly = at(f.y(last.value));
    svg += "<circle cx=\"" + lx + "\" cy=\"" + ly + "\" r=\"4\" fill=\"#d9480f\"/>\n";
    svg += "<text x=\"" + lx + "\" y=\"" + at(f.y(last.value) - 10) +
           "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"end\" fill=\"#d9480f\">final " +
           format("%.10g", last.value) + " at iteration " + std::to_string(last.iteration) + "</text>\n";
    svg += "</svg>\n";
    return svg;
}

// Draws the chart of the log given, to the file given or to stdout.
int plot(const std::string& log, const std::string& outputPath)
{
    // The output is checked before anything is read or written.
    std::unique_ptr<OutputFile> output;
    if (!outputPath.empty()) {
        output = std::make_unique<OutputFile>(outputPath);
        require(output->problem().empty() && (log == "-" || output->refuseToReplace(log)), output->problem());
    }
    const Curve curve = readCurve(log);
    if (curve.leftOut > 0) {
        std::fprintf(stderr, "%s: %s: left out %ld values that are not positive numbers\n", kProgram,
                     shownName(log).c_str(), curve.leftOut);
    }
    const std::string svg = chart(curve, "mlptrain: " + (log == "-" ? std::string("standard input") : log));
    if (!output)
        return printOut(svg);
    std::string problem;
    require(output->write(svg), output->problem());
    require(commitAll({output.get()}, problem), problem);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return runTool(kProgram, kUsage, [&] { return readCommandLine(argc, argv, {}, 2); }, [](const CommandLine& line) {
        if (line.operands.empty())
            throw UsageError{"give a LOG (a file, or '-' for standard input)"};
        return plot(line.operands[0], line.operands.size() > 1 ? line.operands[1] : "");
    });
}
