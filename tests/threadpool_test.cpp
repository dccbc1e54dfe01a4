#include "threads/threadpool.h"

#include <gtest/gtest.h>
#include <sched.h>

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

// The cores are those of the thread's affinity: narrowed to one, two and
// all of them, each count is told.
TEST(ThreadPool, CountsTheCoresOfItsAffinity)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int cores = CPU_COUNT(&all);
    for (int wanted : {1, 2, cores}) {
        if (wanted > cores)
            continue;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (int cpu = 0; CPU_COUNT(&narrowed) < wanted; cpu++)
            if (CPU_ISSET(cpu, &all))
                CPU_SET(cpu, &narrowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        EXPECT_EQ(ThreadPool::availableCores(), wanted);
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
