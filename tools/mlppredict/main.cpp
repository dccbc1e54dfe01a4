// mlppredict: applies a network saved by mlptrain --save to the patterns of
// a data file or a table and prints what it predicts for each: a regression
// network's output, a classifier's class name and, asked, the probability
// of every class. When the patterns have targets, the error lines that
// mlptrain prints for a test file follow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "problems/classifierproblem.h"
#include "csv.h"
#include "data/datafile.h"
#include "data/dataset.h"
#include "data/ensemble.h"
#include "failure.h"
#include "problems/mlpproblem.h"
#include "data/network.h"
#include "data/numbers.h"
#include "options.h"
#include "data/quoting.h"
#include "tablepatterns.h"

namespace {

const char* const kProgram = "mlppredict";

const char* const kUsage =
    "usage: mlppredict [OPTIONS] NETWORK DATA_FILE\n"
    "       mlppredict --describe NETWORK\n"
    "Applies a network written by mlptrain --save to every pattern of DATA_FILE, a\n"
    "data file or a table (scaled as the network's training patterns were, when\n"
    "they were), and prints one line per pattern: a regression network's output,\n"
    "with 17 significant digits; a classifier's most probable class, by its name\n"
    "(a CSV field). When the patterns have targets, the lines 'Test  Error:' and\n"
    "'Class Error:' follow, or 'Test  Loss:' and 'Class Error:' for a classifier,\n"
    "as mlptrain prints them for a test file ('Class Error:' only for a network\n"
    "that keeps its training classes). A network trained with --scale-target has\n"
    "its outputs mapped back to the targets' units first.\n"
    "\n"
    "  --no-targets   DATA_FILE holds inputs only: d, n, then n patterns of d values\n"
    "                 (a table: the network's input columns only)\n"
    "  --classes      a regression network: also print, beside each output, the\n"
    "                 nearest training class (a classifier prints its class already);\n"
    "                 for a network that keeps its training classes only\n"
    "  --proba        a classifier: also print the probability of every class, in\n"
    "                 the network's order of the classes: NAME,P0,P1,...\n"
    "  --describe     print what NETWORK is and how it was made, and predict nothing\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "  --             the options end here (they may also follow the files)\n"
    "\n"
    "A file whose name ends in .csv or .tsv is a table (RFC 4180 fields), as every\n"
    "file is with --csv. A network trained on a table with a header row takes a\n"
    "table with one by its column names (any order, other columns left out), the\n"
    "target its target column when there is one; otherwise the table holds the\n"
    "network's inputs, or one column more: the target, a class name or number for\n"
    "a classifier. Words and missing cells are taken as training took them. The\n"
    "output is then a CSV table, a header row ('output', or 'predicted' and with\n"
    "--proba the class names) and a row per data row, and the error lines go to\n"
    "stderr.\n"
    "\n"
    "Table options, as mlpdata has them (COL: a header name or a 1-based number):\n"
    "  --csv                  DATA_FILE is a table, whatever its name\n"
    "  --header, --no-header  whether the first row names the columns (guessed)\n"
    "  --target COL           the target column (default: the last, or the network's;\n"
    "                         a network of several targets takes its own by name)\n"
    "  --ignore COL[,COL...]  columns to leave out, such as an id\n"
    "  --delimiter C          the field separator ('tab' for tabs; guessed)\n"
    "  --keep-first           keep a first column of row names as an input\n"
    "  --drop-missing         leave out the rows with a missing value in a column\n"
    "                         used: they get no output row\n"
    "  --unknown-level P      a word that the network's training rows did not hold:\n"
    "                         refuse (the default) or zero (the column's inputs 0)\n"
    "  --keep COL[,COL...]    copy these columns, such as an id, into the output,\n"
    "                         before the prediction (default: a first column of row\n"
    "                         names, as R writes them, when there is one)\n";

struct Options {
    bool describe = false;
    bool targets = true;
    bool classes = false;
    bool proba = false;
    std::vector<std::string> keep;  // --keep's columns; empty: the row names, if any
    TableRequest table;
    std::string network;
    std::string data;
};

// --describe's one operand; a second one is ignored, as operands beyond a
// program's count are.
CommandLine describeLine(CommandLine line, Options& options)
{
    if (line.operands.empty())
        throw UsageError{"--describe: give a NETWORK"};
    if (line.operands.size() > 1) {
        line.ignored.insert(line.ignored.begin(), line.operands.back());
        line.operands.pop_back();
    }
    options.network = line.operands[0];
    return line;
}

// The options, or the help or version asked for instead.
CommandLine parseArguments(int argc, char** argv, Options& options)
{
    using Value = const std::string&;
    std::vector<Option> all{
        {"--no-targets", false, [&](Value, Value) { options.targets = false; }},
        {"--classes", false, [&](Value, Value) { options.classes = true; }},
        {"--proba", false, [&](Value, Value) { options.proba = true; }},
        {"--keep", true, [&](Value, Value v) { options.keep = commaList(v); }},
        {"--describe", false, [&](Value, Value) { options.describe = true; }},
        unknownLevelOption(options.table.columns),
    };
    for (Option& option : tableOptions(options.table, true))
        all.push_back(std::move(option));
    CommandLine line = readCommandLine(argc, argv, all, 2);
    if (line.request == Request::Run && options.describe)
        return describeLine(line, options);
    if (line.request == Request::Run && line.operands.size() < 2)
        throw UsageError{"give a NETWORK and a DATA_FILE"};
    if (line.request == Request::Run && !options.targets && !options.table.columns.target.empty())
        throw UsageError{"--no-targets reads the inputs only; --target names a target"};
    if (line.request == Request::Run) {
        options.network = line.operands[0];
        options.data = line.operands[1];
        if ((tableOptionGiven(options.table) || !options.keep.empty()) && !isTablePath(options.table, options.data)) {
            throw UsageError{"the table options are for a table (a name ending in .csv or .tsv, or --csv); " +
                             shownName(options.data) + " is not one"};
        }
    }
    return line;
}

int classCount(const SavedNetwork& network)
{
    return static_cast<int>(network.classNames.size());
}

SavedNetwork readNetwork(const Options& options)
{
    SavedNetwork network;
    NetworkFileReport report;
    if (!readNetworkFile(options.network.c_str(), network, report))
        throw Failure{problemAt(options.network, report.line, report.problem)};
    return network;
}

SavedNetwork loadNetwork(const Options& options)
{
    const SavedNetwork network = readNetwork(options);
    if (options.classes && !network.classifier && network.classes.empty()) {
        throw Failure{shownName(options.network) +
                      ": the network keeps no training classes for --classes to name: its training targets were "
                      "not a handful of values (at most " + std::to_string(kMostTargetClasses) +
                      ", with two patterns each on average)"};
    }
    if (options.proba && !network.classifier) {
        throw Failure{shownName(options.network) +
                      ": a regression network has no class probabilities (--proba needs a network trained "
                      "with --task classify)"};
    }
    return network;
}

// --- a data file ------------------------------------------------------------

void loadDataFile(const Options& options, const SavedNetwork& network, Dataset& data)
{
    DataFileLayout layout;
    layout.targets = options.targets;
    if (network.classifier && options.targets)
        layout.classLimit = classCount(network);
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
}

// --- a table ----------------------------------------------------------------

// A name as a CSV field: in quotes, its quotes doubled, when it holds what
// would split the field or be trimmed from it.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\" \t\r\n") == std::string::npos)
        return text;
    std::string field = "\"";
    for (char c : text)
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

// What a table's output rows start with: the kept columns.
struct Input {
    std::string header;               // their names, each with its comma
    std::vector<std::string> fields;  // of each pattern, each with its comma
};

// One way of taking the table's patterns, tried before its notes are said.
struct Take {
    bool taken = false;
    TablePatterns patterns;
    CsvReport report;
};

Take tryTake(const std::string& path, const CsvTable& table, const ColumnChoice& choice)
{
    Take take;
    take.taken = takePatterns(path, table, choice, take.patterns, take.report);
    return take;
}

void sayNotes(const CsvReport& report)
{
    for (const std::string& note : report.notes)
        std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
}

// The take, its notes said; a Failure when it was refused.
TablePatterns accepted(const Take& take)
{
    sayNotes(take.report);
    require(take.taken, take.report.problem);
    return take.patterns;
}

std::string columns(size_t count)
{
    return std::to_string(count) + (count == 1 ? " column" : " columns");
}

// inputs: the network's input columns, which a data file's network has one
// of for each input.
std::string widthProblem(const std::string& path, size_t used, size_t inputs, const SavedNetwork& network,
                         const Options& options)
{
    const std::string bare = columns(inputs) + " (the inputs only)";
    const std::string withTarget = columns(inputs + 1) + " (the inputs and the target)";
    const std::string takes = !options.targets                     ? bare + " with --no-targets"
                              : !options.table.columns.target.empty() ? withTarget + " with --target"
                                                                      : bare + " or " + withTarget;
    const char* hint = used > inputs + 1 ? "; --ignore leaves out columns such as an id" : "";
    const char* noun = network.columns.empty() ? " input" : " input column";
    return placeIn(path, 0) + "the table has " + columns(used) + " after those left out; the network has " +
           std::to_string(inputs) + noun + (inputs == 1 ? "" : "s") + " and takes " + takes + hint;
}

// A classifier's targets given as numbers must be its class numbers.
void checkClassNumbers(const std::string& path, const TablePatterns& patterns, int classes)
{
    for (size_t i = 0; i < patterns.targets.size(); i++) {
        const std::string problem = classNumberProblem(patterns.targets[i], classes);
        if (!problem.empty())
            throw Failure{placeIn(path, patterns.lines[i]) + problem};
    }
}

// Whether the classifier's classes are named 0, 1, ...: trained on class
// numbers, which a table's numbers then are. A classifier of other names
// reads a target of numbers as names, and refuses those it lacks, as
// mlptrain does: a table's numbering of names need not be the network's.
bool namedByNumber(const SavedNetwork& network)
{
    for (size_t k = 0; k < network.classNames.size(); k++)
        if (network.classNames[k] != std::to_string(k))
            return false;
    return true;
}

// The patterns of a table with its target: a classifier's class names
// become the network's class numbers, a regression network has none.
TablePatterns withTargets(const std::string& path, const CsvTable& table, const ColumnChoice& choice,
                          const Take& probe, const SavedNetwork& network)
{
    if (probe.patterns.classes.empty() && (!network.classifier || namedByNumber(network))) {
        const TablePatterns patterns = accepted(probe);
        if (network.classifier)
            checkClassNumbers(path, patterns, classCount(network));
        return patterns;
    }
    if (!network.classifier) {
        throw Failure{placeIn(path, 0) +
                      "the target column holds class names, and a regression network predicts numbers "
                      "(--ignore leaves the column out)"};
    }
    ColumnChoice named = choice;
    named.knownClasses = network.classNames;
    return accepted(tryTake(path, table, named));
}

// Paired by name, the columns the network does not take are left out
// already: --ignore may only name a column the table has, and none the
// network takes.
void checkIgnoredByName(const Options& options, const SavedNetwork& network, const CsvTable& table)
{
    for (const std::string& col : options.table.columns.ignore) {
        const std::string& name = table.names[columnNamed(options.data, table, col)];
        const bool input = std::any_of(network.columns.begin(), network.columns.end(),
                                       [&](const InputColumn& column) { return column.name == name; });
        if (input)
            throw Failure{placeIn(options.data, 1) + "--ignore: column " + quoted(name) +
                          " is an input column of the network, which cannot predict without it"};
    }
}

// Whether the table has a column of one of the network's targets: then it
// must have every one.
bool holdsATarget(const SavedNetwork& network, const CsvTable& table)
{
    for (int k = 0; k < targetCount(network); k++) {
        const std::string name = targetName(network, k);
        if (!name.empty() && std::find(table.names.begin(), table.names.end(), name) != table.names.end())
            return true;
    }
    return false;
}

// A table paired with the network's columns by name: its target is the
// network's target column (or --target's), when it has it; false when it
// has none.
bool takeByName(const Options& options, const SavedNetwork& network, const CsvTable& table, ColumnChoice choice,
                TablePatterns& patterns)
{
    checkIgnoredByName(options, network, table);
    const bool hasTarget = holdsATarget(network, table);
    choice.noTarget = !options.targets || (choice.target.empty() && !hasTarget);
    if (!choice.target.empty())
        choice.trainingTarget.clear();
    else
        for (int k = 1; k < targetCount(network); k++)
            choice.moreTargets.push_back(targetName(network, k));
    const Take take = tryTake(options.data, table, choice);
    if (choice.noTarget) {
        patterns = accepted(take);
        return false;
    }
    patterns = withTargets(options.data, table, choice, take, network);
    return true;
}

// The table's patterns, its inputs the network's and, when it has one
// column more, the target (or the --target column); false when it has no
// target. Paired by position, the table's count of columns says which it
// is, so that a cell it refuses is said of the reading that fits.
bool takeTable(const Options& options, const SavedNetwork& network, const CsvTable& table,
               TablePatterns& patterns)
{
    const std::string& path = options.data;
    ColumnChoice choice = options.table.columns;
    choice.oneRow = true;
    // A network of a data file takes numbers by position.
    choice.knownColumns = network.columns.empty() ? plainColumns(static_cast<size_t>(network.inputs)) : network.columns;
    choice.trainingTarget = network.targetName;
    if (pairsByName(table, choice))
        return takeByName(options, network, table, choice, patterns);
    const size_t inputs = choice.knownColumns->size();
    const size_t used = usedColumnCount(path, table, choice);
    if (options.targets && used == inputs + 1) {
        patterns = withTargets(path, table, choice, tryTake(path, table, choice), network);
        return true;
    }
    ColumnChoice bare = choice;
    bare.noTarget = true;
    if (choice.target.empty() && usedColumnCount(path, table, bare) == inputs) {
        patterns = accepted(tryTake(path, table, bare));
        return false;
    }
    throw Failure{widthProblem(path, used, inputs, network, options)};
}

// The columns copied into the output: --keep's, or the row names.
std::vector<size_t> keptColumns(const Options& options, const CsvTable& table)
{
    std::vector<size_t> kept;
    for (const std::string& col : options.keep)
        kept.push_back(columnNamed(options.data, table, col));
    if (options.keep.empty() && !options.table.columns.keepFirst && holdsRowNames(table))
        kept.push_back(0);
    return kept;
}

// Each pattern's kept cells, as the fields that start its output row. The
// patterns are the table's rows in order, less those left out.
std::vector<std::string> keptFields(const CsvTable& table, const std::vector<size_t>& columns,
                                    const TablePatterns& patterns)
{
    std::vector<std::string> fields(patterns.lines.size());
    if (columns.empty())
        return fields;
    size_t row = 0;
    for (size_t i = 0; i < patterns.lines.size(); i++) {
        while (table.rows[row].line != patterns.lines[i])
            row++;
        for (size_t c : columns)
            fields[i] += csvField(table.rows[row].fields[c]) + ",";
    }
    return fields;
}

// Reads the table into data and what each output row starts with into
// input; whether it has targets.
bool loadTable(const Options& options, const SavedNetwork& network, Dataset& data, Input& input)
{
    CsvTable table;
    CsvReport report;
    const bool read = readCsvTable(options.data, options.table.csv, table, report);
    sayNotes(report);
    require(read, report.problem);
    const std::vector<size_t> kept = keptColumns(options, table);
    TablePatterns patterns;
    const bool targets = takeTable(options, network, table, patterns);
    toDataset(patterns, data);
    for (size_t c : kept)
        input.header += csvField(table.names[c]) + ",";
    input.fields = keptFields(table, kept, patterns);
    return targets;
}

// --- the predictions --------------------------------------------------------

// What the network says of the patterns: a table's header row, a line per
// pattern, and with targets the error lines (without their line ends).
struct Prediction {
    std::string header;
    std::vector<std::string> lines;
    std::vector<std::string> errors;
    std::string warning;  // for stderr; empty when there is none
};

std::string resultLine(const char* format, double value)
{
    char line[64];
    std::snprintf(line, sizeof line, format, unsignedNaN(value));
    return line;
}

// An ensemble's errors, from its averaged predictions, as mlptrain
// computes them; false for one network, whose problem computes its own.
bool ensembleErrors(const SavedNetwork& saved, const Dataset& data, double& error, double& classError)
{
    if (memberCount(saved) == 1)
        return false;
    const EnsembleScore score = ensembleScore(saved, data);
    error = score.error;
    classError = score.classError;
    return true;
}

// The errors of a test file as mlptrain computes them: one network's by
// its problem, from its outputs mapped back when its targets were mapped.
void regressionErrors(const SavedNetwork& saved, Dataset& data, double& error, double& classError)
{
    if (ensembleErrors(saved, data, error, classError))
        return;
    Dataset shape;
    shapeOf(saved, shape);
    MlpProblem network(saved.hidden, &shape, saved.outputBias);
    network.setActivation(saved.activation);
    network.setWeights(saved.weights);
    if (saved.target.empty()) {
        error = network.getTestError(&data);
        classError = network.getClassTestError(&data);
        return;
    }
    const std::vector<double> outputs = network.getOutputs(&data);
    error = saved.target.squaredError(outputs, data);
    classError = saved.target.classError(outputs, data);
}

// A column per target, named after it ("output K" for a data file's
// target, which has no name), a pattern's K outputs a line; with targets
// the squared errors summed over every target.
Prediction severalTargets(const SavedNetwork& saved, const Dataset& data, bool targets, const std::string& separator)
{
    const int k = targetCount(saved);
    Prediction prediction;
    for (int t = 0; t < k; t++) {
        const std::string name = targetName(saved, t);
        prediction.header += (t == 0 ? "" : ",") + (name.empty() ? "output" + std::to_string(t + 1) : csvField(name));
    }
    prediction.header += "\n";
    const std::vector<double> outputs = averagedOutputs(saved, data);
    for (size_t i = 0; i < outputs.size(); i += static_cast<size_t>(k)) {
        std::string line;
        for (size_t t = 0; t < static_cast<size_t>(k); t++)
            line += (t == 0 ? "" : separator) + exactNumber(outputs[i + t]);
        prediction.lines.push_back(line);
    }
    if (targets)
        prediction.errors.push_back(resultLine("Test  Error: %20.10lg", squaredErrors(TargetMaps(), outputs, data)));
    return prediction;
}

// The outputs and, with targets, the errors as mlptrain computes them for a
// test file; with --classes each output's nearest class after separator.
Prediction regression(const Options& options, const SavedNetwork& saved, Dataset& data, bool targets,
                      const std::string& separator)
{
    if (targetCount(saved) > 1)
        return severalTargets(saved, data, targets, separator);
    const ClassIndex classes(saved.classes);
    Prediction prediction;
    prediction.header = options.classes ? "output,class\n" : "output\n";
    const std::vector<double> outputs = averagedOutputs(saved, data);
    for (double output : outputs)
        prediction.lines.push_back(exactNumber(output) +
                                   (options.classes ? separator + exactNumber(classes.nearest(output)) : ""));
    if (targets) {
        double error = 0.0;
        double classError = 0.0;
        regressionErrors(saved, data, error, classError);
        prediction.errors.push_back(resultLine("Test  Error: %20.10lg", error));
        if (!saved.classes.empty())
            prediction.errors.push_back(resultLine("Class Error: %20.2lf%%", classError));
    }
    return prediction;
}

std::string classlessWarning(long long patterns)
{
    const std::string count = std::to_string(patterns) + (patterns == 1 ? " pattern has" : " patterns have");
    return "warning: " + count + " no class (an empty name): the network's logits are not finite numbers there "
           "(are its weights too large?)";
}

// As regressionErrors, a classifier's loss and class error.
void classifierErrors(const SavedNetwork& saved, const Dataset& data, double& loss, double& classError)
{
    if (ensembleErrors(saved, data, loss, classError))
        return;
    Dataset shape;
    shapeOf(saved, shape);
    ClassifierProblem network(saved.hidden, classCount(saved), &shape);
    network.setActivation(saved.activation);
    network.setWeights(saved.weights);
    loss = network.getTestLoss(&data);
    classError = network.getClassTestError(&data);
}

// The most probable class of every pattern and with --proba every class's
// probability; with targets the summed cross-entropy and the class error.
Prediction classification(const Options& options, const SavedNetwork& saved, const Dataset& data, bool targets)
{
    const int k = classCount(saved);
    Prediction prediction;
    prediction.header = "predicted";
    for (const std::string& name : saved.classNames)
        prediction.header += options.proba ? "," + csvField(name) : "";
    prediction.header += "\n";
    const std::vector<double> probabilities = averagedProbabilities(saved, data);
    const std::vector<int> predicted = mostProbableClasses(probabilities, k);
    const size_t classes = static_cast<size_t>(k);
    const size_t shown = options.proba ? classes : 0;
    long long classless = 0;
    for (size_t i = 0; i < predicted.size(); i++) {
        // A pattern without a class gets the empty name, which no class has.
        const bool hasClass = predicted[i] >= 0;
        classless += hasClass ? 0 : 1;
        std::string line = hasClass ? csvField(saved.classNames[static_cast<size_t>(predicted[i])]) : "\"\"";
        for (size_t c = 0; c < shown; c++)
            line += "," + exactNumber(probabilities[i * classes + c]);
        prediction.lines.push_back(line);
    }
    if (classless > 0)
        prediction.warning = classlessWarning(classless);
    if (targets) {
        double loss = 0.0;
        double classError = 0.0;
        classifierErrors(saved, data, loss, classError);
        prediction.errors.push_back(resultLine("Test  Loss: %21.10lg", loss));
        prediction.errors.push_back(resultLine("Class Error: %20.2lf%%", classError));
    }
    return prediction;
}

// A data file's predictions go to stdout as lines, its error lines after
// them; a table's as a table, its error lines to stderr.
int printPrediction(const Prediction& prediction, bool table, const Input& input)
{
    if (!prediction.warning.empty())
        std::fprintf(stderr, "%s: %s\n", kProgram, prediction.warning.c_str());
    std::string text;
    for (size_t i = 0; i < prediction.lines.size(); i++)
        text += (table ? input.fields[i] : "") + prediction.lines[i] + "\n";
    if (!table) {
        for (const std::string& line : prediction.errors)
            text += line + "\n";
        return printOut(text);
    }
    printOut(input.header + prediction.header + text);
    for (const std::string& line : prediction.errors)
        std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
    return 0;
}

// Patterns with targets have the network's count of them.
void checkTargetCount(const Options& options, const SavedNetwork& network, const Dataset& data)
{
    const int given = data.targetCount();
    const int wanted = targetCount(network);
    if (given != wanted)
        throw Failure{placeIn(options.data, 0) + "the patterns have " + std::to_string(given) +
                      (given == 1 ? " target" : " targets") + ", the network " + std::to_string(wanted)};
}

// Reads the patterns into data, scaled; whether they have targets.
bool loadPatterns(const Options& options, const SavedNetwork& network, bool table, Dataset& data, Input& input)
{
    bool targets = options.targets;
    if (table)
        targets = loadTable(options, network, data, input);
    else
        loadDataFile(options, network, data);
    if (targets)
        checkTargetCount(options, network, data);
    network.scaling.apply(data);
    return targets;
}

int predict(const Options& options)
{
    if (options.describe)
        return printOut(describeNetwork(readNetwork(options)));
    const SavedNetwork network = loadNetwork(options);
    const bool table = isTablePath(options.table, options.data);
    Dataset data;
    Input input;
    const bool targets = loadPatterns(options, network, table, data, input);
    const Prediction prediction = network.classifier ? classification(options, network, data, targets)
                                                     : regression(options, network, data, targets, table ? "," : " ");
    return printPrediction(prediction, table, input);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    return runTool(kProgram, kUsage, [&] { return parseArguments(argc, argv, options); },
                   [&](const CommandLine&) { return predict(options); });
}
