// Arbitrary bytes as a CSV table, through the reader and its guesses and,
// when it accepts them, the patterns taken from it. The first byte chooses
// what the caller fixes (delimiter, header, which columns, missing values);
// the rest is the table.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "csv.h"
#include "tablepatterns.h"

namespace {

const std::string kName = "fuzz.csv";

// The choice's remainder by 15 sets the delimiter (given or guessed) and the
// header (given or guessed); its quotient the columns.
CsvSettings settingsOf(uint8_t choice)
{
    static const char kDelimiters[] = {',', '\t', ';', '|'};
    CsvSettings settings;
    if (choice % 5 != 4)
        settings.delimiter = kDelimiters[choice % 5];
    if ((choice / 5) % 3 != 2)
        settings.header = (choice / 5) % 3 == 1;
    return settings;
}

ColumnChoice columnsOf(uint8_t choice)
{
    const unsigned flags = choice / 15u;
    ColumnChoice columns;
    if (flags & 1u)
        columns.target = "1";
    if (flags & 2u)
        columns.ignore = {"2"};
    columns.keepFirst = (flags & 4u) != 0;
    columns.dropMissing = (flags & 8u) != 0;
    return columns;
}

// What the programs rely on in an accepted table.
void checkTable(const CsvTable& table, const CsvSettings& settings)
{
    if (table.rows.empty() || table.names.empty() || table.names.size() > kMaxColumns)
        abort();
    if (settings.delimiter && table.delimiter != *settings.delimiter)
        abort();
    if (settings.header && table.hasHeader != *settings.header)
        abort();
    long line = 0;
    for (const CsvRow& row : table.rows) {
        if (row.fields.size() != table.names.size() || row.line <= line)
            abort();
        for (const std::string& field : row.fields)
            if (field.size() > kMaxCellLength)
                abort();
        line = row.line;
    }
}

void checkPatterns(const TablePatterns& patterns)
{
    if (patterns.targets.size() < 2 || patterns.inputs.size() != patterns.targets.size())
        abort();
    for (size_t i = 0; i < patterns.targets.size(); i++) {
        if (patterns.inputs[i].empty() || patterns.inputs[i].size() != patterns.inputs[0].size())
            abort();
        for (double value : patterns.inputs[i])
            if (!std::isfinite(value))
                abort();
        const double target = patterns.targets[i];
        const bool isClass = target >= 0 && target < static_cast<double>(patterns.classes.size()) &&
                             target == std::floor(target);
        if (!std::isfinite(target) || (!patterns.classes.empty() && !isClass))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const CsvSettings settings = settingsOf(data[0]);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    CsvTable table;
    CsvReport report;
    if (!readCsvText(kName, text, settings, table, report)) {
        if (report.problem.compare(0, kName.size() + 1, kName + ":") != 0)
            abort();
        return 0;
    }
    checkTable(table, settings);
    TablePatterns patterns;
    if (takePatterns(kName, table, columnsOf(data[0]), patterns, report))
        checkPatterns(patterns);
    else if (report.problem.empty())
        abort();
    return 0;
}
