// The command line shell-quoted, and the pairs of the options that shaped a
// fit.
#include "about.h"

#include "data/network.h"
#include "report.h"

namespace {

// A whitelist: a character not listed here, such as a space, `$`, `*`, `~` or a byte outside
// ASCII, makes shellQuoted put the whole argument in quotes.
bool safeInShell(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string("-_./:=+,@%").find(c) != std::string::npos;
}

const char* yesNo(bool yes)
{
    return yes ? "yes" : "no";
}

}  // namespace

// Plain arguments come back unchanged; one character that safeInShell refuses gets the whole
// argument single-quoted, so `a b` becomes `'a b'`.
std::string shellQuoted(const std::string& argument)
{
    // An empty argument has to be written as `''`, or it would vanish from the joined line.
    bool safe = !argument.empty();
    for (char c : argument)
        safe = safe && safeInShell(c);
    if (safe)
        return argument;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: `it's` becomes `'it'\''s'`.
    for (char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string commandLineOf(int argc, char** argv)
{
    std::string line;
    for (int k = 0; k < argc; k++)
        line += (k == 0 ? "" : " ") + shellQuoted(argv[k]);
    const std::string cut = "...";
    // The dots count towards the limit, so a cut line is exactly kMaxAboutValueLength long. The
    // cut may fall inside a quoted argument, so such a line is for reading, not for running again.
    if (line.size() > kMaxAboutValueLength)
        line = line.substr(0, kMaxAboutValueLength - cut.size()) + cut;
    return line;
}

// The pairs stand in the order they are appended here. Several options get a pair only when they
// are in use, so a missing key means that the option was off or at its default.
AboutPairs aboutTheFit(const TrainOptions& options, Task task, const std::string& command, const AboutPairs& choice,
                       const TrainingFile& file)
{
    AboutPairs pairs = {
        {"version", MLPTRAIN_VERSION},
        {"command", command},
        {"task", task == Task::Classify ? "classify" : "regress"},
        {"solver", options.solver},
    };
    if (options.solver == "descent")
        pairs.emplace_back("line-search", options.lineSearch);
    pairs.insert(pairs.end(), {
                                  {"hidden", std::to_string(options.hidden)},
                              });
    // No activation pair means sigmoid.
    if (options.activation != Activation::Sigmoid)
        pairs.emplace_back("activation", activationName(options.activation));
    pairs.insert(pairs.end(), {
                                  {"decay", fewestDigits(options.decay)},
                                  {"max-iter", std::to_string(options.maxIterations)},
                                  {"tolerance", fewestDigits(options.tolerance)},
                                  {"rel-tol", fewestDigits(options.relativeTolerance)},
                                  {"scale", yesNo(options.scale)},
                              });
    // A classifier gets no such pair, whatever options.scaleTarget holds.
    if (task == Task::Regress)
        pairs.emplace_back("scale-target", yesNo(options.scaleTarget));
    if (options.outputBias)
        pairs.emplace_back("output-bias", "yes");
    // The patience and the validation tolerance are recorded only along with a validation share
    // above 0.
    if (options.validation > 0.0) {
        pairs.emplace_back("validation", fewestDigits(options.validation));
        pairs.emplace_back("patience", std::to_string(options.patience));
        pairs.emplace_back("tol-validation", fewestDigits(options.validationTolerance));
    }
    if (options.cvFolds > 0)
        pairs.emplace_back("cv", std::to_string(options.cvFolds));
    if (options.testSplit > 0.0)
        pairs.emplace_back("test-split", fewestDigits(options.testSplit));
    // Every imputation other than None and Median is written as "mean", so a new kind needs its
    // own case here.
    if (options.table.columns.imputation != Imputation::None)
        pairs.emplace_back("impute", options.table.columns.imputation == Imputation::Median ? "median" : "mean");
    if (!options.table.columns.weights.empty())
        pairs.emplace_back("weights", options.table.columns.weights);
    if (!options.classWeights.text.empty())
        pairs.emplace_back("class-weight", options.classWeights.text);
    // The caller's pairs go in as they are, in their order; a key already present is not replaced.
    pairs.insert(pairs.end(), choice.begin(), choice.end());
    pairs.insert(pairs.end(), {
                                  {"runs", std::to_string(options.runs)},
                              });
    if (options.ensemble > 1)
        pairs.emplace_back("ensemble", std::to_string(options.ensemble));
    pairs.insert(pairs.end(), {
                                  {"train-file", file.path},
                                  {"train-patterns", std::to_string(file.patterns)},
                              });
    // Without a hash the key is left out rather than written with an empty value.
    if (!file.sha256.empty())
        pairs.emplace_back("train-sha256", file.sha256);
    return pairs;
}
