/*
 * Turns a SavedNetwork into text and reads it back from a file or a string. The text is a sequence
 * of items parted by blanks and line breaks, with no optional marks beyond those the version, task
 * and scaling items announce, so the writing and the reading functions must keep the same order of
 * items. Reading runs through chains of && over one NetworkReader: the first item that fails
 * records its problem in the shared report and returns false, which stops the rest. Sizes and
 * class names are read before the weights because the expected number of weights is worked out
 * from them.
 */
#include "network.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "classifierproblem.h"
#include "datafile.h"
#include "numbers.h"
#include "quoting.h"

namespace {

const char* const kFormat = "mlptrain-network";
const char* const kVersion = "1";
const char* const kVersion2 = "2";  // a classifier's, or a regression network's with a target map

// A name's bytes that would end an item or hide in a terminal, and the
// escape itself, are written as %XX.
bool escapedInName(unsigned char c)
{
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay as they are. The parameter must be
    // unsigned: as a signed char such a byte would be negative and fall under the 0x20 test.
    return c <= 0x20 || c == 0x7f || c == '%';
}

// The digit's value from 0 to 15, or -1 for any other character. Lower case is accepted too,
// though encodedName writes upper case.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}


// Numbers joined by blanks, ended by a line break.
std::string line(const double* values, size_t count)
{
    std::string text;
    for (size_t k = 0; k < count; k++)
        text += (k == 0 ? "" : " ") + exactNumber(values[k]);
    return text + "\n";
}

// The weights in lines of `block` values, the last line what is left.
std::string weightLines(const std::vector<double>& weights, size_t from, size_t to, size_t block)
{
    std::string text;
    // The block must not be 0, or the loop would never advance. Seven weights in blocks of 3 give
    // lines of 3, 3 and 1 values; an empty range gives no line at all.
    for (size_t start = from; start < to; start += block)
        text += line(weights.data() + start, to - start < block ? to - start : block);
    return text;
}

std::string scalingText(const InputScaling& scaling)
{
    // No count of columns is written: readScaling takes one pair for each input, so a scaling with
    // columns must have as many as the network has inputs to be read back.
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
    // The report is kept by reference and must outlive the reader.
    NetworkReader(std::FILE* file, NetworkFileReport& report)
        : items_(file, kEncodedNameLength), report_(report)
    {
    }

    bool word(const char* expected, const char* meaning)
    {
        if (!next(meaning))
            return false;
        if (item_ == expected)
            return true;
        return fail(quoted(item_) + " is not '" + expected + "' (" + meaning + ")");
    }
    // A whole number from `least` to `most`.
    bool count(int least, int most, const char* meaning, int& value)
    {
        // Parsed as a long long so that a value such as 3000000000 can be compared with the bounds
        // before it is narrowed to int, instead of wrapping.
        long long parsed = 0;
        if (!next(meaning))
            return false;
        // The tests run left to right: an overlong item is refused before it is parsed, and parsed
        // is compared only after readInteger has succeeded.
        if (item_.size() > kMaxItemLength || !readInteger(item_, parsed) || parsed < least)
            return fail(quoted(item_) + " is not a whole number from " + std::to_string(least) + " up (" + meaning + ")");
        if (parsed > most)
            return fail(quoted(item_) + " is more than " + std::to_string(most) + " (" + meaning + ")");
        value = static_cast<int>(parsed);
        return true;
    }
    bool count(int least, const char* meaning, int& value)
    {
        return count(least, std::numeric_limits<int>::max(), meaning, value);
    }
    // The values grow one at a time rather than being sized from count, so a huge count in a short
    // file ends at the first missing item without a huge allocation. After a failure, values holds
    // what was read up to then.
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
        // Also set to false when the item is neither word, so isFirst means something only if the
        // call returns true.
        isFirst = item_ == first;
        if (isFirst || item_ == second)
            return true;
        return fail(quoted(item_) + " is not '" + first + "' or '" + second + "' (" + meaning + ")");
    }
    // The version of the format, as its text.
    bool version(std::string& text)
    {
        if (!next("the version of the format"))
            return false;
        text = item_;
        if (text == kVersion || text == kVersion2)
            return true;
        // Reached only for text that is neither known version. Digits without a leading zero, such
        // as 3, are taken as a later version; 0, 01 or 1.5 are reported as no version at all.
        const bool isNewer = text.find_first_not_of("0123456789") == std::string::npos && text[0] != '0';
        if (isNewer)
            return fail("version " + text + " is newer than this program reads (versions " + kVersion + " and " +
                        kVersion2 + "): update mlptrain to read it");
        return fail(quoted(text) + " is not a version of the format (" + kVersion + " or " + kVersion2 + ")");
    }
    // A class name, one item in the file.
    bool name(const char* meaning, std::string& value)
    {
        if (!next(meaning))
            return false;
        std::string problem;
        // This bounds the encoded form, where a byte takes up to three characters. An item of that
        // length without escapes would decode to three times the permitted length, so the decoded
        // name is measured again below.
        if (item_.size() > kEncodedNameLength)
            return fail("a class name longer than " + std::to_string(kMaxClassNameLength) + " bytes (" + meaning + ")");
        if (!decodedName(item_, value, problem))
            return fail(problem + " (" + meaning + ")");
        if (value.size() > kMaxClassNameLength)
            return fail("a class name longer than " + std::to_string(kMaxClassNameLength) + " bytes (" + meaning + ")");
        return true;
    }
    bool end(const char* last)
    {
        // Another item is asked for first because only a refusal from next can mean the end;
        // failed then tells a read error from a true end of the input.
        if (items_.next(item_))
            return failAtItem(quoted(item_) + " follows the last " + last);
        if (items_.failed())
            return failAt(0, std::strerror(errno));
        // The writer ends every line: a last number without its line break
        // may have lost digits to a copy cut short.
        return items_.lineBreakAfterItem() ||
               failAtItem(std::string("the file ends early: the last ") + last + " is not followed by a line break");
    }
    // For checks that the caller makes across items it has already taken, such as a minimum above
    // its maximum; the reader's current line goes into the report.
    bool fail(const std::string& problem) { return failAtItem(problem); }

private:
    // A name of the longest length, every byte written as %XX.
    static constexpr size_t kEncodedNameLength = 3 * kMaxClassNameLength;

    bool next(const char* meaning)
    {
        if (items_.next(item_))
            return true;
        if (items_.failed())
            return failAt(0, std::strerror(errno));
        return failAt(items_.line(), std::string("the file ends before ") + meaning);
    }
    bool failAtItem(const std::string& problem) { return failAt(items_.line(), problem); }
    // Returns false in every case, so that a caller can report and give up in one return
    // statement.
    bool failAt(long long line, const std::string& problem)
    {
        report_.line = line;
        report_.problem = problem;
        return false;
    }

    ItemReader items_;
    NetworkFileReport& report_;
    // The item taken last; each call of next overwrites it, so whatever must survive is copied
    // out, as version does.
    std::string item_;
};

// What the first lines say of the network that follows.
struct Kind {
    // Both flags false means a version 1 regression network; at most one of them is ever true.
    bool classifier = false;
    bool targetMap = false;  // version 2 of a regression network
};

// The first line and, in version 2, the task.
bool readVersion(NetworkReader& reader, Kind& kind)
{
    std::string version;
    if (!reader.word(kFormat, "the first line names the format and its version: mlptrain-network 1 or 2") || !reader.version(version))
        return false;
    // Version 1 has no task line, so the next item is already the inputs label and both flags keep
    // their defaults.
    if (version != kVersion2)
        return true;
    if (!reader.word("task", "the task of the network") ||
        !reader.choice("classify", "regress", "the task of a version 2 network", kind.classifier))
        return false;
    kind.targetMap = !kind.classifier;
    return true;
}

bool readSizes(NetworkReader& reader, SavedNetwork& network)
{
    // A network may have no inputs but needs at least one hidden unit. Both sizes must be in place
    // before the scaling and the weights are read, which depend on them.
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
    // The scaling stays as SavedNetwork's default, without any pairs being read.
    if (none)
        return true;
    std::vector<double> low;
    std::vector<double> high;
    for (int j = 0; j < network.inputs; j++) {
        std::vector<double> pair;
        if (!reader.numbers(2, "an input column's minimum and maximum", pair))
            return false;
        // Equal bounds are accepted, as for an input column that holds a single value.
        if (pair[0] > pair[1])
            return reader.fail("the minimum " + exactNumber(pair[0]) + " is above the maximum " + exactNumber(pair[1]));
        low.push_back(pair[0]);
        high.push_back(pair[1]);
    }
    network.scaling = InputScaling(low, high);
    return true;
}

// The count line of the weights and the weights; layout names the count
// that `expected` is, for the message.
bool readWeights(NetworkReader& reader, long long expected, const char* layout, SavedNetwork& network)
{
    int count = 0;
    if (!reader.word("weights", "the number of weights") || !reader.count(0, "the number of weights", count))
        return false;
    // Compared before any weight is read, so a wrong count is reported at the count itself and not
    // as a missing or surplus number later. As expected is a long long, a product beyond int's
    // range simply fails to match.
    if (count != expected) {
        return reader.fail("the number of weights " + std::to_string(count) + " is not " + layout + " = " +
                           std::to_string(expected));
    }
    return reader.numbers(static_cast<size_t>(count), "the weights", network.weights);
}

bool readTargetMap(NetworkReader& reader, SavedNetwork& network)
{
    std::vector<double> pair;
    if (!reader.word("target", "the target map") || !reader.word("minmax", "the target map") ||
        !reader.numbers(2, "the target's minimum and maximum", pair))
        return false;
    if (pair[0] > pair[1])
        return reader.fail("the minimum " + exactNumber(pair[0]) + " is above the maximum " + exactNumber(pair[1]));
    network.target = TargetScaling(pair[0], pair[1]);
    return true;
}

bool readRegression(NetworkReader& reader, const Kind& kind, SavedNetwork& network)
{
    // Each hidden unit has inputs + 2 weights: 3 inputs and 2 hidden units need 2 * (3 + 2) = 10.
    // The factors are widened before adding and multiplying so that large sizes do not overflow
    // int.
    const long long expected = static_cast<long long>(network.hidden) * (static_cast<long long>(network.inputs) + 2);
    int count = 0;
    // The target map stands between the scaling and the weights, and is looked for only when the
    // version and task announced it.
    return readScaling(reader, network) && (!kind.targetMap || readTargetMap(reader, network)) &&
           readWeights(reader, expected, "hidden * (inputs + 2)", network) &&
           reader.word("classes", "the number of classes") && reader.count(1, "the number of classes", count) &&
           reader.numbers(static_cast<size_t>(count), "the classes", network.classes) && reader.end("class");
}

bool readClassNames(NetworkReader& reader, SavedNetwork& network)
{
    int count = 0;
    if (!reader.word("classes", "the number of classes") ||
        !reader.count(2, ClassifierProblem::kMaxClasses, "the number of classes", count))
        return false;
    for (int k = 0; k < count; k++) {
        std::string name;
        if (!reader.name("the class names", name))
            return false;
        // Names are compared after decoding, so A and %41 count as the same name. The pairwise
        // search stays bounded because the count cannot exceed kMaxClasses.
        for (size_t other = 0; other < network.classNames.size(); other++)
            if (network.classNames[other] == name)
                return reader.fail("class " + std::to_string(k) + " has the name of class " + std::to_string(other) +
                                   ", " + quoted(name));
        network.classNames.push_back(name);
    }
    return true;
}

bool readClassifier(NetworkReader& reader, SavedNetwork& network)
{
    network.classifier = true;
    // The class names come before the scaling here, and their number enters the expected count of
    // weights below.
    if (!readClassNames(reader, network) || !readScaling(reader, network))
        return false;
    const long long hidden = network.hidden;
    // Each hidden unit has inputs + 1 weights and each class hidden + 1: with 3 inputs, 2 hidden
    // units and 3 classes that is 2 * 4 + 3 * 3 = 17.
    const long long expected = hidden * (network.inputs + 1LL) +
                               static_cast<long long>(network.classNames.size()) * (hidden + 1);
    return readWeights(reader, expected, "hidden * (inputs + 1) + classes * (hidden + 1)", network) &&
           reader.end("weight");
}

std::string regressionText(const SavedNetwork& network)
{
    // Only a network with a target map needs version 2 and its task line; without one the text
    // stays in version 1, which readVersion takes as regression.
    const bool mapped = !network.target.empty();
    std::string text = std::string(kFormat) + " " + (mapped ? std::string(kVersion2) + "\ntask regress" : kVersion) + "\n";
    text += "inputs " + std::to_string(network.inputs) + "\n";
    text += "hidden " + std::to_string(network.hidden) + "\n";
    text += scalingText(network.scaling);
    if (mapped) {
        const double pair[2] = {network.target.getMinimum(), network.target.getMaximum()};
        text += "target minmax " + line(pair, 2);
    }
    text += "weights " + std::to_string(network.weights.size()) + "\n";
    // One line for each hidden unit, as wide as the factor inputs + 2 in readRegression's count.
    // The line breaks are for people: the reader goes by the number of weights.
    text += weightLines(network.weights, 0, network.weights.size(), static_cast<size_t>(network.inputs) + 2);
    text += "classes " + std::to_string(network.classes.size()) + "\n";
    for (double c : network.classes)
        text += exactNumber(c) + "\n";
    return text;
}

std::string classifierText(const SavedNetwork& network)
{
    std::string text = std::string(kFormat) + " " + kVersion2 + "\ntask classify\n";
    text += "inputs " + std::to_string(network.inputs) + "\n";
    text += "hidden " + std::to_string(network.hidden) + "\n";
    text += "classes " + std::to_string(network.classNames.size()) + "\n";
    for (const std::string& name : network.classNames)
        text += encodedName(name) + "\n";
    text += scalingText(network.scaling);
    text += "weights " + std::to_string(network.weights.size()) + "\n";
    const size_t unit = static_cast<size_t>(network.inputs) + 1;
    // The hidden units' weights come first, in lines of inputs + 1, then the classes' in lines of
    // hidden + 1. For 3 inputs, 2 hidden units and 3 classes, 17 weights become two lines of 4 and
    // three of 3. The minimum keeps the first range inside the vector if it holds fewer weights.
    const size_t units = std::min(network.weights.size(), unit * static_cast<size_t>(network.hidden));
    text += weightLines(network.weights, 0, units, unit);
    text += weightLines(network.weights, units, network.weights.size(), static_cast<size_t>(network.hidden) + 1);
    return text;
}

}  // namespace

// Makes a name one item of the file; decodedName reverses it. The name "a b%" becomes a%20b%25:
// the percent sign itself must be escaped, or the decoder would take it for the start of an
// escape.
std::string encodedName(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (escapedInName(byte)) {
            text.push_back('%');
            text.push_back(kHex[byte >> 4]);
            text.push_back(kHex[byte & 0xf]);
        } else {
            text.push_back(c);
        }
    }
    return text;
}

bool decodedName(const std::string& item, std::string& name, std::string& problem)
{
    name.clear();
    for (size_t i = 0; i < item.size(); i++) {
        const unsigned char byte = static_cast<unsigned char>(item[i]);
        // The percent sign is let through here because escapedInName is true for it as well, and
        // it is handled as an escape below.
        if (byte != '%' && escapedInName(byte)) {
            problem = quoted(item) + " holds a control character not written as %XX";
            return false;
        }
        if (byte != '%') {
            name.push_back(item[i]);
            continue;
        }
        // A digit past the end of the item counts as -1, so an escape cut short, such as a final
        // %4, is refused without reading beyond the string.
        const int high = i + 1 < item.size() ? hexDigit(item[i + 1]) : -1;
        const int low = i + 2 < item.size() ? hexDigit(item[i + 2]) : -1;
        if (high < 0 || low < 0) {
            problem = quoted(item) + ": a '%' is not followed by two hexadecimal digits";
            return false;
        }
        // For %20 this is 2 * 16 + 0 = 32, a space. Escapes that encodedName would not have
        // written, such as %41 for A, are decoded too.
        name.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return true;
}

bool targetsAreClasses(size_t distinctTargets, size_t patterns)
{
    // Besides the upper limit, the distinct values must average at least two patterns each: 5
    // distinct targets need 10 patterns, and with 9 they are not taken as classes.
    return distinctTargets <= kMostTargetClasses && 2 * distinctTargets <= patterns;
}

void shapeOf(const SavedNetwork& network, Dataset& shape)
{
    // A single pattern of zeros with target 0 gives the dataset the network's number of inputs,
    // which is what MlpProblem's constructor takes from its training set to size the weights.
    shape.setData({std::vector<double>(network.inputs, 0.0)}, {0.0});
}

std::string networkText(const SavedNetwork& network)
{
    return network.classifier ? classifierText(network) : regressionText(network);
}

namespace {

bool readNetwork(std::FILE* file, SavedNetwork& network, NetworkFileReport& report)
{
    NetworkReader reader(file, report);
    // Everything is read into a local network, so the caller's stays untouched if any item fails.
    // It also starts empty, which readClassNames relies on as it appends names.
    SavedNetwork read;
    Kind kind;
    if (!readVersion(reader, kind) || !readSizes(reader, read) ||
        !(kind.classifier ? readClassifier(reader, read) : readRegression(reader, kind, read)))
        return false;
    network = read;
    return true;
}

}  // namespace

bool readNetworkFile(const char* path, SavedNetwork& network, NetworkFileReport& report)
{
    // Cleared first, so that a report used before does not carry an old line or problem into this
    // reading.
    report = NetworkFileReport();
    // The pointer closes the file on every way out, and does not call fclose when fopen returned
    // null.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "r"), std::fclose);
    if (!file) {
        report.problem = std::strerror(errno);
        return false;
    }
    return readNetwork(file.get(), network, report);
}

bool readNetworkText(const std::string& text, SavedNetwork& network, NetworkFileReport& report)
{
    report = NetworkFileReport();
    std::string bytes = text;  // fmemopen takes a buffer it may write to
    // Declared after bytes, so the stream is closed before the buffer it reads from is destroyed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fmemopen(bytes.data(), bytes.size(), "r"), std::fclose);
    if (!file) {
        report.problem = std::strerror(errno);
        return false;
    }
    return readNetwork(file.get(), network, report);
}
