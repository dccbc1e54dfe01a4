// Reading a data file of 400 000 x 8 of two classes, as mlptrain reads it,
// over 1, 2, 4 and 8 threads: the median seconds of each and its ratio to
// one thread, each round every count in turn.
//
// read_bench [rounds]   (default 9)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/datafile.h"
#include "data/dataset.h"
#include "runs.h"
#include "timing.h"

namespace {

const int kThreads[] = {1, 2, 4, 8};
constexpr int kCounts = sizeof kThreads / sizeof kThreads[0];

double readSeconds(const std::string& path, int threads)
{
    DataFileLayout layout;
    layout.classLimit = 2;
    layout.threads = threads;
    Dataset data;
    DataFileReport report;
    bool read = false;
    const double seconds = timing::secondsOf([&] { read = readDataFile(path.c_str(), data, report, layout); });
    if (!read || !report.direct) {
        std::fprintf(stderr, "read_bench: %s\n", read ? "the item reader read the file" : report.problem.c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const std::string path = "/tmp/mlptrain-read-bench-400000x8.dat";
    Dataset written;
    runs::fillBanded(written, 400000, 8, 2);
    written.saveData(path.c_str());
    std::vector<std::vector<double>> seconds(kCounts);
    for (int round = 0; round < rounds; round++)
        for (int turn = 0; turn < kCounts; turn++) {
            const int i = (turn + round) % kCounts;
            seconds[i].push_back(readSeconds(path, kThreads[i]));
        }
    std::remove(path.c_str());
    const double one = timing::median(seconds[0]);
    std::printf("reading 400000 x 8 of two classes, medians of %d\n", rounds);
    for (int i = 0; i < kCounts; i++) {
        const double s = timing::median(seconds[i]);
        std::printf("%7d threads %8.4f s  ratio %6.3f\n", kThreads[i], s, s / one);
    }
    return 0;
}
