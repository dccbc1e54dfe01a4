// The folds of --cv, the ranking of a search, the lists of --hidden and
// --decay, and the program's cross-validation and search end to end.
#include "mlptrain/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "argv.h"
#include "bare_solver.h"
#include "mlptrain/trainoptions.h"
#include "run_program.h"
#include "sanitized.h"
#include "temp_dir.h"

namespace {

const std::string kProgram = MLPTRAIN_BINARY;
const std::string kData = TEST_DATA_DIR "/";

// n patterns of one input, pattern i's target targetOf(i).
template <typename Target>
void fillDataset(Dataset& data, int n, Target targetOf)
{
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    for (int i = 0; i < n; i++) {
        x.push_back({static_cast<double>(i)});
        y.push_back(targetOf(i));
    }
    data.setData(x, y);
}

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

void expectWithinOne(const std::vector<int>& sizes)
{
    for (int a : sizes)
        for (int b : sizes)
            EXPECT_LE(a - b, 1);
}

TEST(Folds, EveryPatternInOneFoldTheSameForTheSameSeed)
{
    for (const auto& nk : std::vector<std::pair<int, int>>{{10, 2}, {17, 5}, {5, 5}, {101, 10}}) {
        Dataset data;
        fillDataset(data, nk.first, [](int) { return 0.0; });
        const std::vector<int> folds = foldOfPatterns(data, nk.second, 7, 0);
        ASSERT_EQ(folds.size(), static_cast<size_t>(nk.first));
        expectWithinOne(foldSizes(folds, nk.second));
        EXPECT_EQ(foldOfPatterns(data, nk.second, 7, 0), folds);
        EXPECT_NE(foldOfPatterns(data, nk.second, 8, 0), folds) << nk.first << " patterns";
    }
}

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
        expectWithinOne(foldSizes(ofClass, k));
    }
}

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
    EXPECT_TRUE(std::isnan(ranked.back().score.meanError));
}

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

// What parseTrainOptions says of args and two file names: empty when it
// takes them.
std::string problemOf(std::vector<std::string> args, TrainOptions& options)
{
    args.insert(args.end(), {"a", "b"});
    std::vector<char*> argv = argvOf("mlptrain", args);
    std::string problem;
    const bool taken = parseTrainOptions(static_cast<int>(argv.size()), argv.data(), options, problem);
    return taken ? "" : problem.empty() ? "refused" : problem;
}

TEST(SearchOptions, ListsMakeASearchOfFiveFoldsUnlessCvSaysOtherwise)
{
    TrainOptions search;
    ASSERT_EQ(problemOf({"--hidden", "2,5,10", "--decay=0,1e-3"}, search), "");
    EXPECT_EQ(search.hiddenList, (std::vector<int>{2, 5, 10}));
    EXPECT_EQ(search.decayList, (std::vector<double>{0.0, 1e-3}));
    EXPECT_EQ(search.hidden, 2);
    EXPECT_EQ(search.cvFolds, 5);
    EXPECT_TRUE(isSearch(search));
    TrainOptions folds;
    ASSERT_EQ(problemOf({"--decay", "0,0.1", "--cv", "3"}, folds), "");
    EXPECT_EQ(folds.cvFolds, 3);
    TrainOptions single;
    ASSERT_EQ(problemOf({"--hidden", "4", "--decay", "0.5"}, single), "");
    EXPECT_FALSE(isSearch(single));
    EXPECT_EQ(single.cvFolds, 0);
    EXPECT_EQ(single.decay, 0.5);
    TrainOptions heldOut;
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
        {{"--cv", "3", "--validation", "0.2"}, "--validation: --cv scores by its folds; --validation holds rows out of one fit"},
        {{"--hidden", "2,5", "--validation", "0.2", "--cv", "3"},
         "--validation: a search is scored by --cv's folds or by --validation's held-out rows, not both"},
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
    const RunResult cv = runProgram(kProgram, bareRegression("lbfgs", {"--quiet", "--cv", "4", files[0], files[1]}));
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
        runProgram(kProgram, bareRegression("lbfgs", {"--hidden", "1,2", "--decay", "0,100", "--validation", "0.3",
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

TEST(SearchProgram, FoldsThatDidNotConvergeFailTheCrossValidation)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--cv", "3", "--cv-only", "--max-iter", "1",
                                                   kData + "search/line.dat", kData + "search/line.test"});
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

// Decay 1e300 diverges on every fold; decay 0 is chosen and fitted, and
// the status is that fit's.
TEST(SearchProgram, ASearchWithSomeFitsThatDidNotConvergeStillFitsTheBest)
{
    const RunResult result = runProgram(kProgram, {"--quiet", "--solver", "lbfgs", "--decay", "0,1e300", "--cv", "3",
                                                   kData + "search/line.dat", kData + "search/line.test"});
    EXPECT_NE(result.out.find("Chosen: --hidden 10 --decay 0, the lowest CV error of 2 combinations\nTrain Error:"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "mlptrain: 3 of 6 fits of the search did not converge: 3 diverged\n");
    EXPECT_EQ(result.status, 0);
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
    const RunResult again = runProgram(
        kProgram, bareRegression("lbfgs", {"--quiet", "--hidden", "2", "--decay", decay, files[0], files[1]}));
    EXPECT_EQ(result.out.substr(result.out.find('\n', at) + 1), again.out);
    EXPECT_EQ(result.status, 0);
}

// As a network of that size alone is refused, before any fold is trained.
TEST(SearchProgram, EverySizeOfTheListIsHeldToTheWeightLimits)
{
    const std::string xor2 = kData + "xor.dat";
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
// of the list would take 288 MB.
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
    EXPECT_EQ(result.err, "mlptrain: 12000 of 12000 fits of the search did not converge: 12000 stopped at --max-iter 1\n");
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 6002);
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
