// The files of a run read, data files or tables, their classes and sizes
// checked; --test-split's and --validation's shares.
#include "trainingdata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "solvers/bfgs.h"
#include "classfile.h"
#include "problems/classifierproblem.h"
#include "classreport.h"
#include "csv.h"
#include "data/datafile.h"
#include "failure.h"
#include "problems/mlpproblem.h"
#include "problems/multitargetproblem.h"
#include "data/network.h"
#include "data/numbers.h"
#include "outputfile.h"
#include "data/quoting.h"
#include "report.h"
#include "tablepatterns.h"
#include "testsplit.h"

namespace {

const char* const kProgram = "mlptrain";

// No message lists more of the classes than this.
constexpr size_t kClassesListed = 10;

constexpr long long kMostWeights = std::numeric_limits<int>::max();  // the problem's dimension is an int

// The most inputs over which a regression network of `hidden` units has
// its weights fit in an int.
int largestTrainingDimension(int hidden)
{
    return static_cast<int>(kMostWeights / hidden - 2);
}

std::string tooManyWeights(int dimension, const std::string& network, long long weights)
{
    return "the dimension " + std::to_string(dimension) + " is too large: " + network + " over it has " +
           std::to_string(weights) + " weights, more than " + std::to_string(kMostWeights);
}

std::string networkTooLarge(int hidden, int dimension)
{
    return tooManyWeights(dimension, "a network of " + std::to_string(hidden) + " hidden units",
                          MlpProblem::weightCount(hidden, dimension));
}

// A data file refused at an item with a comma in it is likely a CSV table.
bool looksLikeCsv(const std::string& problem)
{
    const size_t itemEnd = problem.find("' is");
    return !problem.empty() && problem[0] == '\'' && problem.find(',') < itemEnd;
}

// What was read of one file besides its patterns.
struct FileFacts {
    bool table = false;
    long long headerLine = 0;          // a data file's line of its dimension
    std::vector<long> lines;           // a table's line of each pattern's row
    std::vector<std::string> classes;  // a table's class names; empty when its target holds numbers
    std::string target;                // a table's target column
    std::vector<std::string> moreTargets;  // a table's target columns after the first
    std::vector<std::string> inputNames;  // a table's input columns, when it has a header row
    std::vector<InputColumn> columns;     // a table's input columns
};

// Where a message about the file as a whole points.
std::string placeOf(const std::string& path, const FileFacts& facts)
{
    return placeIn(path, facts.table ? 0 : static_cast<long>(facts.headerLine));
}

// What readInto is to do with one file of the run.
struct LoadRequest {
    int hidden;         // units of the network
    bool sizesNetwork;  // the training file: its dimension sizes the network; a test table may be of one row
    bool warn;          // say that values were ignored
    int classLimit;     // a data file's targets are class numbers below it; 0: any numbers
    std::optional<std::vector<std::string>> knownClasses;  // a table's class names take these numbers
    // A test table's: the training's input columns, and its target when the training table has a header.
    std::optional<std::vector<InputColumn>> knownColumns;
    std::string trainingTarget;
    // Set: the rows of the file's table to take, read already (a part of it
    // under --test-split); null: the file is read.
    const CsvTable* rows = nullptr;
    // Beside trainingTarget: the training table's targets after the first.
    std::vector<std::string> trainingMoreTargets;
};

bool readDataFileInto(const std::string& path, const LoadRequest& request, int threads, Dataset& data,
                      FileFacts& facts)
{
    DataFileLayout layout;
    layout.threads = threads;
    if (request.sizesNetwork)
        layout.maxDimension = largestTrainingDimension(request.hidden);
    layout.classLimit = request.classLimit;
    DataFileReport report;
    if (!readDataFile(path.c_str(), data, report, layout)) {
        const bool tooLarge = report.dimension > layout.maxDimension;
        complain(problemAt(path, report.line,
                           tooLarge ? networkTooLarge(request.hidden, report.dimension) : report.problem));
        if (looksLikeCsv(report.problem))
            complain("hint: " + shownName(path) + " looks like a CSV table; --csv reads it as one");
        return false;
    }
    if (report.ignoredValues > 0 && request.warn)
        complain(problemAt(path, report.ignoredLine, "warning: " + ignoredValuesWarning(report)));
    facts.headerLine = report.headerLine;
    return true;
}

// The patterns of rows read already; their notes are said unless the rows
// are a second part of a table whose first part said them.
bool takeRowsInto(const std::string& path, const CsvTable& rows, const ColumnChoice& choice, bool notes,
                  TablePatterns& patterns)
{
    CsvReport report;
    const bool taken = takePatterns(path, rows, choice, patterns, report);
    if (notes)
        for (const std::string& note : report.notes)
            complain(note);
    if (!taken)
        complain(report.problem);
    return taken;
}

bool readTableInto(const std::string& path, const TableRequest& table, const LoadRequest& request, Dataset& data,
                   FileFacts& facts)
{
    ColumnChoice choice = table.columns;
    choice.knownClasses = request.knownClasses;
    choice.oneRow = !request.sizesNetwork;
    choice.knownColumns = request.knownColumns;
    choice.trainingTarget = request.trainingTarget;
    if (!request.trainingTarget.empty())
        choice.moreTargets = request.trainingMoreTargets;
    TablePatterns patterns;
    if (request.rows) {
        if (!takeRowsInto(path, *request.rows, choice, request.warn, patterns))
            return false;
    } else {
        try {
            patterns = loadTablePatterns(kProgram, path, table.csv, choice);
        } catch (const Failure& failure) {
            complain(failure.message);
            return false;
        }
    }
    toDataset(patterns, data);
    facts.table = true;
    facts.lines = std::move(patterns.lines);
    facts.classes = std::move(patterns.classes);
    facts.target = std::move(patterns.target);
    facts.moreTargets = std::move(patterns.moreTargetNames);
    facts.inputNames = std::move(patterns.inputNames);
    facts.columns = std::move(patterns.columns);
    return true;
}

bool readInto(const std::string& path, const TrainOptions& options, const LoadRequest& request, Dataset& data,
              FileFacts& facts)
{
    if (isTablePath(options.table, path))
        return readTableInto(path, options.table, request, data, facts);
    return readDataFileInto(path, request, options.threads, data, facts);
}

// The test set of a run whose test file is its training file, which a
// table's notes are not said of twice for; the patterns that a split parts.
void copyPatterns(const Dataset& from, Dataset& to)
{
    std::vector<int> rows(static_cast<size_t>(from.count()));
    std::iota(rows.begin(), rows.end(), 0);
    to.takeRows(from, rows);
}

// A table's targets of numbers are class numbers below limit, as a data
// file's are held to.
bool tableHoldsClassNumbers(const std::string& path, const Dataset& data, const FileFacts& facts, int limit)
{
    if (!facts.table || !facts.classes.empty())
        return true;
    for (int i = 0; i < data.count(); i++) {
        const std::string problem = classNumberProblem(data.getYPoint(i), limit);
        if (!problem.empty()) {
            complain(placeIn(path, facts.lines[static_cast<size_t>(i)]) + problem);
            return false;
        }
    }
    return true;
}

// "the target 'kind' holds class names"; a data file's names are its class
// file's.
std::string whereClassNamesAre(const TrainOptions& options, const FileFacts& train)
{
    if (!train.table)
        return shownName(classFilePath(options.trainPath)) + " names the target's classes";
    const std::string target = train.target.empty() ? "the target of " + shownName(options.trainPath)
                                                    : "the target " + quoted(train.target);
    return target + " holds class names";
}

// The task, and false when --scale-target asks for a regression of class
// names that --task did not ask for.
bool taskOf(const TrainOptions& options, const FileFacts& train, Task& task)
{
    task = options.task;
    if (options.taskGiven || train.classes.empty())
        return true;
    const std::string names = whereClassNamesAre(options, train);
    if (options.scaleTarget) {
        complain("--scale-target: " + names + ", a classifier's targets, which are not mapped; "
                 "--task regress would fit their numbers");
        return false;
    }
    if (options.outputBias) {
        complain("--output-bias: " + names + ", a classifier's targets, whose outputs have biases already; "
                 "--task regress would fit their numbers");
        return false;
    }
    complain("note: " + names + ": --task classify (--task regress would fit their numbers)");
    task = Task::Classify;
    return true;
}

std::vector<std::string> numberNames(int classes)
{
    std::vector<std::string> names;
    for (int k = 0; k < classes; k++)
        names.push_back(std::to_string(k));
    return names;
}

int largestClass(const Dataset& train)
{
    int largest = 0;
    for (int i = 0; i < train.count(); i++)
        largest = std::max(largest, static_cast<int>(train.getYPoint(i)));
    return largest;
}

// "1", "1, 2 and 5", "1, 2, 3, 4, 5, ... (12 in all)".
std::string shortList(const std::vector<std::string>& items)
{
    constexpr size_t kShown = 5;
    std::string list;
    for (size_t k = 0; k < items.size() && k < kShown; k++)
        list += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
    if (items.size() > kShown)
        list += ", ... (" + std::to_string(items.size()) + " in all)";
    return list;
}

void warnOfMissingClasses(const std::string& path, const std::vector<long long>& counts)
{
    std::vector<std::string> missing;
    for (size_t k = 0; k < counts.size(); k++)
        if (counts[k] == 0)
            missing.push_back(std::to_string(k));
    if (missing.empty())
        return;
    const std::string classes = "the classes are 0 to the largest target, " + std::to_string(counts.size() - 1);
    complain(shownName(path) + ": warning: " + (missing.size() == 1 ? "class " : "classes ") + shortList(missing) +
             (missing.size() == 1 ? " has" : " have") + " no training pattern (" + classes + ")");
}

// A class of one training row is often a typo in another class's name:
// each is named with the line of its row (a data file's: the pattern).
void warnOfSingleRowClasses(const std::string& path, const FileFacts& facts, const TrainingData& data,
                            const std::vector<long long>& counts)
{
    std::vector<std::string> single;
    for (int i = 0; i < data.train.count(); i++) {
        const size_t k = static_cast<size_t>(data.train.getYPoint(i));
        if (counts[k] != 1)
            continue;
        const std::string where = facts.table ? "line " + std::to_string(facts.lines[static_cast<size_t>(i)])
                                              : "pattern " + std::to_string(i + 1);
        single.push_back((data.namedClasses ? quoted(data.classNames[k]) : data.classNames[k]) + " (" + where + ")");
    }
    if (single.empty())
        return;
    complain(shownName(path) + ": warning: " + (single.size() == 1 ? "class " : "classes ") + shortList(single) +
             (single.size() == 1 ? " has" : " have") + " a single training pattern: a typo?");
}

// The classes of a classifier from its training set: a table's names, or
// the numbers from 0 to the largest target. Refused when they are too many
// or when the patterns are of one class.
bool takeClasses(const std::string& path, const FileFacts& facts, TrainingData& data)
{
    const Dataset& train = data.train;
    const bool named = !facts.classes.empty();
    const int classes = named ? static_cast<int>(facts.classes.size()) : largestClass(train) + 1;
    if (classes > ClassifierProblem::kMaxClasses) {
        complain(placeIn(path, 0) + "the target holds " + std::to_string(classes) + " class names, more than the " +
                 std::to_string(ClassifierProblem::kMaxClasses) + " a classifier takes");
        return false;
    }
    data.classNames = named ? facts.classes : numberNames(classes);
    data.namedClasses = named;
    const std::string oneClass = oneClassProblem(train, data, "");
    if (!oneClass.empty()) {
        complain(placeIn(path, 0) + oneClass);
        return false;
    }
    const std::vector<long long> counts = classCounts(train, classes);
    warnOfMissingClasses(path, counts);
    warnOfSingleRowClasses(path, facts, data, counts);
    return true;
}

// The weights of a network of hidden units fit an int, and --solver bfgs's
// matrix.
bool sizeFits(int hidden, const std::string& path, const FileFacts& facts, const TrainOptions& options,
              const TrainingData& data)
{
    const int d = data.train.dimension();
    const int classes = static_cast<int>(data.classNames.size());
    const bool classifier = data.task == Task::Classify;
    const int targets = data.train.targetCount();
    const long long weights = classifier ? ClassifierProblem::weightCount(hidden, d, classes)
                              : targets > 1 ? MultiTargetProblem::weightCount(hidden, d, targets)
                                            : MlpProblem::weightCount(hidden, d, options.outputBias);
    const bool solverTakesThem = options.solver != "bfgs" || weights <= BFGS::kMaxDimension;
    if (weights <= kMostWeights && solverTakesThem)
        return true;
    const std::string units = std::to_string(hidden) + " hidden units";
    const std::string network = classifier ? "a classifier of " + units + " and " + std::to_string(classes) + " classes"
                                           : "a network of " + units;
    if (weights > kMostWeights)
        complain(placeOf(path, facts) + tooManyWeights(d, network, weights));
    else
        complain("--solver bfgs: " + network + " over " + std::to_string(d) + " inputs has " + std::to_string(weights) +
                 " weights, more than its matrix takes (" + std::to_string(BFGS::kMaxDimension) +
                 "); use --solver lbfgs");
    return false;
}

// Every size a search may fit, not only the first of the list.
bool networkFits(const std::string& path, const FileFacts& facts, const TrainOptions& options,
                 const TrainingData& data)
{
    const std::vector<int> sizes = hiddenSizes(options);
    for (int hidden : sizes)
        if (!sizeFits(hidden, path, facts, options, data))
            return false;
    return true;
}

bool inputsMatch(const std::string& testPath, const FileFacts& test, const TrainingData& data)
{
    const int trainInputs = data.train.dimension();
    const int testInputs = data.test.dimension();
    const std::string counts = " (" + std::to_string(testInputs) + ") than the training patterns (" +
                               std::to_string(trainInputs) + ")";
    if (testInputs < trainInputs) {
        complain(placeOf(testPath, test) + "the test patterns have fewer inputs" + counts);
        return false;
    }
    // A table's columns are its inputs in order: one more would shift them.
    if (test.table && testInputs > trainInputs) {
        complain(placeOf(testPath, test) + "the test table has more inputs" + counts);
        return false;
    }
    return true;
}

// The class names of a data file's targets from its class file (mlpdata's),
// unless --task regress fits their numbers; none for a table, which holds
// its names.
bool readClassNames(const TrainOptions& options, const std::string& path, std::vector<std::string>& names)
{
    if (isTablePath(options.table, path) || (options.taskGiven && options.task == Task::Regress))
        return true;
    try {
        readClassFile(path, names);
    } catch (const Failure& failure) {
        complain(failure.message);
        return false;
    }
    return true;
}

// A test data file's class file, if it has one, names the training classes.
bool sameClassNames(const TrainOptions& options, const std::string& path, const TrainingData& data)
{
    std::vector<std::string> names;
    if (!readClassNames(options, path, names))
        return false;
    if (names.empty() || (data.namedClasses && names == data.classNames))
        return true;
    complain(shownName(classFilePath(path)) + ": names other classes than the training file's");
    return false;
}

// What a regression of several targets does not do: classify, the figures
// of one target (--summary's baseline, --class-error), and an output bias,
// which its outputs have.
bool severalTargetsFit(const TrainOptions& options, const TrainingData& data)
{
    const int targets = data.train.targetCount();
    if (targets == 1)
        return true;
    const std::string several = std::to_string(targets) + " targets";
    const char* refused = data.task == Task::Classify ? "--task classify: a classifier has one target"
                          : options.summary           ? "--summary: its baseline is one target's"
                          : options.classError        ? "--class-error: a class error is one target's"
                          : options.outputBias ? "--output-bias: the outputs of several targets have biases already"
                                               : nullptr;
    if (refused == nullptr)
        return true;
    complain(placeIn(options.trainPath, 0) + refused + ", not the " + several + " of the training file");
    return false;
}

// The training file, or under --test-split the rows of its table not tested.
bool loadTraining(const TrainOptions& options, const CsvTable* rows, TrainingData& data, FileFacts& facts)
{
    std::vector<std::string> named;
    if (!readClassNames(options, options.trainPath, named))
        return false;
    const bool classify = options.taskGiven && options.task == Task::Classify;
    const int classLimit = !named.empty() ? static_cast<int>(named.size()) : classify ? ClassifierProblem::kMaxClasses : 0;
    const LoadRequest request{options.hidden, true, true, classLimit, std::nullopt, std::nullopt, "", rows, {}};
    if (!readInto(options.trainPath, options, request, data.train, facts))
        return false;
    if (!named.empty())
        facts.classes = std::move(named);
    data.columns = facts.columns;
    data.targetName = facts.target;
    data.moreTargetNames = facts.moreTargets;
    data.moreTargetNames.resize(static_cast<size_t>(data.train.targetCount() - 1));
    if (!taskOf(options, facts, data.task) || !severalTargetsFit(options, data))
        return false;
    if (data.task == Task::Classify &&
        (!tableHoldsClassNumbers(options.trainPath, data.train, facts, ClassifierProblem::kMaxClasses) ||
         !takeClasses(options.trainPath, facts, data)))
        return false;
    return networkFits(options.trainPath, facts, options, data);
}

// The test table's class names take the training table's numbers; class
// names beside training targets of numbers have none to take.
bool classesMatch(const std::string& testPath, const FileFacts& train, const FileFacts& test)
{
    if (!train.classes.empty() || test.classes.empty())
        return true;
    complain(placeIn(testPath, 0) + "the target holds class names, the training targets numbers");
    return false;
}

bool targetsMatch(const std::string& testPath, const FileFacts& test, const TrainingData& data)
{
    const int trainTargets = data.train.targetCount();
    const int testTargets = data.test.targetCount();
    if (testTargets == trainTargets)
        return true;
    complain(placeOf(testPath, test) + "the test patterns have " + std::to_string(testTargets) +
             (testTargets == 1 ? " target" : " targets") + ", the training patterns " + std::to_string(trainTargets));
    return false;
}

// The test file at path, or under --test-split the rows of the training
// table tested, whose notes the training rows said.
bool loadTest(const TrainOptions& options, const std::string& path, const CsvTable* rows, bool testIsTrain,
              const FileFacts& train, TrainingData& data)
{
    FileFacts facts;
    if (testIsTrain && train.table) {
        copyPatterns(data.train, data.test);
        facts = train;
    } else {
        const int classes = data.task == Task::Classify ? static_cast<int>(data.classNames.size()) : 0;
        std::optional<std::vector<std::string>> known;
        if (!train.classes.empty())
            known = train.classes;
        const std::string trainingTarget = train.inputNames.empty() ? "" : train.target;
        // A data file's inputs pair by position with any table's columns of numbers.
        const std::vector<InputColumn> columns =
            train.table ? train.columns : plainColumns(static_cast<size_t>(data.train.dimension()));
        const LoadRequest request{options.hidden, false, !testIsTrain && !rows, classes, known, columns,
                                  trainingTarget, rows, train.moreTargets};
        if (!readInto(path, options, request, data.test, facts) || !classesMatch(path, train, facts) ||
            (!facts.table && !sameClassNames(options, path, data)) || !targetsMatch(path, facts, data))
            return false;
    }
    if (data.task == Task::Classify &&
        !tableHoldsClassNumbers(path, data.test, facts, static_cast<int>(data.classNames.size())))
        return false;
    return inputsMatch(path, facts, data);
}

bool canHoldOut(const TrainOptions& options, const Dataset& train)
{
    if (options.validation == 0.0 || train.count() >= 2)
        return true;
    complain(placeIn(options.trainPath, 0) +
             "--validation: one training pattern cannot be both trained on and held out");
    return false;
}

// A classifier's patterns left to train on by --validation are of two
// classes at least.
bool trainsOnTwoClasses(const TrainOptions& options, const TrainingData& data)
{
    if (data.task != Task::Classify)
        return true;
    const std::string oneClass = oneClassProblem(data.train, data, " not held out");
    if (oneClass.empty())
        return true;
    complain(placeIn(options.trainPath, 0) + "--validation: " + oneClass +
             "; hold out a smaller share, or give more rows");
    return false;
}

std::string noTestRows(const TrainOptions& options, int rows)
{
    return placeIn(options.trainPath, 0) + "--test-split " + shortestNumber(options.testSplit) + " tests none of the " +
           std::to_string(rows) + " rows: round(" + shortestNumber(options.testSplit) +
           " n) is 0 for every class of n rows (or n is 1); give a larger share";
}

// --test-split of a data file: its patterns, each of its class for a
// classifier, parted once read.
bool splitDataFile(const TrainOptions& options, TrainingData& data, FileFacts& facts)
{
    if (!loadTraining(options, nullptr, data, facts))
        return false;
    Dataset all;
    copyPatterns(data.train, all);
    std::vector<std::string> classes(static_cast<size_t>(all.count()));
    if (data.task == Task::Classify)
        for (int i = 0; i < all.count(); i++)
            classes[static_cast<size_t>(i)] = shortestNumber(all.getYPoint(i));
    const std::vector<bool> tested = testRows(classes, options.testSplit, options.seed);
    if (tested.empty()) {
        complain(noTestRows(options, all.count()));
        return false;
    }
    splitDataset(all, tested, data.train, data.test);
    return true;
}

bool readWholeTable(const TrainOptions& options, CsvTable& table)
{
    CsvReport report;
    const bool read = readCsvTable(options.trainPath, options.table.csv, table, report);
    for (const std::string& note : report.notes)
        complain(note);
    if (!read)
        complain(report.problem);
    return read;
}

// Whether the rows of a table are parted by the classes of their target
// cells: those of a classifier, which a column without a number in it is
// unless --task says otherwise.
bool partsByClass(const TrainOptions& options, const CsvTable& table, size_t target)
{
    if (options.taskGiven)
        return options.task == Task::Classify;
    double value = 0.0;
    return std::none_of(table.rows.begin(), table.rows.end(),
                        [&](const CsvRow& row) { return readCellNumber(row.fields[target], value); });
}

// The class of each row for the split: its target cell, or one class for
// all.
bool rowClasses(const TrainOptions& options, const CsvTable& table, std::vector<std::string>& classes)
{
    size_t target = 0;
    try {
        target = targetColumn(options.trainPath, table, options.table.columns);
    } catch (const Failure& failure) {
        complain(failure.message);
        return false;
    }
    classes.assign(table.rows.size(), "");
    if (partsByClass(options, table, target))
        for (size_t i = 0; i < table.rows.size(); i++)
            classes[i] = table.rows[i].fields[target];
    return true;
}

// --test-split of a table: its rows parted before they become patterns, so
// that what the training rows fit is fitted on them alone; each part takes
// the whole table's columns, row names included.
bool splitTable(const TrainOptions& options, TrainingData& data, FileFacts& facts)
{
    CsvTable whole;
    std::vector<std::string> classes;
    if (!readWholeTable(options, whole) || !rowClasses(options, whole, classes))
        return false;
    const std::vector<bool> tested = testRows(classes, options.testSplit, options.seed);
    if (tested.empty()) {
        complain(noTestRows(options, static_cast<int>(whole.rows.size())));
        return false;
    }
    TrainOptions parts = options;
    parts.table.columns.keepFirst = options.table.columns.keepFirst || !holdsRowNames(whole);
    CsvTable train;
    CsvTable test;
    splitRows(whole, tested, train, test);
    return loadTraining(parts, &train, data, facts) && loadTest(parts, options.trainPath, &test, false, facts, data);
}

bool loadFiles(const TrainOptions& options, TrainingData& data, FileFacts& train)
{
    if (options.testSplit > 0.0)
        return isTablePath(options.table, options.trainPath) ? splitTable(options, data, train)
                                                             : splitDataFile(options, data, train);
    if (options.testPath.empty())
        return loadTraining(options, nullptr, data, train);
    bool testIsTrain = false;
    const std::string readTwice = readTwiceProblem(options.trainPath, options.testPath, testIsTrain);
    if (!readTwice.empty()) {
        complain(readTwice);
        return false;
    }
    return loadTraining(options, nullptr, data, train) &&
           loadTest(options, options.testPath, nullptr, testIsTrain, train, data);
}

// The factor of each class that --class-weight gives: balanced's n / (K
// n_c) over the training rows of the K classes present, or the named
// classes' (others 1). False, said why, for a regression or a name that is
// not a class.
bool classFactors(const TrainOptions& options, const TrainingData& data, std::vector<double>& factors)
{
    const ClassWeights& given = options.classWeights;
    if (data.task != Task::Classify) {
        complain("--class-weight: class weights are a classifier's; " + shownName(options.trainPath) +
                 " is fitted as a regression");
        return false;
    }
    const size_t classes = data.classNames.size();
    factors.assign(classes, 1.0);
    if (given.balanced) {
        const std::vector<long long> counts = classCounts(data.train, static_cast<int>(classes));
        const double present = static_cast<double>(std::count_if(counts.begin(), counts.end(), [](long long n) { return n > 0; }));
        for (size_t k = 0; k < classes; k++)
            if (counts[k] > 0)
                factors[k] = static_cast<double>(data.train.count()) / (present * static_cast<double>(counts[k]));
        return true;
    }
    for (const auto& named : given.named) {
        const auto found = std::find(data.classNames.begin(), data.classNames.end(), named.first);
        if (found == data.classNames.end()) {
            complain("--class-weight: no class " + quoted(named.first) + "; the classes are " +
                     quotedList(data.classNames, kClassesListed));
            return false;
        }
        factors[static_cast<size_t>(found - data.classNames.begin())] = named.second;
    }
    return true;
}

// Each row's weight times its class's factor.
void weighClasses(const std::vector<double>& factors, Dataset& data)
{
    std::vector<double> weights(static_cast<size_t>(data.count()));
    for (int i = 0; i < data.count(); i++)
        weights[static_cast<size_t>(i)] = data.weight(i) * factors[static_cast<size_t>(data.getYPoint(i))];
    data.setWeights(std::move(weights));
}

// --class-weight on the training rows and the test rows, by the factors of
// the training rows; refused when no training row is left with a weight.
bool weighByClass(const TrainOptions& options, TrainingData& data)
{
    std::vector<double> factors;
    if (options.classWeights.text.empty())
        return true;
    if (!classFactors(options, data, factors))
        return false;
    weighClasses(factors, data.train);
    if (data.tested)
        weighClasses(factors, data.test);
    const std::vector<double>& weights = data.train.weightList();
    if (std::any_of(weights.begin(), weights.end(), [](double w) { return w > 0.0; }))
        return true;
    complain("--class-weight: every training row weighs 0: no row would be fitted");
    return false;
}

}  // namespace

std::string oneClassProblem(const Dataset& part, const TrainingData& data, const std::string& which)
{
    const std::vector<long long> counts = classCounts(part, static_cast<int>(data.classNames.size()));
    int present = 0;
    size_t only = 0;
    for (size_t k = 0; k < counts.size(); k++) {
        if (counts[k] > 0) {
            present++;
            only = k;
        }
    }
    if (present >= 2)
        return "";
    const std::string name = data.namedClasses ? quoted(data.classNames[only]) : std::to_string(only);
    return "every training pattern" + which + " is of class " + name +
           ": a classifier needs patterns of two classes at least";
}

void holdOut(Dataset& train, double share, unsigned seed, Dataset& validation)
{
    const long long n = train.count();
    const long long held = std::min(n - 1, std::max(1LL, std::llround(share * static_cast<double>(n))));
    const std::vector<size_t> order = shuffledOrder(static_cast<size_t>(n), seed);
    const std::vector<int> out(order.begin(), order.begin() + held);
    const std::vector<int> kept(order.begin() + held, order.end());
    validation.takeRows(train, out);
    Dataset rest;
    rest.takeRows(train, kept);
    copyPatterns(rest, train);
}

bool loadTrainingData(const TrainOptions& options, TrainingData& data)
{
    FileFacts train;
    if (!loadFiles(options, data, train) || !canHoldOut(options, data.train))
        return false;
    data.tested = !options.testPath.empty() || options.testSplit > 0.0;
    if (!weighByClass(options, data))
        return false;
    data.classErrorShown = data.task == Task::Classify || !train.table || options.classError ||
                           targetsAreClasses(data.train.getPatternClass().size(), static_cast<size_t>(data.train.count()));
    data.classErrorShown = data.classErrorShown && data.train.targetCount() == 1;
    if (options.validation > 0.0) {
        if (options.cvFolds > 0)
            copyPatterns(data.train, data.cvPatterns);
        holdOut(data.train, options.validation, options.seed, data.validation);
        return trainsOnTwoClasses(options, data);
    }
    return true;
}
