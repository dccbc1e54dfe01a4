// The pool's workers: their start under the system's limits, their spin and
// sleep between jobs, and the hand-off of each job.
#include "threads/threadpool.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Spins before a worker sleeps, or the caller waits asleep: about a tenth
// of a millisecond, longer than a solver takes between two passes.
constexpr int kSpins = 20000;
constexpr int kSpinsBeforeYield = 256;

// A worker's stack. The deepest run of --jobs measured (the solver, the
// passes, the reports) reached 16 KiB, 31 KiB under AddressSanitizer; the
// default of 8 MiB a thread would use up a limited address space long
// before the system refuses a thread.
constexpr std::size_t kWorkerStack = std::size_t{256} << 10;

// Address space held while the workers start and given back after: once the
// system refuses a thread, what the process allocates next still has room.
constexpr std::size_t kRoomAfterRefusal = std::size_t{32} << 20;

// Under a limit on the address space the threads share the C library's
// arenas: a thread's own reserves 64 MiB, and a thread the system refused
// one gets a page of its own for each allocation, which soon uses up what
// is left.
void shareArenasUnderALimit()
{
#ifdef __GLIBC__
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace

// The workers block every signal: a program's handlers run on its own
// thread, which may then be told of them in its system calls. A worker the
// system will not start leaves the pool with those started so far: the
// parts' results do not depend on how many threads there are.
ThreadPool::ThreadPool(int n) : finishedJob(n > 1 ? n - 1 : 0)
{
    if (n <= 1)
        return;
    workers.reserve(finishedJob.size());
    void* room = mmap(nullptr, kRoomAfterRefusal, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return;
    shareArenasUnderALimit();
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    startWorkers(n);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    munmap(room, kRoomAfterRefusal);
}

// The C library takes a thread's static thread-local storage out of its
// stack (ThreadSanitizer's takes half of it) and refuses a stack too small
// for it as invalid: the workers of a process with that much storage get
// the system's default.
void ThreadPool::startWorkers(int n)
{
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, kWorkerStack);
    const pthread_attr_t* stack = &small;
    for (int part = 1; part < n; part++) {
        workers.push_back({this, part, {}});
        Worker& worker = workers.back();
        const auto startOn = [&worker](const pthread_attr_t* attributes) {
            return pthread_create(&worker.thread, attributes, &ThreadPool::start, &worker);
        };
        int refused = startOn(stack);
        if (refused == EINVAL && stack != nullptr) {
            stack = nullptr;
            refused = startOn(stack);
        }
        if (refused != 0) {
            workers.pop_back();
            break;
        }
    }
    pthread_attr_destroy(&small);
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (Worker& worker : workers)
        pthread_join(worker.thread, nullptr);
}

void* ThreadPool::start(void* worker)
{
    const Worker& mine = *static_cast<const Worker*>(worker);
    mine.pool->work(mine.part);
    return nullptr;
}

void ThreadPool::run(const std::function<void(int)>& parts)
{
    if (workers.empty()) {
        parts(0);
        return;
    }
    job = &parts;
    const unsigned posted = generation.fetch_add(1) + 1;
    if (sleepingWorkers.load() > 0) {
        { std::lock_guard<std::mutex> lock(mutex); }
        wake.notify_all();
    }
    parts(0);
    waitForParts(posted);
}

bool ThreadPool::partsDone(unsigned posted) const
{
    for (std::size_t i = 0; i < workers.size(); i++)
        if (finishedJob[i].job.load() != posted)
            return false;
    return true;
}

void ThreadPool::waitForParts(unsigned posted)
{
    for (int i = 0; i < kSpins; i++) {
        if (partsDone(posted))
            return;
        pause(i);
    }
    std::unique_lock<std::mutex> lock(mutex);
    callerSleeping.store(true);
    finished.wait(lock, [this, posted] { return partsDone(posted); });
    callerSleeping.store(false);
}

// A worker that goes to sleep counts itself first and then looks at the
// generation again, and run moves the generation first and then looks at the
// count, so that one of them sees the other; the same holds for a finished
// part and the sleeping caller.
void ThreadPool::work(int part)
{
    Finished& mine = finishedJob[static_cast<std::size_t>(part) - 1];
    unsigned seen = 0;
    for (;;) {
        int spins = 0;
        while (generation.load(std::memory_order_acquire) == seen && spins < kSpins) {
            pause(spins);
            spins++;
        }
        if (generation.load(std::memory_order_acquire) == seen) {
            std::unique_lock<std::mutex> lock(mutex);
            sleepingWorkers.fetch_add(1);
            wake.wait(lock, [this, seen] { return stopping || generation.load() != seen; });
            sleepingWorkers.fetch_sub(1);
            if (stopping)
                return;
        }
        seen = generation.load(std::memory_order_acquire);
        (*job)(part);
        mine.job.store(seen);
        if (callerSleeping.load()) {
            { std::lock_guard<std::mutex> lock(mutex); }
            finished.notify_one();
        }
    }
}

// A pause between two looks at a flag, and now and then the core given up:
// on a machine with more threads running than cores, the thread waited for
// may be the one that needs it.
void ThreadPool::pause(unsigned spin)
{
    if (spin % kSpinsBeforeYield == kSpinsBeforeYield - 1) {
        sched_yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

ThreadPool::Range ThreadPool::share(int count, int part, int parts)
{
    const int base = count / parts;
    const int extra = count % parts;
    const int first = part * base + (part < extra ? part : extra);
    return {first, first + base + (part < extra ? 1 : 0)};
}

int ThreadPool::availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    const int cores = CPU_COUNT(&set);
    return cores < 1 ? 1 : cores;
}

bool ThreadPool::splitsEverySet()
{
    static const bool always = [] {
        const char* setting = std::getenv("MLPTRAIN_THREADED");
        return setting != nullptr && std::strcmp(setting, "always") == 0;
    }();
    return always;
}
