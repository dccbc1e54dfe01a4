// The usage text, the table of mlptrain's options with each value's check,
// and the defaults of the quasi-Newton solvers.
#include "trainoptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "problems/classifierproblem.h"
#include "failure.h"
#include "problems/mlpproblem.h"
#include "data/numbers.h"
#include "options.h"
#include "data/quoting.h"
#include "tablepatterns.h"
#include "threads/threadpool.h"

namespace {

// Turns the command line into a TrainOptions and settles what one option implies for another.
// parseTrainOptions builds a table whose entries hold callbacks bound to the caller's
// TrainOptions; each checks its value and writes it straight in, and a refused value travels as a
// thrown UsageError that parseTrainOptions turns into its problem text. The rules between options
// run after the whole line is read, so the order of options does not matter to them.
// applySolverDefaults is a later step, since it needs the task and the pattern count; the Given
// flags let it tell a typed value from a default.
const char* const kUsage =
    "usage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE]\n"
    "Trains a network of one hidden layer on TRAIN_FILE and prints its error on\n"
    "TRAIN_FILE, its error on TEST_FILE and the percentage of TEST_FILE's patterns\n"
    "put in the wrong class. Without TEST_FILE (or --test-split) only the\n"
    "training error is printed.\n"
    "Each is a data file of numbers separated by whitespace (the number of inputs\n"
    "d, the number of patterns n, then each pattern's d inputs and its target) or\n"
    "a CSV or TSV table (a name ending in .csv or .tsv, or --csv): one pattern a\n"
    "row, the target in the last column unless --target names another. A column\n"
    "of words gives an input of 0 or 1 for each word the training table has in it\n"
    "(100 at most). A test table with a header row takes the training table's\n"
    "columns by name, in any order; one without, by position.\n"
    "\n"
    "  --task T            regress (the default: one linear output, the sum of\n"
    "                      squared errors) or classify (one softmax output per\n"
    "                      class, the summed cross-entropy); a table whose target\n"
    "                      holds class names is classified unless --task says not\n"
    "  --hidden N          hidden units, N >= 1 (default 10); a list N,N,... is a\n"
    "                      search (see --cv)\n"
    "  --activation F      the hidden units' function: sigmoid (the default), tanh\n"
    "                      or relu\n"
    "  --seed N            seed of the random start point (default 1)\n"
    "  --solver S          descent (the default: steepest descent), lbfgs\n"
    "                      (limited-memory quasi-Newton, far fewer evaluations)\n"
    "                      or bfgs (quasi-Newton with a full matrix, fewer\n"
    "                      iterations still; networks of 4096 weights at most)\n"
    "  --line-search M     golden or armijo: the step control of descent (default\n"
    "                      golden)\n"
    "  --decay L           add L times the sum of squared weights to the objective\n"
    "                      (default 0; for lbfgs and bfgs 0.01 for a regression,\n"
    "                      whose targets they map as --scale-target does, and\n"
    "                      0.3 n / (n + 50) for a classifier of n training\n"
    "                      patterns); the errors printed stay the plain ones; a\n"
    "                      list L,L,... searches (see --cv)\n"
    "  --cv K              K-fold cross-validation (K >= 2, folds of one seeded\n"
    "                      shuffle, by class for a classifier): each fold's\n"
    "                      held-out error, their mean +- SD, then the usual fit,\n"
    "                      an ensemble of 5 unless --ensemble or --runs is given.\n"
    "                      With lists in --hidden or --decay every combination is\n"
    "                      scored so (K = 5 unless given), the table printed, and\n"
    "                      the best (ties: fewer units, then more decay) fitted;\n"
    "                      one that cannot win is cut short. With --validation\n"
    "                      too, each fold's fit stops early on that share of its\n"
    "                      training rows; with --validation alone, a search\n"
    "                      scores each by one --validation run\n"
    "  --cv-only           stop after the cross-validation or the search\n"
    "  --no-cut            fit every fold of every combination of a search\n"
    "  --max-iter N        end the run after N iterations if it has not converged\n"
    "  --tolerance T       the stop test's gradient root mean square (default 0.001)\n"
    "  --rel-tol T         also stop, converged, once 3 iterations in a row have each\n"
    "                      changed the objective by less than T times its value\n"
    "                      before the move (|f_prev - f| < T |f_prev|); default\n"
    "                      1e-6 for lbfgs and bfgs, 0 (off) for descent\n"
    "  --validation F      hold out the share F (0 < F < 1) of the training patterns,\n"
    "                      a shuffle of --seed, and train on the others; end once\n"
    "                      their error has not fallen for --patience iterations and\n"
    "                      keep the weights of its lowest (with --runs, the run of\n"
    "                      the lowest is kept)\n"
    "  --test-split F      test on the share F (0 < F < 1) of TRAIN_FILE's rows,\n"
    "                      a shuffle of --seed (by class for a classifier: each\n"
    "                      class round(F n) of its n rows, one kept for\n"
    "                      training), and train on the others; no TEST_FILE\n"
    "  --patience P        iterations without a gain that end a --validation run\n"
    "                      (default 10)\n"
    "  --tol-validation T  a gain: an error below (1 - T) times the lowest so far\n"
    "                      (default 1e-4)\n"
    "  --threads N         share each evaluation out over N threads (0: every core\n"
    "                      this process may use; default 1); the same output for\n"
    "                      any N\n"
    "  --jobs N            train N of the --runs, of the folds of --cv or of the\n"
    "                      search's combinations at a time (0: every core;\n"
    "                      default 1), the same output as one after another;\n"
    "                      with --threads T each run's evaluations get T / N\n"
    "                      threads (at least 1)\n"
    "  --quiet             no progress lines\n"
    "  --save FILE         write the trained network to FILE, for mlppredict\n"
    "  --runs N            N runs with seeds S, S+1, ..., each headed, then a report;\n"
    "                      --save keeps the run with the lowest training error\n"
    "                      (a classifier's: loss)\n"
    "  --ensemble K        train K networks from seeds S, S+1, ... (--jobs trains\n"
    "                      them side by side) and predict their average: a\n"
    "                      regression's mean output, a classifier's mean class\n"
    "                      probabilities; a line per member, then the ensemble's\n"
    "                      result lines; --save keeps all K in one file; with\n"
    "                      --cv or a search, every fold's fit is one too\n"
    "  --scale             map every input to [0, 1] by the training file's minimum\n"
    "                      and maximum, the same map for the test file (and saved)\n"
    "  --scale-target      a regression: fit the targets mapped to [0, 1] by the\n"
    "                      training file's minimum and maximum (saved with the\n"
    "                      network); the errors printed are in the targets' units,\n"
    "                      the progress lines' values in the mapped ones; the\n"
    "                      default of lbfgs and bfgs\n"
    "  --no-scale-target   fit a regression's targets as they are, also with lbfgs\n"
    "                      or bfgs\n"
    "  --output-bias       a regression: give the output a bias of its own, one\n"
    "                      more weight, which the decay leaves alone (saved with\n"
    "                      the network)\n"
    "  --summary           mean squared errors, their roots, and the training error\n"
    "                      of always answering the mean training target, then R^2,\n"
    "                      the mean absolute errors and the test error of that\n"
    "                      mean; for a classifier the mean losses, the loss of\n"
    "                      the training class frequencies, the test accuracy of\n"
    "                      each class and the confusion matrix\n"
    "  --class-error       print the class error of a table's regression whose\n"
    "                      targets are not a handful of classes (see the manual)\n"
    "  --class-weight W    a classifier's classes weighed: balanced (n / (K n_c)\n"
    "                      over the K classes' n training rows, n_c of class c)\n"
    "                      or NAME=W,... (other classes 1), times the rows'\n"
    "                      --weights; the losses printed are weighed so\n"
    "  -h, --help          this text\n"
    "  --version           the version\n"
    "  --                  the options end here (they may also follow the files)\n"
    "\n"
    "Tables, as mlpdata reads them (COL is a header name or a 1-based number):\n"
    "  --csv               read both files as tables, whatever their names\n"
    "  --target COL[,COL...]\n"
    "                      the target column (default: the last); several fit a\n"
    "                      regression of several targets (see the manual)\n"
    "  --ignore COL[,COL...]\n"
    "                      columns to leave out, such as a row name or an id\n"
    "  --drop-missing      leave out the rows with a missing value (NA or empty)\n"
    "  --weights COL       weigh each row by its cell in COL (a number from 0 up),\n"
    "                      in the loss and the errors printed; not an input; a\n"
    "                      test table without COL weighs every row 1\n"
    "  --header            the first row names the columns\n"
    "  --no-header         the first row is data (by default a first row is taken\n"
    "                      as the header when it holds a word over a number)\n"
    "  --delimiter C       the field separator ('tab' for tabs; default guessed)\n"
    "  --keep-first        keep a first column without a name whose values all\n"
    "                      differ (by default taken as row names and left out)\n"
    "  --impute M          fill a missing input cell from the training table: M is\n"
    "                      median or mean for a column of numbers; a column of\n"
    "                      words takes its most frequent word either way\n"
    "  --unknown-level P   a word of the test table that its training column lacks:\n"
    "                      refuse (the default) or zero (the column's inputs 0,\n"
    "                      with a warning)\n"
    "A classifier's targets are classes: a table's class names, which the test\n"
    "table must share, or whole numbers from 0, K classes for a largest training\n"
    "target of K - 1. It prints \"Train Loss:\" and \"Test  Loss:\", the summed\n"
    "cross-entropies, and \"Class Error:\", the percentage of test patterns whose\n"
    "most probable class is not theirs.\n"
    "\n"
    "Exit status: 0 trained, 1 input refused or output not written, 2 usage,\n"
    "3 training stopped before it converged, 128 + N stopped by signal N.\n";

// More threads than this are a typing slip, not a machine.
constexpr long long kMostThreads = 1024;

// Held as a long long, though it is an unsigned's limit, so that sums such as seed + runs - 1 are
// compared with it without wrapping round.
constexpr long long kLargestSeed = std::numeric_limits<unsigned>::max();

// Never returns, so the code after a failed check can take the value as good. The expected text
// ends the sentence "... is not", so pass a phrase such as "a positive number", with no full stop.
[[noreturn]] void refuse(const std::string& option, const std::string& value, const std::string& expected)
{
    throw UsageError{option + ": " + quoted(value) + " is not " + expected};
}

// Both bounds are inclusive. The value is read and checked as a long long, which lets callers
// narrow the result to int or unsigned without losing anything, as long as most fits the narrower
// type.
long long wholeNumber(const std::string& option, const std::string& value, long long least, long long most,
                      const std::string& expected)
{
    long long parsed = 0;
    // The bounds are looked at only once readInteger has accepted the text; until then parsed is
    // just its initial 0, which could lie within them.
    if (!readInteger(value, parsed) || parsed < least || parsed > most)
        refuse(option, value, expected);
    return parsed;
}

// A count of threads, 0 for every core this process may use.
int threadCount(const std::string& option, const std::string& value)
{
    const long long given =
        wholeNumber(option, value, 0, kMostThreads, "a whole number from 0 to " + std::to_string(kMostThreads));
    // The 0 is replaced here, so the options hold a real thread count and later code need not know
    // of the special value. The cast cannot overflow, as given is at most kMostThreads.
    return given == 0 ? ThreadPool::availableCores() : static_cast<int>(given);
}

// A whole number from least up: one beyond most is said to be too large,
// as "from least up" would not say why it is refused.
long long countFrom(const std::string& option, const std::string& value, long long least, long long most)
{
    // The upper bound is left wide open in this first check, so that a value above most gets past
    // it to the message below. For --cv, with least 2, the value 1 stops here as not "a whole
    // number from 2 up", while 3000000000 passes and is then called too large for a 32-bit int.
    const long long parsed =
        wholeNumber(option, value, least, std::numeric_limits<long long>::max(),
                    "a whole number from " + std::to_string(least) + " up");
    if (parsed > most)
        throw UsageError{option + ": " + quoted(value) + " is too large: at most " + std::to_string(most)};
    return parsed;
}

// Zero is refused, so the counts read this way can be used as they are, without a meaning for
// "none".
long long countFromOne(const std::string& option, const std::string& value, long long most)
{
    return countFrom(option, value, 1, most);
}

// A number that `holds` takes, else refused as not `expected`.
template <typename Holds>
double numberWhere(const std::string& option, const std::string& value, Holds holds, const char* expected)
{
    double parsed = 0.0;
    // A NaN is turned away by the range tests passed as holds, since every ordered comparison with
    // it is false. A new predicate should be written as what must be true, not as a negated
    // comparison, to keep that.
    if (!readDouble(value, parsed) || !holds(parsed))
        refuse(option, value, expected);
    return parsed;
}

// The isfinite test is needed beside the comparison, as infinity is greater than 0 and would
// otherwise pass.
double positiveNumber(const std::string& option, const std::string& value)
{
    return numberWhere(option, value, [](double x) { return std::isfinite(x) && x > 0.0; }, "a positive number");
}

// A number strictly between 0 and 1.
double share(const std::string& option, const std::string& value)
{
    // Leaving out 0 matters beyond the range itself: parseTrainOptions takes a validation or
    // testSplit of 0.0 to mean that the option was not given.
    return numberWhere(option, value, [](double x) { return x > 0.0 && x < 1.0; }, "a number between 0 and 1");
}

// A number from 0 up to, not including, 1.
double fractionBelowOne(const std::string& option, const std::string& value)
{
    // By the usage text a gain is an error below (1 - T) times the lowest so far. With T = 0 any
    // fall counts; with T = 1 the bar would be 0, which no error that is 0 or more gets below,
    // hence the open upper end.
    return numberWhere(option, value, [](double x) { return x >= 0.0 && x < 1.0; }, "a number from 0 up, below 1");
}

// A comma-separated list of values read by item; a list with an empty item
// or a value listed twice is refused.
template <typename Value, typename Read>
std::vector<Value> listOf(const std::string& option, const std::string& list, Read item)
{
    const std::vector<std::string> texts = commaList(list);
    std::vector<Value> values;
    for (const std::string& text : texts) {
        // An empty text that is the whole list is passed on to item, which can say what kind of
        // value it expected; the complaint about an empty item is kept for lists of several.
        if (text.empty() && texts.size() > 1)
            throw UsageError{option + ": " + quoted(list) + " has an empty item"};
        const Value value = item(text);
        // Items are compared as read values, not as text, so "0.1,0.10" is refused as a repeat.
        // This lets isSearch take a list longer than one as a choice between different values.
        for (Value earlier : values)
            if (earlier == value)
                throw UsageError{option + ": " + quoted(list) + " lists " + quoted(text) + " twice"};
        values.push_back(value);
    }
    return values;
}

// Zero is a valid value here, unlike in positiveNumber: it switches off the decay or the relative
// stop test, and gives a class no weight.
double numberFromZero(const std::string& option, const std::string& value)
{
    return numberWhere(option, value, [](double x) { return std::isfinite(x) && x >= 0.0; }, "a number from 0 up");
}

// NAME=W,...: W a finite number from 0 up; the name is what comes before
// the item's last '='.
ClassWeights classWeightsOf(const std::string& option, const std::string& value)
{
    ClassWeights weights;
    // The text is kept as typed for both forms, and parseTrainOptions reads a non-empty text as
    // the sign that --class-weight was given.
    weights.text = value;
    // The word counts only as the whole value. In "balanced,a=2" the first item has no '=' and is
    // refused below.
    if (value == "balanced") {
        weights.balanced = true;
        return weights;
    }
    for (const std::string& item : commaList(value)) {
        // Searching from the end lets a class name contain '=' itself: "a=b=2" gives the class
        // "a=b" the weight 2.
        const size_t equals = item.rfind('=');
        // An '=' in first place would leave an empty name, so it is refused like a missing one.
        if (equals == std::string::npos || equals == 0)
            refuse(option, item, "balanced or NAME=W");
        const std::string name = item.substr(0, equals);
        // Only repeats within the list are caught here. Whether a name is one of the data's
        // classes cannot be told yet, because parsing reads no data file.
        for (const auto& given : weights.named)
            if (given.first == name)
                throw UsageError{option + ": class " + quoted(name) + " is weighed twice"};
        // The number is checked under the same option name, so a bad weight is reported as
        // --class-weight's; nothing after the '=' is passed on as an empty text.
        weights.named.emplace_back(name, numberFromZero(option, item.substr(equals + 1)));
    }
    return weights;
}

// The callback keeps a reference to setting, so the option must not be used after the object that
// setting belongs to is gone. It can only turn the setting on: giving the flag twice is the same
// as once.
Option flag(const char* name, bool& setting)
{
    return {name, false, [&setting](const std::string&, const std::string&) { setting = true; }};
}

// The table of mlptrain's options, each writing into o.
std::vector<Option> optionsOf(TrainOptions& o)
{
    using Value = const std::string&;
    // Each entry is the name, whether a value follows, and the callback that gets the name and
    // that value. The callbacks capture o by reference, so the table must not outlive it. A check
    // that fails throws before the assignment, leaving that field as it was.
    return {
        {"--hidden", true,
         [&o](Value n, Value v) {
             o.hiddenList = listOf<int>(n, v, [&n](Value item) {
                 return static_cast<int>(countFromOne(n, item, std::numeric_limits<int>::max()));
             });
             // The first item also goes into the single-value field, so code that reads only
             // hidden sees the typed size when there is one. In a search it is merely the first
             // candidate.
             o.hidden = o.hiddenList.front();
         }},
        {"--seed", true,
         [&o](Value n, Value v) {
             o.seed = static_cast<unsigned>(
                 wholeNumber(n, v, 0, kLargestSeed, "a whole number from 0 to " + std::to_string(kLargestSeed)));
         }},
        {"--solver", true,
         [&o](Value n, Value v) {
             // The solver stays a string, and parseTrainOptions and quasiNewton compare it with
             // these same words. A new solver needs adding here, in the usage text and, if it is
             // to share the quasi-Newton defaults, in quasiNewton.
             if (v != "descent" && v != "lbfgs" && v != "bfgs")
                 refuse(n, v, "descent, lbfgs or bfgs");
             o.solver = v;
         }},
        {"--line-search", true,
         [&o](Value n, Value v) {
             if (v != "golden" && v != "armijo")
                 refuse(n, v, "golden or armijo");
             o.lineSearch = v;
             // Recorded apart from the value, because "--line-search golden" names the default and
             // would otherwise look the same as no option at all when another solver is chosen.
             o.lineSearchGiven = true;
         }},
        {"--decay", true,
         [&o](Value n, Value v) {
             o.decayList = listOf<double>(n, v, [&n](Value item) { return numberFromZero(n, item); });
             o.decay = o.decayList.front();
             // Marks even a typed 0 as a choice, so "--solver lbfgs --decay 0" trains without
             // decay instead of getting the solver's default from applySolverDefaults.
             o.decayGiven = true;
         }},
        {"--cv", true,
         [&o](Value n, Value v) {
             // Two folds is the least, which leaves cvFolds == 0 free to mean that no
             // cross-validation was asked for.
             o.cvFolds = static_cast<int>(countFrom(n, v, 2, std::numeric_limits<int>::max()));
         }},
        {"--max-iter", true,
         [&o](Value n, Value v) { o.maxIterations = countFromOne(n, v, std::numeric_limits<long long>::max()); }},
        {"--threads", true, [&o](Value n, Value v) { o.threads = threadCount(n, v); }},
        {"--jobs", true, [&o](Value n, Value v) { o.jobs = threadCount(n, v); }},
        {"--tolerance", true, [&o](Value n, Value v) { o.tolerance = positiveNumber(n, v); }},
        {"--rel-tol", true,
         [&o](Value n, Value v) {
             o.relativeTolerance = numberFromZero(n, v);
             // As with the decay, a typed 0 must stay 0: it turns the relative test off for lbfgs
             // and bfgs, where applySolverDefaults would otherwise put its own value.
             o.relativeToleranceGiven = true;
         }},
        {"--validation", true, [&o](Value n, Value v) { o.validation = share(n, v); }},
        {"--test-split", true, [&o](Value n, Value v) { o.testSplit = share(n, v); }},
        {"--patience", true,
         [&o](Value n, Value v) {
             o.patience = countFromOne(n, v, std::numeric_limits<long long>::max());
             o.patienceGiven = true;
         }},
        {"--tol-validation", true,
         [&o](Value n, Value v) {
             o.validationTolerance = fractionBelowOne(n, v);
             o.validationToleranceGiven = true;
         }},
        {"--save", true,
         [&o](Value n, Value v) {
             // An empty path stands for "no --save" in the later checks, so an empty value would
             // be silently taken as the option's absence.
             if (v.empty())
                 refuse(n, v, "a file name");
             o.savePath = v;
         }},
        {"--runs", true,
         [&o](Value n, Value v) {
             o.runs = static_cast<int>(countFromOne(n, v, std::numeric_limits<int>::max()));
             o.runsGiven = true;
         }},
        {"--ensemble", true,
         [&o](Value n, Value v) {
             o.ensemble = static_cast<int>(countFromOne(n, v, std::numeric_limits<int>::max()));
             // Lets "--ensemble 1" be told from no option: ensembleAfterSelection then returns the
             // 1 rather than its larger default.
             o.ensembleGiven = true;
         }},
        {"--activation", true,
         [&o](Value n, Value v) {
             if (!parseActivation(v, o.activation))
                 refuse(n, v, activationNames());
         }},
        {"--task", true,
         [&o](Value n, Value v) {
             if (v != "classify" && v != "regress")
                 refuse(n, v, "classify or regress");
             o.task = v == "classify" ? Task::Classify : Task::Regress;
             // An explicit regress differs from the default one: by the usage text it keeps a
             // table of class names from being classified, and parseTrainOptions refuses
             // --class-weight only beside the explicit one.
             o.taskGiven = true;
         }},
        {"--impute", true,
         [&o](Value n, Value v) {
             if (v != "median" && v != "mean")
                 refuse(n, v, "median or mean");
             o.table.columns.imputation = v == "median" ? Imputation::Median : Imputation::Mean;
         }},
        {"--weights", true,
         [&o](Value n, Value v) {
             // An empty column name means that no weights were asked for, as the check of
             // --weights against TRAIN_FILE relies on.
             if (v.empty())
                 refuse(n, v, "a column");
             o.table.columns.weights = v;
         }},
        {"--class-weight", true, [&o](Value n, Value v) { o.classWeights = classWeightsOf(n, v); }},
        unknownLevelOption(o.table.columns),
        flag("--quiet", o.quiet),
        flag("--scale", o.scale),
        flag("--scale-target", o.scaleTarget),
        flag("--no-scale-target", o.noScaleTarget),
        flag("--output-bias", o.outputBias),
        flag("--summary", o.summary),
        flag("--class-error", o.classError),
        flag("--cv-only", o.cvOnly),
        flag("--no-cut", o.noCut),
    };
}

// Joins mlptrain's own options with the table options, which write into o.table. Both parts end up
// in one list, so the command line may mix them freely.
std::vector<Option> allOptionsOf(TrainOptions& o)
{
    std::vector<Option> options = optionsOf(o);
    for (Option& option : tableOptions(o.table, true))
        options.push_back(std::move(option));
    return options;
}

}  // namespace

bool parseTrainOptions(int argc, char** argv, TrainOptions& options, std::string& problem)
{
    problem.clear();
    CommandLine line;
    try {
        line = readCommandLine(argc, argv, allOptionsOf(options), 2);
        // The file is demanded only of a run, so that asking for the help or the version works
        // without one. This also guarantees the operands[0] read further down.
        if (line.request == Request::Run && line.operands.empty())
            throw UsageError{"give a TRAIN_FILE"};
    } catch (const UsageError& refused) {
        problem = refused.message;
        return false;
    }
    options.request = line.request;
    // Leaves before the rules between options, so a request for the help is answered even beside
    // options that contradict each other.
    if (line.request != Request::Run)
        return true;
    if (options.solver != "descent" && options.lineSearchGiven) {
        problem = "--line-search: the step control of --solver descent; " + options.solver + " has its own";
        return false;
    }
    // Task::Classify here can only come from --task or the default, as no data has been read. A
    // table whose target holds class names may still become a classifier later, and this check
    // does not cover that.
    if (options.scaleTarget && options.task == Task::Classify) {
        problem = "--scale-target: a classifier's targets are classes, which are not mapped; it is for --task regress";
        return false;
    }
    if (options.outputBias && options.task == Task::Classify) {
        problem = "--output-bias: a classifier's outputs have biases already; it is for --task regress";
        return false;
    }
    if (options.scaleTarget && options.noScaleTarget) {
        problem = "--no-scale-target: --scale-target asks for the opposite";
        return false;
    }
    // With both options given, the message names --patience; the other is named only when it
    // stands alone.
    if (options.validation == 0.0 && (options.patienceGiven || options.validationToleranceGiven)) {
        problem = std::string(options.patienceGiven ? "--patience" : "--tol-validation") +
                  ": early stopping is --validation's; without it there is nothing to stop on";
        return false;
    }
    // The runs use the seeds seed to seed + runs - 1. With a 32-bit unsigned, seed 4294967295
    // allows one run; two would need 4294967296. The sum is made in long long because in unsigned
    // it would wrap to 0 and pass.
    if (options.runs > 1 && static_cast<long long>(options.seed) + options.runs - 1 > kLargestSeed) {
        problem = "--runs: " + std::to_string(options.runs) + " runs from seed " + std::to_string(options.seed) +
                  " would take seeds beyond " + std::to_string(kLargestSeed);
        return false;
    }
    // Only values above 1 clash, so "--ensemble 1 --runs 5" and "--ensemble 5 --runs 1" are both
    // accepted.
    if (options.ensemble > 1 && options.runs > 1) {
        problem = "--ensemble: an ensemble averages its networks into one fit, which --runs would repeat; give "
                  "--runs 1 or --ensemble 1";
        return false;
    }
    // The same limit as for --runs, since each member takes the next seed after the one before it.
    if (options.ensemble > 1 && static_cast<long long>(options.seed) + options.ensemble - 1 > kLargestSeed) {
        problem = "--ensemble: " + std::to_string(options.ensemble) + " networks from seed " +
                  std::to_string(options.seed) + " would take seeds beyond " + std::to_string(kLargestSeed);
        return false;
    }
    // Must come before the checks of --no-cut and --cv-only, which read cvFolds. A search with
    // --validation and no --cv keeps 0 folds on purpose: its combinations are then scored by one
    // validation run each.
    if (isSearch(options) && options.cvFolds == 0 && options.validation == 0.0)
        options.cvFolds = 5;
    // After the default above, a search still without folds is one scored by --validation alone,
    // where there are no folds to cut short. "--cv 5 --no-cut" without a list is refused as well,
    // having no combinations to compare.
    if (options.noCut && (!isSearch(options) || options.cvFolds == 0)) {
        problem = "--no-cut: only a search by --cv's folds cuts combinations short; there is none here";
        return false;
    }
    // The isSearch test lets through a search scored by --validation alone, which has no folds but
    // still has something to do before stopping.
    if (options.cvOnly && options.cvFolds == 0 && !isSearch(options)) {
        problem = "--cv-only: there is no cross-validation without --cv K or a list in --hidden or --decay";
        return false;
    }
    if (options.cvOnly && !options.savePath.empty()) {
        problem = "--cv-only: no network is fitted for --save to write";
        return false;
    }
    if (options.cvOnly && options.testSplit > 0.0) {
        problem = "--cv-only: no network is fitted for --test-split's rows to test";
        return false;
    }
    options.trainPath = line.operands[0];
    // Without a second operand testPath is not touched, and the checks below take an empty one to
    // mean that there is no test file.
    if (line.operands.size() > 1)
        options.testPath = line.operands[1];
    options.ignored = line.ignored;
    // Can only be checked once testPath is set from the operands just above.
    if (options.testSplit > 0.0 && !options.testPath.empty()) {
        problem = "--test-split: the test rows are held out of TRAIN_FILE; give no TEST_FILE";
        return false;
    }
    // Looks at the training file alone: a test table does not make up for a training data file, as
    // the weights must come with the training rows. It precedes the general check of table options
    // below, so that --weights gets its own message.
    if (!options.table.columns.weights.empty() && !isTablePath(options.table, options.trainPath)) {
        problem = "--weights: the weights are a column of a table (a name ending in .csv or .tsv, or --csv); "
                  "TRAIN_FILE is not one";
        return false;
    }
    // Without --task the regress in options.task is only provisional, since the training table may
    // turn out to hold class names; so the weights are refused only when regress was typed.
    if (!options.classWeights.text.empty() && options.taskGiven && options.task == Task::Regress) {
        problem = "--class-weight: class weights are a classifier's; --task regress fits numbers";
        return false;
    }
    // One table among the two files is enough here, because the options then have something to
    // apply to. A data file for training with a .csv file for testing passes; two data files do
    // not.
    if (tableOptionGiven(options.table) && !isTablePath(options.table, options.trainPath) &&
        !isTablePath(options.table, options.testPath)) {
        problem = std::string("the table options are for tables (names ending in .csv or .tsv, or --csv); ") +
                  (options.testPath.empty() ? "TRAIN_FILE is not one" : "neither file is one");
        return false;
    }
    return true;
}

namespace {

bool quasiNewton(const TrainOptions& options)
{
    return options.solver == "lbfgs" || options.solver == "bfgs";
}

}  // namespace

// Call it once the task and the number of training patterns are known; for descent it changes
// nothing. It fills in values without setting the Given flags, so a second call with another
// pattern count works the decay out anew. A scaleTarget it has turned on stays on, though, even if
// the next call is for a classifier.
void applySolverDefaults(TrainOptions& options, Task task, int patterns)
{
    if (!quasiNewton(options))
        return;
    // Only a classifier's decay depends on patterns. By the usage text's 0.3 n / (n + 50), 50
    // patterns give 0.15 and 150 give 0.225; a regression gets a constant.
    if (!options.decayGiven)
        options.decay = task == Task::Classify ? ClassifierProblem::suggestedDecay(patterns) : MlpProblem::kSuggestedDecay;
    if (!options.relativeToleranceGiven)
        options.relativeTolerance = kQuasiNewtonRelativeTolerance;
    // Needs the task as settled from the data, not options.task: a classifier's targets are
    // classes and must not be mapped.
    if (task == Task::Regress && !options.noScaleTarget)
        options.scaleTarget = true;
}

// The number of networks to fit after a cross-validation or search, in falling order of claim: a
// typed --ensemble, then a single network when several runs are asked for, then the default
// ensemble.
int ensembleAfterSelection(const TrainOptions& options)
{
    if (options.ensembleGiven)
        return options.ensemble;
    if (options.runs > 1)
        return 1;
    // The default shrinks to the seeds that are left instead of being refused, as the user did not
    // ask for it. With a 32-bit unsigned, seed 4294967294 leaves two seeds, so at most two
    // networks; the largest seed leaves one. The result is thus never below 1 while kPickEnsemble
    // is not.
    return static_cast<int>(std::min<long long>(kPickEnsemble, kLargestSeed - static_cast<long long>(options.seed) + 1));
}

// True when the relative stop test in force was put there by applySolverDefaults rather than
// typed. It reads only the solver and the Given flag, so it answers the same before and after that
// call.
bool relativeToleranceByDefault(const TrainOptions& options)
{
    return quasiNewton(options) && !options.relativeToleranceGiven;
}

// Both lists hold what was typed, so a single value, or no option at all, is not a search.
bool isSearch(const TrainOptions& options)
{
    return options.hiddenList.size() > 1 || options.decayList.size() > 1;
}

// Gives callers one loop for both cases: the typed sizes, or a list of just the default when
// --hidden was not given. The result has at least one size.
std::vector<int> hiddenSizes(const TrainOptions& options)
{
    return options.hiddenList.empty() ? std::vector<int>{options.hidden} : options.hiddenList;
}

// The text is a string literal that lives as long as the program; the caller must not free it.
const char* trainUsage()
{
    return kUsage;
}

// The short form for a usage error, a single line that already ends in a newline.
const char* trainUsageHint()
{
    return "usage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE] (mlptrain --help lists the options)\n";
}
