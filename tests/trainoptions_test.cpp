/*
 * Checks what the training program's command line is turned into, and which command lines it
 * refuses. A small helper builds an argument vector from strings, runs the parser and returns its
 * verdict, options and message together. Most tests compare the resulting fields with exact
 * values. Two go one step further and hand the parsed options to the functions that settle
 * defaults later, once the task is known or a search is over. The last test pins down the wording
 * of the refusals.
 */
#include "mlptrain/trainoptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "argv.h"

namespace {

// The outcome of one parse. The tests read problem after a refusal, and print it when a parse they
// expected to succeed fails.
struct Parsed {
    bool accepted;
    TrainOptions options;
    std::string problem;
};

// The arguments are taken by value, so the strings belong to this call and outlive the parse. The
// program name goes in first, because argv[0] is not an option or a file name; the tests list just
// what follows it.
Parsed parse(std::vector<std::string> args)
{
    std::vector<char*> argv = argvOf("mlptrain", args);
    Parsed parsed;
    parsed.accepted = parseTrainOptions(static_cast<int>(argv.size()), argv.data(), parsed.options, parsed.problem);
    return parsed;
}

TEST(TrainOptions, DefaultsAreThoseOfThePlainRun)
{
    // A third file name does not cause a refusal.
    const Parsed p = parse({"a", "b", "ignored"});
    ASSERT_TRUE(p.accepted);
    EXPECT_EQ(p.options.trainPath, "a");
    EXPECT_EQ(p.options.testPath, "b");
    EXPECT_EQ(p.options.hidden, 10);
    EXPECT_EQ(p.options.seed, 1u);
    EXPECT_EQ(p.options.lineSearch, "golden");
    EXPECT_EQ(p.options.solver, "descent");
    EXPECT_EQ(p.options.decay, 0.0);
    // Zero can't be asked for, since --max-iter takes whole numbers from 1 up, so this value is
    // left to mean that the option was absent.
    EXPECT_EQ(p.options.maxIterations, 0);
    EXPECT_EQ(p.options.tolerance, 0.001);
    EXPECT_EQ(p.options.runs, 1);
    // The runsGiven flag is separate from runs because --runs 1 gives the same number as the
    // default; the value alone could not tell the two apart.
    EXPECT_FALSE(p.options.runsGiven || p.options.quiet || p.options.scale || p.options.summary);
    EXPECT_EQ(p.options.savePath, "");
    EXPECT_EQ(p.options.request, Request::Run);
    EXPECT_EQ(p.options.task, Task::Regress);
    EXPECT_FALSE(p.options.taskGiven || p.options.table.forced);
}

// One file trains alone, or with a test set held out of it; --cv and
// --validation then work on the rows left.
TEST(TrainOptions, OneFileWithOrWithoutATestSplit)
{
    const Parsed alone = parse({"a"});
    ASSERT_TRUE(alone.accepted) << alone.problem;
    EXPECT_EQ(alone.options.trainPath, "a");
    EXPECT_EQ(alone.options.testPath, "");
    // Zero stands for no split: --test-split itself accepts just numbers strictly between 0 and 1.
    EXPECT_EQ(alone.options.testSplit, 0.0);
    const Parsed withCv = parse({"--test-split=0.25", "--cv", "3", "--class-error", "a"});
    ASSERT_TRUE(withCv.accepted) << withCv.problem;
    EXPECT_EQ(withCv.options.testSplit, 0.25);
    EXPECT_TRUE(withCv.options.classError);
    const Parsed withValidation = parse({"--test-split", "0.25", "--validation", "0.1", "a"});
    ASSERT_TRUE(withValidation.accepted) << withValidation.problem;
    EXPECT_EQ(withValidation.options.validation, 0.1);
}

TEST(TrainOptions, EveryOptionAndBothValueForms)
{
    // Values come both as a separate argument and after an equals sign. The seed is the largest
    // 32-bit unsigned number, which a signed int could not hold. After the bare -- the remaining
    // arguments are file names even with leading dashes, so --test ends up as the test path and is
    // not looked up as an option.
    const Parsed p = parse({"--hidden", "3", "--seed=4294967295", "--line-search", "armijo", "--decay=0.01", "--max-iter=7",
                            "--tolerance", "1e-5", "--quiet", "--save", "net.txt", "--runs", "1", "--scale",
                            "--summary", "--", "-train", "--test"});
    ASSERT_TRUE(p.accepted) << p.problem;
    EXPECT_EQ(p.options.hidden, 3);
    EXPECT_EQ(p.options.seed, 4294967295u);
    EXPECT_EQ(p.options.lineSearch, "armijo");
    EXPECT_EQ(p.options.decay, 0.01);
    EXPECT_EQ(p.options.maxIterations, 7);
    EXPECT_EQ(p.options.tolerance, 1e-5);
    EXPECT_TRUE(p.options.quiet && p.options.scale && p.options.summary && p.options.runsGiven);
    EXPECT_EQ(p.options.savePath, "net.txt");
    EXPECT_EQ(p.options.trainPath, "-train");
    EXPECT_EQ(p.options.testPath, "--test");
    EXPECT_EQ(parse({"--solver", "lbfgs", "a", "b"}).options.solver, "lbfgs");
    EXPECT_EQ(parse({"--solver", "bfgs", "a", "b"}).options.solver, "bfgs");
}

TEST(TrainOptions, TheStopRules)
{
    const Parsed off = parse({"a", "b"});
    EXPECT_EQ(off.options.relativeTolerance, 0.0);
    EXPECT_EQ(off.options.validation, 0.0);
    EXPECT_EQ(off.options.patience, 10);
    EXPECT_EQ(off.options.validationTolerance, 1e-4);
    // Patience and --tol-validation are accepted here because --validation is present; without it
    // they are refused. A tolerance of 0 is allowed, whereas a validation share of 0 is not, so
    // the two need different range checks.
    const Parsed p =
        parse({"--rel-tol", "1e-8", "--validation=0.2", "--patience", "3", "--tol-validation", "0", "a", "b"});
    ASSERT_TRUE(p.accepted) << p.problem;
    EXPECT_EQ(p.options.relativeTolerance, 1e-8);
    EXPECT_EQ(p.options.validation, 0.2);
    EXPECT_EQ(p.options.patience, 3);
    EXPECT_EQ(p.options.validationTolerance, 0.0);
}

// The quasi-Newton solvers regularise and end by the relative rule unless
// told otherwise; descent keeps the bare defaults.
TEST(TrainOptions, TheSolversDefaultsFillOnlyWhatTheCommandLineLeftUnsaid)
{
    // Fields not set on the command line depend on both solver and task. For lbfgs or bfgs,
    // regression gets decay 0.01 and a scaled target; classification gets 0.3 * 150 / 200 = 0.225,
    // with 150 the number passed below, and no target scaling. The fourth case gives zeros
    // explicitly: they equal the parser's defaults yet must survive, so comparing values is not
    // enough to tell what was given. In the last case the decay is a list, and its first value,
    // 0.5, is the one in decay.
    const struct {
        std::vector<std::string> args;
        Task task;
        double decay;
        double relativeTolerance;
        bool scaleTarget;
    } cases[] = {
        {{"a"}, Task::Regress, 0.0, 0.0, false},
        {{"--solver", "lbfgs", "a"}, Task::Regress, 0.01, 1e-6, true},
        {{"--solver", "bfgs", "a"}, Task::Classify, 0.3 * 150.0 / 200.0, 1e-6, false},
        {{"--solver", "lbfgs", "--decay", "0", "--rel-tol", "0", "--no-scale-target", "a"}, Task::Regress, 0.0, 0.0,
         false},
        {{"--solver", "lbfgs", "--decay", "0.5,1", "--rel-tol", "1e-9", "a"}, Task::Classify, 0.5, 1e-9, false},
    };
    for (const auto& c : cases) {
        // Not const, because applySolverDefaults() changes the options in place.
        Parsed p = parse(c.args);
        ASSERT_TRUE(p.accepted) << p.problem;
        applySolverDefaults(p.options, c.task, 150);
        EXPECT_EQ(p.options.decay, c.decay) << c.args[1];
        EXPECT_EQ(p.options.relativeTolerance, c.relativeTolerance) << c.args[1];
        EXPECT_EQ(p.options.scaleTarget, c.scaleTarget) << c.args[1];
    }
}

// The fit after a search averages five networks unless told otherwise,
// and never asks for a seed beyond the largest.
TEST(TrainOptions, TheFitAfterASearchAveragesFiveNetworksUnlessToldOtherwise)
{
    // Asking for several runs brings the default down to one network. In the last case five
    // members would need seeds up to 4294967298, but from 4294967294 just two fit, that one and
    // 4294967295, so the answer is 2.
    const struct {
        std::vector<std::string> args;
        int members;
    } cases[] = {
        {{"a"}, 5},
        {{"--ensemble", "1", "a"}, 1},
        {{"--ensemble", "3", "a"}, 3},
        {{"--runs", "3", "a"}, 1},
        {{"--seed", "4294967294", "a"}, 2},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        ASSERT_TRUE(p.accepted) << p.problem;
        EXPECT_EQ(ensembleAfterSelection(p.options), c.members) << c.args[0];
    }
}

TEST(TrainOptions, TheTaskAndTheTableOptions)
{
    // The file names have no table ending, so it is --csv that makes the table options acceptable.
    // The --ignore list is split at commas and its entries stay text, so 2 is kept as the string
    // "2".
    const Parsed p = parse({"--task", "classify", "--csv", "--target", "species", "--ignore=id,2", "--drop-missing",
                            "--no-header", "--delimiter", ";", "--keep-first", "a", "b"});
    ASSERT_TRUE(p.accepted) << p.problem;
    EXPECT_EQ(p.options.task, Task::Classify);
    EXPECT_TRUE(p.options.taskGiven && p.options.table.forced);
    EXPECT_EQ(p.options.table.columns.target, "species");
    EXPECT_EQ(p.options.table.columns.ignore, (std::vector<std::string>{"id", "2"}));
    EXPECT_TRUE(p.options.table.columns.dropMissing && p.options.table.columns.keepFirst);
    // An optional, so that a header ruled out by --no-header differs from one nothing was said
    // about.
    EXPECT_EQ(p.options.table.csv.header, std::optional<bool>(false));
    EXPECT_EQ(p.options.table.csv.delimiter, std::optional<char>(';'));
    // One table among the two files is enough, and the ending counts in capitals too.
    EXPECT_TRUE(parse({"--target", "y", "a.dat", "b.TSV"}).accepted);
    const Parsed regress = parse({"--task=regress", "a", "b"});
    EXPECT_EQ(regress.options.task, Task::Regress);
    EXPECT_TRUE(regress.options.taskGiven);
    EXPECT_EQ(regress.options.table.columns.imputation, Imputation::None);
    EXPECT_EQ(regress.options.table.columns.unknownLevel, UnknownLevel::Refuse);
    // No --csv here: the .csv endings alone let these options through.
    const Parsed median = parse({"--impute", "median", "--unknown-level=zero", "a.csv", "b.csv"});
    EXPECT_EQ(median.options.table.columns.imputation, Imputation::Median);
    EXPECT_EQ(median.options.table.columns.unknownLevel, UnknownLevel::Zero);
    const Parsed mean = parse({"--impute=mean", "--unknown-level", "refuse", "a.csv", "b.csv"});
    EXPECT_EQ(mean.options.table.columns.imputation, Imputation::Mean);
    EXPECT_EQ(mean.options.table.columns.unknownLevel, UnknownLevel::Refuse);
}

TEST(TrainOptions, OptionsAfterTheFileNamesAreTaken)
{
    // Options are still recognised between and after file names until the bare --. From there
    // --seed=3 is just another name, so the seed stays 1. The first two names become the paths,
    // and later ones are collected in ignored in their order.
    const Parsed p = parse({"a", "b", "--quiet", "--solver", "lbfgs", "c", "--", "--seed=3"});
    ASSERT_TRUE(p.accepted) << p.problem;
    EXPECT_TRUE(p.options.quiet);
    EXPECT_EQ(p.options.solver, "lbfgs");
    EXPECT_EQ(p.options.seed, 1u);
    EXPECT_EQ(p.options.trainPath, "a");
    EXPECT_EQ(p.options.testPath, "b");
    EXPECT_EQ(p.options.ignored, (std::vector<std::string>{"c", "--seed=3"}));
    EXPECT_EQ(parse({"a", "--", "-x"}).options.testPath, "-x");
    // An option after the file names passes the same checks as one before them.
    EXPECT_EQ(parse({"a", "b", "--hidden", "0"}).problem, "--hidden: '0' is not a whole number from 1 up");
}

// A request for help or the version is accepted without a training file, although an empty command
// line is refused for lacking one. With a file name present, -h still turns the request into help.
TEST(TrainOptions, HelpAndVersionNeedNoPaths)
{
    EXPECT_EQ(parse({"--help"}).options.request, Request::Help);
    EXPECT_EQ(parse({"-h", "a"}).options.request, Request::Help);
    EXPECT_EQ(parse({"--version"}).options.request, Request::Version);
    EXPECT_TRUE(parse({"--help"}).accepted);
}

// Covers malformed values, values out of range, and options that contradict each other. Conflicts
// must be found whichever option comes first: --line-search is refused with a quasi-Newton solver
// both before and after --solver. Nan needs care in the range checks, since its comparisons with <
// and > are false and a test for being too small would let it pass.
TEST(TrainOptions, RefusalsSayWhatIsWrong)
{
    const struct {
        // An argument after an option that needs a value is taken as that value even with a
        // leading dash, so --max-iter -1 is reported as a bad number. An empty value, as in
        // --save=, gets a different message from a missing one, as in --hidden at the end.
        std::vector<std::string> args;
        // The full text expected, including the offending value as typed. Whole numbers too big
        // for an int get their own message, even 99999999999999999999, which would not fit in 64
        // bits either. For --runs the last seed counts: 3 runs from 4294967294 would end at
        // 4294967296, one beyond the largest.
        std::string problem;
    } cases[] = {
        {{"--hidden", "0", "a", "b"}, "--hidden: '0' is not a whole number from 1 up"},
        {{"--hidden", "x", "a", "b"}, "--hidden: 'x' is not a whole number from 1 up"},
        {{"--hidden", "2.5", "a", "b"}, "--hidden: '2.5' is not a whole number from 1 up"},
        {{"--hidden", "3000000000", "a", "b"}, "--hidden: '3000000000' is too large: at most 2147483647"},
        {{"--cv", "2147483648", "a", "b"}, "--cv: '2147483648' is too large: at most 2147483647"},
        {{"--cv", "99999999999999999999", "a", "b"}, "--cv: '99999999999999999999' is too large: at most 2147483647"},
        {{"--max-iter", "-1", "a", "b"}, "--max-iter: '-1' is not a whole number from 1 up"},
        {{"--runs", "0", "a", "b"}, "--runs: '0' is not a whole number from 1 up"},
        {{"--seed", "-1", "a", "b"}, "--seed: '-1' is not a whole number from 0 to 4294967295"},
        {{"--seed", "4294967296", "a", "b"}, "--seed: '4294967296' is not a whole number from 0 to 4294967295"},
        {{"--tolerance", "0", "a", "b"}, "--tolerance: '0' is not a positive number"},
        {{"--tolerance", "nan", "a", "b"}, "--tolerance: 'nan' is not a positive number"},
        {{"--tolerance", "1,5", "a", "b"}, "--tolerance: '1,5' is not a positive number"},
        {{"--line-search", "newton", "a", "b"}, "--line-search: 'newton' is not golden or armijo"},
        {{"--solver", "newton", "a", "b"}, "--solver: 'newton' is not descent, lbfgs or bfgs"},
        {{"--task", "x", "a", "b"}, "--task: 'x' is not classify or regress"},
        {{"--target", "y", "a.dat", "b.dat"},
         "the table options are for tables (names ending in .csv or .tsv, or --csv); neither file is one"},
        {{"--no-header", "a.dat", "b.dat"},
         "the table options are for tables (names ending in .csv or .tsv, or --csv); neither file is one"},
        {{"--target", "y", "--test-split", "0.2", "a.dat"},
         "the table options are for tables (names ending in .csv or .tsv, or --csv); TRAIN_FILE is not one"},
        {{"--task", "Classify", "a", "b"}, "--task: 'Classify' is not classify or regress"},
        {{"--impute", "mode", "a.csv", "b.csv"}, "--impute: 'mode' is not median or mean"},
        {{"--unknown-level", "ignore", "a.csv", "b.csv"}, "--unknown-level: 'ignore' is not refuse or zero"},
        {{"--impute", "median", "a.dat", "b.dat"},
         "the table options are for tables (names ending in .csv or .tsv, or --csv); neither file is one"},
        {{"--unknown-level", "zero", "a.dat", "b.dat"},
         "the table options are for tables (names ending in .csv or .tsv, or --csv); neither file is one"},
        {{"--solver", "lbfgs", "--line-search", "golden", "a", "b"},
         "--line-search: the step control of --solver descent; lbfgs has its own"},
        {{"--line-search", "armijo", "--solver", "bfgs", "a", "b"},
         "--line-search: the step control of --solver descent; bfgs has its own"},
        {{"--decay", "-0.5", "a", "b"}, "--decay: '-0.5' is not a number from 0 up"},
        {{"--decay", "inf", "a", "b"}, "--decay: 'inf' is not a number from 0 up"},
        {{"--save=", "a", "b"}, "--save: '' is not a file name"},
        {{"--frobnicate", "a", "b"}, "'--frobnicate' is not an option"},
        {{"--quiet=yes", "a", "b"}, "--quiet: takes no value"},
        {{"--hidden"}, "--hidden: needs a value"},
        {{"--runs", "3", "--seed", "4294967294", "a", "b"},
         "--runs: 3 runs from seed 4294967294 would take seeds beyond 4294967295"},
        {{"--rel-tol", "-1", "a", "b"}, "--rel-tol: '-1' is not a number from 0 up"},
        {{"--scale-target", "--no-scale-target", "a", "b"}, "--no-scale-target: --scale-target asks for the opposite"},
        {{"--validation", "0", "a", "b"}, "--validation: '0' is not a number between 0 and 1"},
        {{"--validation", "1", "a", "b"}, "--validation: '1' is not a number between 0 and 1"},
        {{"--validation", "-1", "a", "b"}, "--validation: '-1' is not a number between 0 and 1"},
        {{"--validation", "x", "a", "b"}, "--validation: 'x' is not a number between 0 and 1"},
        {{"--validation", "nan", "a", "b"}, "--validation: 'nan' is not a number between 0 and 1"},
        {{"--validation", "0.5", "--patience", "0", "a", "b"}, "--patience: '0' is not a whole number from 1 up"},
        {{"--validation", "0.5", "--tol-validation", "1", "a", "b"},
         "--tol-validation: '1' is not a number from 0 up, below 1"},
        {{"--patience", "5", "a", "b"}, "--patience: early stopping is --validation's; without it there is nothing to stop on"},
        {{"--tol-validation", "0.01", "a", "b"},
         "--tol-validation: early stopping is --validation's; without it there is nothing to stop on"},
        {{}, "give a TRAIN_FILE"},
        {{"--test-split", "0.2", "a", "b"}, "--test-split: the test rows are held out of TRAIN_FILE; give no TEST_FILE"},
        {{"--test-split", "1", "a"}, "--test-split: '1' is not a number between 0 and 1"},
        {{"--test-split", "0", "a"}, "--test-split: '0' is not a number between 0 and 1"},
        {{"--test-split", "0.2", "--cv", "3", "--cv-only", "a"},
         "--cv-only: no network is fitted for --test-split's rows to test"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        // The expected message is printed to show which case was wrongly accepted, as the loop
        // reports the same line for all of them.
        EXPECT_FALSE(p.accepted) << c.problem;
        // Compared as a whole, so a change to the parser's wording has to be made in the table
        // above as well.
        EXPECT_EQ(p.problem, c.problem);
    }
}

}  // namespace
