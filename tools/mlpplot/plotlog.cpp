// The log read line by line: progress, run and result lines parsed, runs cut
// apart, overlong lines passed over.
#include "mlpplot/plotlog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "failure.h"
#include "mlpplot/logtext.h"
#include "data/numbers.h"

namespace {

// No line that mlpplot reads is longer; the rest of a longer line is
// passed over unread, so a log of one endless line costs no memory.
constexpr size_t kMaxLineLength = 256;

std::string afterBlanks(const std::string& text, size_t from)
{
    const size_t start = text.find_first_not_of(' ', from);
    return start == std::string::npos ? "" : text.substr(start);
}

struct ProgressLine {
    Point train{};
    bool hasValidation = false;
    double validation = 0.0;
};

// "Iteration=%4lld Value=%20.10lg", or with --validation
// "Iteration=%4lld Value=%20.10lg Validation=%20.10lg".
bool parseProgressLine(const std::string& line, ProgressLine& progress)
{
    const std::string prefix = "Iteration=";
    const std::string separator = " Value=";
    const std::string validationSeparator = " Validation=";
    if (!startsWith(line, prefix))
        return false;
    const std::string rest = afterBlanks(line, prefix.size());
    const size_t split = rest.find(separator);
    long long iteration = 0;
    if (split == std::string::npos || !readInteger(rest.substr(0, split), iteration) || iteration < 0)
        return false;
    progress.train.iteration = static_cast<unsigned long long>(iteration);
    const std::string values = afterBlanks(rest, split + separator.size());
    const size_t second = values.find(validationSeparator);
    progress.hasValidation = second != std::string::npos;
    if (progress.hasValidation &&
        !readDouble(afterBlanks(values, second + validationSeparator.size()), progress.validation))
        return false;
    return readDouble(values.substr(0, second), progress.train.value);
}

// "Run %d (seed %u)", as mlptrain --runs begins each run; the name is the
// line's text, "run 2 (seed 8)".
bool parseRunLine(const std::string& line, std::string& name)
{
    const std::string prefix = "Run ";
    const std::string separator = " (seed ";
    if (!startsWith(line, prefix) || line.back() != ')')
        return false;
    const size_t split = line.find(separator);
    long long number = 0;
    long long seed = 0;
    if (split == std::string::npos || !readInteger(line.substr(prefix.size(), split - prefix.size()), number) ||
        number < 1)
        return false;
    const size_t seedStart = split + separator.size();
    if (!readInteger(line.substr(seedStart, line.size() - 1 - seedStart), seed) || seed < 0)
        return false;
    name = "run " + line.substr(prefix.size());
    return true;
}

// "LABEL: VALUE", one of the labels given; `label` is the one found.
bool parseLabelledValue(const std::string& line, std::initializer_list<const char*> labels, std::string& label,
                        double& value)
{
    for (const char* candidate : labels) {
        const std::string prefix = std::string(candidate) + ":";
        if (startsWith(line, prefix) && readDouble(afterBlanks(line, prefix.size()), value)) {
            label = candidate;
            return true;
        }
    }
    return false;
}

// "Train Error: %20.10lg", a classifier's "Train Loss: %21.10lg".
bool parseResultLine(const std::string& line, ResultValue& result)
{
    return parseLabelledValue(line, {"Train Error", "Train Loss"}, result.label, result.value);
}

// "Validation Error: %15.10lg", a classifier's "Validation Loss: %16.10lg".
bool parseValidationLine(const std::string& line, double& value)
{
    std::string label;
    return parseLabelledValue(line, {"Validation Error", "Validation Loss"}, label, value);
}

// "Best Iteration: %17lld".
bool parseBestIterationLine(const std::string& line, unsigned long long& iteration)
{
    const std::string prefix = "Best Iteration:";
    long long number = 0;
    if (!startsWith(line, prefix) || !readInteger(afterBlanks(line, prefix.size()), number) || number < 0)
        return false;
    iteration = static_cast<unsigned long long>(number);
    return true;
}

// The lowest validation value as early stopping keeps it: a number
// replaces no number, and only a lower number replaces a number.
bool lowerValidation(double value, const BestValidation& best)
{
    return !best.given || value < best.point.value || (std::isnan(best.point.value) && !std::isnan(value));
}

// Takes the log's lines in order. A run begins at a "Run" line, or at a
// progress line after a result line (logs written one after the other),
// and ends at its result line; the validation lines that follow it are
// still its own.
class LogReader {
public:
    explicit LogReader(const std::string& name) : tables_(name) {}

    void add(std::string line, long number)
    {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (tables_.add(line, number))
            return;
        ProgressLine progress;
        std::string name;
        ResultValue result;
        double validation = 0.0;
        unsigned long long bestIteration = 0;
        if (parseProgressLine(line, progress)) {
            addProgress(progress);
        } else if (parseRunLine(line, name)) {
            runs_.push_back(Run{name, {}, {}, {}, {}});
            running_ = true;
        } else if (running_ && parseResultLine(line, result)) {
            runs_.back().result = result;
            running_ = false;
        } else if (ended() && parseValidationLine(line, validation)) {
            addValidationResult(validation, runs_.back().best);
        } else if (ended() && parseBestIterationLine(line, bestIteration)) {
            addBestIteration(bestIteration, runs_.back().best);
        }
    }

    PlotLog finish(const std::string& name, bool progress)
    {
        tables_.finish();
        if (tables_.tables() > 0 && !progress)
            return searchLog(name);
        if (progressLines_ == 0)
            throw Failure{name + ": no progress lines (\"Iteration=... Value=...\") to plot"};
        PlotLog log;
        log.leftOut = leftOut_;
        for (Run& run : runs_)
            if (!run.train.empty())
                log.runs.push_back(std::move(run));
        if (log.runs.empty())
            throw Failure{name + ": no progress value is a positive number, which a log axis needs"};
        for (size_t i = 0; i < log.runs.size() && log.runs.size() > 1; i++)
            if (log.runs[i].name.empty())
                log.runs[i].name = "run " + std::to_string(i + 1);
        return log;
    }

private:
    PlotLog searchLog(const std::string& name) const
    {
        PlotLog log;
        log.search = tables_.last();
        log.searchTables = tables_.tables();
        const std::vector<SearchRow>& rows = log.search.rows;
        if (std::none_of(rows.begin(), rows.end(), [](const SearchRow& row) { return drawable(row.score); })) {
            throw Failure{name + ":" + std::to_string(log.search.line) + ": no " + log.search.scoreName +
                          " in the search table is a positive number, which a log axis needs"};
        }
        return log;
    }

    void addProgress(const ProgressLine& progress)
    {
        if (!running_)
            runs_.push_back(Run{});
        running_ = true;
        progressLines_++;
        Run& run = runs_.back();
        addPoint(progress.train, run.train);
        if (!progress.hasValidation)
            return;
        const Point validation{progress.train.iteration, progress.validation};
        addPoint(validation, run.validation);
        if (lowerValidation(validation.value, run.best))
            run.best = {true, false, true, validation};
    }

    // The last run has given its result line.
    bool ended() const { return !running_ && !runs_.empty(); }

    static void addValidationResult(double value, BestValidation& best)
    {
        if (!best.reported)
            best = {true, true, false, {0, value}};
    }

    // A run that measured no number kept its last weights, not those of the
    // iteration its line names.
    static void addBestIteration(unsigned long long iteration, BestValidation& best)
    {
        if (best.reported && !best.placed && !std::isnan(best.point.value)) {
            best.placed = true;
            best.point.iteration = iteration;
        }
    }

    void addPoint(const Point& point, std::vector<Point>& curve)
    {
        if (drawable(point.value))
            curve.push_back(point);
        else
            leftOut_++;
    }

    SearchTableReader tables_;
    std::vector<Run> runs_;
    bool running_ = false;  // a run has begun and not yet given its result
    long progressLines_ = 0;
    long leftOut_ = 0;
};

// Hands every line of the log to the reader. A line longer than any line
// it reads is passed over unread; a NUL byte ends the reading as a binary
// file.
void readLines(FILE* file, const std::string& name, LogReader& reader)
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
            reader.add(line, lineNumber);
        line.clear();
        tooLong = false;
        lineNumber++;
    }
}

}  // namespace

bool PlotLog::hasValidation() const
{
    for (const Run& run : runs)
        if (run.best.given)
            return true;
    return false;
}

PlotLog readPlotLog(const std::string& path, const std::string& name, bool progress)
{
    const bool standardInput = path == "-";
    FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "r");
    if (file == nullptr)
        throw Failure{name + ": cannot read: " + std::strerror(errno)};
    std::unique_ptr<FILE, int (*)(FILE*)> closer(standardInput ? nullptr : file, std::fclose);
    LogReader reader(name);
    readLines(file, name, reader);
    if (std::ferror(file) != 0)
        throw Failure{name + ": cannot read: " + std::strerror(errno)};
    return reader.finish(name, progress);
}

bool drawable(double value)
{
    return std::isfinite(value) && value > 0.0;
}
