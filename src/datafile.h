#ifndef MLPTRAIN_DATAFILE_H
#define MLPTRAIN_DATAFILE_H

#include <limits>
#include <string>

#include "dataset.h"

// What readDataFile found, for the messages of a program.
struct DataFileReport {
    std::string problem;          // what is wrong; empty when the file was accepted
    long long line = 0;           // line of the problem; 0 when it has none
    long long headerLine = 0;     // line of the dimension
    int dimension = -1;           // the header's dimension; -1 until it is read
    long long ignoredValues = 0;  // items after the last pattern
    long long ignoredLine = 0;    // line of the first of them
};

// Reads a data file strictly, for a program that must never train on values
// that were not in the file. Refuses (returns false, data unchanged, report
// says why) a file that cannot be read, a header that is not two whole
// numbers from 0 up, a count of 0, a value that is not a finite number, an
// item longer than any number needs (512 characters), a dimension above
// maxDimension (refused at the header) and a file that ends before its last
// pattern. Items after the last pattern are counted, not
// read. Numbers are read in the C locale, whatever the program's locale.
// Memory grows with what the file holds, never with what its header claims.
bool readDataFile(const char* path, Dataset& data, DataFileReport& report,
                  int maxDimension = std::numeric_limits<int>::max());

#endif
