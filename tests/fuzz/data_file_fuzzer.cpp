// Arbitrary bytes as a data file, through the program's reading and
// checking and a network evaluated on whatever was accepted, and through
// the lenient reader.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/datafile.h"
#include "data/dataset.h"
#include "problems/mlpproblem.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeScratch(data, size);
    Dataset dataset;
    DataFileReport report;
    if (readDataFile(scratchPath().c_str(), dataset, report))
        checkAccepted(dataset);
    else if (report.problem.empty() || dataset.count() != 0)
        abort();
    checkLenient(scratchPath().c_str(), size);
    return 0;
}
