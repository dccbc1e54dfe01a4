// mlpplot: draws mlptrain's progress lines as an SVG line chart, the value
// on a logarithmic axis against the iteration, a curve for each run and
// for its validation values.
#include <cstdio>
#include <memory>
#include <string>

#include "failure.h"
#include "mlpplot/chart.h"
#include "mlpplot/plotlog.h"
#include "options.h"
#include "outputfile.h"
#include "quoting.h"

namespace {

const char* const kProgram = "mlpplot";

const char* const kUsage =
    "usage: mlpplot LOG [OUTPUT.svg]\n"
    "Reads the progress lines of mlptrain (\"Iteration=   1 Value=...\") from LOG,\n"
    "or from standard input when LOG is '-', and writes an SVG chart of the value\n"
    "against the iteration, the value on a logarithmic axis, to OUTPUT.svg, or to\n"
    "standard output when OUTPUT.svg is '-' or not given. Each run of --runs is\n"
    "its own curve, and the validation values of --validation (\"... Validation=\")\n"
    "a curve beside it; a legend names them and says that both are sums, the one\n"
    "over the rows trained on, the other over the held-out rows, which the log\n"
    "does not count. The final value is the \"Train Error:\" (\"Train Loss:\")\n"
    "line's and the best validation value the \"Validation Error:\"\n"
    "(\"Validation Loss:\") line's, at the iteration of \"Best Iteration:\", where\n"
    "the log holds them. Other lines are passed over.\n"
    "\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "  --             the options end here\n";

// Draws the chart of the log given, to the file given or, for none or "-",
// to stdout.
int plot(const std::string& log, const std::string& outputPath)
{
    // The output is checked before anything is read or written.
    std::unique_ptr<OutputFile> output;
    if (!outputPath.empty() && outputPath != "-") {
        output = std::make_unique<OutputFile>(outputPath);
        require(output->problem().empty() && (log == "-" || output->refuseToReplace(log)), output->problem());
    }
    const PlotLog plotLog = readPlotLog(log, log == "-" ? "standard input" : shownName(log));
    if (plotLog.leftOut > 0) {
        std::fprintf(stderr, "%s: %s: left out %ld values that are not positive numbers\n", kProgram,
                     shownName(log).c_str(), plotLog.leftOut);
    }
    const std::string svg = chart(plotLog, "mlptrain: " + (log == "-" ? std::string("standard input") : log));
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
