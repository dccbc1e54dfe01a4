// The cells read without a copy: blanks cut by a loop of their own, a word
// refused by its first byte before the number's reading.
#include "data/cells.h"

#include <cctype>
#include <cmath>

#include "data/numbers.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// What a finite number's text starts with; a word is refused by its first
// byte, without the copy that strtod's forms need.
bool startsLikeANumber(std::string_view text)
{
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+' ||
                             text[0] == '.');
}

}  // namespace

// A loop of its own: find_first_not_of looks for each byte in the set of
// blanks, which costs more than the rest of a short cell's reading.
std::string_view withoutBlanks(std::string_view cell)
{
    size_t first = 0;
    size_t end = cell.size();
    while (first < end && isBlank(cell[first]))
        first++;
    while (end > first && isBlank(cell[end - 1]))
        end--;
    return cell.substr(first, end - first);
}

std::string trimmedCell(std::string_view cell)
{
    return std::string(withoutBlanks(cell));
}

bool readCellNumber(std::string_view cell, double& value)
{
    const std::string_view text = withoutBlanks(cell);
    return startsLikeANumber(text) && readDouble(text, value) && std::isfinite(value);
}

bool isMissingCell(std::string_view cell)
{
    const std::string_view text = withoutBlanks(cell);
    return text.empty() || text == "NA";
}
