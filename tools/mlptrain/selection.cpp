// The folds trained and scored, the search cut short where a combination
// cannot win, the table, and what a signal leaves of them.
#include "selection.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "csv.h"
#include "data/inputscaling.h"
#include "data/numbers.h"
#include "outputfile.h"
#include "report.h"
#include "solvers/statistics.h"
#include "tablepatterns.h"
#include "testsplit.h"

namespace {

bool rankedBefore(const Candidate& a, const Candidate& b)
{
    if ((a.cutAfter > 0) != (b.cutAfter > 0))
        return b.cutAfter > 0;
    const double x = a.score.meanError;
    const double y = b.score.meanError;
    if (std::isnan(x) || std::isnan(y))
        return !std::isnan(x) && std::isnan(y);
    if (x != y)
        return x < y;
    if (a.hidden != b.hidden)
        return a.hidden < b.hidden;
    return a.decay > b.decay;
}

// The folds' runs say nothing while they run.
class QuietObserver : public RunObserver {
public:
    void runStarts(int, unsigned) override {}
    void runEnded(const RunReport&) override {}
};

// One line on stderr, redrawn with each fold trained, when stderr is a
// terminal; gone at the end.
class ProgressBar {
public:
    // The terminal test keeps the carriage returns of a redrawn line out of a log file or a pipe.
    ProgressBar(int total, bool quiet) : total_(total), shown_(!quiet && isatty(STDERR_FILENO) == 1) {}
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // Clears the line also when an exception leaves selectModel. After an ordinary finish this
    // second call does nothing, because shown_ is false by then.
    ~ProgressBar() { finish(); }

    // Called by the folds' threads as each ends.
    void step()
    {
        // Held while printing too, so that two threads ending together can neither mix their lines
        // nor draw an older count over a newer one.
        const std::lock_guard<std::mutex> lock(mutex_);
        done_++;
        if (!shown_)
            return;
        // The division rounds down: 7 of 20 gives 210 / 20 = 10 marks, and the bar is full only
        // when the last fit is done.
        const int filled = kWidth * done_ / total_;
        const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
        std::fprintf(stderr, "\rmlptrain: [%s] %d/%d", bar.c_str(), done_, total_);
        std::fflush(stderr);
    }

    // Clears the line, so that what follows starts on a clean one.
    void finish()
    {
        // Works without the lock, so no thread may still be calling step. selectModel calls it
        // once scoreCandidates has returned.
        if (shown_ && done_ > 0) {
            // Seventy blanks cover the longest line: 43 columns of name, brackets and bar, and at
            // most 21 for two ten-digit counts with their slash.
            std::fprintf(stderr, "\r%*s\r", kWidth + 40, "");
            std::fflush(stderr);
        }
        shown_ = false;
    }

private:

    static constexpr int kWidth = 30;
    std::mutex mutex_;
    int total_;
    int done_ = 0;  // under the lock
    bool shown_;
};

// The patterns of `from` that keep(i) takes, in order.
template <typename Keep>
void takePatterns(const Dataset& from, Keep keep, Dataset& part)
{
    std::vector<int> rows;
    for (int i = 0; i < from.count(); i++)
        if (keep(i))
            rows.push_back(i);
    part.takeRows(from, rows);
}

// The patterns of train in fold (inFold) or in every other fold.
void takeFold(const Dataset& train, const std::vector<int>& folds, int fold, bool inFold, Dataset& part)
{
    // Comparing the match with inFold serves both halves of a split. For folds 0, 1, 0 and fold 0,
    // true takes patterns 0 and 2, false takes pattern 1, so the two calls in trainFold share no
    // pattern and lose none.
    takePatterns(train, [&](int i) { return (folds[i] == fold) == inFold; }, part);
}

void copyPatterns(const Dataset& from, Dataset& to)
{
    // A real copy is needed, because trainAndScore scales its sets in place while other threads
    // read the originals.
    takePatterns(from, [](int) { return true; }, to);
}

double mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

double sampleDeviation(const std::vector<double>& values, double centre)
{
    double sum = 0.0;
    for (double value : values)
        sum += (value - centre) * (value - centre);
    // Divided by one less than the count, as for a sample: 1 and 3 about 2 give sqrt(2 / 1). It
    // takes two values or more; a single finite one gives 0 / 0, a NaN.
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// What the folds are trained and scored with.
struct FoldRun {
    const TrainOptions* options;
    const TrainingData* data;
    const Dataset* rows;  // the patterns that the folds part
    const std::vector<int>* folds;
    const volatile std::sig_atomic_t* stop;
    ProgressBar* progress;
};

// Trains on fit and scores on held, both mapped by fit's map under
// --scale, as is stopOn, what early stopping watches (null: nothing; it
// may be held itself). Returns how the run ended.
SolveEnd trainAndScore(const FoldRun& run, const TrainOptions& options, Dataset& fit, Dataset& held,
                       Dataset* stopOn, Results& results)
{
    InputScaling scaling;
    if (options.scale) {
        scaling = InputScaling::fit(fit);
        scaling.apply(fit);
        scaling.apply(held);
        if (stopOn != nullptr && stopOn != &held)
            scaling.apply(*stopOn);
    }
    const bool classifier = run.data->task == Task::Classify;
    const TrainingSetup setup{&options, &fit, &held, stopOn, &scaling, nullptr, run.stop,
                              classifier ? &run.data->classNames : nullptr};
    Statistics statistics;
    QuietObserver observer;
    const TrainingReport report = train(setup, statistics, observer);
    run.progress->step();
    results = fittedRun(report).results;
    // A score needs no held-out pattern's class, which a search of many
    // combinations would hold for each of its fits.
    results.testClasses = std::vector<int>();
    return fittedRun(report).outcome.end;
}

// Under --validation, the patterns of a fold's training patterns `all`
// that its fit stops early on: a regression's share held out as
// --validation holds it out of the training file, a classifier's by class
// as --test-split parts a table. False, nothing split, when that would
// hold out no pattern.
bool splitForStopping(const Dataset& all, const TrainOptions& options, bool classifier, Dataset& fit,
                      Dataset& stopOn)
{
    if (!classifier) {
        if (all.count() < 2)
            return false;
        copyPatterns(all, fit);
        holdOut(fit, options.validation, options.seed, stopOn);
        return true;
    }
    std::vector<std::string> classes;
    for (int i = 0; i < all.count(); i++)
        classes.push_back(std::to_string(static_cast<int>(all.getYPoint(i))));
    const std::vector<bool> held = testRows(classes, options.validation, options.seed);
    if (held.empty())
        return false;
    splitDataset(all, held, fit, stopOn);
    return true;
}

// Trains on every fold but one and scores the one; under --validation the
// fit stops early on a share of its own training patterns.
SolveEnd trainFold(const FoldRun& run, const TrainOptions& options, int fold, Results& results)
{
    Dataset others;
    Dataset held;
    takeFold(*run.rows, *run.folds, fold, false, others);
    takeFold(*run.rows, *run.folds, fold, true, held);
    if (options.validation == 0.0)
        return trainAndScore(run, options, others, held, nullptr, results);
    Dataset fit;
    Dataset stopOn;
    splitForStopping(others, options, run.data->task == Task::Classify, fit, stopOn);
    return trainAndScore(run, options, fit, held, &stopOn, results);
}

// The options that every fit of a search shares, one of `jobs` trained at
// a time: each gets its share of the threads. Without the lists, which a
// fit does not read: each fit's options are a copy of these.
TrainOptions sharedFitOptions(const TrainOptions& given, int jobs)
{
    TrainOptions options = given;
    options.hiddenList = {};
    options.decayList = {};
    options.quiet = true;
    options.runs = 1;
    options.threads = threadsPerJob(given.threads, jobs);
    return options;
}

TrainOptions fitOptions(const TrainOptions& shared, const Candidate& candidate)
{
    TrainOptions options = shared;
    options.hidden = candidate.hidden;
    options.decay = candidate.decay;
    return options;
}

// Scores a candidate by one --validation run: its error on the held-out
// patterns, where it stopped early. No deviation: one score.
SolveEnd validate(const FoldRun& run, const TrainOptions& options, Results& results)
{
    Dataset fit;
    Dataset held;
    copyPatterns(run.data->train, fit);
    copyPatterns(run.data->validation, held);
    return trainAndScore(run, options, fit, held, &held, results);
}

CvScore heldOutScore(const Results& results)
{
    CvScore score;
    score.folds = {results};
    score.meanError = results.testError;
    // One score has no deviation. NaN says so, and searchTable drops the SD column for this
    // scoring.
    score.sdError = std::numeric_limits<double>::quiet_NaN();
    score.meanClassError = results.classError;
    score.sdClassError = score.sdError;
    return score;
}

// Each fit's results and how it ended, candidate by candidate, each
// candidate's folds in order (one fit with --validation alone); a fit that
// a signal ended, that never started or that the cut left out is marked
// interrupted. Of each candidate, as Candidate's: how many folds were
// fitted before it was cut short, 0 when it was not.
struct Fits {
    int perCandidate = 1;
    std::vector<Results> results;
    std::vector<SolveEnd> ends;
    std::vector<int> cutAfter;
};

bool ended(SolveEnd end)
{
    return end != SolveEnd::Interrupted;
}

// Trains fit i, candidate c's fold f at c * perCandidate + f; returns
// whether it ended.
bool fitOne(const FoldRun& run, bool byFolds, const std::vector<Candidate>& candidates, const TrainOptions& shared,
            int i, Fits& fits)
{
    const TrainOptions options = fitOptions(shared, candidates[static_cast<size_t>(i / fits.perCandidate)]);
    Results& into = fits.results[static_cast<size_t>(i)];
    SolveEnd& end = fits.ends[static_cast<size_t>(i)];
    end = byFolds ? trainFold(run, options, i % fits.perCandidate, into) : validate(run, options, into);
    return ended(end);
}

// The sum of candidate c's held-out errors over its first `folds` folds,
// in their order, as a mean over them all adds them.
double foldSum(const Fits& fits, size_t c, int folds)
{
    double sum = 0.0;
    for (int fold = 0; fold < folds; fold++)
        sum += fits.results[c * static_cast<size_t>(fits.perCandidate) + static_cast<size_t>(fold)].testError;
    return sum;
}

// The candidates' numbers ranked by their first fold's error alone.
std::vector<size_t> rankedByFirstFold(const std::vector<Candidate>& candidates, const Fits& fits)
{
    std::vector<size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<Candidate> byFirstFold = candidates;
    for (size_t c = 0; c < byFirstFold.size(); c++)
        byFirstFold[c].score.meanError = foldSum(fits, c, 1);
    std::stable_sort(order.begin(), order.end(),
                     [&byFirstFold](size_t a, size_t b) { return rankedBefore(byFirstFold[a], byFirstFold[b]); });
    return order;
}

// A search by folds, cut short. Every candidate's first fold is fitted;
// the candidates are then taken in the order of those errors, ties as the
// ranking breaks them, each one's other folds in turn. The first is never
// cut; each other one is cut after the fewest of its folds of which
// cannotWin holds against the lowest mean of those before it that were
// not cut. So a cut follows from the errors alone, never from which fit
// ended first. Jobs start the folds of the next candidates before the cuts
// before them are known, skipping only those that a cut already known to
// be early enough leaves out (the best mean known can only fall); a fold
// found beyond its cut is dropped as if never fitted: the same table at
// any --jobs.
class CutSearch {
public:
    CutSearch(const FoldRun& run, const std::vector<Candidate>& candidates, Fits& fits)
        : run_(run),
          candidates_(candidates),
          fits_(fits),
          folds_(fits.perCandidate),
          count_(static_cast<int>(fits.ends.size())),
          state_(fits.ends.size(), State::Waiting)
    {
    }

    void train()
    {
        const int jobs = std::min(run_.options->jobs, count_);
        const TrainOptions shared = sharedFitOptions(*run_.options, jobs);
        workOnThreads(jobs, stopped_, [&] { work(shared); });
        for (size_t c = 0; c < candidates_.size(); c++)
            dropBeyondCut(c);
    }

private:
    enum class State { Waiting, Started, Fitted, Skipped };

    void work(const TrainOptions& shared)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (*run_.stop == 0 && !stopped_) {
            const int fit = nextFit();
            if (fit < 0 && running_ == 0)
                return;
            if (fit < 0) {
                changed_.wait(lock);
                continue;
            }
            running_++;
            lock.unlock();
            bool fitted = false;
            try {
                fitted = fitOne(run_, true, candidates_, shared, fit, fits_);
            } catch (...) {
                lock.lock();
                stopped_ = true;
                running_--;
                changed_.notify_all();
                throw;
            }
            lock.lock();
            running_--;
            if (fitted)
                fitEnded(fit);
            else
                stopped_ = true;
            changed_.notify_all();
        }
    }

    // Every first fold, then once they are all fitted the candidates' other
    // folds in their order, passing over those a cut leaves out; -1 when
    // none is to start now. Under the lock, as what follows.
    int nextFit()
    {
        const int candidates = static_cast<int>(candidates_.size());
        if (cursor_ < candidates)
            return start(cursor_++ * folds_);
        while (!order_.empty() && cursor_ < count_) {
            const int place = cursor_++ - candidates;
            const size_t c = order_[static_cast<size_t>(place / (folds_ - 1))];
            const int fold = 1 + place % (folds_ - 1);
            const int fit = static_cast<int>(c) * folds_ + fold;
            const int cut = knownCut(c);
            if (cut == 0 || fold < cut)
                return start(fit);
            state_[static_cast<size_t>(fit)] = State::Skipped;
            run_.progress->step();
        }
        return -1;
    }

    int start(int fit)
    {
        state_[static_cast<size_t>(fit)] = State::Started;
        return fit;
    }

    void fitEnded(int fit)
    {
        state_[static_cast<size_t>(fit)] = State::Fitted;
        if (fit % folds_ == 0 && --firstFoldsLeft_ == 0)
            order_ = rankedByFirstFold(candidates_, fits_);
        settle();
    }

    // Settles the candidates in order while each is cut or has every fold
    // fitted, a mean the next must beat.
    void settle()
    {
        while (settled_ < order_.size()) {
            const size_t c = order_[settled_];
            const int cut = settled_ == 0 ? 0 : cutAfter(c);
            if (cut == 0 && fittedFolds(c) < folds_)
                return;
            fits_.cutAfter[c] = cut;
            settled_++;
            if (cut > 0)
                continue;
            const double mean = foldSum(fits_, c, folds_) / folds_;
            if (mean < bestMean_ || std::isnan(bestMean_))
                bestMean_ = mean;
        }
    }

    // How many of candidate c's first folds are fitted, one after another.
    int fittedFolds(size_t c) const
    {
        int fold = 0;
        while (fold < folds_ && state_[c * static_cast<size_t>(folds_) + static_cast<size_t>(fold)] == State::Fitted)
            fold++;
        return fold;
    }

    // The fewest of candidate c's folds fitted (fewer than all) after which
    // cannotWin holds against the best mean so far; 0 when there are none.
    int cutAfter(size_t c) const
    {
        const int fitted = std::min(fittedFolds(c), folds_ - 1);
        double sum = 0.0;
        for (int fold = 0; fold < fitted; fold++) {
            sum += fits_.results[c * static_cast<size_t>(folds_) + static_cast<size_t>(fold)].testError;
            if (cannotWin(sum, folds_, bestMean_))
                return fold + 1;
        }
        return 0;
    }

    // A cut of candidate c as early as its own or earlier: against the best
    // mean so far, which the candidates between can only lower. 0: none
    // known yet; c the first, never.
    int knownCut(size_t c) const
    {
        if (c == order_.front())
            return 0;
        return fits_.cutAfter[c] > 0 ? fits_.cutAfter[c] : cutAfter(c);
    }

    void dropBeyondCut(size_t c)
    {
        const int cut = fits_.cutAfter[c];
        for (int fold = cut; cut > 0 && fold < folds_; fold++) {
            const size_t fit = c * static_cast<size_t>(folds_) + static_cast<size_t>(fold);
            fits_.ends[fit] = SolveEnd::Interrupted;
            fits_.results[fit] = Results();
        }
    }

    const FoldRun& run_;
    const std::vector<Candidate>& candidates_;
    Fits& fits_;
    const int folds_;
    const int count_;
    std::atomic<bool> stopped_{false};  // by a signal, or by a failure
    std::mutex mutex_;
    std::condition_variable changed_;  // a fit ended, or the search stops
    std::vector<State> state_;  // under the lock, as all below
    int running_ = 0;
    // The first folds, in the candidates' order, then the others: fold f of
    // the candidate at place p of order_ at candidates + p * (folds - 1) + f - 1.
    int cursor_ = 0;
    int firstFoldsLeft_ = static_cast<int>(candidates_.size());
    std::vector<size_t> order_;  // by the first folds' errors, once all are fitted
    size_t settled_ = 0;         // how many of order_'s candidates are cut or fitted fully
    double bestMean_ = std::numeric_limits<double>::quiet_NaN();  // the lowest mean of those fitted fully
};

// Trains every candidate on each of its folds (on the held-out patterns
// alone with --validation alone), a search by folds cut short as
// cannotWin says unless --no-cut; stopped by a signal or a failure.
Fits trainCandidates(const FoldRun& run, bool byFolds, const std::vector<Candidate>& candidates)
{
    Fits fits;
    fits.perCandidate = byFolds ? run.options->cvFolds : 1;
    const int count = static_cast<int>(candidates.size()) * fits.perCandidate;
    fits.results.resize(static_cast<size_t>(count));
    fits.ends.assign(static_cast<size_t>(count), SolveEnd::Interrupted);
    fits.cutAfter.assign(candidates.size(), 0);
    if (byFolds && candidates.size() > 1 && !run.options->noCut) {
        CutSearch(run, candidates, fits).train();
        return fits;
    }
    const int jobs = std::min(run.options->jobs, count);
    const TrainOptions shared = sharedFitOptions(*run.options, jobs);
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};  // by a signal, or by a failure
    workOnThreads(jobs, stopped, [&] {
        for (int i = next++; i < count && !stopped && *run.stop == 0; i = next++)
            if (!fitOne(run, byFolds, candidates, shared, i, fits))
                stopped = true;
    });
    return fits;
}

// The candidates all of whose fits ended, or those before the cut, in
// order, each with its score.
std::vector<Candidate> scoredCandidates(const std::vector<Candidate>& candidates, const Fits& fits, bool byFolds)
{
    std::vector<Candidate> scored;
    for (size_t c = 0; c < candidates.size(); c++) {
        const int count = fits.cutAfter[c] > 0 ? fits.cutAfter[c] : fits.perCandidate;
        const auto first = static_cast<std::ptrdiff_t>(c) * fits.perCandidate;
        const auto ends = fits.ends.begin() + first;
        if (!std::all_of(ends, ends + count, ended))
            continue;
        const auto results = fits.results.begin() + first;
        Candidate candidate = candidates[c];
        candidate.cutAfter = fits.cutAfter[c];
        candidate.score = byFolds ? scoreOf(std::vector<Results>(results, results + count)) : heldOutScore(*results);
        scored.push_back(candidate);
    }
    return scored;
}

std::vector<Candidate> candidatesOf(const TrainOptions& options)
{
    const std::vector<int> sizes = hiddenSizes(options);
    const std::vector<double> decays =
        options.decayList.empty() ? std::vector<double>{options.decay} : options.decayList;
    // Sizes 5 and 10 with decays 0 and 0.1 give (5, 0), (5, 0.1), (10, 0), (10, 0.1). Each score
    // starts empty and is filled in by scoreCandidates.
    std::vector<Candidate> candidates;
    for (int hidden : sizes)
        for (double decay : decays)
            candidates.push_back({hidden, decay, {}});
    return candidates;
}

// What the candidates are scored by: "CV error", "validation loss", ...
std::string scoreName(Task task, Scoring scoring)
{
    return std::string(scoring == Scoring::Folds ? "CV" : "validation") + (task == Task::Classify ? " loss" : " error");
}

std::string chosenLine(const Candidate& best, std::size_t count, Task task, Scoring scoring)
{
    // The decay is written so that it reads back as the same double; a rounded one typed into a
    // later command could train a different network.
    return "Chosen: --hidden " + std::to_string(best.hidden) + " --decay " + fewestDigits(best.decay) +
           ", the lowest " + scoreName(task, scoring) + " of " + std::to_string(count) + " combinations\n";
}

// "CV error MEAN +- SD", "validation loss MEAN", as the table prints them.
std::string scoreText(const CvScore& score, Task task, Scoring scoring)
{
    std::string text = scoreName(task, scoring) + " " + formatted("%.10g", unsignedNaN(score.meanError));
    if (scoring == Scoring::Folds)
        text += " +- " + formatted("%.10g", unsignedNaN(score.sdError));
    return text;
}

AboutPairs choiceAbout(const Candidate& best, bool search, Task task, Scoring scoring)
{
    AboutPairs pairs;
    if (search)
        pairs.emplace_back("search-pick",
                           "--hidden " + std::to_string(best.hidden) + " --decay " + fewestDigits(best.decay));
    pairs.emplace_back("selection-score", scoreText(best.score, task, scoring));
    return pairs;
}

// The width of the fold numbers of folds folds.
int foldNumberWidth(std::size_t folds)
{
    return static_cast<int>(std::to_string(folds).size());
}

// "Fold 2: Error ...", the number right-aligned in width.
std::string foldLine(const Results& fold, std::size_t number, int width, Task task)
{
    char line[160];
    if (task == Task::Classify)
        std::snprintf(line, sizeof line, "Fold %*zu: Loss %.10g  Class Error %.2f%%\n", width, number,
                      unsignedNaN(fold.testError), unsignedNaN(fold.classError));
    else
        std::snprintf(line, sizeof line, "Fold %*zu: Error %.10g\n", width, number, unsignedNaN(fold.testError));
    return line;
}

int printed(const std::string& text)
{
    // -1 stands for "go on", since 0 is itself an exit status. selectModel follows the same rule
    // towards main, which ends the program on a result of 0 or more.
    std::string problem;
    if (writeStdout(text, problem))
        return -1;
    complain(problem);
    return kExitFailure;
}

int foldsRefused(const TrainOptions& options, int patterns)
{
    complain("--cv: " + std::to_string(options.cvFolds) + " folds need as many training patterns; " +
             options.trainPath + " has " + std::to_string(patterns));
    std::fputs(trainUsageHint(), stderr);
    return kExitUsage;
}

// Each fold's training patterns, those of the other folds, are of two
// classes of a classifier at least; false, once said why, when a fold's
// are not.
bool foldsTrainOnTwoClasses(const TrainOptions& options, const TrainingData& data, const Dataset& rows,
                            const std::vector<int>& folds)
{
    for (int fold = 0; fold < options.cvFolds; fold++) {
        Dataset fit;
        takeFold(rows, folds, fold, false, fit);
        const std::string oneClass = oneClassProblem(fit, data, " outside fold " + std::to_string(fold + 1));
        if (!oneClass.empty()) {
            complain(placeIn(options.trainPath, 0) + "--cv: " + oneClass + "; use fewer folds, or give more rows");
            return false;
        }
    }
    return true;
}

// Under --validation each fold's training patterns hold out a share for
// its fit to stop on; false, once said why, when a fold's would hold out
// none.
bool foldsHoldOutToStopOn(const TrainOptions& options, const TrainingData& data, const Dataset& rows,
                          const std::vector<int>& folds)
{
    const bool classifier = data.task == Task::Classify;
    for (int fold = 0; fold < options.cvFolds; fold++) {
        Dataset others;
        Dataset fit;
        Dataset stopOn;
        takeFold(rows, folds, fold, false, others);
        if (splitForStopping(others, options, classifier, fit, stopOn))
            continue;
        const std::string outside = " outside fold " + std::to_string(fold + 1);
        complain(placeIn(options.trainPath, 0) + "--validation: " +
                 (classifier ? fewestDigits(options.validation) + " of each class of the " +
                                   std::to_string(others.count()) + " training patterns" + outside +
                                   " holds out none; hold out a larger share, or give more rows"
                             : "the one training pattern" + outside +
                                   " cannot be both trained on and held out; use fewer folds, or give more rows"));
        return false;
    }
    return true;
}

}  // namespace

std::vector<int> foldOfPatterns(const Dataset& train, int folds, unsigned seed, int classes)
{
    const int n = train.count();
    std::vector<int> fold(n, 0);
    // One group for each class, or a single group when classes is 0, as for a regression. A
    // classifier's targets serve as indexes here, so they must be whole numbers from 0 to classes
    // - 1.
    std::vector<std::vector<int>> groups(std::max(classes, 1));
    for (int i = 0; i < n; i++)
        groups[classes > 0 ? static_cast<int>(train.getYPoint(i)) : 0].push_back(i);
    // The count runs on from group to group instead of starting again at fold 0, which keeps the
    // fold sizes within one of each other. Classes of 5 and 4 patterns in 3 folds are dealt 0 1 2
    // 0 1 and 2 0 1 2: three patterns to each fold, and each class spread as evenly as it can be.
    int dealt = 0;
    for (const std::vector<int>& group : groups)
        for (std::size_t place : shuffledOrder(group.size(), seed))
            fold[group[place]] = dealt++ % folds;
    return fold;
}

CvScore scoreOf(const std::vector<Results>& folds)
{
    std::vector<double> errors;
    std::vector<double> classErrors;
    for (const Results& results : folds) {
        errors.push_back(results.testError);
        classErrors.push_back(results.classError);
    }
    CvScore score;
    // The folds are kept for cvLines, which lists them one by one. Each fold weighs the same in
    // the means, whatever its size.
    score.folds = folds;
    score.meanError = mean(errors);
    score.sdError = sampleDeviation(errors, score.meanError);
    score.meanClassError = mean(classErrors);
    score.sdClassError = sampleDeviation(classErrors, score.meanClassError);
    return score;
}

std::string unconvergedFits(const std::vector<SolveEnd>& ends, long long maxIterations, const std::string& what)
{
    // Three kinds are told apart. The last branch takes whatever is left, both sorts of stall
    // among them; interrupted fits do not get here, because selectModel returns before when there
    // are some.
    int stopped = 0;
    int diverged = 0;
    int stalled = 0;
    for (SolveEnd end : ends) {
        if (endedWell(end))
            continue;
        if (end == SolveEnd::IterationLimit)
            stopped++;
        else if (end == SolveEnd::Diverged)
            diverged++;
        else
            stalled++;
    }
    std::string kinds;
    // Adds a kind that occurred, with a comma after the first. Two fits at a limit of 1000 and one
    // diverged out of 10 read "3 of 10 fits of the search did not converge: 2 stopped at
    // --max-iter 1000, 1 diverged".
    const auto name = [&kinds](int count, const std::string& kind) {
        if (count > 0)
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
    };
    name(stopped, "stopped at --max-iter " + std::to_string(maxIterations));
    name(diverged, "diverged");
    name(stalled, "stalled");
    if (kinds.empty())
        return "";
    return std::to_string(stopped + diverged + stalled) + " of " + std::to_string(ends.size()) + " fits of " + what +
           " did not converge: " + kinds;
}

bool cannotWin(double partialSum, int folds, double bestMean)
{
    const double bound = partialSum / folds;
    return !std::isnan(bestMean) && (std::isnan(bound) || bound > bestMean);
}

void rankCandidates(std::vector<Candidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), rankedBefore);
}

std::string cvLines(const CvScore& score, Task task)
{
    const int width = foldNumberWidth(score.folds.size());
    std::string text;
    for (std::size_t k = 0; k < score.folds.size(); k++)
        text += foldLine(score.folds[k], k + 1, width, task);
    char line[160];
    if (task == Task::Classify) {
        std::snprintf(line, sizeof line, "CV Loss: %.10g +- %.10g\nCV Class Error: %.2f%% +- %.2f%%\n",
                      unsignedNaN(score.meanError), unsignedNaN(score.sdError), unsignedNaN(score.meanClassError),
                      unsignedNaN(score.sdClassError));
    } else {
        std::snprintf(line, sizeof line, "CV Error: %.10g +- %.10g\n", unsignedNaN(score.meanError),
                      unsignedNaN(score.sdError));
    }
    return text + line;
}

std::string searchTable(const std::vector<Candidate>& ranked, Task task, Scoring scoring, bool markBest, int folds)
{
    const bool classifier = task == Task::Classify;
    const bool byFolds = scoring == Scoring::Folds;
    const char* heading = byFolds ? (classifier ? "CV Loss" : "CV Error")
                                  : (classifier ? "Validation Loss" : "Validation Error");
    char line[160];
    std::snprintf(line, sizeof line, "  %6s %12s %16s%s%s\n", "Hidden", "Decay", heading,
                  byFolds ? "               SD" : "", classifier ? "  Class Error" : "");
    std::string text = line;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < ranked.size(); i++) {
        const Candidate& c = ranked[i];
        std::snprintf(line, sizeof line, "%c %6d %12s %16.10g", i == 0 && markBest ? '*' : ' ', c.hidden,
                      fewestDigits(c.decay).c_str(), unsignedNaN(c.score.meanError));
        text += line;
        if (c.cutAfter > 0) {
            cut++;
            std::snprintf(line, sizeof line, " %16s", (std::to_string(c.cutAfter) + " of " + std::to_string(folds) +
                                                       " folds").c_str());
            text += line;
        } else if (byFolds) {
            std::snprintf(line, sizeof line, " %16.10g", unsignedNaN(c.score.sdError));
            text += line;
        }
        if (classifier) {
            std::snprintf(line, sizeof line, " %11.2f%%", unsignedNaN(c.score.meanClassError));
            text += line;
        }
        text += '\n';
    }
    if (cut > 0)
        text += "Cut short: " + std::to_string(cut) + " of " + std::to_string(ranked.size()) +
                " combinations, which could no longer have the lowest " + scoreName(task, scoring) + "\n";
    return text;
}

namespace {

// Says on stderr how many of the fits that ended did not converge; true
// when one did not.
bool saidUnconverged(const std::vector<SolveEnd>& ends, long long maxIterations, bool search)
{
    std::vector<SolveEnd> endedFits;
    std::copy_if(ends.begin(), ends.end(), std::back_inserter(endedFits), ended);
    const std::string unconverged =
        unconvergedFits(endedFits, maxIterations, search ? "the search" : "the cross-validation");
    if (!unconverged.empty())
        complain(unconverged);
    return !unconverged.empty();
}

// The lines of the folds that ended, then how many of the folds they are.
std::string partialFoldLines(const Fits& fits, Task task)
{
    const int width = foldNumberWidth(fits.ends.size());
    std::string text;
    std::size_t scored = 0;
    for (std::size_t k = 0; k < fits.ends.size(); k++) {
        if (!ended(fits.ends[k]))
            continue;
        text += foldLine(fits.results[k], k + 1, width, task);
        scored++;
    }
    return text + "Partial: " + std::to_string(scored) + " of " + std::to_string(fits.ends.size()) +
           " folds scored\n";
}

// The table of the combinations scored, none marked as chosen, then how
// many of the combinations they are.
std::string partialTable(std::vector<Candidate>& scored, std::size_t combinations, Task task, Scoring scoring,
                         int folds)
{
    rankCandidates(scored);
    const std::string table = scored.empty() ? "" : searchTable(scored, task, scoring, false, folds);
    return table + "Partial: " + std::to_string(scored.size()) + " of " + std::to_string(combinations) +
           " combinations scored\n";
}

// What a signal left of a search or a cross-validation: what had been
// scored, marked partial, and the fits that ended without converging.
// Returns the status of a run that the signal ended.
int interrupted(const TrainOptions& options, Task task, Scoring scoring, const Fits& fits,
                std::vector<Candidate>& scored, std::size_t combinations, int signal)
{
    const bool search = isSearch(options);
    const int status =
        printed(search ? partialTable(scored, combinations, task, scoring, options.cvFolds)
                       : partialFoldLines(fits, task));
    if (status >= 0)
        return status;
    saidUnconverged(fits.ends, options.maxIterations, search);
    complain(search ? "search interrupted" : "cross-validation interrupted");
    return kExitSignalBase + signal;
}

}  // namespace

int selectModel(const TrainOptions& options, const TrainingData& data, const volatile std::sig_atomic_t* stop,
                TrainOptions& chosen, AboutPairs* about)
{
    chosen = options;
    const Scoring scoring = options.cvFolds == 0 ? Scoring::HeldOut : Scoring::Folds;
    const bool byFolds = scoring == Scoring::Folds;
    const Dataset& rows = byFolds && options.validation > 0.0 ? data.cvPatterns : data.train;
    if (byFolds && options.cvFolds > rows.count())
        return foldsRefused(options, rows.count());
    const int classes = data.task == Task::Classify ? static_cast<int>(data.classNames.size()) : 0;
    const std::vector<int> folds =
        byFolds ? foldOfPatterns(rows, options.cvFolds, options.seed, classes) : std::vector<int>();
    if (byFolds && classes > 0 && !foldsTrainOnTwoClasses(options, data, rows, folds))
        return kExitFailure;
    if (byFolds && options.validation > 0.0 && !foldsHoldOutToStopOn(options, data, rows, folds))
        return kExitFailure;
    const std::vector<Candidate> candidates = candidatesOf(options);
    ProgressBar progress(static_cast<int>(candidates.size()) * (byFolds ? options.cvFolds : 1), options.quiet);
    const FoldRun run{&options, &data, &rows, &folds, stop, &progress};
    const Fits fits = trainCandidates(run, byFolds, candidates);
    progress.finish();
    std::vector<Candidate> scored = scoredCandidates(candidates, fits, byFolds);
    if (scored.size() < candidates.size())
        return interrupted(options, data.task, scoring, fits, scored, candidates.size(), *stop);
    const bool search = isSearch(options);
    std::string text;
    if (search) {
        rankCandidates(scored);
        text = searchTable(scored, data.task, scoring, true, options.cvFolds);
    } else {
        text = cvLines(scored.front().score, data.task);
    }
    const bool found = !search || std::isfinite(scored.front().score.meanError);
    if (found && search)
        text += chosenLine(scored.front(), scored.size(), data.task, scoring);
    const int status = printed(text);
    if (status >= 0)
        return status;
    const bool unconverged = saidUnconverged(fits.ends, options.maxIterations, search);
    if (!found) {
        complain("no combination has a finite " + scoreName(data.task, scoring));
        return kExitNotConverged;
    }
    chosen.hidden = scored.front().hidden;
    chosen.decay = scored.front().decay;
    chosen.ensemble = ensembleAfterSelection(options);
    if (about != nullptr)
        *about = choiceAbout(scored.front(), search, data.task, scoring);
    if (!options.cvOnly)
        return -1;
    return unconverged ? kExitNotConverged : kExitConverged;
}
