// The data file read strictly, item by item with each item's line, for the
// programs' messages.
#ifndef MLPTRAIN_DATAFILE_H
#define MLPTRAIN_DATAFILE_H

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset.h"

// No number needs more characters than this; a longer item is refused as
// soon as it is seen, so a file of one endless item costs no memory.
constexpr std::size_t kMaxItemLength = 512;

// The items of a text file, the runs of characters between whitespace,
// with the line each one starts on, as the data file format reads them.
// The file is read in blocks of its own, ahead of what next() has given.
class ItemReader {
public:
    // An item longer than maxLength is refused as too long.
    explicit ItemReader(std::FILE* file, std::size_t maxLength = kMaxItemLength);
    ItemReader(const ItemReader&) = delete;
    ItemReader& operator=(const ItemReader&) = delete;

    // Reads the next item; false at the end of the file or on a read error
    // (failed()). An item longer than the reader's maxLength stops after one
    // character more, and tooLong() says so.
    bool next(std::string& item);
    // The same as a view into the reader's block, which holds it until the
    // next call.
    bool next(std::string_view& item);
    bool tooLong(std::string_view item) const;
    // Line of the last item read; 1 before the first.
    long long line() const { return itemLine_; }
    bool failed() const;
    // Whether a line break came after the last item read: a file cut short
    // ends its last item without one.
    bool lineBreakAfterItem() const { return lineBreakAfterItem_; }
    // Bytes read from the file that no item has reached yet.
    std::size_t bytesAhead() const { return end_ - position_; }

private:
    static bool isLineBreak(char c);
    bool skipSpace();
    std::size_t itemLength();
    bool refill();

    std::FILE* file_;        // not owned
    std::size_t maxLength_;
    std::vector<char> block_;
    std::size_t position_ = 0;  // of the next character in block_
    std::size_t end_ = 0;       // of the characters read into block_
    long long line_ = 1;     // line of the next character
    long long itemLine_ = 1; // line of the last item
    bool lineBreakAfterItem_ = false;
};

// A number item as the data file format takes it: any strtod form in the C
// locale, finite, at most kMaxItemLength characters. False otherwise, with
// the problem ("'abc' is not a number", "'inf' is not a finite number").
bool readNumberItem(std::string_view item, double& value, std::string& problem);

// What readDataFile found, for the messages of a program.
struct DataFileReport {
    std::string problem;          // what is wrong; empty when the file was accepted
    long long line = 0;           // line of the problem; 0 when it has none
    long long headerLine = 0;     // line of the dimension
    int dimension = -1;           // the header's dimension; -1 until it is read
    long long ignoredValues = 0;  // items after the last pattern
    long long ignoredLine = 0;    // line of the first of them
    // The patterns were parsed straight from the bytes of a large regular
    // file by the layout's threads; false when the item reader read them.
    bool direct = false;
};

// Reads a data file strictly, for a program that must never train on values
// that were not in the file. Refuses (returns false, data unchanged, report
// says why) a file that cannot be read, a header that is not two whole
// numbers from 0 up, a count of 0, a value that is not a finite number, an
// item longer than any number needs (kMaxItemLength), a dimension above
// the layout's largest (refused at the header) and a file that ends before
// its last pattern. Items after the last pattern are counted, not
// read.
//
// A regression of K >= 2 targets is kept in a form of its own, which opens
// with the word "targets" where the one-target form has its dimension, so
// that no file of that form reads as the other:
//     targets K       K from 2 to the layout's maxTargets
//     D N             the header, as in the one-target form
//     then N patterns of D inputs and K targets each
// The dataset then holds K targets a pattern (Dataset::setTargets). A
// layout of class numbers or of no targets refuses the form. Numbers are read in the C locale, whatever the program's locale.
// Memory grows with what the file holds, never with what its header claims.
struct DataFileLayout {
    int maxDimension = std::numeric_limits<int>::max();  // a larger one is refused at the header
    bool targets = true;  // each pattern ends in its target; without, the targets read as 0
    // From 1 up: every target must be a class number below it (a whole
    // number from 0), refused at its line otherwise, as "target 2.5 is not
    // a class number" or "target 7 is not a class number below 3".
    // 0: any number.
    int classLimit = 0;
    int maxTargets = 1000;  // the most targets of a "targets K" line
    // From 2: a large file's patterns are parsed by as many threads, to the
    // same values and, for a file refused, the same report.
    int threads = 1;
};

// The warning for the report's items after the last pattern, as "3 values
// after the last pattern ignored".
std::string ignoredValuesWarning(const DataFileReport& report);

bool readDataFile(const char* path, Dataset& data, DataFileReport& report,
                  const DataFileLayout& layout = DataFileLayout());

#endif
