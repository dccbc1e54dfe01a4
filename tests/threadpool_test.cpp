#include "threadpool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every part runs once a job, on its own thread, and what the parts wrote is
// the caller's to read when run returns: many jobs in a row, as a solver's
// passes come, with pools of more threads than cores too.
TEST(ThreadPool, RunsEveryPartOnceAJobAndHandsBackWhatItWrote)
{
    for (int threads : {1, 2, 3, 7, 16}) {
        ThreadPool pool(threads);
        ASSERT_EQ(pool.threads(), threads);
        std::vector<long long> sums(threads, 0);
        for (int job = 1; job <= 2000; job++)
            pool.run([&sums, job](int part) { sums[part] += job; });
        for (int part = 0; part < threads; part++)
            EXPECT_EQ(sums[part], 2000LL * 2001 / 2) << threads << " threads, part " << part;
    }
}

TEST(ThreadPool, ATooSmallCountIsOneThread)
{
    ThreadPool pool(0);
    EXPECT_EQ(pool.threads(), 1);
    int calls = 0;
    pool.run([&calls](int part) { calls += part + 1; });
    EXPECT_EQ(calls, 1);
}

// The parts' ranges cover every index once, in order, sizes apart by one at
// most, also with more parts than things.
TEST(ThreadPool, SharesCoverEveryIndexOnceInOrder)
{
    for (int count : {0, 1, 5, 64, 1001})
        for (int parts : {1, 2, 3, 7, 16}) {
            int next = 0;
            for (int part = 0; part < parts; part++) {
                const ThreadPool::Range range = ThreadPool::share(count, part, parts);
                EXPECT_EQ(range.first, next);
                const int size = range.last - range.first;
                EXPECT_TRUE(size == count / parts || size == count / parts + 1) << count << " over " << parts;
                next = range.last;
            }
            EXPECT_EQ(next, count);
        }
}

TEST(ThreadPool, FindsAtLeastOneCore)
{
    EXPECT_GE(ThreadPool::availableCores(), 1);
}

}  // namespace
