// Arbitrary bytes as a network file, through the strict reader and, when it
// accepts them, a network made of what it read.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "problems/mlpproblem.h"
#include "data/network.h"

namespace {

// The scratch file is created on the first call and its name reused for every later input in the
// process.
const std::string& scratchPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/mlptrain-network-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            abort();
        close(fd);
        return std::string(name);
    }();
    // Registered after path is constructed, so at exit the handler runs before path is destroyed
    // and can still read the name.
    static const int removed = atexit([] { unlink(scratchPath().c_str()); });
    (void)removed;
    return path;
}

// What mlppredict relies on in an accepted classifier.
void checkClassifier(const SavedNetwork& network)
{
    const size_t hidden = static_cast<size_t>(network.hidden);
    const size_t classes = network.classNames.size();
    // Each hidden unit has inputs + 1 weights and each class hidden + 1: 3 inputs, 2 hidden and 3
    // classes need 2 * 4 + 3 * 3 = 17.
    if (network.hidden < 1 || network.inputs < 0 || classes < 2 || !network.classes.empty() ||
        network.weights.size() != hidden * (static_cast<size_t>(network.inputs) + 1) + classes * (hidden + 1))
        abort();
    for (const std::string& name : network.classNames)
        if (name.empty())
            abort();
}

// What --describe and a table's prediction rely on: the columns give the
// inputs, a word column's levels are sorted and its fill is one of them.
void checkColumns(const SavedNetwork& network)
{
    size_t inputs = 0;
    for (const InputColumn& column : network.columns) {
        inputs += column.inputs();
        if (column.words() && (!std::is_sorted(column.levels.begin(), column.levels.end()) ||
                               column.fillLevel >= column.levels.size()))
            abort();
    }
    if (!network.columns.empty() && inputs != static_cast<size_t>(network.inputs))
        abort();
    (void)describeNetwork(network);
}

// An accepted network is written back as the text a reader takes again.
void checkWrittenBack(const SavedNetwork& network)
{
    SavedNetwork again;
    NetworkFileReport report;
    if (!readNetworkText(networkText(network), again, report) || networkText(again) != networkText(network))
        abort();
}

// What mlppredict relies on in an accepted network.
void checkAccepted(const SavedNetwork& network)
{
    checkColumns(network);
    checkWrittenBack(network);
    if (network.classifier)
        return checkClassifier(network);
    if (network.hidden < 1 || network.inputs < 0 ||
        network.weights.size() != static_cast<size_t>(network.hidden) * (static_cast<size_t>(network.inputs) + 2))
        abort();
    if (network.scaling.columns() != 0 && network.scaling.columns() != network.inputs)
        abort();
    if (network.inputs > 64 || network.hidden > 64)
        return;
    Dataset shape;
    shape.setData({std::vector<double>(network.inputs, 0.5)}, {0.0});
    network.scaling.apply(shape);
    MlpProblem problem(network.hidden, &shape);
    problem.setWeights(network.weights);
    (void)problem.getOutput(shape.getXPoint(0));
    if (!network.classes.empty())
        (void)ClassIndex(network.classes).nearest(0.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(scratchPath().c_str(), "wb");
    // Buffered bytes may fail to reach the file until fclose, so its result counts too; empty
    // input passes as 0 == 0.
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        abort();
    SavedNetwork network;
    NetworkFileReport report;
    // A refusal must give a reason and leave hidden at 0.
    if (readNetworkFile(scratchPath().c_str(), network, report))
        checkAccepted(network);
    else if (report.problem.empty() || network.hidden != 0)
        abort();
    return 0;
}
