// The per-run generator and the runs of a series trained side by side.
#include "threads/randomstream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "mlptrain/selection.h"
#include "mlptrain/training.h"

namespace {

// Drawn in turn with rand(): a stream keeps a state of its own.
TEST(RandomStream, DrawsWhatRandDrawsAfterSrand)
{
    for (unsigned seed : {0u, 1u, 2u, 12345u, static_cast<unsigned>(UINT_MAX)}) {
        RandomStream stream(seed);
        std::srand(seed);
        for (int draw = 0; draw < 10000; draw++)
            ASSERT_EQ(stream.next(), std::rand()) << "seed " << seed << ", draw " << draw;
    }
}

// Whether work leaves rand()'s state where it found it: threads that
// drew from it would take each other's numbers.
template <typename Work>
bool leavesRandAlone(Work work)
{
    std::srand(99);
    const int first = std::rand();
    std::srand(99);
    work();
    return std::rand() == first;
}

// What a series says of its runs, in the order said.
class RunRecorder : public RunObserver {
public:
    void runStarts(int number, unsigned seed) override { said.push_back("start " + std::to_string(number) + " " + std::to_string(seed)); }
    void runEnded(const RunReport& run) override
    {
        said.push_back("end " + std::to_string(run.number));
        ended.push_back(run);
    }

    std::vector<std::string> said;
    std::vector<RunReport> ended;
};

// A small noisy regression of two inputs, and its classes by quadrant.
void fillSets(Dataset& train, Dataset& test, bool classes)
{
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    for (int i = 0; i < 37; i++) {
        const double a = std::sin(1.7 * i);
        const double b = std::cos(2.3 * i);
        x.push_back({a, b});
        y.push_back(classes ? (a > 0.0 ? 1.0 : 0.0) + (b > 0.0 ? 2.0 : 0.0) : a * b + 0.1 * std::sin(5.1 * i));
    }
    train.setData(x, y);
    test.setData(x, y);
}

struct Series {
    TrainingReport report;
    RunRecorder recorder;
};

void trainSeries(TrainOptions options, bool classifier, int jobs, Series& series)
{
    options.jobs = jobs;
    Dataset trainSet;
    Dataset testSet;
    fillSets(trainSet, testSet, classifier);
    const InputScaling scaling;
    const std::vector<std::string> classNames{"0", "1", "2", "3"};
    const volatile std::sig_atomic_t stop = 0;
    const TrainingSetup setup{&options, &trainSet, &testSet, nullptr, &scaling, nullptr, &stop,
                              classifier ? &classNames : nullptr};
    Statistics runs;
    series.report = train(setup, runs, series.recorder);
}

void expectSameRuns(const RunReport& a, const RunReport& b)
{
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.outcome.end, b.outcome.end);
    EXPECT_EQ(a.outcome.iteration, b.outcome.iteration);
    EXPECT_EQ(a.results.trainError, b.results.trainError);
    EXPECT_EQ(a.results.testError, b.results.testError);
    EXPECT_EQ(a.results.classError, b.results.classError);
}

// More jobs than runs, fewer, and threads shared out over them: every run
// as one after another trains it, said in the series' order.
TEST(SideBySide, TrainsEveryRunAsOneAfterAnother)
{
    struct Case {
        const char* solver;
        bool classifier;
        int jobs;
        int threads;
    };
    for (const Case& c : {Case{"descent", false, 3, 1}, Case{"lbfgs", false, 8, 1}, Case{"lbfgs", true, 2, 5},
                          Case{"bfgs", true, 4, 1}}) {
        TrainOptions options;
        options.solver = c.solver;
        options.quiet = true;
        options.runs = 5;
        options.maxIterations = 40;
        options.hidden = 3;
        options.seed = 11;
        options.threads = c.threads;
        Series one;
        Series many;
        trainSeries(options, c.classifier, 1, one);
        EXPECT_TRUE(leavesRandAlone([&] { trainSeries(options, c.classifier, c.jobs, many); }));
        const std::string name = std::string(c.solver) + (c.classifier ? " classifier, " : ", ") +
                                 std::to_string(c.jobs) + " jobs";
        EXPECT_EQ(many.recorder.said, one.recorder.said) << name;
        ASSERT_EQ(many.report.runs.size(), 5u) << name;
        ASSERT_EQ(one.report.runs.size(), 5u) << name;
        for (size_t r = 0; r < 5; r++)
            expectSameRuns(many.report.runs[r], one.report.runs[r]);
        EXPECT_EQ(many.report.best, one.report.best) << name;
    }
}

// Each job's evaluations get the threads asked for divided by the jobs, at
// least one: together no more than the larger asks.
TEST(SideBySide, SharesTheThreadsOutOverTheJobs)
{
    const struct {
        int threads;
        int jobs;
        int each;
    } cases[] = {{1, 1, 1}, {8, 1, 8}, {8, 2, 4}, {7, 2, 3}, {8, 3, 2}, {3, 4, 1}, {1, 8, 1}, {16, 16, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(threadsPerJob(c.threads, c.jobs), c.each) << c.threads << " threads, " << c.jobs << " jobs";
}

// A search's folds side by side: the same table, the same choice.
TEST(SideBySide, ScoresASearchAsOneFoldAfterAnother)
{
    for (bool classifier : {false, true}) {
        TrainingData data;
        fillSets(data.train, data.test, classifier);
        if (classifier) {
            data.task = Task::Classify;
            data.classNames = {"0", "1", "2", "3"};
        }
        TrainOptions options;
        options.solver = "lbfgs";
        options.maxIterations = 30;
        options.hiddenList = {2, 3};
        options.decayList = {0.0, 0.01};
        options.cvFolds = 3;
        options.cvOnly = true;
        options.threads = 4;
        const volatile std::sig_atomic_t stop = 0;
        std::string tables[2];
        TrainOptions chosen[2];
        int statuses[2];
        for (int side = 0; side < 2; side++) {
            options.jobs = side == 0 ? 1 : 3;
            testing::internal::CaptureStdout();
            const bool alone = leavesRandAlone([&] { statuses[side] = selectModel(options, data, &stop, chosen[side]); });
            tables[side] = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(alone || side == 0);
        }
        EXPECT_NE(tables[0].find("Chosen: "), std::string::npos) << tables[0];
        EXPECT_EQ(tables[1], tables[0]);
        EXPECT_EQ(statuses[1], statuses[0]);
        EXPECT_EQ(chosen[1].hidden, chosen[0].hidden);
        EXPECT_EQ(chosen[1].decay, chosen[0].decay);
    }
}

}  // namespace
