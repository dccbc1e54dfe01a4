// The search table's header, rows and closing lines read and checked, a fault
// refused at its line.
#include "mlpplot/searchtable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "failure.h"
#include "mlpplot/logtext.h"
#include "data/numbers.h"
#include "data/quoting.h"

namespace {

// Names are matched whole, in the form columnNames gives them, so "CV Error" is a score and "Class
// Error" is passed over. The message in begin for a missing score column spells out the same four
// names and has to change with this list.
const char* const kScoreNames[] = {"CV Error", "CV Loss", "Validation Error", "Validation Loss"};

// The header's column names: its words, "Error" and "Loss" joined to the
// word before them ("CV Error", "Class Error").
std::vector<std::string> columnNames(const std::string& header)
{
    const std::vector<std::string> words = wordsOf(header);
    std::vector<std::string> names;
    for (size_t i = 0; i < words.size(); i++) {
        // The words "Hidden Decay CV Error SD" give four names, "Hidden", "Decay", "CV Error" and
        // "SD": at "CV" the next word is "Error", so both are taken and i steps over the second.
        const bool joined = i + 1 < words.size() && (words[i + 1] == "Error" || words[i + 1] == "Loss");
        names.push_back(joined ? words[i] + " " + words[i + 1] : words[i]);
        i += joined ? 1 : 0;
    }
    return names;
}

bool isHeader(const std::string& line)
{
    const std::vector<std::string> words = wordsOf(line);
    // A row may start with spaces too, so the first word is what tells a header from a row.
    return startsWith(line, "  ") && !words.empty() && words.front() == "Hidden";
}

bool isRow(const std::string& line)
{
    // The test is loose, as it looks at the first character alone. It means something only while a
    // table's rows are being read, and there an indented line of another kind is refused by addRow
    // for its cells.
    return !line.empty() && (line[0] == ' ' || line[0] == '*');
}

bool isScoreName(const std::string& name)
{
    for (const char* score : kScoreNames)
        if (name == score)
            return true;
    return false;
}

// A score or its spread: a number of at least 0, or nan, as a fit that
// measured none gives.
bool readScore(const std::string& cell, double& value)
{
    // The negated comparison lets nan through, since every comparison with nan is false; value >=
    // 0.0 would refuse it.
    return readDouble(cell, value) && !(value < 0.0);
}

// The words of a row, the four of "N of K folds" one cell.
std::vector<std::string> rowCells(const std::string& line)
{
    // The first character is the mark's place, '*' or a space. Left in, a '*' would become a word
    // of its own or stick to the first cell.
    const std::vector<std::string> words = wordsOf(line.substr(1));
    std::vector<std::string> cells;
    for (size_t i = 0; i < words.size(); i++) {
        // In "16 0.01 0.25 3 of 5 folds" the word at 3 is followed by "of", so the cell runs from
        // 3 to 6 and the row has four cells. The min keeps a line that ends early, as in "3 of 5",
        // within its words.
        const size_t last = i + 1 < words.size() && words[i + 1] == "of" ? std::min(i + 3, words.size() - 1) : i;
        std::string cell = words[i];
        for (size_t j = i + 1; j <= last; j++)
            cell += " " + words[j];
        cells.push_back(cell);
        i = last;
    }
    return cells;
}

// The SD cell "N of K folds" of a row cut short after N of its K folds.
bool readFoldsHad(const std::string& cell, SearchRow& row)
{
    const std::vector<std::string> words = wordsOf(cell);
    // "3 of 5 folds" passes, while "0 of 5 folds" and "5 of 5 folds" do not. The row's fields may
    // be written even when the answer is false, so the caller must drop the row then. The lower
    // bound of 1 is what makes cutShort() true for each row accepted here.
    return words.size() == 4 && words[1] == "of" && words[3] == "folds" && readInteger(words[0], row.foldsHad) &&
           readInteger(words[2], row.folds) && row.foldsHad >= 1 && row.foldsHad < row.folds;
}

// The row as messages show it, from its first cell.
std::string shownRow(const std::string& line)
{
    return quoted(line.substr(line.find_first_not_of(" *")));
}

}  // namespace

std::string combination(long long hidden, const std::string& decay)
{
    return "--hidden " + std::to_string(hidden) + " --decay " + decay;
}

bool SearchTableReader::add(const std::string& line, long number)
{
    // A header also passes isRow, so it is excluded here; otherwise a table directly after another
    // would be read as a bad row.
    if (state_ == State::Rows && isRow(line) && !isHeader(line)) {
        addRow(line, number);
        return true;
    }
    // The first line that is not a row closes the table. end() moves the state to After, so this
    // same line is then tried as a closing line and, failing that, as the header of a new table.
    if (state_ == State::Rows)
        end();
    if (state_ == State::After && addAfter(line, number))
        return true;
    state_ = State::Outside;
    if (!isHeader(line))
        return false;
    begin(line, number);
    return true;
}

void SearchTableReader::finish()
{
    // A log may stop right after its rows, with no further line to close the table. A header that
    // was the last line is refused here by end().
    if (state_ == State::Rows)
        end();
    state_ = State::Outside;
}

void SearchTableReader::begin(const std::string& line, long number)
{
    const std::vector<std::string> names = columnNames(line);
    // One reader serves each table of the log, so positions left from an earlier header must be
    // cleared first.
    hiddenColumn_ = decayColumn_ = scoreColumn_ = spreadColumn_ = -1;
    for (size_t c = 0; c < names.size(); c++) {
        int* column = names[c] == "Hidden" ? &hiddenColumn_
                      : names[c] == "Decay" ? &decayColumn_
                      : names[c] == "SD"    ? &spreadColumn_
                      : isScoreName(names[c]) ? &scoreColumn_
                                              : nullptr;
        // A second score column is allowed, and the test below keeps the first: with both "CV
        // Error" and "CV Loss", the earlier one is drawn from. A second Hidden, Decay or SD would
        // be ambiguous and is refused.
        if (column != nullptr && *column >= 0 && column != &scoreColumn_)
            refuse(number, quoted(names[c]) + " is a column twice in the header " + quoted(line));
        if (column != nullptr && *column < 0)
            *column = static_cast<int>(c);
    }
    if (decayColumn_ < 0)
        refuse(number, "the search table's header " + quoted(line) + " names no Decay column");
    if (scoreColumn_ < 0) {
        refuse(number, "the search table's header " + quoted(line) +
                           " names no score column (CV Error, CV Loss, Validation Error or Validation Loss)");
    }
    // Columns that are passed over count as well, since addRow compares this with all the cells of
    // a row.
    columns_ = names.size();
    last_ = SearchTable{};
    last_.line = number;
    header_ = line;
    last_.scoreName = names[static_cast<size_t>(scoreColumn_)];
    last_.hasSpread = spreadColumn_ >= 0;
    state_ = State::Rows;
}

void SearchTableReader::addRow(const std::string& line, long number)
{
    const std::vector<std::string> cells = rowCells(line);
    // The cells are looked up by the header's positions without a bounds check below, so the
    // counts must agree first.
    if (cells.size() != columns_) {
        refuse(number, std::to_string(cells.size()) + " cells in the row " + shownRow(line) +
                           ", where the header at line " + std::to_string(last_.line) + " names " +
                           std::to_string(columns_) + " columns");
    }
    const auto cell = [&](int column) { return cells[static_cast<size_t>(column)]; };
    SearchRow row;
    row.decayText = cell(decayColumn_);
    // NaN stays where there is no SD column or where the cell holds a fold count; the struct's
    // default of 0 would read as a measured spread of none.
    row.spread = std::numeric_limits<double>::quiet_NaN();
    if (!readInteger(cell(hiddenColumn_), row.hidden) || row.hidden < 1)
        refuse(number, "Hidden " + quoted(cell(hiddenColumn_)) + " is not a whole number of at least 1");
    // Written as !(decay >= 0.0), the test refuses nan along with negative numbers; infinity needs
    // its own.
    if (!readDouble(row.decayText, row.decay) || !(row.decay >= 0.0) || std::isinf(row.decay))
        refuse(number, "Decay " + quoted(row.decayText) + " is not a number of at least 0");
    if (!readScore(cell(scoreColumn_), row.score))
        refuse(number, last_.scoreName + " " + quoted(cell(scoreColumn_)) + " is not a number of at least 0, nor nan");
    const std::string spread = spreadColumn_ >= 0 ? cell(spreadColumn_) : "";
    // Only rowCells puts a space inside a cell, when it joins the words around "of", so a space
    // marks a fold count rather than a number.
    const bool foldCount = spread.find(' ') != std::string::npos;
    if (foldCount && !readFoldsHad(spread, row))
        refuse(number, "SD " + quoted(spread) + " is not 'N of K folds', of a row cut short, with 0 < N < K");
    if (spreadColumn_ >= 0 && !foldCount && !readScore(spread, row.spread))
        refuse(number, "SD " + quoted(spread) + " is not a number of at least 0, nor nan");
    // Decays are compared as numbers, so two spellings of one value count as a repeat. Fold totals
    // are compared between cut rows alone, as a full row leaves folds at 0.
    for (const SearchRow& earlier : last_.rows) {
        if (earlier.hidden == row.hidden && earlier.decay == row.decay)
            refuse(number, "the row " + shownRow(line) + " repeats " + combination(row.hidden, row.decayText));
        if (row.cutShort() && earlier.cutShort() && earlier.folds != row.folds) {
            refuse(number, "SD " + quoted(spread) + " counts " + std::to_string(row.folds) +
                               " folds, where the rows before count " + std::to_string(earlier.folds));
        }
    }
    if (line[0] == '*' && row.cutShort())
        refuse(number, "the row marked '*' is one cut short: " + shownRow(line));
    if (line[0] == '*' && last_.picked >= 0)
        refuse(number, "a second row marked '*': " + shownRow(line));
    // Taken before the push, the size is the index this row is about to get: 0 for the first.
    if (line[0] == '*')
        last_.picked = static_cast<int>(last_.rows.size());
    last_.rows.push_back(row);
}

void SearchTableReader::end()
{
    // The fault shows only at a later line or at the log's end, so the header's own line is the
    // one reported.
    if (last_.rows.empty())
        refuse(last_.line, "a search table's header without rows: " + quoted(header_));
    tables_++;
    state_ = State::After;
}

// "Cut short: N of M combinations, ..."; then "Chosen: --hidden H
// --decay D, ...", which names the row marked '*', or "Partial: N of M
// combinations scored".
bool SearchTableReader::addAfter(const std::string& line, long number)
{
    // A closing line ends the table unless it is "Cut short:", which sets After again so that the
    // "Chosen:" or "Partial:" line behind it is still taken.
    state_ = State::Outside;
    if (startsWith(line, "Cut short: ")) {
        checkCutShort(line, number);
        state_ = State::After;
        return true;
    }
    const std::string partial = "Partial: ";
    if (startsWith(line, partial) && endsWith(line, " combinations scored")) {
        last_.partial = line.substr(partial.size());
        return true;
    }
    if (!startsWith(line, "Chosen:"))
        return false;
    checkChosen(line, number);
    return true;
}

void SearchTableReader::checkCutShort(const std::string& line, long number) const
{
    const std::vector<std::string> words = wordsOf(line);
    long long cut = 0;
    long long combinations = 0;
    // The size is tested first, as the words up to index 5 are read after it. In "Cut short: 2 of
    // 6 combinations, ..." the counts are words 2 and 4.
    if (words.size() < 6 || words[3] != "of" || words[5] != "combinations," || !readInteger(words[2], cut) ||
        !readInteger(words[4], combinations))
        refuse(number, quoted(line) + " is not 'Cut short: N of M combinations, ...'");
    const long long rowsCut = std::count_if(last_.rows.begin(), last_.rows.end(),
                                            [](const SearchRow& row) { return row.cutShort(); });
    const long long rows = static_cast<long long>(last_.rows.size());
    // Both counts must match the rows read: "2 of 6" needs six rows, two of them with a fold count
    // for their SD.
    if (cut != rowsCut || combinations != rows) {
        refuse(number, "Cut short: counts " + std::to_string(cut) + " of " + std::to_string(combinations) +
                           " combinations, but the table cut short " + std::to_string(rowsCut) + " of its " +
                           std::to_string(rows) + " rows");
    }
}

void SearchTableReader::checkChosen(const std::string& line, long number) const
{
    const std::string hiddenFlag = "Chosen: --hidden ";
    const std::string decayFlag = " --decay ";
    const size_t decayAt = line.find(decayFlag);
    // Without the decay flag the search starts at the line's end and finds nothing, so a missing
    // comma stands for either fault and one test below covers both.
    const size_t comma = line.find(',', decayAt == std::string::npos ? line.size() : decayAt);
    const std::string decayText =
        comma == std::string::npos ? "" : line.substr(decayAt + decayFlag.size(), comma - decayAt - decayFlag.size());
    long long hidden = 0;
    double decay = 0.0;
    // The comma test must come before the substr, which relies on decayAt being a real position.
    if (!startsWith(line, hiddenFlag) || comma == std::string::npos ||
        !readInteger(line.substr(hiddenFlag.size(), decayAt - hiddenFlag.size()), hidden) ||
        !readDouble(decayText, decay))
        refuse(number, quoted(line) + " is not 'Chosen: --hidden H --decay D, ...'");
    // This guards the index below, as picked is -1 without a marked row.
    if (last_.picked < 0)
        refuse(number, "Chosen: names " + combination(hidden, decayText) + ", but no row is marked '*'");
    const SearchRow& picked = last_.rows[static_cast<size_t>(last_.picked)];
    // Exact equality of doubles serves here, since both decays were read from text by readDouble
    // and neither was computed.
    if (picked.hidden != hidden || picked.decay != decay) {
        refuse(number, "Chosen: names " + combination(hidden, decayText) + ", but the row marked '*' is " +
                           combination(picked.hidden, picked.decayText));
    }
}

void SearchTableReader::refuse(long number, const std::string& problem) const
{
    throw Failure{name_ + ":" + std::to_string(number) + ": " + problem};
}
