// A table's cells as the programs and the column encoding read them: blanks
// around a value, a number, a missing value.
#ifndef MLPTRAIN_CELLS_H
#define MLPTRAIN_CELLS_H

#include <string>
#include <string_view>

// The cells of a table as the programs and the encoding of its columns read
// them: a number or a missing value may have blanks (spaces, tabs) around
// it, quoted too.

// The cell without the blanks around it, as a view into cell.
std::string_view withoutBlanks(std::string_view cell);
// The same, copied.
std::string trimmedCell(std::string_view cell);
// A finite number in any strtod form, read in the C locale.
bool readCellNumber(std::string_view cell, double& value);
// A missing value as tables write it: an empty cell or NA.
bool isMissingCell(std::string_view cell);

#endif
