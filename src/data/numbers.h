// Numbers read and written in the C locale whatever the program's, for the
// file formats and the messages.
#ifndef MLPTRAIN_NUMBERS_H
#define MLPTRAIN_NUMBERS_H

#include <locale.h>

#include <cstddef>
#include <string>
#include <string_view>

// Numbers read from text the way the C library reads them in the "C"
// locale, whatever locale the program has set: a program that calls
// setlocale(LC_ALL, "") in a decimal-comma locale still reads "0.5".
// The whole text must be the number, without blanks around it.

// Any form of strtod: decimal with or without exponent, hexadecimal, inf,
// nan, with a sign. A value beyond the largest double reads as an infinity,
// one below the smallest as 0 or a subnormal, as strtod gives them. The
// plain decimal form, the numbers of data files, is read without strtod
// to the same bits.
bool readDouble(std::string_view text, double& value);

// The plain decimal that text starts with, if it has at most 19 digits,
// a value below 2^53 and a power of ten within 1e22, read without strtod:
// the number of characters it takes, 0 when text does not start with one
// of that form. Followed by the end of the item, it is the value readDouble
// gives the item; followed by more, the item is for readDouble to judge.
std::size_t readShortDecimalPrefix(std::string_view text, double& value);

// printf writes a NaN whose sign bit is set, as a mean of infinities
// leaves, as "-nan": a NaN of no sign, so that every NaN shows as "nan".
double unsignedNaN(double value);

// The shortest text of 17 significant digits ("%.17g" in the C locale,
// whatever the program's), which readDouble reads back to the same double;
// every NaN as "nan".
std::string exactNumber(double value);

// The text of the fewest significant digits, from leastDigits up to 17
// ("%.*g" in the C locale), that readDouble reads back to the same double.
std::string shortestNumber(double value, int leastDigits = 1);

// A decimal integer with an optional sign; a value beyond the range of
// long long reads as its largest or smallest value.
bool readInteger(const std::string& text, long long& value);

// While it lives, the calling thread's stdio reads and writes numbers in
// the C locale (uselocale), for file formats that must not change with the
// program's locale.
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t previous_;
};

#endif
