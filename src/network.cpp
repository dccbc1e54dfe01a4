#include "network.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "datafile.h"
#include "numbers.h"
#include "quoting.h"

namespace {

const char* const kFormat = "mlptrain-network";
const char* const kVersion = "1";

// Numbers joined by blanks, ended by a line break.
std::string line(const double* values, size_t count)
{
    std::string text;
    for (size_t k = 0; k < count; k++)
        text += (k == 0 ? "" : " ") + exactNumber(values[k]);
    return text + "\n";
}

std::string scalingText(const InputScaling& scaling)
{
    if (scaling.columns() == 0)
        return "scaling none\n";
    std::string text = "scaling minmax\n";
    const std::vector<double> low = scaling.getMinimum();
    const std::vector<double> high = scaling.getMaximum();
    for (size_t j = 0; j < low.size(); j++) {
        const double pair[2] = {low[j], high[j]};
        text += line(pair, 2);
    }
    return text;
}

// The items of a network file in order, each checked as it is taken; the
// first problem stops the reading.
class NetworkReader {
public:
    NetworkReader(std::FILE* file, NetworkFileReport& report) : items_(file), report_(report) {}

    bool word(const char* expected, const char* meaning)
    {
        if (!next(meaning))
            return false;
        if (item_ == expected)
            return true;
        return fail(quoted(item_) + " is not '" + expected + "' (" + meaning + ")");
    }
    // A whole number from `least` up that fits an int.
    bool count(int least, const char* meaning, int& value)
    {
        long long parsed = 0;
        if (!next(meaning))
            return false;
        if (items_.tooLong(item_) || !readInteger(item_, parsed) || parsed < least ||
            parsed > std::numeric_limits<int>::max())
            return fail(quoted(item_) + " is not a whole number from " + std::to_string(least) + " up (" + meaning + ")");
        value = static_cast<int>(parsed);
        return true;
    }
    bool numbers(size_t count, const char* meaning, std::vector<double>& values)
    {
        values.clear();
        for (size_t k = 0; k < count; k++) {
            double value = 0.0;
            std::string problem;
            if (!next(meaning))
                return false;
            if (!readNumberItem(item_, value, problem))
                return fail(problem + " (" + meaning + ")");
            values.push_back(value);
        }
        return true;
    }
    bool choice(const char* first, const char* second, const char* meaning, bool& isFirst)
    {
        if (!next(meaning))
            return false;
        isFirst = item_ == first;
        if (isFirst || item_ == second)
            return true;
        return fail(quoted(item_) + " is not '" + first + "' or '" + second + "' (" + meaning + ")");
    }
    bool end()
    {
        if (items_.next(item_))
            return failAtItem(quoted(item_) + " follows the last class");
        return !items_.failed() || failAt(0, std::strerror(errno));
    }
    bool fail(const std::string& problem) { return failAtItem(problem); }

private:
    bool next(const char* meaning)
    {
        if (items_.next(item_))
            return true;
        if (items_.failed())
            return failAt(0, std::strerror(errno));
        return failAt(items_.line(), std::string("the file ends before ") + meaning);
    }
    bool failAtItem(const std::string& problem) { return failAt(items_.line(), problem); }
    bool failAt(long long line, const std::string& problem)
    {
        report_.line = line;
        report_.problem = problem;
        return false;
    }

    ItemReader items_;
    NetworkFileReport& report_;
    std::string item_;
};

bool readHeader(NetworkReader& reader, SavedNetwork& network)
{
    if (!reader.word(kFormat, "the first line names the format: mlptrain-network 1") ||
        !reader.word(kVersion, "the version of the format that this program reads"))
        return false;
    return reader.word("inputs", "the number of inputs") && reader.count(0, "the number of inputs", network.inputs) &&
           reader.word("hidden", "the number of hidden units") &&
           reader.count(1, "the number of hidden units", network.hidden);
}

bool readScaling(NetworkReader& reader, SavedNetwork& network)
{
    bool none = true;
    if (!reader.word("scaling", "the input scaling") ||
        !reader.choice("none", "minmax", "the input scaling", none))
        return false;
    if (none)
        return true;
    std::vector<double> low;
    std::vector<double> high;
    for (int j = 0; j < network.inputs; j++) {
        std::vector<double> pair;
        if (!reader.numbers(2, "an input column's minimum and maximum", pair))
            return false;
        if (pair[0] > pair[1])
            return reader.fail("the minimum " + exactNumber(pair[0]) + " is above the maximum " + exactNumber(pair[1]));
        low.push_back(pair[0]);
        high.push_back(pair[1]);
    }
    network.scaling = InputScaling(low, high);
    return true;
}

bool readWeights(NetworkReader& reader, SavedNetwork& network)
{
    const long long expected = static_cast<long long>(network.hidden) * (static_cast<long long>(network.inputs) + 2);
    int count = 0;
    if (!reader.word("weights", "the number of weights") || !reader.count(0, "the number of weights", count))
        return false;
    if (count != expected) {
        return reader.fail("the number of weights " + std::to_string(count) + " is not hidden * (inputs + 2) = " +
                           std::to_string(expected));
    }
    return reader.numbers(static_cast<size_t>(count), "the weights", network.weights);
}

bool readClasses(NetworkReader& reader, SavedNetwork& network)
{
    int count = 0;
    return reader.word("classes", "the number of classes") && reader.count(1, "the number of classes", count) &&
           reader.numbers(static_cast<size_t>(count), "the classes", network.classes) && reader.end();
}

}  // namespace

std::string networkText(const SavedNetwork& network)
{
    std::string text = std::string(kFormat) + " " + kVersion + "\n";
    text += "inputs " + std::to_string(network.inputs) + "\n";
    text += "hidden " + std::to_string(network.hidden) + "\n";
    text += scalingText(network.scaling);
    text += "weights " + std::to_string(network.weights.size()) + "\n";
    const size_t block = static_cast<size_t>(network.inputs) + 2;
    for (size_t start = 0; start < network.weights.size(); start += block) {
        const size_t length = network.weights.size() - start < block ? network.weights.size() - start : block;
        text += line(network.weights.data() + start, length);
    }
    text += "classes " + std::to_string(network.classes.size()) + "\n";
    for (double c : network.classes)
        text += exactNumber(c) + "\n";
    return text;
}

bool readNetworkFile(const char* path, SavedNetwork& network, NetworkFileReport& report)
{
    report = NetworkFileReport();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "r"), std::fclose);
    if (!file) {
        report.problem = std::strerror(errno);
        return false;
    }
    NetworkReader reader(file.get(), report);
    SavedNetwork read;
    if (!readHeader(reader, read) || !readScaling(reader, read) || !readWeights(reader, read) ||
        !readClasses(reader, read))
        return false;
    network = read;
    return true;
}
