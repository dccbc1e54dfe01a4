// The tested rows chosen class by class from a seeded shuffle, and a table or
// a dataset split by them.
#include "testsplit.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tablepatterns.h"

std::vector<bool> testRows(const std::vector<std::string>& classes, double share, std::uint64_t seed)
{
    // The count of each class's rows, which the next loop turns into the number of them still to
    // be tested.
    std::map<std::string, long long> quota;
    for (const std::string& name : classes)
        quota[name]++;
    long long held = 0;
    for (auto& entry : quota) {
        const long long n = entry.second;
        // With share 0.3, a class of 5 rows gives llround(1.5) = 2 tested; a class of one row
        // gives min(0, ...) = 0 and stays in training.
        entry.second = std::min(n - 1, std::llround(share * static_cast<double>(n)));
        held += entry.second;
    }
    if (held == 0)
        return {};
    std::vector<bool> tested(classes.size(), false);
    // One shuffle of all the rows serves every class: a row is taken while its class has quota
    // left, otherwise passed over.
    for (const std::size_t i : shuffledOrder(classes.size(), seed)) {
        long long& left = quota[classes[i]];
        if (left > 0) {
            tested[i] = true;
            left--;
        }
    }
    return tested;
}

// tested needs an entry for every row, so the empty result of testRows must not come here. Neither
// part may be all itself, whose rows would be cleared before they are copied.
void splitRows(const CsvTable& all, const std::vector<bool>& tested, CsvTable& train, CsvTable& test)
{
    for (CsvTable* part : {&train, &test}) {
        part->names = all.names;
        part->hasHeader = all.hasHeader;
        part->delimiter = all.delimiter;
        part->rows.clear();
    }
    for (std::size_t i = 0; i < all.rows.size(); i++)
        (tested[i] ? test : train).rows.push_back(all.rows[i]);
}

void splitDataset(const Dataset& all, const std::vector<bool>& tested, Dataset& train, Dataset& test)
{
    // rows[0] gets the training indices and rows[1] the tested ones, both ascending.
    std::vector<int> rows[2];
    for (int i = 0; i < all.count(); i++)
        rows[tested[static_cast<std::size_t>(i)] ? 1 : 0].push_back(i);
    train.takeRows(all, rows[0]);
    test.takeRows(all, rows[1]);
}
