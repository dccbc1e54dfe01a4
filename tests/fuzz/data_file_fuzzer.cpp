// Arbitrary bytes as a data file, through the program's reading and
// checking and a network evaluated on whatever was accepted, and through
// the lenient reader. The file is read through a pipe, by the item
// reader's blocks, and whole by a few threads as a large file is (every
// file is under MLPTRAIN_THREADED=always): the two must agree.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/datafile.h"
#include "data/dataset.h"
#include "problems/mlpproblem.h"
#include "../same_bits.h"

namespace {

std::string scratchFile()
{
    char name[] = "/tmp/mlptrain-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        abort();
    close(fd);
    return name;
}

const std::string& scratchPath()
{
    static const std::string path = scratchFile();
    static const int removed = atexit([] { unlink(scratchPath().c_str()); });
    (void)removed;
    return path;
}

void writeScratch(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(scratchPath().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        abort();
}

// What the program relies on in an accepted file.
void checkAccepted(Dataset& data)
{
    if (data.count() <= 0)
        abort();
    for (int i = 0; i < data.count(); i++)
        if (data.getXPoint(i).size() != static_cast<size_t>(data.dimension()) || !(data.getYPoint(i) == data.getYPoint(i)))
            abort();
    MlpProblem network(2, &data);
    const std::vector<double> weights(network.getDimension(), 0.5);
    (void)network.funmin(weights);
    (void)network.gradient(weights);
    (void)network.getClassTestError(&data);
}

// What the lenient reader promises whatever the file: rows of the
// dimension, and no more padding than its bound.
void checkLenient(const char* path, size_t size)
{
    const Dataset data(path);
    const long long values = static_cast<long long>(data.count()) * (data.dimension() + 1LL);
    if (data.count() < 0 || values > 2 * static_cast<long long>(size) + (1LL << 16))
        abort();
    for (int i = 0; i < data.count(); i++)
        if (data.getXPoint(i).size() != static_cast<size_t>(data.dimension()))
            abort();
}

// The bytes read through a pipe, whose size is not known in advance.
bool readThroughPipe(const uint8_t* data, size_t size, Dataset& dataset, DataFileReport& report)
{
    int ends[2];
    if (pipe(ends) != 0)
        abort();
    std::thread writer([&] {
        for (size_t written = 0; written < size;) {
            const ssize_t got = write(ends[1], data + written, size - written);
            if (got <= 0)
                break;  // the reader stopped at a fault
            written += static_cast<size_t>(got);
        }
        close(ends[1]);
    });
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    const bool accepted = readDataFile(path.c_str(), dataset, report);
    close(ends[0]);
    writer.join();
    return accepted;
}

bool sameReports(const DataFileReport& a, const DataFileReport& b)
{
    return a.problem == b.problem && a.line == b.line && a.headerLine == b.headerLine && a.dimension == b.dimension &&
           a.ignoredValues == b.ignoredValues && a.ignoredLine == b.ignoredLine;
}

bool sameValues(const Dataset& a, const Dataset& b)
{
    const auto same = [](const double* x, const double* y, size_t count) {
        return count == 0 || std::memcmp(x, y, count * sizeof(double)) == 0;
    };
    if (a.count() != b.count() || a.dimension() != b.dimension() || !sameBits(a.targetValues(), b.targetValues()))
        return false;
    for (int i = 0; i < a.count(); i++)
        if (!same(a.xRow(i), b.xRow(i), static_cast<size_t>(a.dimension())))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("MLPTRAIN_THREADED", "always", 1);
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeScratch(data, size);
    Dataset dataset;
    DataFileReport report;
    if (readThroughPipe(data, size, dataset, report))
        checkAccepted(dataset);
    else if (report.problem.empty() || dataset.count() != 0)
        abort();
    DataFileLayout layout;
    layout.threads = 1 + static_cast<int>(size % 4);
    Dataset whole;
    DataFileReport wholeReport;
    readDataFile(scratchPath().c_str(), whole, wholeReport, layout);
    if (!sameReports(report, wholeReport) || !sameValues(dataset, whole))
        abort();
    checkLenient(scratchPath().c_str(), size);
    return 0;
}
