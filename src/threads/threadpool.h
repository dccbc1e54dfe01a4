// ThreadPool: the fixed threads that a network problem's passes are shared
// out over.
#ifndef MLPTRAIN_THREADPOOL_H
#define MLPTRAIN_THREADPOOL_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// A fixed set of threads that run the parts of one job at a time: the
// threads of a network problem's passes, made once when the thread count is
// set and kept until the problem goes, never made per pass. Internal.
//
// run(job) calls job(0) on the calling thread and job(1) ... job(n - 1) on
// the workers, and returns once every part has returned; whatever a part
// wrote is then visible to the caller. A part must not throw. Between jobs
// the workers wait a moment spinning, as the passes of a solver follow each
// other closely, then sleep. One thread runs jobs on a pool at a time.
class ThreadPool {
public:
    // n threads in all, the caller among them: n - 1 workers; n < 1 is 1.
    // Fewer when the system will not start them all, and the caller alone
    // when the address space has no room left for some (threads() tells).
    explicit ThreadPool(int n);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();

    int threads() const { return static_cast<int>(workers.size()) + 1; }
    void run(const std::function<void(int part)>& job);
    // The same for any callable: the function made holds a reference to
    // job alone, small enough to need no allocation, where a lambda of many
    // captures would make one on every run.
    template <class Job>
    void run(const Job& job)
    {
        const std::function<void(int)> call = [&job](int part) { job(part); };
        run(call);
    }

    // Part `part` of `count` things shared out over `parts` parts: the
    // contiguous range [first, last), sizes differing by one at most, the
    // larger ones first.
    struct Range {
        int first;
        int last;
    };
    static Range share(int count, int part, int parts);

    // Waits, spinning as the pool's threads do, until ready() holds: for the
    // parts of one job that wait for each other's results. Whatever ready()
    // waits for must come about without this part.
    template <class Ready>
    static void waitUntil(const Ready& ready)
    {
        for (unsigned spin = 0; !ready(); spin++)
            pause(spin);
    }

    // Whether a pass of `work` (patterns times weights) is worth sharing out:
    // at least `least`, or any under MLPTRAIN_THREADED=always.
    static bool worthSharing(long long work, long long least) { return work >= least || splitsEverySet(); }

    // Whether MLPTRAIN_THREADED=always is set: the passes then share out
    // sets of any size, however small, so that tests meet the threaded path
    // on small files.
    static bool splitsEverySet();

    // The cores this process may run on, from its CPU affinity; at least 1.
    static int availableCores();

private:
    // A worker's thread and what it starts with; the pool's vector never
    // grows past what it reserved, so that a worker's place stays put.
    struct Worker {
        ThreadPool* pool;
        int part;
        pthread_t thread;
    };

    static void pause(unsigned spin);
    void startWorkers(int n);
    static void* start(void* worker);
    void work(int part);
    bool partsDone(unsigned job) const;
    void waitForParts(unsigned job);

    // What a worker last finished, on a cache line of its own, so that the
    // workers' reports do not contend for one line.
    struct alignas(64) Finished {
        std::atomic<unsigned> job{0};
    };

    std::vector<Worker> workers;
    std::vector<Finished> finishedJob;  // [part - 1]
    std::mutex mutex;
    std::condition_variable wake;      // a job was posted, or the pool is going
    std::condition_variable finished;  // a worker finished while the caller slept
    const std::function<void(int)>* job = nullptr;  // set before generation moves
    std::atomic<unsigned> generation{0};            // one more for every job posted
    // Who may be asleep: the caller is told of finished parts, and workers
    // of posted jobs, only when they are, so that a job spun for needs no
    // lock and no system call.
    std::atomic<int> sleepingWorkers{0};
    std::atomic<bool> callerSleeping{false};
    bool stopping = false;  // under mutex
};

#endif
