/*
 * Strips spaces and tabs from text cells, then reads them as finite numbers or tells whether they
 * hold no value.
 */
#include "cells.h"

#include <cmath>

#include "numbers.h"

std::string_view withoutBlanks(std::string_view cell)
{
    const size_t first = cell.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // For " 7 " both ends are at index 1, giving length 1.
    return cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

std::string trimmedCell(std::string_view cell)
{
    return std::string(withoutBlanks(cell));
}

bool readCellNumber(std::string_view cell, double& value)
{
    return readDouble(trimmedCell(cell), value) && std::isfinite(value);
}

bool isMissingCell(std::string_view cell)
{
    const std::string_view text = withoutBlanks(cell);
    return text.empty() || text == "NA";
}
