// Reading a table of 1 000 000 rows with three word columns against the
// same table with those columns as numbers (each level's number), through
// the tools' table reader, in alternation in one run; the counter "ratio"
// is the words' median time over the numbers'.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "csv.h"
#include "runs.h"
#include "tablepatterns.h"

namespace {

using timing::median;
using timing::secondsOf;

constexpr int kRows = 1000000;
constexpr int kNumberColumns = 2;

struct WordColumn {
    const char* name;
    std::vector<std::string> levels;  // in byte order, as the encoder orders them
};
const WordColumn kWordColumns[] = {
    {"colour", {"blue", "green", "red"}},
    {"size", {"large", "medium", "small", "tiny"}},
    {"answer", {"no", "yes"}},
};

enum class Cells { Words, Numbers };

// The same draws for both tables: a word column's cell is its level, or in
// the table of numbers the level's number from 1.
void writeTable(const std::string& path, Cells cells)
{
    runs::Random random(runs::kSeed);
    std::ofstream out(path);
    out << "x1,x2";
    for (const WordColumn& column : kWordColumns)
        out << ',' << column.name;
    out << ",y\n";
    char number[32];
    for (int row = 0; row < kRows; row++) {
        for (int j = 0; j < kNumberColumns; j++) {
            std::snprintf(number, sizeof number, "%.6f,", random.next());
            out << number;
        }
        for (const WordColumn& column : kWordColumns) {
            const auto level = static_cast<std::size_t>((random.next() + 1.0) / 2.0 * column.levels.size());
            if (cells == Cells::Words)
                out << column.levels[level] << ',';
            else
                out << level + 1 << ',';
        }
        std::snprintf(number, sizeof number, "%.6f\n", random.next());
        out << number;
    }
}

std::size_t inputsOf(Cells cells)
{
    std::size_t inputs = kNumberColumns;
    for (const WordColumn& column : kWordColumns)
        inputs += cells == Cells::Words ? column.levels.size() : 1;
    return inputs;
}

// Why the table at path did not give the patterns it should; empty when it did.
std::string readTable(const std::string& path, Cells cells)
{
    CsvTable table;
    TablePatterns patterns;
    CsvReport report;
    ColumnChoice choice;
    choice.target = "y";
    if (!readCsvTable(path, CsvSettings{}, table, report) || !takePatterns(path, table, choice, patterns, report))
        return report.problem;
    if (patterns.inputs.size() != kRows || patterns.inputs[0].size() != inputsOf(cells))
        return path + ": " + std::to_string(patterns.inputs.size()) + " patterns of " +
               std::to_string(patterns.inputs[0].size()) + " inputs, not " + std::to_string(kRows) + " of " +
               std::to_string(inputsOf(cells));
    return "";
}

void BM_ReadWordTable(benchmark::State& state)
{
    const std::string words = "/tmp/mlptrain-bench-words.csv";
    const std::string numbers = "/tmp/mlptrain-bench-numbers.csv";
    writeTable(words, Cells::Words);
    writeTable(numbers, Cells::Numbers);
    std::vector<double> wordTimes;
    std::vector<double> numberTimes;
    std::string problem;
    for (auto _ : state) {
        const double numberSeconds = secondsOf([&] { problem += readTable(numbers, Cells::Numbers); });
        const double wordSeconds = secondsOf([&] { problem += readTable(words, Cells::Words); });
        if (!problem.empty()) {
            // Until the reader encodes word columns, the word table is refused.
            state.SkipWithError(("skipped, the table reader does not take the word table (the numbers took " +
                                 std::to_string(numberSeconds) + " s): " + problem)
                                    .c_str());
            break;
        }
        numberTimes.push_back(numberSeconds);
        wordTimes.push_back(wordSeconds);
        state.SetIterationTime(wordSeconds);
    }
    if (!wordTimes.empty()) {
        state.counters["numbers_s"] = median(numberTimes);
        state.counters["words_s"] = median(wordTimes);
        state.counters["ratio"] = median(wordTimes) / median(numberTimes);
    }
    std::remove(words.c_str());
    std::remove(numbers.c_str());
}

}  // namespace

BENCHMARK(BM_ReadWordTable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK_MAIN();
