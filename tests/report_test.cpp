// What mlptrain says of a training, from reports made up for each case.
#include "mlptrain/report.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Base report that the other cases are derived from: it ends at iteration 40, starts from a value
// of 2 and never rises above it, so no overshoot warning joins in. The test error repeats the
// training error, the class error is 0 and there are no predicted classes.
RunReport converged(double trainError)
{
    RunReport run;
    run.outcome = {SolveEnd::Converged, 40, 2.0, 2.0};
    run.results = {trainError, trainError, 0.0, {}};
    return run;
}

// Differs from converged(1.0) in its end alone, so a change in the expected text or status can
// come from nothing else. The 40 iterations kept from there are the "iteration 40" of the messages
// below.
RunReport ended(SolveEnd end)
{
    RunReport run = converged(1.0);
    run.outcome.end = end;
    return run;
}

// Sets just the two options that the end messages quote; the rest stay at the defaults of
// TrainOptions, so a changed default can change the expected texts.
TrainOptions limitAndDecay(long long maxIterations, double decay)
{
    TrainOptions options;
    options.maxIterations = maxIterations;
    options.decay = decay;
    return options;
}

// The hidden count is fixed at 10, which the large-target warning repeats as "starts within 10 of
// 0". Decay, pattern count and the classifier fields are left as FitFacts sets them, and a test
// that needs them assigns them afterwards.
FitFacts facts(double meanError, double largestTarget, bool scaled, bool lbfgs, double largestInput = 1.0)
{
    FitFacts f;
    f.meanError = meanError;
    f.largestTarget = largestTarget;
    f.largestInput = largestInput;
    f.hidden = 10;
    f.scaled = scaled;
    f.lbfgs = lbfgs;
    return f;
}

// Shared opening of the mean warnings. The first 5 is the training error given to converged(5),
// the second the mean error given to facts(5, ...); a case that uses this text must keep both
// numbers.
const std::string kNoBetter = "warning: the training error (5) is no better than always answering the mean target (5)";

// The causes are tried in an order: targets on a large scale first, then inputs on a large scale,
// and a poor start when neither applies. The solver changes the advice alone: a run already on
// lbfgs is not told to try it.
TEST(FitWarnings, TheMeanWarningNamesTheLikelyCause)
{
    // One text serves two rows below, one unscaled with the default solver and one scaled with
    // lbfgs: large targets are blamed whatever the other flags say. The 4.2e5 of the facts is
    // printed as 420000.
    const std::string largeTargets = kNoBetter +
                                     "; the likely cause: targets on a large scale (up to 420000): the network's "
                                     "output has no bias and starts within 10 of 0, too far from them; try "
                                     "--scale-target";
    // The rows bracket the limits without fixing them: a largest input of 10 still counts as small
    // and 250 as large, while a largest target of 100 is not blamed and 4.2e5 is. In the last row
    // 5 / 5.06 is about 0.988, enough of a gain for silence.
    const struct {
        FitFacts facts;
        std::vector<std::string> warnings;
    } cases[] = {
        {facts(5, 1, false, false),
         {kNoBetter + "; the inputs are on a small scale already (none beyond 1): a poor start; try --solver lbfgs, "
                      "or another --seed"}},
        {facts(5, 1, false, true),
         {kNoBetter + "; the inputs are on a small scale already (none beyond 1): a poor start; try another --seed"}},
        {facts(5, 1, true, false), {kNoBetter + "; the inputs are scaled already: try --solver lbfgs, or another --seed"}},
        {facts(5, 1, true, true), {kNoBetter + "; the inputs are scaled already: try another --seed"}},
        {facts(5, 100, false, false, 250),
         {kNoBetter + "; the likely cause: inputs on a large scale (up to 250) saturate the hidden units; try --scale "
                      "(or mlpdata --scale)"}},
        {facts(5, 100, false, false, 10),
         {kNoBetter + "; the inputs are on a small scale already (none beyond 10): a poor start; try --solver lbfgs, "
                      "or another --seed"}},
        {facts(5, 4.2e5, false, false), {largeTargets}},
        {facts(5, 4.2e5, true, true), {largeTargets}},
        {facts(5.06, 1, false, false), {}},  // the fit beats the mean by more than 1 %
    };
    // Whole lists are compared, so a second, unexpected warning fails a row just as a wrong text
    // does.
    for (const auto& c : cases)
        EXPECT_EQ(fitWarnings(converged(5), c.facts), c.warnings);
}

// A decay that does not shrink with the patterns may outweigh a few of
// them: it is named before any other cause, and said to be the solver's
// when it is.
TEST(FitWarnings, ADecayIsNamedAsTheLikelyCause)
{
    // Scaled inputs and lbfgs with these same errors gave "try another --seed" in the test above;
    // setting a decay and a pattern count replaces that advice by the one about the decay.
    FitFacts given = facts(5, 1, true, true);
    given.decay = 0.5;
    given.patterns = 12;
    EXPECT_EQ(fitWarnings(converged(5), given),
              std::vector<std::string>{kNoBetter + "; --decay 0.5 may hold the weights too near 0 for 12 training "
                                                   "patterns: try a smaller --decay (0 for none)"});
    // A copy that differs in one flag: the decay is still 0.5, but the message must now say that
    // the solver chose it, since the user never typed that option.
    FitFacts byDefault = given;
    byDefault.decayByDefault = true;
    EXPECT_EQ(fitWarnings(converged(5), byDefault),
              std::vector<std::string>{kNoBetter + "; --decay 0.5 (the default of --solver lbfgs and bfgs) may hold "
                                                   "the weights too near 0 for 12 training patterns: try a smaller "
                                                   "--decay (0 for none)"});
}

// With a mean error of 0 the mean already answers exactly, so neither an equal error (0) nor a
// slightly larger one (1e-9) is worth a warning. The stalled run is no better than the mean either
// (1 against 1), but its end is told by endReason.
TEST(FitWarnings, NoneWhenTheMeanIsExactOrTheRunDidNotConverge)
{
    EXPECT_TRUE(fitWarnings(converged(0), facts(0, 3, false, false)).empty());
    EXPECT_TRUE(fitWarnings(converged(1e-9), facts(0, 3, false, false)).empty());
    EXPECT_TRUE(fitWarnings(ended(SolveEnd::Stalled), facts(1, 1, false, false)).empty());
}

TEST(FitWarnings, AnOvershootIsSaid)
{
    // The training error of 1 is well under the mean error of 5, which keeps the mean warning out
    // and leaves the overshoot alone in the list.
    RunReport run = converged(1);
    run.outcome.highestValue = 2001;
    EXPECT_EQ(fitWarnings(run, facts(5, 1, false, false)),
              std::vector<std::string>{"warning: the training error rose from 2 to 2001 on the way: the descent's start "
                                       "rate is too large for a sum over this many patterns; try --solver lbfgs, or "
                                       "fewer patterns per file"});
    // The edge of the rule: 2000 is exactly 1000 times the starting value of 2 and stays silent,
    // while 2001 above is warned of.
    run.outcome.highestValue = 2000;
    EXPECT_TRUE(fitWarnings(run, facts(5, 1, false, false)).empty());
}

TEST(FitFacts, AreTakenFromTheTrainingTargets)
{
    // The targets 1, -7 and 3 have the mean -1, so their deviations are 2, -6 and 4. The largest
    // target and the largest input are both negative here, which shows that magnitudes are
    // compared: 7 and 2.5, not 3 and 2.
    TrainingData data;
    data.train.setData({{0.0}, {-2.5}, {2.0}}, {1.0, -7.0, 3.0});
    TrainOptions options;
    options.hidden = 4;
    options.solver = "lbfgs";
    const FitFacts f = factsOf(options, data);
    EXPECT_EQ(f.meanError, 4.0 + 36.0 + 16.0);  // about the mean -1
    EXPECT_EQ(f.largestTarget, 7.0);
    EXPECT_EQ(f.largestInput, 2.5);
    EXPECT_EQ(f.hidden, 4);
    EXPECT_TRUE(f.lbfgs);
    EXPECT_FALSE(f.scaled);
    options.scaleTarget = true;
    EXPECT_EQ(factsOf(options, data).largestTarget, 1.0);  // the targets fitted lie in [0, 1]
}

// The statuses fall into four groups: 0 for convergence, 3 for a training that ended without it,
// 128 plus the signal's number for an interrupt, and 1 for failed output. Convergence and failed
// output give no reason text here.
TEST(EndReasons, EachEndIsSaidAndGivesItsStatus)
{
    // The decay matters to the Diverged rows: when it is not 0, --decay joins the suspected
    // causes.
    const struct {
        SolveEnd end;
        double decay;
        std::string reason;
        int status;
    } cases[] = {
        {SolveEnd::Converged, 0.0, "", 0},
        {SolveEnd::Diverged, 0.0,
         "training diverged at iteration 40: the training error or its gradient is not a finite number (targets or "
         "inputs too large?)",
         3},
        {SolveEnd::Diverged, 1e308,
         "training diverged at iteration 40: the training error or its gradient is not a finite number (targets, "
         "inputs or --decay too large?)",
         3},
        {SolveEnd::Stalled, 0.0, "training stalled at iteration 40: the moves no longer change the weights", 3},
        {SolveEnd::NoDecrease, 0.0,
         "training stalled at iteration 40: 1000 moves did not lower the training error since it last reached a new "
         "low",
         3},
        {SolveEnd::IterationLimit, 0.0,
         "training stopped at iteration 40: the limit of --max-iter 40 came before the gradient's root mean square "
         "fell below the tolerance",
         3},
        {SolveEnd::Interrupted, 0.0, "training interrupted at iteration 40", 128 + SIGTERM},
        {SolveEnd::OutputFailed, 0.0, "", 1},
    };
    for (const auto& c : cases) {
        RunReport run = ended(c.end);
        // Set in every row, although the status depends on it for the interrupted run alone; the
        // other rows show that a recorded signal does not leak into their status.
        run.signal = SIGTERM;
        // The limit of 40 equals the iteration count in the reports, so the IterationLimit text
        // names the same number twice.
        EXPECT_EQ(endReason(run, limitAndDecay(40, c.decay), Task::Regress), c.reason);
        EXPECT_EQ(runStatus(run), c.status) << c.reason;
    }
}

// Compares a --rel-tol typed by the user with one filled in by the solver's defaults: the first is
// named bare, the second with the solver it came from.
TEST(EndReasons, TheStopRulesAreNamedWithTheirTolerancesAndWhetherTheyAreTheSolversDefault)
{
    // The value and its "given" flag are set together, as the flag is what keeps the words "the
    // default of" out of the message.
    TrainOptions given = limitAndDecay(40, 0.0);
    given.relativeTolerance = 1e-8;
    given.relativeToleranceGiven = true;
    EXPECT_EQ(endReason(ended(SolveEnd::SmallDecrease), given, Task::Regress),
              "training converged at iteration 40 by --rel-tol 1e-08: 3 iterations in a row changed the training "
              "error by less than that times its value");
    // With a relative tolerance in force the limit came before two rules, so the text names both;
    // without one, in the test above, it names the gradient rule alone.
    EXPECT_EQ(endReason(ended(SolveEnd::IterationLimit), given, Task::Regress),
              "training stopped at iteration 40: the limit of --max-iter 40 came before the gradient's root mean "
              "square fell below the tolerance or --rel-tol was met");
    // The solver must be set before applySolverDefaults, which chooses by it. For bfgs on a
    // classifier it fills in the relative tolerance 1e-06 and the tolerance 0.001 that the
    // messages below quote.
    TrainOptions byDefault = limitAndDecay(40, 0.0);
    byDefault.solver = "bfgs";
    applySolverDefaults(byDefault, Task::Classify, 100);
    EXPECT_EQ(endReason(ended(SolveEnd::SmallDecrease), byDefault, Task::Classify),
              "training converged at iteration 40 by --rel-tol 1e-06 (the default of --solver bfgs): 3 iterations in "
              "a row changed the training loss by less than that times its value");
    // Ending by the relative tolerance counts as convergence, hence 0 and not the 3 of a stall,
    // even though a reason is printed.
    EXPECT_EQ(runStatus(ended(SolveEnd::SmallDecrease)), 0);
    // Under the solver's default rules the gradient test's end is named too.
    EXPECT_EQ(endReason(ended(SolveEnd::Converged), byDefault, Task::Classify),
              "training converged at iteration 40: the gradient's root mean square fell below --tolerance 0.001 "
              "(beside --rel-tol 1e-06, the default of --solver bfgs)");
    // A tolerance given is not called the solver's default.
    byDefault.tolerance = 0.5;
    EXPECT_EQ(endReason(ended(SolveEnd::Converged), byDefault, Task::Classify),
              "training converged at iteration 40: the gradient's root mean square fell below --tolerance 0.5 "
              "(beside --rel-tol 1e-06, the default of --solver bfgs)");
    // A --rel-tol given by the user leaves the gradient test's end unsaid. The task is Classify as
    // in the checks above, so the silence comes from the options and not from the task.
    EXPECT_EQ(endReason(ended(SolveEnd::Converged), given, Task::Classify), "");
}

// Shows which status wins when runs end differently: an interrupt over a stall, failed output over
// a divergence. A save that failed gives 1 even after a converged run, while one withheld for
// weights that are not finite leaves the status of the runs as it was.
TEST(EndReasons, TheStatusOfSeveralRunsAndOfTheSave)
{
    // SIGINT is signal 2, so this run's status is 128 + 2 = 130.
    RunReport interrupted = ended(SolveEnd::Interrupted);
    interrupted.signal = SIGINT;
    // In the second row the stalled run stands between two converged ones, so neither the first
    // nor the last run decides: one run without convergence is enough for 3.
    const struct {
        std::vector<RunReport> runs;
        SaveEnd save;
        int status;
    } cases[] = {
        {{converged(1), converged(2)}, SaveEnd::Written, 0},
        {{converged(1), ended(SolveEnd::Stalled), converged(2)}, SaveEnd::Written, 3},
        {{ended(SolveEnd::Stalled), interrupted}, SaveEnd::Written, 130},
        {{ended(SolveEnd::Diverged), ended(SolveEnd::OutputFailed)}, SaveEnd::NotAsked, 1},
        {{converged(1)}, SaveEnd::Failed, 1},
        {{ended(SolveEnd::Diverged)}, SaveEnd::NotFinite, 3},
        {{converged(1)}, SaveEnd::NotFinite, 0},
    };
    for (const auto& c : cases) {
        TrainingReport report;
        report.runs = c.runs;
        report.save = c.save;
        EXPECT_EQ(trainingStatus(report), c.status);
    }
}

// The run kept for --save: the lowest score, a NaN never kept over a number.
TEST(Runs, TheBetterRunHasTheLowerScore)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Its two errors lie on either side of the 2.0 it is compared with: by its training error of
    // 0.5 it would win, by its validation error of 3.0 it must lose.
    RunReport validated = converged(0.5);
    validated.validated = true;
    validated.validationError = 3.0;
    // An empty best stands for the first run, when nothing is kept yet. That run is taken even if
    // its score is NaN, so there is always a run to report; any number then replaces the NaN.
    const struct {
        RunReport run;
        std::optional<RunReport> best;
        bool better;
    } cases[] = {
        {converged(2.0), std::nullopt, true},
        {converged(nan), std::nullopt, true},
        {converged(1.0), converged(2.0), true},
        {converged(2.0), converged(1.0), false},
        {converged(1.0), converged(1.0), false},  // a tie keeps the earlier run
        {converged(5.0), converged(nan), true},
        {converged(nan), converged(5.0), false},
        {validated, converged(2.0), false},  // by its validation error, not its training error
        {converged(2.0), validated, true},
    };
    // No best run is passed as a null pointer. The -1.0 in the failure message merely marks that
    // case, as no error in the table is negative.
    for (const auto& c : cases) {
        EXPECT_EQ(betterRun(c.run, c.best ? &*c.best : nullptr), c.better)
            << c.run.results.trainError << " over " << (c.best ? c.best->results.trainError : -1.0);
    }
}

TEST(FewestDigits, PrintsAsGDoesUnlessMoreDigitsAreNeededToReadBack)
{
    // The cases cover both forms of %g, with the switch to an exponent between 0.0001 and 1e-05.
    // Six digits would turn 0.01234567 into 0.0123457, which reads back as another number, so it
    // keeps seven; 0.1 + 0.2 needs all 17 to differ from 0.3.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},         {1e-05, "1e-05"},        {0.0001, "0.0001"},           {0.001, "0.001"},
        {0.01, "0.01"},     {0.1, "0.1"},            {100.0, "100"},               {100000.0, "100000"},
        {1e300, "1e+300"},  {0.01234567, "0.01234567"}, {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"}, {1.0000000000000002, "1.0000000000000002"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fewestDigits(c.first), c.second);
}

// The errors are printed as the sums they are, not divided by the number of patterns; the means
// belong to the summary.
TEST(ResultLines, AreThoseOfThePlainRun)
{
    EXPECT_EQ(resultLines({0.008393148161, 0.008393148161, 0.0, {}}, Task::Regress),
              "Train Error:       0.008393148161\nTest  Error:       0.008393148161\nClass Error:                 0.00%\n");
}

TEST(Summary, ARegressionWeighedAgainstItsTargets)
{
    // Four training targets with mean 3 and two test targets with mean 5. The unequal counts and
    // means make a mix-up of the two sets show in the figures.
    Dataset train;
    train.setData({{0.0}, {0.0}, {0.0}, {0.0}}, {1.0, 2.0, 3.0, 6.0});
    Dataset test;
    test.setData({{0.0}, {0.0}}, {4.0, 6.0});
    const TargetFacts facts = targetFactsOf(train, test);
    EXPECT_EQ(facts.trainSpread, 14.0);   // about 3: 4 + 1 + 0 + 9
    EXPECT_EQ(facts.testSpread, 2.0);     // about 5, the test targets' own mean: 1 + 1
    EXPECT_EQ(facts.testMeanError, 10.0);  // about 3, the training mean: 1 + 9
    // These are sums over patterns, which the summary divides by the counts: 3.5 / 4 = 0.875 and 1
    // / 2 = 0.5, with their roots as RMSE. Test R^2 is measured against the spread about the test
    // mean (2), not the error of the training mean (10), which has a line of its own.
    Results results{3.5, 1.0, 0.0, {}};
    results.trainAbsError = 3.0;
    results.testAbsError = 1.5;
    // The first five lines are those before R^2 and the mean absolute errors came.
    EXPECT_EQ(summaryLines(results, facts),
              "Train MSE:                  0.875\n"
              "Train RMSE:          0.9354143467\n"
              "Test  MSE:                    0.5\n"
              "Test  RMSE:          0.7071067812\n"
              "Mean  Error:                   14\n"
              "Train R^2:                   0.75\n"   // 1 - 3.5 / 14
              "Test  R^2:                    0.5\n"   // 1 - 1 / 2
              "Train MAE:                   0.75\n"   // 3 / 4
              "Test  MAE:                   0.75\n"   // 1.5 / 2
              "Mean  Test Error:              10\n");
}

// Without spread the quotient would be 0 / 0 or a division of 0.5 by 0, so fixed answers replace
// it. A fit worse than the mean is not cut off at 0: 1 - 28 / 14 = -1.
TEST(Summary, RSquaredOfTargetsWithoutSpreadIsOneForAnExactFitElseZero)
{
    const struct {
        double sse, spread, share;
    } cases[] = {{0.0, 0.0, 1.0}, {0.5, 0.0, 0.0}, {28.0, 14.0, -1.0}, {0.0, 14.0, 1.0}};
    for (const auto& c : cases)
        EXPECT_EQ(explainedShare(c.sse, c.spread), c.share) << c.sse << " of " << c.spread;
}

// The mean error is 0, a value at which a regression gets no mean warning; a warning that does
// appear must therefore come from the prior loss.
FitFacts classifierFacts(double priorLoss)
{
    FitFacts f = facts(0, 2, false, false);
    f.classifier = true;
    f.priorLoss = priorLoss;
    return f;
}

// The prior loss takes the place of the mean error: a loss of 5 against 5 is warned of, while 4.9,
// two percent lower, is not. The overshoot rule keeps its limit and changes just the word "error"
// to "loss".
TEST(FitWarnings, AClassifierIsWeighedAgainstTheClassFrequencies)
{
    EXPECT_EQ(fitWarnings(converged(5), classifierFacts(5)),
              std::vector<std::string>{"warning: the training loss (5) is no better than answering the training class "
                                       "frequencies (5); the inputs are on a small scale already (none beyond 1): a "
                                       "poor start; try --solver lbfgs, or another --seed"});
    EXPECT_TRUE(fitWarnings(converged(4.9), classifierFacts(5)).empty());
    RunReport run = converged(1);
    run.outcome.highestValue = 2001;
    EXPECT_EQ(fitWarnings(run, classifierFacts(5)),
              std::vector<std::string>{"warning: the training loss rose from 2 to 2001 on the way: the descent's start "
                                       "rate is too large for a sum over this many patterns; try --solver lbfgs, or "
                                       "fewer patterns per file"});
}

// A classifier's targets are class numbers, so a divergence is never put down to large targets as
// it is for a regression; inputs and a decay other than 0 remain as suspects.
TEST(EndReasons, AClassifierSpeaksOfItsLoss)
{
    const struct {
        SolveEnd end;
        double decay;
        std::string reason;
    } cases[] = {
        {SolveEnd::Diverged, 0.0,
         "training diverged at iteration 40: the training loss or its gradient is not a finite number (inputs too "
         "large?)"},
        {SolveEnd::Diverged, 1.0,
         "training diverged at iteration 40: the training loss or its gradient is not a finite number (inputs or "
         "--decay too large?)"},
        {SolveEnd::NoDecrease, 0.0,
         "training stalled at iteration 40: 1000 moves did not lower the training loss since it last reached a new "
         "low"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(endReason(ended(c.end), limitAndDecay(40, c.decay), Task::Classify), c.reason);
}

// The class error arrives as a percentage already: 12.5 prints as 12.50%, not as a share to be
// multiplied by 100.
TEST(ResultLines, AClassifierPrintsItsLosses)
{
    EXPECT_EQ(resultLines({0.5, 12.25, 12.5, {}}, Task::Classify),
              "Train Loss:                   0.5\nTest  Loss:                 12.25\nClass Error:                12.50%\n");
}

TEST(ClassSummary, TheTestSetByClassAndTheConfusionMatrix)
{
    // Two, three, ten and no test patterns per class, 15 in all. The mean losses divide by the set
    // they belong to: 1.5 / 6 = 0.25 and 3 / 6 = 0.5 over the training patterns, 3 / 15 = 0.2 over
    // the test patterns.
    ClassFacts f;
    f.names = {"a", "versicolor", "\xc3\x91" "and\xc3\xba del \"sur\", grande", "none"};
    f.testClasses = {0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    f.trainCount = 6;
    f.priorLoss = 3.0;
    // The predicted classes run parallel to testClasses, position by position. Of the ten patterns
    // of class 2, eight are predicted right, one as class 0 and one as class 3, which gives the
    // row 1 0 8 1.
    const Results results{1.5, 3.0, 20.0, {0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3}};
    // The third name is cut after 11 characters, ten bytes of UTF-8 among
    // them, and padded by characters, not bytes; a class without a test
    // pattern has no accuracy.
    EXPECT_EQ(classSummaryLines(results, f),
              "Train Mean Loss:             0.25\n"
              "Test  Mean Loss:              0.2\n"
              "Prior Mean Loss:              0.5\n"
              "Test accuracy by class:\n"
              "  a             1 of  2  50.00%\n"
              "  versicolor    2 of  3  66.67%\n"
              "  \xc3\x91" "and\xc3\xba del \"~  8 of 10  80.00%\n"
              "  none          0 of  0       -\n"
              "Test confusion matrix (rows: true class, columns: predicted class):\n"
              "               a versicolor \xc3\x91" "and\xc3\xba del \"~ none\n"
              "  a            1          1            0    0\n"
              "  versicolor   0          2            1    0\n"
              "  \xc3\x91" "and\xc3\xba del \"~ 1          0            8    1\n"
              "  none         0          0            0    0\n");
}

// A pattern whose logits overflow has no class: counted wrong in its row,
// in a column of its own.
TEST(ClassSummary, PatternsWithoutAClassHaveAColumnOfTheirOwn)
{
    ClassFacts f;
    f.names = {"a", "b"};
    f.testClasses = {0, 0, 1, 1};
    f.trainCount = 4;
    // A predicted class of -1 stands for none. One of the four patterns is right, hence the class
    // error of 75; the "(none)" column appears because such patterns exist and is absent from the
    // matrix above.
    const Results results{1.0, 2.0, 75.0, {-1, 0, -1, -1}};
    const std::string lines = classSummaryLines(results, f);
    // The mean losses before this heading are left out: the prior loss is not set in this test,
    // and the table is what it checks.
    EXPECT_EQ(lines.substr(lines.find("Test accuracy")),
              "Test accuracy by class:\n"
              "  a 1 of 2  50.00%\n"
              "  b 0 of 2   0.00%\n"
              "Test confusion matrix (rows: true class, columns: predicted class):\n"
              "    a b (none)\n"
              "  a 1 0      1\n"
              "  b 0 0      2\n");
}

// A label takes at most 12 columns: one of exactly 12 stays whole, a longer one keeps up to 11 and
// ends in "~". Four escapes would need 16 columns; two take 8, and a third would reach 12 and
// leave no room for the mark, so the label is 9 wide.
TEST(ClassSummary, LabelsAreCutAndEscapedForTheTerminal)
{
    const struct {
        std::string name;
        std::string label;
        int columns;
    } cases[] = {
        {"setosa", "setosa", 6},
        {"abcdefghijkl", "abcdefghijkl", 12},
        {"Iris-versicolor", "Iris-versic~", 12},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", 3},
        {"\x1b[31mred", "\\x1b[31mred", 11},
        {"\x1b\x1b\x1b\x1b", "\\x1b\\x1b~", 9},  // an escape is never cut in two
        {"\xc3(", "\\xc3(", 5},                 // a broken sequence
        {"\xc2\x9b" "x", "\\xc2\\x9bx", 9},      // a C1 control character
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", 12},  // a surrogate
        {"a\nb", "a\\x0ab", 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classLabel(c.name), c.label) << c.label;
        // Columns count characters, not bytes: the accented three-letter name is five bytes long
        // but three columns wide, and the padding of the tables relies on that.
        EXPECT_EQ(labelColumns(classLabel(c.name)), c.columns) << c.label;
    }
}

TEST(ClassSummary, ThePriorLossIsThatOfTheTrainingClassFrequencies)
{
    // Class 0 has one pattern of four and class 2 has three, so the loss is -ln 0.25 - 3 ln 0.75,
    // about 2.249. The comparison is exact, so the expected expression subtracts in class order; a
    // term for the empty class would be 0 times an infinite logarithm, a NaN.
    Dataset train;
    train.setData({{0.0}, {0.0}, {0.0}, {0.0}}, {2.0, 0.0, 2.0, 2.0});
    // Class 1 has no pattern and adds nothing.
    EXPECT_EQ(priorLoss(train, 3), 0.0 - 1.0 * std::log(0.25) - 3.0 * std::log(0.75));
}

// Very large weights such as 1e308 still pass, as they are finite. A single bad value is enough to
// refuse the whole list, even when it comes after a good one.
TEST(Weights, OnlyFiniteOnesAreSaved)
{
    const double kInfinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(finiteWeights({0.0, -1e308, 1e308}));
    for (double bad : {kInfinity, -kInfinity, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(finiteWeights({0.0, bad}));
}

}  // namespace
