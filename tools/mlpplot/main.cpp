// mlpplot: draws mlptrain's progress lines as an SVG line chart, the value
// on a logarithmic axis against the iteration, a curve for each run and
// for its validation values; or a search's table, the score against the
// decay.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "failure.h"
#include "mlpplot/chart.h"
#include "mlpplot/plotlog.h"
#include "mlpplot/searchchart.h"
#include "options.h"
#include "outputfile.h"
#include "data/quoting.h"

namespace {

const char* const kProgram = "mlpplot";

const char* const kUsage =
    "usage: mlpplot [--progress] LOG [OUTPUT.svg]\n"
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
    "A log that holds the table of a search (--hidden and --decay lists with --cv\n"
    "or --validation) is drawn as the search instead: the score against the decay,\n"
    "a curve for each hidden size, the SD across the folds as bars, the chosen\n"
    "combination ringed, a combination cut short (\"1 of 5 folds\") a hollow point;\n"
    "of several tables, the last.\n"
    "\n"
    "  --progress     draw the progress lines even where the log holds a search table\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "  --             the options end here\n";

// The notes on what the chart leaves out of the log.
void noteLeftOut(const PlotLog& plotLog, const std::string& log)
{
    const long scores = plotLog.drawsSearch() ? undrawnScores(plotLog.search) : 0;
    if (scores > 0) {
        std::fprintf(stderr, "%s: %s: left out %ld scores that are not positive numbers\n", kProgram,
                     shownName(log).c_str(), scores);
    }
    if (plotLog.searchTables > 1) {
        std::fprintf(stderr, "%s: %s: drew the last of %d search tables, at line %ld\n", kProgram,
                     shownName(log).c_str(), plotLog.searchTables, plotLog.search.line);
    }
    if (plotLog.leftOut > 0) {
        std::fprintf(stderr, "%s: %s: left out %ld values that are not positive numbers\n", kProgram,
                     shownName(log).c_str(), plotLog.leftOut);
    }
}

// Draws the chart of the log given, to the file given or, for none or "-",
// to stdout: its search table's, unless `progress` asks for its progress
// lines' or it holds none.
int plot(const std::string& log, const std::string& outputPath, bool progress)
{
    // The output is checked before anything is read or written.
    std::unique_ptr<OutputFile> output;
    if (!outputPath.empty() && outputPath != "-") {
        output = std::make_unique<OutputFile>(outputPath);
        require(output->problem().empty() && (log == "-" || output->refuseToReplace(log)), output->problem());
    }
    const PlotLog plotLog = readPlotLog(log, log == "-" ? "standard input" : shownName(log), progress);
    noteLeftOut(plotLog, log);
    const std::string title = "mlptrain: " + (log == "-" ? std::string("standard input") : log);
    const std::string svg = plotLog.drawsSearch() ? searchChart(plotLog.search, title) : chart(plotLog, title);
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
    bool progress = false;
    const std::vector<Option> options = {
        {"--progress", false, [&](const std::string&, const std::string&) { progress = true; }},
    };
    return runTool(kProgram, kUsage, [&] { return readCommandLine(argc, argv, options, 2); },
                   [&](const CommandLine& line) {
                       if (line.operands.empty())
                           throw UsageError{"give a LOG (a file, or '-' for standard input)"};
                       return plot(line.operands[0], line.operands.size() > 1 ? line.operands[1] : "", progress);
                   });
}
