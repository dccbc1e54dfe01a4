#include "threadpool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sanitized.h"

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

#ifndef MLPTRAIN_SANITIZED

// The child's exit statuses.
constexpr int kRanEveryPart = 0;
constexpr int kLimitNotKept = 77;
constexpr int kPartMissing = 1;

// The bytes of address space this process holds now.
long long addressSpace()
{
    long long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%lld", &pages) != 1)
        pages = 0;
    if (statm != nullptr)
        std::fclose(statm);
    return pages * sysconf(_SC_PAGESIZE);
}

// In a child whose address space leaves room for a few thread stacks: a pool
// asked for thousands of threads runs its jobs on those the system started.
int poolUnderALimit()
{
    const rlim_t room = static_cast<rlim_t>(addressSpace() + (256LL << 20));
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0 || std::malloc(512u << 20) != nullptr)
        return kLimitNotKept;
    ThreadPool pool(4096);
    std::vector<int> ran(static_cast<std::size_t>(pool.threads()), 0);
    for (int job = 0; job < 100; job++)
        pool.run([&ran](int part) { ran[static_cast<std::size_t>(part)]++; });
    for (int count : ran)
        if (count != 100)
            return kPartMissing;
    return pool.threads() < 4096 ? kRanEveryPart : kLimitNotKept;
}

#endif

// A thread the system will not start leaves a smaller pool, not an abort
// or a pool that waits for ever for a part nobody runs.
TEST(ThreadPool, RunsOnTheThreadsTheSystemStarts)
{
#ifdef MLPTRAIN_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime needs more address space than the limit leaves";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(poolUnderALimit());
    int status = 0;
    // A hang would block every signal too: the child is killed after a minute.
    for (int tenths = 0; waitpid(child, &status, WNOHANG) == 0; tenths++) {
        if (tenths == 600) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the pool did not finish within a minute";
        }
        usleep(100000);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kLimitNotKept)
        GTEST_SKIP() << "this system does not keep an address space limit";
    EXPECT_EQ(WEXITSTATUS(status), kRanEveryPart);
#endif
}

TEST(ThreadPool, FindsAtLeastOneCore)
{
    EXPECT_GE(ThreadPool::availableCores(), 1);
}

}  // namespace
