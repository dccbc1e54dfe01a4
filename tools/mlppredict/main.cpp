// mlppredict: applies a network saved by mlptrain --save to the patterns of
// a data file and prints its output for each, then, when the file has
// targets, the error lines that mlptrain prints for a test file.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "datafile.h"
#include "dataset.h"
#include "failure.h"
#include "mlpproblem.h"
#include "network.h"
#include "numbers.h"
#include "options.h"
#include "outputfile.h"
#include "quoting.h"

namespace {

const char* const kProgram = "mlppredict";

const char* const kUsage =
    "usage: mlppredict [OPTIONS] NETWORK DATA_FILE\n"
    "Applies a network written by mlptrain --save to every pattern of DATA_FILE\n"
    "(scaled as the network's training file was, when it was) and prints one line\n"
    "per pattern: the network's output, with 17 significant digits. When the file\n"
    "has targets, the lines 'Test  Error:' and 'Class Error:' follow, as mlptrain\n"
    "prints them for a test file.\n"
    "\n"
    "  --no-targets   DATA_FILE holds inputs only: d, n, then n patterns of d values\n"
    "  --classes      also print, beside each output, the nearest training class\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "  --             the options end here (they may also follow the files)\n";

struct Options {
    bool targets = true;
    bool classes = false;
    std::string network;
    std::string data;
};

// The options, or the help or version asked for instead.
CommandLine parseArguments(int argc, char** argv, Options& options)
{
    const CommandLine line = readCommandLine(
        argc, argv,
        {
            {"--no-targets", false, [&](const std::string&, const std::string&) { options.targets = false; }},
            {"--classes", false, [&](const std::string&, const std::string&) { options.classes = true; }},
        },
        2, "give a NETWORK and a DATA_FILE");
    if (line.request == Request::Run) {
        options.network = line.operands[0];
        options.data = line.operands[1];
    }
    return line;
}

SavedNetwork loadNetwork(const std::string& path)
{
    SavedNetwork network;
    NetworkFileReport report;
    if (!readNetworkFile(path.c_str(), network, report))
        throw Failure{problemAt(path, report.line, report.problem)};
    return network;
}

void loadData(const Options& options, const SavedNetwork& network, Dataset& data)
{
    DataFileLayout layout;
    layout.targets = options.targets;
    DataFileReport report;
    if (!readDataFile(options.data.c_str(), data, report, layout))
        throw Failure{problemAt(options.data, report.line, report.problem)};
    if (report.ignoredValues > 0) {
        std::fprintf(stderr, "%s: %s\n", kProgram,
                     problemAt(options.data, report.ignoredLine, "warning: " + ignoredValuesWarning(report)).c_str());
    }
    if (data.dimension() < network.inputs) {
        throw Failure{problemAt(options.data, report.headerLine,
                                "the patterns have fewer inputs (" + std::to_string(data.dimension()) +
                                    ") than the network (" + std::to_string(network.inputs) + ")")};
    }
    network.scaling.apply(data);
}

// The network's lines for every pattern, then, with targets, its errors
// computed as mlptrain computes them for a test file.
std::string predictions(const Options& options, const SavedNetwork& saved, Dataset& data)
{
    // The network's size comes from a training set: one of its dimension.
    Dataset shape;
    shape.setData({std::vector<double>(saved.inputs, 0.0)}, {0.0});
    MlpProblem network(saved.hidden, &shape);
    network.setWeights(saved.weights);
    const ClassIndex classes(saved.classes);
    std::string text;
    for (double output : network.getOutputs(&data))
        text += exactNumber(output) + (options.classes ? " " + exactNumber(classes.nearest(output)) : "") + "\n";
    if (options.targets) {
        char line[64];
        std::snprintf(line, sizeof line, "Test  Error: %20.10lg\n", network.getTestError(&data));
        text += line;
        std::snprintf(line, sizeof line, "Class Error: %20.2lf%%\n", network.getClassTestError(&data));
        text += line;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    return runTool(kProgram, kUsage, [&] { return parseArguments(argc, argv, options); }, [&](const CommandLine&) {
        const SavedNetwork network = loadNetwork(options.network);
        Dataset data;
        loadData(options, network, data);
        return printOut(predictions(options, network, data));
    });
}
