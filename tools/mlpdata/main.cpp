// mlpdata: converts a CSV table into the data file format that mlptrain
// reads, optionally split into a training and a test part and scaled, or
// into rows without a target for mlppredict.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "classfile.h"
#include "csv.h"
#include "data/datafile.h"
#include "data/dataset.h"
#include "failure.h"
#include "data/numbers.h"
#include "options.h"
#include "outputfile.h"
#include "data/quoting.h"
#include "tablepatterns.h"

namespace {

const char* const kProgram = "mlpdata";

const char* const kUsage =
    "usage: mlpdata [options] INPUT.csv OUTPUT\n"
    "Converts a CSV table into a data file for mlptrain: one pattern per row, the\n"
    "target column last. Every value is written so that it reads back exactly.\n"
    "\n"
    "COL is a header name or a 1-based column number.\n"
    "  --header           the first row holds the column names\n"
    "  --no-header        the first row is data (by default a first row is taken\n"
    "                     as the header when it holds a word in a column of numbers)\n"
    "  --target COL[,COL...]\n"
    "                     the target column (default: the last); several make a\n"
    "                     file of several targets, which opens with 'targets K'\n"
    "  --no-target        rows to predict, without a target: every column not\n"
    "                     ignored is an input, and OUTPUT holds d, n and n rows of d\n"
    "                     values, as mlppredict --no-targets reads them\n"
    "  --ignore COL[,COL...]\n"
    "                     columns to leave out, such as a row name or an id\n"
    "  --delimiter C      the field separator ('tab' for tabs); by default the one of\n"
    "                     comma, tab and semicolon that splits the first lines alike\n"
    "  --keep-first       keep a first column without a name whose values all differ\n"
    "                     (by default taken as row names, as R writes them, and left out)\n"
    "  --drop-missing     leave out the rows with a missing value (NA or an empty\n"
    "                     cell) in a column used, instead of refusing the table\n"
    "  --test FRACTION    write OUTPUT.train and OUTPUT.test, this fraction of the\n"
    "                     rows (0 < FRACTION < 1) in the test part, after one\n"
    "                     shuffle of the rows\n"
    "  --seed N           the seed of that shuffle (default 1)\n"
    "  --scale            map every input column to [0, 1] with the minimum and\n"
    "                     maximum of the training part, applied unchanged to the\n"
    "                     test part; a constant column becomes 0; targets are kept\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "  --                 the options end here (they may also follow the files)\n"
    "\n"
    "A target column of words (class names) becomes 0, 1, 2, ... in byte order of\n"
    "the names; the mapping is printed on stderr, and the names are written to\n"
    "OUTPUT.classes (each data file's), one a line, for mlptrain to train a\n"
    "classifier of them. Without --target, a last column\n"
    "of numbers is taken as the target with a warning on stderr. Fields may be\n"
    "quoted as in RFC 4180; lines may end in LF, CRLF or CR. A refused table writes\n"
    "nothing.\n";

struct Options {
    std::string input;
    std::string output;
    TableRequest table;
    std::optional<double> testFraction;
    uint64_t seed = 1;
    bool scale = false;
};

// --- writing ----------------------------------------------------------------

// Each pattern's values on a line, the target last unless there is none;
// several targets in their own form, after a "targets K" line.
std::string dataFileText(const TablePatterns& patterns, bool withTargets)
{
    const size_t d = patterns.inputs.empty() ? 0 : patterns.inputs[0].size();
    const bool several = withTargets && !patterns.moreTargetNames.empty();
    std::string text = several ? "targets " + std::to_string(1 + patterns.moreTargetNames.size()) + "\n" : "";
    text += std::to_string(d) + "\n" + std::to_string(patterns.targets.size()) + "\n";
    for (size_t i = 0; i < patterns.targets.size(); i++) {
        std::vector<double> values = patterns.inputs[i];
        if (withTargets)
            values.push_back(patterns.targets[i]);
        if (several)
            values.insert(values.end(), patterns.moreTargets[i].begin(), patterns.moreTargets[i].end());
        for (size_t j = 0; j < values.size(); j++)
            text += (j == 0 ? "" : " ") + exactNumber(values[j]);
        text += "\n";
    }
    return text;
}

// What is written is what mlptrain or mlppredict will read: the same reader
// accepts it. A device or a FIFO is written only at the commit and not read
// back.
void checkReadsBack(const OutputFile& file, const std::string& path, const TablePatterns& patterns, bool withTargets)
{
    if (file.pendingPath().empty())
        return;
    Dataset back;
    DataFileReport report;
    DataFileLayout layout;
    layout.targets = withTargets;
    const size_t d = patterns.inputs.empty() ? 0 : patterns.inputs[0].size();
    if (!readDataFile(file.pendingPath().c_str(), back, report, layout) ||
        static_cast<size_t>(back.count()) != patterns.targets.size() || static_cast<size_t>(back.dimension()) != d)
        throw Failure{placeIn(path, 0) + "the file written does not read back: " + report.problem};
}

std::unique_ptr<OutputFile> outputBesideInput(const Options& options, const std::string& path)
{
    auto output = std::make_unique<OutputFile>(path);
    require(output->refuseToReplace(options.input), output->problem());
    return output;
}

// The class names of a data file's targets go beside it, for mlptrain to
// train a classifier of them; one left by an earlier run would name classes
// that the new targets are not. A device or a FIFO has nothing beside it.
bool namesClasses(const Options& options, const TablePatterns& patterns)
{
    return !options.table.columns.noTarget && !patterns.classes.empty();
}

void removeStaleClassFile(const std::string& dataPath)
{
    const std::string path = classFilePath(dataPath);
    if (std::remove(path.c_str()) == 0)
        std::fprintf(stderr, "%s: %s: removed: the class names of an earlier %s\n", kProgram, shownName(path).c_str(),
                     shownName(dataPath).c_str());
}

// Writes every file or none; none of them may be the input.
void writeAll(const Options& options, const std::vector<std::pair<std::string, const TablePatterns*>>& files)
{
    const bool withTargets = !options.table.columns.noTarget;
    std::vector<std::unique_ptr<OutputFile>> outputs;
    std::vector<OutputFile*> all;
    std::vector<std::string> stale;
    for (const auto& file : files) {
        outputs.push_back(outputBesideInput(options, file.first));
        require(outputs.back()->write(dataFileText(*file.second, withTargets)), outputs.back()->problem());
        checkReadsBack(*outputs.back(), file.first, *file.second, withTargets);
        all.push_back(outputs.back().get());
        if (outputs.back()->pendingPath().empty())
            continue;
        if (!namesClasses(options, *file.second)) {
            stale.push_back(file.first);
            continue;
        }
        outputs.push_back(outputBesideInput(options, classFilePath(file.first)));
        require(outputs.back()->write(classFileText(file.second->classes)), outputs.back()->problem());
        all.push_back(outputs.back().get());
    }
    std::string problem;
    require(commitAll(all, problem), problem);
    for (const std::string& path : stale)
        removeStaleClassFile(path);
}

// A last column of numbers may as well be an input: the user should know
// which one was taken. Said once the files are written, as a refusal makes
// it moot.
void warnOfTakenTarget(const Options& options, const TablePatterns& patterns)
{
    const ColumnChoice& columns = options.table.columns;
    if (columns.noTarget || !columns.target.empty() || !patterns.classes.empty())
        return;
    std::fprintf(stderr,
                 "%s: warning: no --target given: the last column, %s, is the target; name one with --target, or "
                 "--no-target for rows without one\n",
                 kProgram, quoted(patterns.target).c_str());
}

void convert(const Options& options)
{
    // A data file keeps no levels of words: every input column is one of
    // numbers, as many as the table has.
    ColumnChoice choice = options.table.columns;
    choice.knownColumns = std::vector<InputColumn>();
    TablePatterns all = loadTablePatterns(kProgram, options.input, options.table.csv, choice);
    if (!options.testFraction) {
        if (options.scale)
            scaleInputs(all, {&all});
        writeAll(options, {{options.output, &all}});
        warnOfTakenTarget(options, all);
        return;
    }
    const size_t n = all.targets.size();
    const size_t testCount = static_cast<size_t>(std::llround(*options.testFraction * static_cast<double>(n)));
    if (testCount == 0 || testCount == n) {
        throw Failure{"--test " + std::to_string(*options.testFraction) + " of " + std::to_string(n) +
                      " rows leaves the " + (testCount == 0 ? "test" : "training") + " part empty"};
    }
    TablePatterns train;
    TablePatterns test;
    splitPatterns(all, testCount, options.seed, train, test);
    if (options.scale)
        scaleInputs(train, {&train, &test});
    writeAll(options, {{options.output + ".train", &train}, {options.output + ".test", &test}});
    warnOfTakenTarget(options, all);
}

// --- the command line -------------------------------------------------------

double parseFraction(const std::string& text)
{
    double value = 0.0;
    if (!readDouble(text, value) || !(value > 0.0 && value < 1.0))
        throw UsageError{"--test takes a fraction between 0 and 1, not " + quoted(text)};
    return value;
}

// Digits only: strtoull alone would pass over leading blanks and take
// " -1" as the largest seed.
uint64_t parseSeed(const std::string& text)
{
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || errno == ERANGE)
        throw UsageError{"--seed takes a whole number, not " + quoted(text)};
    return value;
}

// The table of mlpdata's options, each writing into o.
std::vector<Option> optionsOf(Options& o)
{
    using Value = const std::string&;
    std::vector<Option> options = tableOptions(o.table, false);
    options.insert(options.end(), {
        {"--no-target", false,
         [&o](Value, Value) {
             o.table.columns.noTarget = true;
             o.table.columns.oneRow = true;  // a single row is something to predict too
         }},
        {"--test", true, [&o](Value, Value v) { o.testFraction = parseFraction(v); }},
        {"--seed", true, [&o](Value, Value v) { o.seed = parseSeed(v); }},
        {"--scale", false, [&o](Value, Value) { o.scale = true; }},
    });
    return options;
}

// Rows to predict have no target to name, and a network trained with
// mlptrain --scale maps them by the training data's extremes, not by their own.
void checkNoTarget(const Options& options)
{
    if (!options.table.columns.noTarget)
        return;
    if (!options.table.columns.target.empty())
        throw UsageError{"--no-target writes rows without a target; --target names one"};
    if (options.scale)
        throw UsageError{"--no-target with --scale would map the rows by their own extremes; a network trained "
                         "with mlptrain --scale maps them by the training data's"};
}

// The options, or the help or version asked for instead.
CommandLine parseArguments(int argc, char** argv, Options& options)
{
    const CommandLine line = readCommandLine(argc, argv, optionsOf(options), 2, "give one INPUT.csv and one OUTPUT");
    if (line.request == Request::Run) {
        checkNoTarget(options);
        options.input = line.operands[0];
        options.output = line.operands[1];
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    return runTool(kProgram, kUsage, [&] { return parseArguments(argc, argv, options); }, [&](const CommandLine&) {
        convert(options);
        return 0;
    });
}
