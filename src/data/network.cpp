// The network file written and read, every version, names encoded as %XX; and
// a network described for a reader.
#include "data/network.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "problems/classifierproblem.h"
#include "problems/multitargetproblem.h"
#include "data/datafile.h"
#include "data/numbers.h"
#include "data/quoting.h"

namespace {

// The writer picks only "3", "4" or "5" (see headText); "1" and "2" are still read.
// NetworkReader::version accepts exactly these five texts, and Kind turns them into what the rest
// of the reading expects.
const char* const kFormat = "mlptrain-network";
const char* const kVersion = "1";
const char* const kVersion2 = "2";  // a classifier's, or a regression network's with a target map
const char* const kVersion3 = "3";  // every network's, with a table's columns and how it was made
const char* const kVersion4 = "4";  // an ensemble's: version 3 with its members' weights
const char* const kVersion5 = "5";  // version 4's rules with the lines of a shape other than the default

// A name's bytes that would end an item or hide in a terminal, and the
// escape itself, are written as %XX.
bool escapedInName(unsigned char c)
{
    // Bytes from 0x80 up pass unescaped, so names in UTF-8 stay legible in the file. The '%' has
    // to be escaped too, or a name such as "50%41" would come back as "50A"; it is written as
    // "50%2541".
    return c <= 0x20 || c == 0x7f || c == '%';
}

// A lone '%' stands for the empty text, which no %XX encoding writes.
const char* const kEmptyText = "%";

// Writing an empty text as nothing would leave the line one item short, and the reader would take
// the next line's first item in its place. A text that really is "%" becomes "%25", so the two
// can't be confused.
std::string encodedText(const std::string& text)
{
    return text.empty() ? kEmptyText : encodedName(text);
}

// Gives -1 for anything else, including the '\0' at a string's end. encodedName writes capitals
// only; small letters are accepted as well.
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
    // With a count of 0 this gives just the line break.
    std::string text;
    for (size_t k = 0; k < count; k++)
        text += (k == 0 ? "" : " ") + exactNumber(values[k]);
    return text + "\n";
}

// The weights in lines of `block` values, the last line what is left.
std::string weightLines(const std::vector<double>& weights, size_t from, size_t to, size_t block)
{
    // For example 19 values in blocks of 6 give lines of 6, 6, 6 and 1. An empty range gives no
    // text, and block must be above 0 or the loop would not advance. NetworkReader takes the
    // values item by item, so the grouping only helps a human reader.
    std::string text;
    for (size_t start = from; start < to; start += block)
        text += line(weights.data() + start, to - start < block ? to - start : block);
    return text;
}

// Writes one "min max" line per column and no count of them: readScaling takes as many pairs as
// the network has inputs, so a map that isn't empty must have exactly that many columns.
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
    // The bound is three times an about value's length because each of its bytes may be written as
    // the three characters %XX.
    NetworkReader(std::FILE* file, NetworkFileReport& report)
        : items_(file, 3 * kMaxAboutValueLength), report_(report)
    {
    }

    // Here as in the other methods, meaning goes into the message, whether the item is wrong or
    // the file ends before it.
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
        return next(meaning) && countHere(least, most, meaning, value);
    }
    // The item just taken, as count takes the next one.
    bool countHere(int least, int most, const char* meaning, int& value)
    {
        // Parsing and comparing are done in long long, so a number beyond int is refused with a
        // message instead of being cut by the cast. value is written only on success; callers may
        // rely on their initial value otherwise.
        long long parsed = 0;
        if (item_.size() > kMaxItemLength || !readInteger(item_, parsed) || parsed < least)
            return fail(quoted(item_) + " is not a whole number from " + std::to_string(least) + " up (" + meaning + ")");
        if (parsed > most)
            return fail(quoted(item_) + " is more than " + std::to_string(most) + " (" + meaning + ")");
        value = static_cast<int>(parsed);
        return true;
    }
    bool count(int least, const char* meaning, int& value)
    {
        // The largest int is the only upper bound here; callers that need a tighter one pass it as
        // most.
        return count(least, std::numeric_limits<int>::max(), meaning, value);
    }
    // A whole number from 0 to the largest unsigned.
    bool seed(const char* meaning, unsigned& value)
    {
        if (!next(meaning))
            return false;
        // Held in long long so that the comparison with parsed is signed: compared as unsigned, a
        // negative number would turn into a large positive one.
        constexpr long long kMost = std::numeric_limits<unsigned>::max();
        long long parsed = 0;
        if (item_.size() > kMaxItemLength || !readInteger(item_, parsed) || parsed < 0 || parsed > kMost)
            return fail(quoted(item_) + " is not a whole number from 0 to " + std::to_string(kMost) + " (" + meaning +
                        ")");
        value = static_cast<unsigned>(parsed);
        return true;
    }
    bool numbers(size_t count, const char* meaning, std::vector<double>& values)
    {
        // The vector grows as items arrive and nothing is reserved from count, so a short file
        // that claims a huge count fails at its end before much memory is taken. A count of 0
        // takes no item and leaves values empty.
        values.clear();
        for (size_t k = 0; k < count; k++) {
            double value = 0.0;
            if (!next(meaning) || !numberHere(meaning, value))
                return false;
            values.push_back(value);
        }
        return true;
    }
    bool numberHere(const char* meaning, double& value)
    {
        // Works on the item already taken, by numbers or by noneOrMore. fail returns false, so the
        // || both records the problem and gives the result.
        std::string problem;
        return readNumberItem(item_, value, problem) || fail(problem + " (" + meaning + ")");
    }
    // Takes the next item; none says whether it is "none", else the item
    // is left for countHere or numberHere.
    bool noneOrMore(const char* meaning, bool& none)
    {
        if (!next(meaning))
            return false;
        none = item_ == "none";
        return true;
    }
    // A plain word: a letter, then letters, digits and '-'.
    bool key(const char* meaning, std::string& value)
    {
        if (!next(meaning))
            return false;
        // The ranges are spelled out so that the answer does not depend on the locale. Keys are
        // written to the file without %XX, which is why nothing outside this set may pass.
        const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        const bool plain = letter(item_[0]) && std::all_of(item_.begin(), item_.end(), [&](char c) {
            return letter(c) || (c >= '0' && c <= '9') || c == '-';
        });
        if (!plain)
            return fail(quoted(item_) + " is not a word of letters, digits and '-' (" + meaning + ")");
        value = item_;
        return true;
    }
    bool choice(const char* first, const char* second, const char* meaning, bool& isFirst)
    {
        if (!next(meaning))
            return false;
        // isFirst is assigned before the second word is tried, so it is false after a failure.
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
        if (text == kVersion || text == kVersion2 || text == kVersion3 || text == kVersion4 || text == kVersion5)
            return true;
        // Versions 1 to 5 have returned above, so digits without a leading zero mean 6 or more:
        // "12" gets the advice to update, while "05" and "1.5" are called no version at all.
        const bool isNewer = text.find_first_not_of("0123456789") == std::string::npos && text[0] != '0';
        if (isNewer)
            return fail("version " + text + " is newer than this program reads (versions " + kVersion + " to " +
                        kVersion5 + "): update mlptrain to read it");
        return fail(quoted(text) + " is not a version of the format (" + kVersion + " to " + kVersion5 + ")");
    }
    // A class name, one item in the file.
    bool name(const char* meaning, std::string& value)
    {
        return text("a class name", kMaxClassNameLength, false, meaning, value);
    }
    // An encoded text of at most `most` bytes, one item in the file; the
    // lone '%' of the empty text only where it may be empty.
    bool text(const char* what, size_t most, bool mayBeEmpty, const char* meaning, std::string& value)
    {
        if (!next(meaning))
            return false;
        const std::string tooLong =
            std::string(what) + " longer than " + std::to_string(most) + " bytes (" + meaning + ")";
        // A first bound before decoding: with most at 4, an item of 13 characters can't decode to
        // 4 bytes or fewer, as each byte takes at most three characters.
        if (item_.size() > 3 * most)
            return fail(tooLong);
        // Where an empty text is not allowed, a lone '%' goes on to decodedName, which refuses it
        // for lacking its two digits. Class names and levels read from a file are therefore never
        // empty.
        if (mayBeEmpty && item_ == kEmptyText) {
            value.clear();
            return true;
        }
        std::string problem;
        if (!decodedName(item_, value, problem))
            return fail(problem + " (" + meaning + ")");
        // The exact check, after decoding: with most at 4, "abcde" passes the bound of 12
        // characters above but is 5 bytes long.
        return value.size() <= most || fail(tooLong);
    }
    bool end(const char* last)
    {
        // Must be called after everything else has been read, since any further item is an error.
        // last names the kind of item that should have been the final one, for the messages.
        if (items_.next(item_))
            return failAtItem(quoted(item_) + " follows the last " + last);
        if (items_.failed())
            return failAt(0, std::strerror(errno));
        // The writer ends every line: a last number without its line break
        // may have lost digits to a copy cut short.
        return items_.lineBreakAfterItem() ||
               failAtItem(std::string("the file ends early: the last ") + last + " is not followed by a line break");
    }
    bool fail(const std::string& problem) { return failAtItem(problem); }
    // The next item, which the next call takes again; false at the end.
    bool peek(const char* meaning, std::string& value)
    {
        if (!next(meaning))
            return false;
        // Only marks the item as held; the next call of next hands out item_ again without
        // advancing. Peeking twice in a row therefore gives the same item.
        held_ = true;
        value = item_;
        return true;
    }

private:
    bool next(const char* meaning)
    {
        // The held item is given out once. Without clearing the flag, every later call would
        // return the same item and the reading would not move on.
        if (held_) {
            held_ = false;
            return true;
        }
        if (items_.next(item_))
            return true;
        if (items_.failed())
            return failAt(0, std::strerror(errno));
        return failAt(items_.line(), std::string("the file ends before ") + meaning);
    }
    bool failAtItem(const std::string& problem) { return failAt(items_.line(), problem); }
    // Returns false so that callers can write "return fail(...)". Each caller gives up at once on
    // false, which keeps a later message from replacing the first.
    bool failAt(long long line, const std::string& problem)
    {
        report_.line = line;
        report_.problem = problem;
        return false;
    }

    // The report belongs to the caller and must outlive the reader. item_ is the item last taken;
    // countHere, numberHere and the messages work on it until next replaces it.
    ItemReader items_;
    NetworkFileReport& report_;
    std::string item_;
    bool held_ = false;  // item_ is the next item too
};

// What the first lines say of the network that follows.
struct Kind {
    // Stays false for version 1, which has no task line and is read as a regression.
    bool classifier = false;
    bool targetMap = false;  // a regression network of version 2 or 3
    bool version3 = false;   // with the columns and the about pairs: version 3, 4 or 5
    bool ensemble = false;   // version 4: members' weights
    bool version5 = false;   // with the shape's lines; members' weights or one network's
};

// The first line and, from version 2, the task.
bool readVersion(NetworkReader& reader, Kind& kind)
{
    std::string version;
    if (!reader.word(kFormat, "the first line names the format and its version: mlptrain-network 1 to 5") ||
        !reader.version(version))
        return false;
    // All of Kind's defaults fit version 1: a regression without a target map, columns, shape
    // lines or about pairs.
    if (version == kVersion)
        return true;
    kind.ensemble = version == kVersion4;
    kind.version5 = version == kVersion5;
    // True for each version from 3 on, because 4 and 5 keep version 3's columns and about pairs
    // and only add to them. Testing for version 3 alone would leave those lines unread in a later
    // file.
    kind.version3 = version == kVersion3 || kind.ensemble || kind.version5;
    // Kept in a named string because choice takes a pointer, which has to stay valid for the whole
    // call.
    const std::string meaning = "the task of a version " + version + " network";
    if (!reader.word("task", "the task of the network") ||
        !reader.choice("classify", "regress", meaning.c_str(), kind.classifier))
        return false;
    kind.targetMap = !kind.classifier;
    return true;
}

// A column's fill: "none", or a number, or a word column's index of its level.
bool readFill(NetworkReader& reader, InputColumn& column, int levels)
{
    // levels is 0 for a column of numbers; for a column of words it is the number of levels that
    // the column's line has just announced.
    bool none = true;
    if (!reader.word("fill", "the column's fill") || !reader.noneOrMore("the column's fill", none))
        return false;
    column.filled = !none;
    if (none)
        return true;
    int level = 0;
    if (levels == 0)
        return reader.numberHere("the column's fill", column.fill);
    // The fill stands before the levels in the file, so only their count is known here. Checking
    // the index against it makes sure that levels[fillLevel] exists once readLevels is done: with
    // 3 levels, 0 to 2 are accepted.
    if (!reader.countHere(0, levels - 1, "the index of the fill's level", level))
        return false;
    column.fillLevel = static_cast<size_t>(level);
    return true;
}

bool readLevels(NetworkReader& reader, int count, InputColumn& column)
{
    for (int k = 0; k < count; k++) {
        std::string level;
        if (!reader.text("a level", kMaxClassNameLength, false, "the column's levels", level))
            return false;
        // The strict comparison refuses a repeated level as well as a wrong order: after "a"
        // neither "a" nor "Z" may come, as capitals sort before small letters by byte. The test of
        // k keeps back() from being called on an empty list.
        if (k > 0 && !(column.levels.back() < level))
            return reader.fail("level " + std::to_string(k) + ", " + quoted(level) + ", does not come after level " +
                               std::to_string(k - 1) + ", " + quoted(column.levels.back()) + ", in byte order");
        column.levels.push_back(level);
    }
    return true;
}

// before holds the columns already read, which this one's name is compared with.
bool readColumn(NetworkReader& reader, const std::vector<InputColumn>& before, InputColumn& column)
{
    bool numbers = true;
    if (!reader.word("column", "an input column") ||
        !reader.text("a column name", kMaxClassNameLength, true, "the column's name", column.name) ||
        !reader.choice("numbers", "words", "the kind of the column", numbers))
        return false;
    // Unnamed columns are exempt, since a table without a header row may have many. The check
    // comes before the levels are taken, while the reader still stands on this column's line, so
    // the message points there.
    for (size_t other = 0; other < before.size(); other++)
        if (!column.name.empty() && before[other].name == column.name)
            return reader.fail("column " + std::to_string(before.size() + 1) + " has the name of column " +
                               std::to_string(other + 1) + ", " + quoted(column.name));
    int levels = 0;
    // For numbers, levels stays 0: readFill then expects a number and readLevels takes nothing.
    return (numbers || reader.count(1, static_cast<int>(kMaxLevels), "the number of levels", levels)) &&
           readFill(reader, column, levels) && readLevels(reader, levels, column);
}

// The columns, whose inputs add up to the network's, and the target's name.
bool readColumns(NetworkReader& reader, SavedNetwork& network)
{
    // Needs readSizes to have run, because network.inputs bounds the number of columns and is what
    // their inputs must add up to.
    int count = 0;
    if (!reader.word("columns", "the number of input columns") ||
        !reader.count(0, network.inputs, "the number of input columns", count))
        return false;
    // Summed in long long, as columns of words with many levels could together exceed an int.
    long long inputs = 0;
    for (int k = 0; k < count; k++) {
        InputColumn column;
        if (!readColumn(reader, network.columns, column))
            return false;
        inputs += static_cast<long long>(column.inputs());
        network.columns.push_back(column);
    }
    // A count of 0 is valid with any number of inputs: such a network names no columns and takes
    // its inputs by position. The target's name follows in either case.
    if (count > 0 && inputs != network.inputs)
        return reader.fail("the input columns give " + std::to_string(inputs) + " inputs; the network has " +
                           std::to_string(network.inputs));
    return reader.word("target-name", "the target column's name") &&
           reader.text("a column name", kMaxClassNameLength, true, "the target column's name", network.targetName);
}

// The about pairs and the end of the file.
bool readAbout(NetworkReader& reader, SavedNetwork& network)
{
    int count = 0;
    if (!reader.word("about", "the number of about pairs") || !reader.count(0, "the number of about pairs", count))
        return false;
    for (int k = 0; k < count; k++) {
        std::string key;
        std::string value;
        if (!reader.key("the key of an about pair", key))
            return false;
        // Each key may occur once. The message counts pairs from 1, hence the + 1 on both numbers.
        for (size_t other = 0; other < network.about.size(); other++)
            if (network.about[other].first == key)
                return reader.fail("about pair " + std::to_string(k + 1) + " has the key of pair " +
                                   std::to_string(other + 1) + ", " + quoted(key));
        if (!reader.text("an about value", kMaxAboutValueLength, true, "the value of an about pair", value))
            return false;
        network.about.emplace_back(key, value);
    }
    // With no pairs the last thing in the file is the line "about 0", so the messages speak of a
    // line instead of a pair.
    return reader.end(count > 0 ? "about pair" : "line");
}

// These two numbers decide how many columns, scaling pairs and weights are accepted later, so they
// must be read first. No inputs at all is allowed; no hidden units is not.
bool readSizes(NetworkReader& reader, SavedNetwork& network)
{
    return reader.word("inputs", "the number of inputs") && reader.count(0, "the number of inputs", network.inputs) &&
           reader.word("hidden", "the number of hidden units") &&
           reader.count(1, "the number of hidden units", network.hidden);
}

// A map after its keyword: version 3's may be "none", version 2's is "minmax".
bool readMap(NetworkReader& reader, const Kind& kind, TargetScaling& map)
{
    std::vector<double> pair;
    bool none = false;
    // Under version 2 none keeps its initial false, so the pair of numbers is required. Under
    // later versions choice sets it.
    if (!(kind.version3 ? reader.choice("none", "minmax", "the target map", none)
                        : reader.word("minmax", "the target map")))
        return false;
    // map is left as it was passed, which for a fresh SavedNetwork is its default.
    if (none)
        return true;
    if (!reader.numbers(2, "the target's minimum and maximum", pair))
        return false;
    // The TargetScaling constructor would silently make an empty map of such a pair, and outputs
    // would then not be mapped back. Equal values pass: they stand for a map that only shifts.
    if (pair[0] > pair[1])
        return reader.fail("the minimum " + exactNumber(pair[0]) + " is above the maximum " + exactNumber(pair[1]));
    map = TargetScaling(pair[0], pair[1]);
    return true;
}

// Reads the map of the first target, also in a regression of several; the other maps come with the
// 'targets' line.
bool readTargetMap(NetworkReader& reader, const Kind& kind, SavedNetwork& network)
{
    return reader.word("target", "the target map") && readMap(reader, kind, network.target);
}

// Version 5's "targets K" after its keyword, and its K - 1 lines of a name
// and a map.
bool readTargets(NetworkReader& reader, const Kind& kind, SavedNetwork& network)
{
    int count = 0;
    if (kind.classifier)
        return reader.fail("'targets' is a regression's line: a classifier has one target, its class");
    // This check relies on kShapeLines putting 'output-bias' before 'targets': if both are given,
    // outputBias is already set here.
    if (network.outputBias)
        return reader.fail("'targets' follows 'output-bias': the outputs of several targets have biases already");
    if (!reader.count(2, MultiTargetProblem::kMaxTargets, "the number of targets", count))
        return false;
    // Starts at 1 because the count includes the first target, whose name is on the 'target-name'
    // line and whose map is on the 'target' line. So "targets 3" is followed by two lines.
    for (int k = 1; k < count; k++) {
        SavedNetwork::Target target;
        if (!reader.text("a target's name", kMaxClassNameLength, true, "the name of a target", target.name) ||
            !readMap(reader, kind, target.map))
            return false;
        network.moreTargets.push_back(target);
    }
    return true;
}

bool readActivation(NetworkReader& reader, const Kind&, SavedNetwork& network)
{
    std::string name;
    if (!reader.key("the activation", name))
        return false;
    // The sigmoid is the default and headText writes no line for it, so naming it is refused
    // although parseActivation may know it. On success parseActivation has already stored the
    // result in network.activation.
    if (name == activationName(Activation::Sigmoid) || !parseActivation(name, network.activation))
        return reader.fail(quoted(name) + " is not tanh or relu (the activation; the sigmoid has no line)");
    return true;
}

bool readOutputBias(NetworkReader& reader, const Kind& kind, SavedNetwork& network)
{
    if (kind.classifier)
        return reader.fail("'output-bias' is a regression's line: a classifier's outputs have biases already");
    // The keyword is the whole line; there is no value to take.
    network.outputBias = true;
    return true;
}

// Version 5's lines of the network's shape, each at most once and in this
// order.
struct ShapeLine {
    // read is called once the keyword has been taken, and takes whatever belongs to the line after
    // it.
    const char* keyword;
    bool (*read)(NetworkReader&, const Kind&, SavedNetwork&);
};
// The order of the entries is the order required in the file, and headText must write the lines in
// the same order. A new shape line needs a place in both, and in headText's choice of version.
const ShapeLine kShapeLines[] = {
    {"activation", readActivation},
    {"output-bias", readOutputBias},
    {"targets", readTargets},
};

std::string shapeKeywords()
{
    std::string text;
    for (const ShapeLine& shape : kShapeLines)
        text += std::string(text.empty() ? "" : ", ") + "'" + shape.keyword + "'";
    return text;
}

// The shape's lines up to the columns' line, which is left to be read.
bool readShape(NetworkReader& reader, const Kind& kind, SavedNetwork& network)
{
    // Each turn looks at one keyword without taking it. Any of the lines may be absent: due only
    // rules out going back, so 'activation' followed directly by 'targets' is fine.
    const std::size_t lines = sizeof kShapeLines / sizeof kShapeLines[0];
    std::size_t due = 0;  // the first line that may still come
    std::string item;
    for (;;) {
        if (!reader.peek("the number of input columns", item))
            return false;
        if (item == "columns")
            return true;
        std::size_t k = 0;
        // k ends at lines when no keyword matches, which is the unknown line refused below.
        while (k < lines && item != kShapeLines[k].keyword)
            k++;
        if (k == lines)
            return reader.fail(quoted(item) + " is not a line of the network's shape (" + shapeKeywords() +
                               ") or 'columns'");
        // After 'output-bias' (k = 1) due is 2. A second 'output-bias' has k + 1 == due and is
        // called a repeat; an 'activation' has k = 0 and is called out of order, with
        // kShapeLines[due - 1] as the line it came after.
        if (k < due)
            return reader.fail(k + 1 == due ? quoted(item) + " is given twice"
                                            : quoted(item) + " comes after '" + kShapeLines[due - 1].keyword +
                                                  "'; the shape's lines are in the order " + shapeKeywords());
        // word takes the item that peek held back. Without it the line's own reader would get the
        // keyword again as its first value.
        if (!reader.word(kShapeLines[k].keyword, "a line of the network's shape") ||
            !kShapeLines[k].read(reader, kind, network))
            return false;
        due = k + 1;
    }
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
    // The file gives no count here; there must be one pair for each input.
    for (int j = 0; j < network.inputs; j++) {
        std::vector<double> pair;
        if (!reader.numbers(2, "an input column's minimum and maximum", pair))
            return false;
        // Refused here because InputScaling is handed the pairs as they are. A column whose two
        // values are equal is accepted, and the map gives 0 for it.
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
    // The count is checked before any weight is read, so a mismatch is reported at the count's own
    // line. expected is long long because the product of the sizes may not fit an int.
    if (count != expected) {
        return reader.fail("the number of weights " + std::to_string(count) + " is not " + layout + " = " +
                           std::to_string(expected));
    }
    std::vector<double> weights;
    if (!reader.numbers(static_cast<size_t>(count), "the weights", weights))
        return false;
    // Appended, not assigned: an ensemble calls this once for each member, and memberWeights
    // relies on the members lying end to end in one vector, all of the same length.
    network.weights.insert(network.weights.end(), weights.begin(), weights.end());
    return true;
}

// Whether the members' block comes: version 4's always, version 5's when
// its count line is there.
bool membersDue(NetworkReader& reader, const Kind& kind, bool& due)
{
    // The peek is for version 5 only, where either 'members' or 'weights' may come next; the item
    // is left for readMembers or readWeights to take.
    std::string item;
    due = kind.ensemble;
    if (!kind.version5)
        return true;
    if (!reader.peek("the number of weights", item))
        return false;
    due = item == "members";
    return true;
}

// Version 4's members, each "member M seed S" and its weights, and version
// 5's when it holds them; any other version's one network.
bool readMembers(NetworkReader& reader, const Kind& kind, long long expected, const char* layout,
                 SavedNetwork& network)
{
    bool ensemble = false;
    if (!membersDue(reader, kind, ensemble))
        return false;
    if (!ensemble)
        return readWeights(reader, expected, layout, network);
    int members = 0;
    if (!reader.word("members", "the number of members") ||
        !reader.count(2, "the number of members of an ensemble", members))
        return false;
    for (int m = 1; m <= members; m++) {
        const std::string meaning = "member " + std::to_string(m) + " of " + std::to_string(members);
        int number = 0;
        unsigned seed = 0;
        if (!reader.word("member", meaning.c_str()) || !reader.count(1, meaning.c_str(), number))
            return false;
        // Members are numbered from 1 without gaps, so a block that was lost, repeated or moved is
        // noticed.
        if (number != m)
            return reader.fail("member " + std::to_string(number) + " is not numbered " + std::to_string(m) + " (" +
                               meaning + ")");
        if (!reader.word("seed", "the member's seed") || !reader.seed("the member's seed", seed) ||
            !readWeights(reader, expected, layout, network))
            return false;
        // One seed is added for each block of weights, so seeds.size() is the number of members. A
        // network without seeds is taken for a single one by memberCount and headText.
        network.seeds.push_back(seed);
    }
    return true;
}

bool readRegression(NetworkReader& reader, const Kind& kind, SavedNetwork& network)
{
    // moreTargets and outputBias come from the shape's lines, so readShape must have run before
    // the number of weights is worked out here.
    const bool several = !network.moreTargets.empty();
    const long long bias = network.outputBias ? 1 : 0;
    const long long hidden = network.hidden;
    // With 3 hidden units and 4 inputs, one target takes 3 * (4 + 2) = 18 weights, or 19 with an
    // output bias. For two targets the formula in the message gives 3 * (4 + 1) + 2 * (3 + 1) =
    // 23. hidden is long long so that the product is not computed in int.
    const long long expected = several ? MultiTargetProblem::weightCount(network.hidden, network.inputs,
                                                                         targetCount(network))
                                       : hidden * (static_cast<long long>(network.inputs) + 2) + bias;
    const char* layout = several ? "hidden * (inputs + 1) + targets * (hidden + 1)"
                         : bias == 0 ? "hidden * (inputs + 2)"
                                     : "hidden * (inputs + 2) + 1";
    int count = 0;
    // The chain follows the order of the file and stops at the first false. From version 3 on the
    // list of classes may be empty, before that it needs at least one, and several targets must
    // have none.
    return readScaling(reader, network) && (!kind.targetMap || readTargetMap(reader, kind, network)) &&
           readMembers(reader, kind, expected, layout, network) &&
           reader.word("classes", "the number of classes") &&
           (several ? reader.count(0, 0, "the classes of a regression of several targets", count)
                    : reader.count(kind.version3 ? 0 : 1, "the number of classes", count)) &&
           reader.numbers(static_cast<size_t>(count), "the classes", network.classes) &&
           (kind.version3 ? readAbout(reader, network) : reader.end("class"));
}

// The order of the names is the order of the classes, and messages number them from 0, unlike
// columns and about pairs, which are numbered from 1.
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
        // Two classes of the same name could not be told apart by whoever reads the result.
        for (size_t other = 0; other < network.classNames.size(); other++)
            if (network.classNames[other] == name)
                return reader.fail("class " + std::to_string(k) + " has the name of class " + std::to_string(other) +
                                   ", " + quoted(name));
        network.classNames.push_back(name);
    }
    return true;
}

bool readClassifier(NetworkReader& reader, const Kind& kind, SavedNetwork& network)
{
    network.classifier = true;
    // A classifier's classes come before the scaling and the weights, not after them as in a
    // regression, because their number is needed for the expected count of weights.
    if (!readClassNames(reader, network) || !readScaling(reader, network))
        return false;
    const long long hidden = network.hidden;
    // With 3 hidden units, 4 inputs and 2 classes: 3 * (4 + 1) + 2 * (3 + 1) = 23. The 1LL keeps
    // inputs + 1 from overflowing at the largest int.
    const long long expected = hidden * (network.inputs + 1LL) +
                               static_cast<long long>(network.classNames.size()) * (hidden + 1);
    return readMembers(reader, kind, expected, "hidden * (inputs + 1) + classes * (hidden + 1)", network) &&
           (kind.version3 ? readAbout(reader, network) : reader.end("weight"));
}

// A map after its keyword.
std::string mapText(const TargetScaling& map)
{
    // Gives the rest of a line, its line break included: regressionText puts "target" before it
    // and targetsText a target's name.
    if (map.empty())
        return "none\n";
    const double pair[2] = {map.getMinimum(), map.getMaximum()};
    return "minmax " + line(pair, 2);
}

// Version 5's line of several targets and their names and maps; none for one.
std::string targetsText(const SavedNetwork& network)
{
    // The number counts the first target too, but only the others get a line, as readTargets
    // expects.
    if (network.moreTargets.empty())
        return "";
    std::string text = "targets " + std::to_string(targetCount(network)) + "\n";
    for (const SavedNetwork::Target& target : network.moreTargets)
        text += encodedText(target.name) + " " + mapText(target.map);
    return text;
}

// The lines before the task's own: the version, the task, the sizes, the
// columns and the target's name.
std::string headText(const SavedNetwork& network)
{
    // True if any shape line will be written. Only version 5 may hold those lines, so each
    // condition here must match one of the lines added below.
    const bool shape =
        network.activation != Activation::Sigmoid || network.outputBias || !network.moreTargets.empty();
    // A default shape gives version 3 for one network and 4 for an ensemble. Any other shape gives
    // version 5 whether or not there are seeds, since version 5 can hold both.
    const char* const version = shape ? kVersion5 : network.seeds.empty() ? kVersion3 : kVersion4;
    std::string text = std::string(kFormat) + " " + version + "\n";
    text += std::string("task ") + (network.classifier ? "classify" : "regress") + "\n";
    text += "inputs " + std::to_string(network.inputs) + "\n";
    text += "hidden " + std::to_string(network.hidden) + "\n";
    if (network.activation != Activation::Sigmoid)
        text += std::string("activation ") + activationName(network.activation) + "\n";
    if (network.outputBias)
        text += "output-bias\n";
    text += targetsText(network);
    text += "columns " + std::to_string(network.columns.size()) + "\n";
    for (const InputColumn& column : network.columns) {
        text += "column " + encodedText(column.name);
        text += column.words() ? " words " + std::to_string(column.levels.size()) : std::string(" numbers");
        // A word column's fill is written as the index of its level, and the levels follow on
        // lines of their own: for instance "column size words 2 fill 1" and then two names.
        const std::string fill = column.words() ? std::to_string(column.fillLevel) : exactNumber(column.fill);
        text += " fill " + (column.filled ? fill : std::string("none")) + "\n";
        for (const std::string& level : column.levels)
            text += encodedName(level) + "\n";
    }
    return text + "target-name " + encodedText(network.targetName) + "\n";
}

// The key goes out unencoded, so it has to be a word that NetworkReader::key accepts. Both kinds
// of network end with this text, whose final line break is what NetworkReader::end checks for.
std::string aboutText(const SavedNetwork& network)
{
    std::string text = "about " + std::to_string(network.about.size()) + "\n";
    for (const auto& pair : network.about)
        text += pair.first + " " + encodedText(pair.second) + "\n";
    return text;
}

// The weights line and the weights of each member, in lines as
// layoutLines writes one network's; an ensemble's blocks headed by its
// count.
template <typename LayoutLines>
std::string membersText(const SavedNetwork& network, LayoutLines layoutLines)
{
    // Without seeds this is 1 and the loop writes a bare "weights" block. layoutLines is given one
    // member's weights at a time, so it need not know about ensembles.
    const int members = memberCount(network);
    std::string text = network.seeds.empty() ? "" : "members " + std::to_string(members) + "\n";
    for (int m = 0; m < members; m++) {
        if (!network.seeds.empty())
            text += "member " + std::to_string(m + 1) + " seed " + std::to_string(network.seeds[m]) + "\n";
        const std::vector<double> weights = memberWeights(network, m);
        text += "weights " + std::to_string(weights.size()) + "\n" + layoutLines(weights);
    }
    return text;
}

// The weights of a layer of hidden units without output weights and one of
// linear outputs: a line for each unit, then one for each output.
std::string twoLayerLines(const SavedNetwork& network, const std::vector<double>& weights)
{
    const size_t unit = static_cast<size_t>(network.inputs) + 1;
    // With 4 inputs, 3 hidden units and 2 outputs, the first 15 of 23 weights make three lines of
    // 5 and the other 8 make two lines of 4. The min keeps the split inside the vector should it
    // hold fewer weights than the units need.
    const size_t units = std::min(weights.size(), unit * static_cast<size_t>(network.hidden));
    return weightLines(weights, 0, units, unit) +
           weightLines(weights, units, weights.size(), static_cast<size_t>(network.hidden) + 1);
}

std::string regressionText(const SavedNetwork& network)
{
    // The order of the parts has to be the one readRegression takes them in: scaling, target map,
    // weights, classes, about pairs.
    std::string text = headText(network) + scalingText(network.scaling);
    text += "target " + mapText(network.target);
    if (!network.moreTargets.empty()) {
        text += membersText(network, [&network](const std::vector<double>& weights) {
            return twoLayerLines(network, weights);
        });
    } else {
        // Each hidden unit's line has inputs + 2 values, its output weight among them. An output
        // bias is the one value left over and gets the last line: with 4 inputs and 3 hidden
        // units, 19 weights make three lines of 6 and one of 1.
        text += membersText(network, [&network](const std::vector<double>& weights) {
            return weightLines(weights, 0, weights.size(), static_cast<size_t>(network.inputs) + 2);
        });
    }
    text += "classes " + std::to_string(network.classes.size()) + "\n";
    for (double c : network.classes)
        text += exactNumber(c) + "\n";
    return text + aboutText(network);
}

std::string classifierText(const SavedNetwork& network)
{
    // As readClassifier takes them, the classes come first, then the scaling and the weights.
    std::string text = headText(network);
    text += "classes " + std::to_string(network.classNames.size()) + "\n";
    for (const std::string& name : network.classNames)
        text += encodedName(name) + "\n";
    text += scalingText(network.scaling);
    text += membersText(network, [&network](const std::vector<double>& weights) {
        return twoLayerLines(network, weights);
    });
    return text + aboutText(network);
}

}  // namespace

std::string encodedName(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (char c : name) {
        // As an unsigned value the byte shifts and masks to two indexes from 0 to 15. A blank,
        // 0x20, gives "%20", so "a b" is written as "a%20b".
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

// name is filled along the way, so after a false result it may hold the beginning of the text;
// problem then says what was wrong.
bool decodedName(const std::string& item, std::string& name, std::string& problem)
{
    name.clear();
    for (size_t i = 0; i < item.size(); i++) {
        const unsigned char byte = static_cast<unsigned char>(item[i]);
        // encodedName never leaves such a byte bare, so an item that has one was not written by
        // it.
        if (byte != '%' && escapedInName(byte)) {
            problem = quoted(item) + " holds a control character not written as %XX";
            return false;
        }
        if (byte != '%') {
            name.push_back(item[i]);
            continue;
        }
        // A position past the end counts as a bad digit, so "%" and "%4" at the end of an item are
        // refused without being read beyond it.
        const int high = i + 1 < item.size() ? hexDigit(item[i + 1]) : -1;
        const int low = i + 2 < item.size() ? hexDigit(item[i + 2]) : -1;
        if (high < 0 || low < 0) {
            problem = quoted(item) + ": a '%' is not followed by two hexadecimal digits";
            return false;
        }
        // "%41" gives 4 * 16 + 1 = 65, an 'A'. Bytes that needed no escape are decoded as well, so
        // one name can have several spellings in a file; callers compare the decoded names.
        name.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own i++ then passes the '%'.
        i += 2;
    }
    return true;
}

// At least 1, which memberWeights relies on when it divides by it.
int memberCount(const SavedNetwork& network)
{
    return network.seeds.empty() ? 1 : static_cast<int>(network.seeds.size());
}

std::vector<double> memberWeights(const SavedNetwork& network, int member)
{
    // The members' weights lie end to end and are equally long: 46 weights of 2 members give 23
    // each, and member 1 has those from 23 to 45. member counts from 0 and must be below
    // memberCount. The result is a copy.
    const size_t each = network.weights.size() / static_cast<size_t>(memberCount(network));
    const auto first = network.weights.begin() + static_cast<std::ptrdiff_t>(each * static_cast<size_t>(member));
    return std::vector<double>(first, first + static_cast<std::ptrdiff_t>(each));
}

int targetCount(const SavedNetwork& network)
{
    // The first target is kept in SavedNetwork's own fields and the others in moreTargets, hence
    // the 1.
    return 1 + static_cast<int>(network.moreTargets.size());
}

// k counts from 0 and must be below targetCount: 0 is the network's own target and 2 is
// moreTargets[1].
std::string targetName(const SavedNetwork& network, int k)
{
    return k == 0 ? network.targetName : network.moreTargets[static_cast<size_t>(k - 1)].name;
}

// Uses the same numbering as targetName, so a k gives the name and the map of one target.
TargetScaling targetMap(const SavedNetwork& network, int k)
{
    return k == 0 ? network.target : network.moreTargets[static_cast<size_t>(k - 1)].map;
}

bool targetsAreClasses(size_t distinctTargets, size_t patterns)
{
    // The second condition asks for two patterns per distinct value on average: 5 values among 10
    // patterns can be classes, 5 among 9 can't, as 10 is above 9.
    return distinctTargets <= kMostTargetClasses && 2 * distinctTargets <= patterns;
}

void shapeOf(const SavedNetwork& network, Dataset& shape)
{
    // One pattern of zeros with the target 0: only the number of inputs carries information, the
    // values do not.
    shape.setData({std::vector<double>(network.inputs, 0.0)}, {0.0});
}

// The text that readNetworkText reads back. The version in it follows from what the network holds,
// not from the version of a file it may have been read from.
std::string networkText(const SavedNetwork& network)
{
    return network.classifier ? classifierText(network) : regressionText(network);
}

namespace {

// A name of the file as a reader sees it: in quotes, every byte that would
// not print as \xNN; the empty name of a table without a header row said so.
std::string shownText(const std::string& text)
{
    return text.empty() ? "(no name)" : "'" + shownName(text) + "'";
}

std::string shownList(const std::vector<std::string>& names)
{
    // Each name is preceded by a blank, so the list can be put straight after a colon.
    std::string text;
    for (const std::string& name : names)
        text += " " + shownText(name);
    return text;
}

// A number as a reader reads it: whole numbers in full (40, not 4e+01), and
// digits enough to read back to the same double.
std::string shownNumber(double value)
{
    return shortestNumber(value, 6);
}

std::string classesLine(const SavedNetwork& network)
{
    // A classifier has names and a regression numbers; a regression's list is empty when none were
    // kept.
    if (network.classifier)
        return "classes: " + std::to_string(network.classNames.size()) + ":" + shownList(network.classNames) + "\n";
    if (network.classes.empty())
        return "classes: none (the training targets were not a handful of values)\n";
    std::string text = "classes: " + std::to_string(network.classes.size()) + ":";
    for (double c : network.classes)
        text += " " + shownNumber(c);
    return text + "\n";
}

// Said of an ensemble only: a file of one network reads as it always has.
std::string membersLine(const SavedNetwork& network)
{
    if (network.seeds.empty())
        return "";
    std::string text = "members: ensemble of " + std::to_string(network.seeds.size()) + " networks, seeds";
    for (unsigned seed : network.seeds)
        text += " " + std::to_string(seed);
    return text + "\n";
}

// number counts from 1 for the reader, while fillLevel is an index from 0. The fill is shown as
// the level's name, not as the index that the file holds.
std::string columnLine(const InputColumn& column, size_t number)
{
    std::string text = "  " + std::to_string(number) + " " + shownText(column.name) + ": ";
    text += column.words() ? "words, " + std::to_string(column.levels.size()) + " levels:" + shownList(column.levels)
                           : std::string("numbers");
    if (column.filled)
        text += ", missing cells filled with " +
                (column.words() ? shownText(column.levels[column.fillLevel]) : shownNumber(column.fill));
    return text + "\n";
}

std::string columnLines(const SavedNetwork& network)
{
    // Returns before the target's line, so the target's name is left out as well when no columns
    // are named.
    if (network.columns.empty())
        return "input columns: none named (the inputs are taken by position)\n";
    std::string text = "input columns: " + std::to_string(network.columns.size()) + "\n";
    for (size_t k = 0; k < network.columns.size(); k++)
        text += columnLine(network.columns[k], k + 1);
    return text + "target: " + shownText(network.targetName) + "\n";
}

std::string mapLine(const TargetScaling& map)
{
    if (map.empty())
        return "none\n";
    return "minmax, " + shownNumber(map.getMinimum()) + " to " + shownNumber(map.getMaximum()) + "\n";
}

std::string scalingLines(const SavedNetwork& network)
{
    std::string text = std::string("input scaling: ") + (network.scaling.columns() == 0 ? "none\n" : "minmax\n");
    const std::vector<double> low = network.scaling.getMinimum();
    const std::vector<double> high = network.scaling.getMaximum();
    for (size_t j = 0; j < low.size(); j++)
        text += "  input " + std::to_string(j + 1) + ": " + shownNumber(low[j]) + " to " +
                shownNumber(high[j]) + "\n";
    // A classifier's targets are classes, so nothing is said of a target scaling.
    if (network.classifier)
        return text;
    if (network.moreTargets.empty())
        return text + "target scaling: " + mapLine(network.target);
    // Goes through targetMap so that the first target, which is not in moreTargets, is listed with
    // the others.
    for (int k = 0; k < targetCount(network); k++)
        text += "target " + std::to_string(k + 1) + " scaling: " + mapLine(targetMap(network, k));
    return text;
}

// Said of a regression of several targets only.
std::string targetsLine(const SavedNetwork& network)
{
    if (network.moreTargets.empty())
        return "";
    std::string text = "targets: " + std::to_string(targetCount(network)) + ":";
    for (int k = 0; k < targetCount(network); k++)
        text += " " + shownText(targetName(network, k));
    return text + "\n";
}

}  // namespace

// Meant for people and not read back. The activation and the output bias are mentioned only where
// they differ from the default, in step with headText's lines.
std::string describeNetwork(const SavedNetwork& network)
{
    std::string text = std::string("network: ") + (network.classifier ? "classifier" : "regression") + "\n";
    text += "inputs: " + std::to_string(network.inputs) + "\n";
    text += "hidden units: " + std::to_string(network.hidden) + "\n";
    if (network.activation != Activation::Sigmoid)
        text += std::string("activation: ") + activationName(network.activation) + "\n";
    if (network.outputBias)
        text += "output bias: yes\n";
    text += membersLine(network) + targetsLine(network);
    text += classesLine(network) + columnLines(network) + scalingLines(network);
    text += "about:" + std::string(network.about.empty() ? " nothing\n" : "\n");
    // The values are free text, so they go through shownName before they may reach a terminal; the
    // keys are plain words when they come from a file.
    for (const auto& pair : network.about)
        text += "  " + pair.first + ": " + shownName(pair.second) + "\n";
    return text;
}

namespace {

bool readNetwork(std::FILE* file, SavedNetwork& network, NetworkFileReport& report)
{
    NetworkReader reader(file, report);
    // Everything is read into a local network and copied out at the end, so the caller's network
    // is untouched when the reading fails halfway.
    SavedNetwork read;
    Kind kind;
    // The steps follow the lines of the file, and each builds on those before it: the version
    // decides which parts exist, the sizes bound the columns, and the shape decides how many
    // weights are due.
    if (!readVersion(reader, kind) || !readSizes(reader, read) || (kind.version5 && !readShape(reader, kind, read)) ||
        (kind.version3 && !readColumns(reader, read)) ||
        !(kind.classifier ? readClassifier(reader, kind, read) : readRegression(reader, kind, read)))
        return false;
    network = read;
    return true;
}

}  // namespace

bool readNetworkFile(const char* path, SavedNetwork& network, NetworkFileReport& report)
{
    report = NetworkFileReport();
    // Closes the file on every return. fclose is not called when fopen gave null, as unique_ptr
    // skips its deleter then.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "r"), std::fclose);
    if (!file) {
        // errno has to be read before another library call can change it. The line keeps the value
        // of a fresh report, as nothing was read.
        report.problem = std::strerror(errno);
        return false;
    }
    return readNetwork(file.get(), network, report);
}

bool readNetworkText(const std::string& text, SavedNetwork& network, NetworkFileReport& report)
{
    report = NetworkFileReport();
    // The stream reads from this buffer without taking ownership. Being declared before file,
    // bytes is destroyed after it, so the buffer is still there when the stream is closed.
    std::string bytes = text;  // fmemopen takes a buffer it may write to
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fmemopen(bytes.data(), bytes.size(), "r"), std::fclose);
    if (!file) {
        report.problem = std::strerror(errno);
        return false;
    }
    return readNetwork(file.get(), network, report);
}
