// The folds of --cv, the ranking of a search, the lists of --hidden and
// --decay, and the program's cross-validation and search end to end.
#include "mlptrain/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "argv.h"
#include "bare_solver.h"
#include "mlptrain/trainoptions.h"
#include "run_program.h"
#include "sanitized.h"
#include "temp_dir.h"

namespace {

// spawn hands this to execve, which does not search PATH, so MLPTRAIN_BINARY has to expand to a
// path that resolves from the directory the tests run in.
const std::string kProgram = MLPTRAIN_BINARY;
// The slash is joined to the macro by literal concatenation, so TEST_DATA_DIR must expand to a
// string literal; file names are then appended as they are.
const std::string kData = TEST_DATA_DIR "/";

// n patterns of one input, pattern i's target targetOf(i).
template <typename Target>
void fillDataset(Dataset& data, int n, Target targetOf)
{
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    for (int i = 0; i < n; i++) {
        // The input is the pattern's index, so no two patterns are alike even where their targets
        // are.
        x.push_back({static_cast<double>(i)});
        y.push_back(targetOf(i));
    }
    data.setData(x, y);
}

// Counts the patterns dealt to each of the k folds. EXPECT_TRUE does not end the function, so the
// range is tested again before counting: a bad fold number is reported and left out instead of
// writing outside sizes.
std::vector<int> foldSizes(const std::vector<int>& folds, int k)
{
    std::vector<int> sizes(k, 0);
    for (int fold : folds) {
        EXPECT_TRUE(fold >= 0 && fold < k) << fold;
        if (fold >= 0 && fold < k)
            sizes[fold]++;
    }
    return sizes;
}

// Both orders of each pair are compared, so the one-sided bound limits the difference either way:
// 4, 4, 3, 3, 3 passes, while 5 and 3 fail at 5 - 3 = 2.
void expectWithinOne(const std::vector<int>& sizes)
{
    for (int a : sizes)
        for (int b : sizes)
            EXPECT_LE(a - b, 1);
}

// Covers an even deal (10 in 2 folds), uneven ones (17 in 5 gives 4, 4, 3, 3, 3; 101 in 10 gives
// one fold of 11 and nine of 10) and one pattern to a fold (5 in 5). The last argument is 0 here
// because the targets are not classes.
TEST(Folds, EveryPatternInOneFoldTheSameForTheSameSeed)
{
    for (const auto& nk : std::vector<std::pair<int, int>>{{10, 2}, {17, 5}, {5, 5}, {101, 10}}) {
        Dataset data;
        fillDataset(data, nk.first, [](int) { return 0.0; });
        const std::vector<int> folds = foldOfPatterns(data, nk.second, 7, 0);
        ASSERT_EQ(folds.size(), static_cast<size_t>(nk.first));
        expectWithinOne(foldSizes(folds, nk.second));
        EXPECT_EQ(foldOfPatterns(data, nk.second, 7, 0), folds);
        // Seeds 7 and 8 are fixed because two seeds may agree by chance: 5 patterns in 5 folds can
        // be dealt in just 120 ways. A change to the shuffling could therefore fail here on the
        // small cases; the message gives the number of patterns.
        EXPECT_NE(foldOfPatterns(data, nk.second, 8, 0), folds) << nk.first << " patterns";
    }
}

// Checks two separate promises: the folds are even in total, and so is each class across them.
// With 4 folds the classes of 7, 11 and 3 split as 2, 2, 2, 1, then 3, 3, 3, 2, then 1, 1, 1, 0.
// If each class started again at the first fold, the totals would be 6, 6, 6, 3; even totals for
// 21 patterns are 6, 5, 5, 5.
TEST(Folds, ByClassEachClassIsDealtEvenlyRoundTheFolds)
{
    Dataset data;
    // classes of 7, 11 and 3 patterns, interleaved
    fillDataset(data, 21, [](int i) { return i < 14 ? static_cast<double>(i % 2) : i < 18 ? 1.0 : 2.0; });
    const int k = 4;
    const std::vector<int> folds = foldOfPatterns(data, k, 1, 3);
    expectWithinOne(foldSizes(folds, k));
    for (int c = 0; c < 3; c++) {
        std::vector<int> ofClass;
        for (int i = 0; i < data.count(); i++)
            if (data.getYPoint(i) == c)
                ofClass.push_back(folds[i]);
        // A class smaller than k leaves some folds without it: 3 patterns in 4 folds give one fold
        // a count of 0, which is still within one of the others.
        expectWithinOne(foldSizes(ofClass, k));
    }
}

// Sets the three values that the ranking goes by: the mean error first, then the units and the
// decay to break ties.
Candidate candidate(int hidden, double decay, double meanError)
{
    Candidate c;
    c.hidden = hidden;
    c.decay = decay;
    c.score.meanError = meanError;
    return c;
}

TEST(Search, RanksByErrorThenFewerUnitsThenMoreDecayNotANumberLast)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The three errors of 2.0 exercise both tie rules: 5 units come before 10, and within 5 units
    // decay 0.1 comes before 0.0. The NaN stands first, so a ranking that left it in place would
    // fail. It needs a rule of its own because each ordered comparison with NaN is false, which a
    // plain less-than on errors would take for a tie with everything.
    std::vector<Candidate> ranked = {candidate(5, 0.1, nan), candidate(5, 0.0, 2.0), candidate(10, 0.1, 2.0),
                                     candidate(5, 0.1, 2.0), candidate(2, 0.0, 3.0), candidate(20, 0.0, 1.0)};
    rankCandidates(ranked);
    const std::vector<std::pair<int, double>> expected = {{20, 0.0}, {5, 0.1}, {5, 0.0},
                                                          {10, 0.1}, {2, 0.0}, {5, 0.1}};
    ASSERT_EQ(ranked.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(ranked[i].hidden, expected[i].first) << i;
        EXPECT_EQ(ranked[i].decay, expected[i].second) << i;
    }
    // Two candidates have 5 units and decay 0.1, one with error 2.0 and one with NaN. The loop
    // cannot tell them apart, so this confirms which of them came last.
    EXPECT_TRUE(std::isnan(ranked.back().score.meanError));
}

// Errors 1, 2 and 6 have mean 3 and squared deviations 4 + 1 + 9 = 14; divided by n - 1 = 2 that
// is 7, where dividing by n would give 14/3. The class errors 0, 0 and 30 have mean 10 and (100 +
// 100 + 400) / 2 = 300. The first two folds keep their initial class error of 0.
TEST(Search, ScoreIsTheMeanAndTheSampleDeviation)
{
    std::vector<Results> folds(3);
    folds[0].testError = 1.0;
    folds[1].testError = 2.0;
    folds[2].testError = 6.0;
    folds[2].classError = 30.0;
    const CvScore score = scoreOf(folds);
    EXPECT_EQ(score.meanError, 3.0);
    EXPECT_EQ(score.sdError, std::sqrt(7.0));
    EXPECT_EQ(score.meanClassError, 10.0);
    EXPECT_EQ(score.sdClassError, std::sqrt(300.0));
}

TEST(Search, FitsThatDidNotConvergeAreCountedByTheirKindOfEnd)
{
    using E = SolveEnd;
    // SmallDecrease and EarlyStopped count as good ends, like Converged, and when there are no
    // others the text is empty. Stalled and NoDecrease share one count, which is why the last case
    // says 2 stalled. Kinds with a count of 0 are left out, and the order of the text is fixed,
    // whatever the order of the fits. The 7 is just the limit quoted in the message.
    const std::vector<std::pair<std::vector<SolveEnd>, std::string>> cases = {
        {{E::Converged, E::SmallDecrease, E::EarlyStopped}, ""},
        {{E::IterationLimit, E::Converged, E::IterationLimit},
         "2 of 3 fits of WHAT did not converge: 2 stopped at --max-iter 7"},
        {{E::Stalled, E::Diverged, E::NoDecrease, E::Converged, E::IterationLimit},
         "4 of 5 fits of WHAT did not converge: 1 stopped at --max-iter 7, 1 diverged, 2 stalled"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unconvergedFits(c.first, 7, "WHAT"), c.second);
}

// A tie with the best mean is never cut: its mean could equal the best.
TEST(Search, TheCutTakesOnlyAMeanThatMustBeHigherThanTheBest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double partialSum;
        int folds;
        double best;
        bool cut;
    } cases[] = {
        {5.0, 5, 1.0, false},       // a tie: 5 / 5 is the best mean
        {5.000001, 5, 1.0, true},
        {0.3, 3, 0.1, false},       // 0.3 / 3 is 0.09999999999999999, below 0.1
        {9.0, 5, nan, false},       // no best mean yet
        {nan, 5, 1.0, true},        // a mean that is not a number ranks last
        {inf, 5, 1.0, true},
        {inf, 5, inf, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cannotWin(c.partialSum, c.folds, c.best), c.cut) << c.partialSum << " / " << c.folds << " vs " << c.best;
}

// What parseTrainOptions says of args and two file names: empty when it
// takes them.
std::string problemOf(std::vector<std::string> args, TrainOptions& options)
{
    // The two names fill the places of the training and test files, so a refusal is about the
    // options under test. args is a copy, and the caller's list stays as it was.
    args.insert(args.end(), {"a", "b"});
    std::vector<char*> argv = argvOf("mlptrain", args);
    std::string problem;
    const bool taken = parseTrainOptions(static_cast<int>(argv.size()), argv.data(), options, problem);
    // A refusal that gives no message becomes "refused", so it cannot be mistaken for the empty
    // string that means taken.
    return taken ? "" : problem.empty() ? "refused" : problem;
}

// Each case parses into a fresh TrainOptions, because the parser writes into the object it is
// given and values from an earlier case would blur the defaults checked here.
TEST(SearchOptions, ListsMakeASearchOfFiveFoldsUnlessCvSaysOtherwise)
{
    TrainOptions search;
    ASSERT_EQ(problemOf({"--hidden", "2,5,10", "--decay=0,1e-3"}, search), "");
    EXPECT_EQ(search.hiddenList, (std::vector<int>{2, 5, 10}));
    EXPECT_EQ(search.decayList, (std::vector<double>{0.0, 1e-3}));
    // A list also leaves its first size in hidden, the field that a run without a search uses.
    EXPECT_EQ(search.hidden, 2);
    EXPECT_EQ(search.cvFolds, 5);
    EXPECT_TRUE(isSearch(search));
    TrainOptions folds;
    ASSERT_EQ(problemOf({"--decay", "0,0.1", "--cv", "3"}, folds), "");
    EXPECT_EQ(folds.cvFolds, 3);
    TrainOptions single;
    ASSERT_EQ(problemOf({"--hidden", "4", "--decay", "0.5"}, single), "");
    // One value in each option makes no search, so the default of five folds does not apply and
    // cvFolds stays 0.
    EXPECT_FALSE(isSearch(single));
    EXPECT_EQ(single.cvFolds, 0);
    EXPECT_EQ(single.decay, 0.5);
    TrainOptions heldOut;
    // --validation does the scoring here, so the list brings no folds. --cv-only is accepted all
    // the same, since there are combinations to score.
    ASSERT_EQ(problemOf({"--hidden", "2,5", "--validation", "0.2", "--cv-only"}, heldOut), "");
    EXPECT_EQ(heldOut.cvFolds, 0);
}

TEST(SearchOptions, RefusesWhatNoSearchCanUse)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--hidden", "2,,5"}, "--hidden: '2,,5' has an empty item"},
        {{"--hidden", "2,"}, "--hidden: '2,' has an empty item"},
        {{"--hidden", ""}, "--hidden: '' is not a whole number from 1 up"},
        {{"--hidden", "2,0"}, "--hidden: '0' is not a whole number from 1 up"},
        {{"--decay", "-1"}, "--decay: '-1' is not a number from 0 up"},
        {{"--decay", "0,-1"}, "--decay: '-1' is not a number from 0 up"},
        {{"--decay", "0.1,1e-1"}, "--decay: '0.1,1e-1' lists '1e-1' twice"},
        {{"--cv", "1"}, "--cv: '1' is not a whole number from 2 up"},
        {{"--cv-only"}, "--cv-only: there is no cross-validation without --cv K or a list in --hidden or --decay"},
        {{"--cv", "3", "--cv-only", "--save", "n.net"}, "--cv-only: no network is fitted for --save to write"},
        {{"--cv", "3", "--no-cut"}, "--no-cut: only a search by --cv's folds cuts combinations short; there is none here"},
        {{"--hidden", "2,5", "--validation", "0.2", "--no-cut"},
         "--no-cut: only a search by --cv's folds cuts combinations short; there is none here"},
    };
    for (const auto& c : cases) {
        TrainOptions options;
        EXPECT_EQ(problemOf(c.first, options), c.second);
    }
}

// The plain run's stdout after the lines of the cross-validation.
TEST(SearchProgram, CrossValidationThenTheUsualFit)
{
    const std::vector<std::string> files = {kData + "linear3.train", kData + "linear3.test"};
    const RunResult cv = runProgram(kProgram, bareRegression("lbfgs", {"--quiet", "--ensemble", "1", "--cv", "4", files[0], files[1]}));
    const RunResult plain = runProgram(kProgram, bareRegression("lbfgs", {"--quiet", files[0], files[1]}));
    const std::string folds = "Fold 1: Error 0.08942839707\nFold 2: Error 0.3207731832\n"
                              "Fold 3: Error 0.05133140221\nFold 4: Error 0.07523855628\n"
                              "CV Error: 0.1341928847 +- 0.1253763737\n";
    EXPECT_EQ(cv.out, folds + plain.out);
    EXPECT_EQ(cv.err, plain.err);
    EXPECT_EQ(cv.status, 0);
}

// A line that decay 100 flattens to nothing: decay 0 must win.
TEST(SearchProgram, TinySearchPrintsTheTableAndFitsTheBest)
{
    const std::string expected = readFile(kData + "search/line-search.out");
    ASSERT_NE(expected.find("*      2            0 "), std::string::npos);
    for (int run = 0; run < 2; run++) {
        const RunResult result =
            runProgram(kProgram, bareRegression("lbfgs", {"--hidden", "1,2", "--decay", "0,100", "--cv", "3",
                                                          kData + "search/line.dat", kData + "search/line.test"}));
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// Each combination is one --validation run on the same held-out rows; the
// best one's fit is that run again, so its validation error is the table's
// best.
TEST(SearchProgram, ValidationScoresEachCombinationOnTheHeldOutRows)
{
    const RunResult result =
        runProgram(kProgram, bareRegression("lbfgs", {"--ensemble", "1", "--hidden", "1,2", "--decay", "0,100", "--validation", "0.3",
                                                      kData + "search/line.dat", kData + "search/line.test"}));
    EXPECT_EQ(result.out, readFile(kData + "search/line-validation.out"));
    ASSERT_NE(result.out.find("*      2            0  9.448086994e-05\n"), std::string::npos);
    EXPECT_NE(result.out.find("Validation Error: 9.448086994e-05\n"), std::string::npos);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string train = kData + "classify/three.train";
    const RunResult classifier = runProgram(
        kProgram, bareSolver("lbfgs", {"--task", "classify", "--hidden", "1,2", "--validation", "0.3", "--cv-only", train,
                                       train}));
    EXPECT_EQ(classifier.out, readFile(kData + "search/three-validation.out"));
    EXPECT_EQ(classifier.status, 0);
}

// line.dat's inputs span [0, 1] already: only a fold whose training rows
// lack an end is scaled otherwise, as the fold's own extremes map it.
TEST(SearchProgram, ScaleIsFittedOnEachFoldsTrainingRows)
{
    const RunResult result = runProgram(kProgram, bareRegression("lbfgs", {"--scale", "--cv", "3", "--cv-only",
                                                                           kData + "search/line.dat",
                                                                           kData + "search/line.test"}));
    EXPECT_EQ(result.out, readFile(kData + "search/line-scaled-cv.out"));
    EXPECT_EQ(result.status, 0);
}

TEST(SearchProgram, ClassifierFoldsAloneWithCvOnly)
{
    const std::string train = kData + "classify/three.train";
    const RunResult result =
        runProgram(kProgram, bareSolver("lbfgs", {"--task", "classify", "--cv", "3", "--cv-only", train, train}));
    EXPECT_EQ(result.out, readFile(kData + "search/three-cv.out"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// With --cv-only there is no final fit to set the status, so the folds decide it: one iteration is
// too few for each of them, and the program ends with 3 after printing its fold lines.
TEST(SearchProgram, FoldsThatDidNotConvergeFailTheCrossValidation)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--cv", "3", "--cv-only", "--max-iter", "1",
                                                   kData + "search/line.dat", kData + "search/line.test"});
    // rfind with position 0 can match at the start alone, which makes this a test of the first
    // characters. The error after them is left open.
    EXPECT_EQ(result.out.rfind("Fold 1: Error ", 0), 0u) << result.out;
    EXPECT_EQ(result.err,
              "mlptrain: 3 of 3 fits of the cross-validation did not converge: 3 stopped at --max-iter 1\n");
    EXPECT_EQ(result.status, 3);
}

// huge.dat is line.dat with its targets times 1e200: every fit diverges,
// and a mean of infinities leaves a deviation that is not a number.
TEST(SearchProgram, NoCombinationIsChosenWithoutAFiniteScore)
{
    const std::string huge = kData + "search/huge.dat";
    const struct {
        std::vector<std::string> scoring;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--cv", "3"},
         "  Hidden        Decay         CV Error               SD\n"
         "*      1            0              inf              nan\n"
         "       2            0              inf              nan\n",
         "mlptrain: 6 of 6 fits of the search did not converge: 6 diverged\n"
         "mlptrain: no combination has a finite CV error\n"},
        {{"--validation", "0.3"},
         "  Hidden        Decay Validation Error\n"
         "*      1            0              inf\n"
         "       2            0              inf\n",
         "mlptrain: 2 of 2 fits of the search did not converge: 2 diverged\n"
         "mlptrain: no combination has a finite validation error\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.scoring;
        for (const std::string& option : bareRegression("lbfgs", {"--quiet", "--hidden", "1,2", huge, huge}))
            args.push_back(option);
        const RunResult result = runProgram(kProgram, args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 3);
    }
    const RunResult cv =
        runProgram(kProgram, bareRegression("lbfgs", {"--quiet", "--cv", "3", "--cv-only", huge, huge}));
    EXPECT_EQ(cv.out, "Fold 1: Error inf\nFold 2: Error inf\nFold 3: Error inf\nCV Error: inf +- nan\n");
    EXPECT_EQ(cv.status, 3);
}

// Decay 1e300 diverges on its first fold and is cut there, its other folds
// never fitted nor counted; decay 0 is chosen and fitted, and the status
// is that fit's.
TEST(SearchProgram, ASearchWithSomeFitsThatDidNotConvergeStillFitsTheBest)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--ensemble", "1", "--solver", "lbfgs", "--decay", "0,1e300", "--cv", "3",
                                                   kData + "search/line.dat", kData + "search/line.test"});
    EXPECT_NE(result.out.find("Chosen: --hidden 10 --decay 0, the lowest CV error of 2 combinations\nTrain Error:"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "mlptrain: 1 of 4 fits of the search did not converge: 1 diverged\n"
                          "mlptrain: training converged at iteration 6: the gradient's root mean square fell below "
                          "--tolerance 0.001 (beside --rel-tol 1e-06, the default of --solver lbfgs)\n");
    EXPECT_EQ(result.status, 0);
}

// The lines of text from its first line that starts with `start`.
std::vector<std::string> linesFrom(const std::string& text, const std::string& start)
{
    std::vector<std::string> lines;
    size_t at = text.rfind(start, 0) == 0 ? 0 : text.find("\n" + start);
    if (at == std::string::npos)
        return lines;
    at += at == 0 ? 0 : 1;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A search cut short picks and scores fully what scoring every fold does,
// byte for byte at any --jobs (16 start most folds before their cut is
// known); the rows cut say after how many folds, and the folds they were
// not scored on are not counted among the fits that did not converge.
TEST(SearchProgram, TheCutLeavesThePickAndTheFullRowsAsScoringEveryFold)
{
    const std::string stopped = " fits of the search did not converge: ";
    const struct {
        std::vector<std::string> args;
        std::string train;
        std::string test;
        std::string cutErr;
        std::string everyErr;
    } cases[] = {
        {{"--hidden", "2,4,8", "--decay", "0.003,0.01,0.03,1", "--cv", "4"}, "quadrants.train", "quadrants.test", "",
         ""},
        {{"--task", "classify", "--hidden", "1,2,5", "--decay", "0,0.01,1", "--max-iter", "20", "--cv", "3"},
         "classify/three.train", "classify/three.train",
         "mlptrain: 5 of 12" + stopped + "5 stopped at --max-iter 20\n",
         "mlptrain: 14 of 27" + stopped + "14 stopped at --max-iter 20\n"},
    };
    for (const auto& c : cases) {
        // The solver's relative rule given, so that the fits' ends are not named.
        std::vector<std::string> args = {"--quiet", "--solver", "lbfgs", "--rel-tol", "1e-6"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {kData + c.train, kData + c.test});
        const RunResult cut = runProgram(kProgram, args);
        args.insert(args.begin(), {"--jobs", "16"});
        const RunResult sideBySide = runProgram(kProgram, args);
        args.insert(args.begin(), "--no-cut");
        const RunResult every = runProgram(kProgram, args);
        EXPECT_EQ(sideBySide.out, cut.out) << c.train;
        EXPECT_EQ(sideBySide.err, cut.err) << c.train;
        EXPECT_EQ(linesFrom(cut.out, "Chosen: "), linesFrom(every.out, "Chosen: ")) << c.train;
        std::vector<std::string> full;
        for (const std::string& line : linesFrom(cut.out, "*")) {
            if (line.rfind("Cut short: ", 0) == 0)
                break;
            if (line.find(" folds") == std::string::npos)
                full.push_back(line);
        }
        std::vector<std::string> fullAmongEvery;
        for (const std::string& line : linesFrom(every.out, "*"))
            if (std::find(full.begin(), full.end(), line) != full.end())
                fullAmongEvery.push_back(line);
        EXPECT_EQ(fullAmongEvery, full) << c.train;
        EXPECT_NE(cut.out.find(" of " + c.args.back() + " folds"), std::string::npos) << cut.out;
        EXPECT_EQ(cut.err, c.cutErr) << c.train;
        EXPECT_EQ(every.err, c.everyErr) << c.train;
        EXPECT_EQ(cut.status, 0) << c.train;
        EXPECT_EQ(every.status, 0) << c.train;
    }
}

// The held-out error of each fold of --cv 3 of the one combination.
std::vector<double> foldErrors(const std::vector<std::string>& common, const std::string& hidden,
                               const std::string& decay)
{
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--hidden", hidden, "--decay", decay});
    const std::string out = runProgram(kProgram, args).out;
    std::vector<double> errors;
    for (size_t at = out.find("Error "); at != std::string::npos && out.rfind("Fold ", at) != std::string::npos;
         at = out.find("Error ", at + 1)) {
        if (out.compare(out.rfind('\n', at) + 1, 5, "Fold ") == 0)
            errors.push_back(std::stod(out.substr(at + 6)));
    }
    return errors;
}

// The rule, worked out from each combination's folds alone: the
// combinations in the order of their first fold's error (ties to fewer
// units, then more decay), each cut after the fewest folds whose sum over
// 3 is above the lowest mean of those before it not cut; the first never.
// Each row of the table says as many folds (0: every fold scored).
TEST(SearchProgram, EachCombinationIsCutAfterTheFoldsTheRuleSays)
{
    const std::vector<std::string> sizes = {"1", "2", "3"};
    const std::vector<std::string> decays = {"0", "0.001", "0.01"};
    const std::vector<std::string> common = {"--quiet", "--solver", "lbfgs", "--cv", "3", "--cv-only",
                                             kData + "quadrants.train"};
    struct Combination {
        std::string hidden;
        std::string decay;
        std::vector<double> errors;
    };
    std::vector<Combination> order;
    for (const std::string& hidden : sizes)
        for (const std::string& decay : decays)
            order.push_back({hidden, decay, foldErrors(common, hidden, decay)});
    std::stable_sort(order.begin(), order.end(), [](const Combination& a, const Combination& b) {
        if (a.errors[0] != b.errors[0])
            return a.errors[0] < b.errors[0];
        if (a.hidden != b.hidden)
            return std::stoi(a.hidden) < std::stoi(b.hidden);
        return std::stod(a.decay) > std::stod(b.decay);
    });
    std::map<std::string, int> expected;
    double best = std::numeric_limits<double>::quiet_NaN();
    for (const Combination& c : order) {
        ASSERT_EQ(c.errors.size(), 3u);
        double sum = 0.0;
        int cut = 0;
        for (int fold = 0; fold < 2 && cut == 0; fold++) {
            sum += c.errors[static_cast<size_t>(fold)];
            if (sum / 3 > best)
                cut = fold + 1;
        }
        if (cut == 0) {
            const double mean = (c.errors[0] + c.errors[1] + c.errors[2]) / 3;
            best = std::isnan(best) ? mean : std::min(best, mean);
        }
        expected[c.hidden + " " + c.decay] = cut;
    }
    std::vector<std::string> search = common;
    search.insert(search.end(), {"--hidden", "1,2,3", "--decay", "0,0.001,0.01"});
    const std::string table = runProgram(kProgram, search).out;
    std::map<std::string, int> found;
    for (const std::string& row : linesFrom(table, "*")) {
        if (row.rfind("Cut short: ", 0) == 0)
            break;
        std::istringstream words(row.substr(1));
        std::string hidden;
        std::string decay;
        std::string mean;
        std::string folds;
        std::string of;
        words >> hidden >> decay >> mean >> folds >> of;
        found[hidden + " " + decay] = of == "of" ? std::stoi(folds) : 0;
    }
    EXPECT_EQ(found, expected) << table;
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](const auto& c) { return c.second == 0; }), 1)
        << "a second combination scored fully lowers the mean to beat";
}

// "1 N" and the patterns of data whose fold is (or, without inFold, is
// not) fold, in order: a data file of them.
std::string foldFile(const Dataset& data, const std::vector<int>& folds, int fold, bool inFold)
{
    std::string rows;
    int count = 0;
    char line[96];
    for (int i = 0; i < data.count(); i++) {
        if ((folds[static_cast<size_t>(i)] == fold) != inFold)
            continue;
        std::snprintf(line, sizeof line, "%.17g %.17g\n", data.xRow(i)[0], data.getYPoint(i));
        rows += line;
        count++;
    }
    return "1 " + std::to_string(count) + "\n" + rows;
}

// Each fold's fit is the --validation run on the fold's training rows,
// scored on the fold (two folds of three stop early at patience 2); a
// search with both fits its pick as --validation alone fits it, on the
// share of all training rows.
TEST(SearchProgram, ValidationWithCvStopsEachFoldOnAShareOfItsOwnRows)
{
    const std::string line = kData + "search/line.dat";
    const std::vector<std::string> early = {"--quiet", "--ensemble", "1", "--solver", "lbfgs", "--validation", "0.3", "--seed", "4",
                                            "--patience", "2"};
    std::vector<std::string> args = early;
    args.insert(args.end(), {"--hidden", "6", "--cv", "3", "--cv-only", line});
    const RunResult cv = runProgram(kProgram, args);
    ASSERT_EQ(cv.status, 0) << cv.err;
    const Dataset data(line.c_str());
    const std::vector<int> folds = foldOfPatterns(data, 3, 4, 0);
    TempDir dir;
    std::string expected;
    for (int fold = 0; fold < 3; fold++) {
        std::vector<std::string> alone = early;
        alone.insert(alone.end(), {"--hidden", "6"});
        alone.push_back(dir.write("fit.dat", foldFile(data, folds, fold, false)));
        alone.push_back(dir.write("held.dat", foldFile(data, folds, fold, true)));
        const std::string out = runProgram(kProgram, alone).out;
        const size_t at = out.find("Test  Error:");
        ASSERT_NE(at, std::string::npos) << out;
        char text[64];
        std::snprintf(text, sizeof text, "Fold %d: Error %.10g\n", fold + 1, std::stod(out.substr(at + 12)));
        expected += text;
    }
    EXPECT_EQ(cv.out.substr(0, cv.out.find("CV Error:")), expected);
    args = early;
    args.insert(args.end(), {"--hidden", "2,6", "--cv", "3", line, kData + "search/line.test"});
    const RunResult search = runProgram(kProgram, args);
    const size_t chosen = search.out.find("Chosen: --hidden ");
    ASSERT_NE(chosen, std::string::npos) << search.out;
    const std::string hidden = search.out.substr(chosen + 17, 1);
    args = early;
    args.insert(args.end(), {"--hidden", hidden, line, kData + "search/line.test"});
    EXPECT_EQ(search.out.substr(search.out.find('\n', chosen) + 1), runProgram(kProgram, args).out);
    EXPECT_EQ(search.status, 0);
}

// A fold's training rows that would hold out none for its fit to stop on:
// refused before any fit, as --validation alone refuses one pattern.
TEST(SearchProgram, AFoldWithNothingToHoldOutIsRefused)
{
    TempDir dir;
    const std::string two = dir.write("two.dat", "1 2\n0 0\n1 1\n");
    const std::string three = kData + "classify/three.train";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--validation", "0.5", "--cv", "2", two},
         two + ": --validation: the one training pattern outside fold 1 cannot be both trained on and held out; "
               "use fewer folds, or give more rows"},
        {{"--task", "classify", "--validation", "0.1", "--hidden", "1,2", "--cv", "3", three},
         three + ": --validation: 0.1 of each class of the 6 training patterns outside fold 1 holds out none; hold "
                 "out a larger share, or give more rows"},
    };
    for (const auto& c : cases) {
        const RunResult result = runProgram(kProgram, c.args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "mlptrain: " + c.err + "\n");
        EXPECT_EQ(result.status, 1);
    }
}

// Two decays that %g's six digits would show as one: the Chosen line names
// the one chosen, and given back it fits what the search fitted.
TEST(SearchProgram, TheChosenDecayReadsBackAsTheDecayFitted)
{
    const std::vector<std::string> files = {kData + "search/line.dat", kData + "search/line.test"};
    const RunResult result = runProgram(kProgram, bareRegression("lbfgs", {"--quiet", "--hidden", "2", "--decay",
                                                                           "0.01234567,0.01234568", "--cv", "3",
                                                                           files[0], files[1]}));
    EXPECT_NE(result.out.find("*      2   0.01234568 "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n       2   0.01234567 "), std::string::npos) << result.out;
    const std::string chosen = "Chosen: --hidden 2 --decay ";
    const size_t at = result.out.find(chosen);
    ASSERT_NE(at, std::string::npos) << result.out;
    const size_t decayAt = at + chosen.size();
    const std::string decay = result.out.substr(decayAt, result.out.find(',', decayAt) - decayAt);
    EXPECT_EQ(decay, "0.01234568");
    // The fit after a search averages five networks, as --ensemble 5 does.
    const RunResult again = runProgram(kProgram, bareRegression("lbfgs", {"--quiet", "--hidden", "2", "--decay", decay,
                                                                          "--ensemble", "5", files[0], files[1]}));
    EXPECT_EQ(result.out.substr(result.out.find('\n', at) + 1), again.out);
    EXPECT_EQ(result.status, 0);
}

// As a network of that size alone is refused, before any fold is trained.
TEST(SearchProgram, EverySizeOfTheListIsHeldToTheWeightLimits)
{
    const std::string xor2 = kData + "xor.dat";
    // Over 2 inputs each hidden unit brings 4 weights: 536870912 * 4 = 2147483648 is one more than
    // an int holds, and 5000 * 4 = 20000 is above the 4096 that bfgs takes. The size at fault is
    // never the first of its list, so a check of the first size alone would let it through.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--hidden", "1,536870912"}, xor2 + ":1: the dimension 2 is too large: a network of 536870912 hidden units "
                                             "over it has 2147483648 weights, more than 2147483647"},
        {{"--solver", "bfgs", "--hidden", "1,5000,2"},
         "--solver bfgs: a network of 5000 hidden units over 2 inputs has 20000 weights, more than its matrix "
         "takes (4096); use --solver lbfgs"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.first;
        args.insert(args.end(), {"--cv", "2", xor2, xor2});
        const RunResult result = runProgram(kProgram, args);
        // An empty stdout means that no fold line or table row came before the refusal.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "mlptrain: " + c.second + "\n");
        EXPECT_EQ(result.status, 1);
    }
}

// Three rows of one class and one of another: held out or dealt into a
// fold of its own, the one leaves a training part of one class, which is
// refused before any training.
TEST(SearchProgram, ATrainingPartOfOneClassIsRefused)
{
    TempDir dir;
    const std::string table = dir.write("tiny.csv", "x,y\n1,a\n2,a\n3,a\n4,b\n");
    const std::string numbers = dir.write("tiny.dat", "1 4\n1 0\n2 0\n3 0\n4 1\n");
    const std::string notes = "mlptrain: classes of 'y': 'a'=0 'b'=1\nmlptrain: note: the target 'y' holds class "
                              "names: --task classify (--task regress would fit their numbers)\nmlptrain: " +
                              table + ": warning: class 'b' (line 5) has a single training pattern: a typo?\n";
    const std::string oneClass = " is of class 'a': a classifier needs patterns of two classes at least; ";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--validation", "0.5", "--seed", "3", table},
         notes + "mlptrain: " + table + ": --validation: every training pattern not held out" + oneClass +
             "hold out a smaller share, or give more rows\n"},
        {{"--hidden", "1,2", "--validation", "0.5", "--seed", "3", table},
         notes + "mlptrain: " + table + ": --validation: every training pattern not held out" + oneClass +
             "hold out a smaller share, or give more rows\n"},
        {{"--cv", "4", table},
         notes + "mlptrain: " + table + ": --cv: every training pattern outside fold 4" + oneClass +
             "use fewer folds, or give more rows\n"},
        {{"--task", "classify", "--decay", "0,0.1", "--cv", "2", numbers},
         "mlptrain: " + numbers + ": warning: class 1 (pattern 4) has a single training pattern: a typo?\n"
         "mlptrain: " + numbers + ": --cv: every training pattern outside fold 2 is of class 0: a classifier "
                                  "needs patterns of two classes at least; use fewer folds, or give more rows\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--quiet");
        args.push_back(args.back());
        const RunResult result = runProgram(kProgram, args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
    }
}

TEST(SearchProgram, MoreFoldsThanPatternsIsAUsageError)
{
    const std::string train = kData + "xor.dat";
    const RunResult result = runProgram(kProgram, {"--cv", "5", train, train});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "mlptrain: --cv: 5 folds need as many training patterns; " + train +
                              " has 4\nusage: mlptrain [OPTIONS] TRAIN_FILE [TEST_FILE] (mlptrain --help lists the "
                              "options)\n");
    EXPECT_EQ(result.status, 2);
}

// A subnormal decay, whose %g of six digits reads back but is not the
// fewest: the table and the Chosen line give the fewest.
TEST(SearchProgram, ASubnormalDecayIsShownInItsFewestDigits)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--solver", "lbfgs", "--hidden", "2", "--decay",
                                                   "1e-320,0", "--cv", "3", "--cv-only", kData + "search/line.dat",
                                                   kData + "search/line.test"});
    EXPECT_NE(result.out.find("\n*      2       1e-320 "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nChosen: --hidden 2 --decay 1e-320, "), std::string::npos) << result.out;
    EXPECT_EQ(result.status, 0);
}

// Each combination holds its size and decay, not a copy of the lists: the
// search of 6000 decays runs in 128 MB of address space, where 6000 copies
// of the list would take 288 MB. The cut leaves 6584 of the 12000 fits.
TEST(SearchProgram, ALongListTakesLittleMemoryForEachCombination)
{
#ifdef MLPTRAIN_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit leaves";
#else
    std::string decays = "0";
    for (int decay = 1; decay < 6000; decay++)
        decays += "," + std::to_string(decay);
    const std::string xor2 = kData + "xor.dat";
    const RunResult result =
        runProgram("/bin/sh", {"-c", "ulimit -v 131072 && exec \"$0\" \"$@\"", kProgram, "--quiet", "--max-iter",
                               "1", "--decay", decays, "--cv", "2", "--cv-only", xor2, xor2});
    EXPECT_EQ(result.err, "mlptrain: 6584 of 6584 fits of the search did not converge: 6584 stopped at --max-iter 1\n");
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 6003);
    EXPECT_EQ(result.status, 3);
#endif
}

// 20000 patterns of three inputs; a fit on those of one of --cv 2's folds
// at seed 1 takes descent seconds down to --tolerance 1e-300, but the
// other fold's targets are 1e200: the first fold's fit, on them, diverges
// at once.
std::string oneQuickFold(const TempDir& dir)
{
    const int n = 20000;
    Dataset order;
    fillDataset(order, n, [](int) { return 0.0; });
    const std::vector<int> folds = foldOfPatterns(order, 2, 1, 0);
    std::string text = "3 " + std::to_string(n) + "\n";
    char line[96];
    for (int i = 0; i < n; i++) {
        const double a = (i % 101) / 50.5 - 1.0;
        const double b = (i % 73) / 36.5 - 1.0;
        const double c = (i % 61) / 30.5 - 1.0;
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6g\n", a, b, c, folds[i] == 1 ? 1e200 : a * c - b * b + c / 2);
        text += line;
    }
    return dir.write("folds.dat", text);
}

// As an interrupted --runs prints the runs that ended: the fold that
// ended, marked partial, and nothing fitted.
TEST(SearchProgram, AnInterruptedCrossValidationPrintsTheFoldsThatEnded)
{
    TempDir dir;
    const std::string data = oneQuickFold(dir);
    RunOptions signal;
    signal.signalAfterStart = SIGINT;
    signal.startSignalAfterMs = 700;
    const RunResult result =
        runProgram(kProgram, {"--quiet", "--tolerance", "1e-300", "--hidden", "2", "--cv", "2", data, data}, signal);
    EXPECT_EQ(result.out, "Fold 1: Error inf\nPartial: 1 of 2 folds scored\n");
    EXPECT_EQ(result.err, "mlptrain: 1 of 1 fits of the cross-validation did not converge: 1 diverged\n"
                          "mlptrain: cross-validation interrupted\n");
    EXPECT_EQ(result.status, 128 + SIGINT);
}

}  // namespace
