// Dataset, the patterns and pattern classes of a data file, and ClassIndex,
// which finds a value's nearest class.
#ifndef MLPTRAIN_DATASET_H
#define MLPTRAIN_DATASET_H

#include <cstddef>
#include <vector>

// A list of classes, with the nearest of them to a value found in time
// logarithmic in their number: the class at the least distance, the
// earlier one in the list on a tie; NaN when none lies nearer than 1e100
// (an empty list, a NaN or infinite value). A NaN in the list is never the
// answer.
class ClassIndex {
    std::vector<double> classes_;     // the list, in its order
    std::vector<std::size_t> order_;  // the places of the classes that are numbers, in value order

public:
    // Targets closer than this belong to the same pattern class; two
    // classes this close are taken as one.
    static constexpr double kTolerance = 1e-5;

    explicit ClassIndex(std::vector<double> classes);
    const std::vector<double>& classes() const { return classes_; }
    double nearest(double value) const;
};

// The contents of one data file: n patterns of d input values and one
// target each, plus the distinct targets ("pattern classes") used to turn a
// continuous value into the nearest class.
//
// Data file: d and n as decimal integers, then for each pattern its d inputs
// and its target, all separated by any whitespace. A regression of K >= 2
// targets has its own form (readDataFile's, datafile.h): a first line
// "targets K", then the header, then each pattern's d inputs and K targets.
//
// A pattern holds one target, or K >= 2 after setTargets (a regression of
// several); getYPoint(i) is always target 0, the statistics and the classes
// are target 0's.
//
// The class is lenient by design: nothing throws and nothing is reported.
// An unopenable file, a header that is not two integers, or a negative count
// or dimension gives an empty dataset; values that are missing or unreadable
// stay 0.0. An empty dataset has dimension 0 and answers getXPoint with an
// empty vector.
class Dataset {
    std::vector<double> xpoint;        // pattern matrix, row after row: input j of pattern i at i * d + j
    ClassIndex patternClass{std::vector<double>()};  // distinct targets, in order of first occurrence
    std::vector<double> ypoint;        // target of each pattern; target 0 of K
    std::vector<double> targetRows;    // K >= 2 targets: target k of pattern i at i * K + k; else empty
    int targets_ = 1;                  // K
    std::vector<double> rowWeight;     // weight of each pattern; empty: every pattern weighs 1
    int columns = 0;                   // d, the length of every row
    unsigned long long revision_ = 0;  // counts the changes of the content

public:
    Dataset();
    // Reads the file leniently, as the class does. Storage grows with the
    // values read, never with what the header claims: a file that ends
    // early, or stops at a word, holds the header's count of patterns with
    // the values it lacks 0.0 when these are no more than the values read
    // or than 1 << 16 (512 KiB); a header that the file is farther from
    // holding keeps only the patterns read whole.
    explicit Dataset(const char* path);
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // Replaces the whole content, the row weights too; ignored when the row
    // and target counts differ. Every row takes the length of the first row: longer rows are
    // cut, shorter ones padded with 0.0.
    void setData(const std::vector<std::vector<double>>& x, const std::vector<double>& y);
    // The same from a pattern matrix already laid out row after row, d
    // values a row, taken over without a copy; ignored unless inputs holds
    // d values for every target.
    void setData(int d, std::vector<double>&& inputs, std::vector<double>&& y);
    // Weighs every pattern by its weight in w, or every one by 1 (none, the
    // default) for an empty w; ignored unless w holds a weight a pattern.
    void setWeights(std::vector<double> w);
    // Whether the patterns have weights of their own; without, every one
    // weighs 1 and the losses are the plain sums.
    bool weighted() const { return !rowWeight.empty(); }
    // The weight of each pattern, or null without weights.
    const double* weights() const { return rowWeight.empty() ? nullptr : rowWeight.data(); }
    // Target 0 of each pattern, as getYPoint(i) gives it, count() values:
    // for loops over indices known to be in range.
    const double* targets() const { return ypoint.data(); }
    // The weights as setWeights takes them: empty without.
    const std::vector<double>& weightList() const;
    // Pattern i's weight; 1.0 without weights or for an index outside
    // 0..count()-1.
    double weight(int i) const;
    // The weights summed in pattern order from 0.0; count() without weights.
    double totalWeight() const;
    // The patterns whose weight is not 0, which a fit takes part in (a
    // pattern of weight 0 is as if dropped); count() without weights.
    int weighedCount() const;
    // Gives every pattern k targets, rows of k values, target 0 the one
    // getYPoint(i) answers; ignored unless rows holds k for every pattern
    // and k >= 1. setData leaves one target again.
    void setTargets(int k, std::vector<double>&& rows);
    // Replaces the content by the patterns of `from` at the indices `rows`,
    // in that order, each with all that a pattern holds (its inputs, every
    // target, its weight); an index outside 0..from.count()-1 is passed
    // over. from may not be this dataset.
    void takeRows(const Dataset& from, const std::vector<int>& rows);
    // Writes the data file, every value rounded to six decimals ("%lf"); the
    // form of several targets for K >= 2.
    // Nothing is reported when the file cannot be written.
    void saveData(const char* path) const;

    // Inline, as every pass over the patterns asks them once a pattern.
    int count() const { return static_cast<int>(ypoint.size()); }
    int dimension() const { return ypoint.empty() ? 0 : columns; }
    // A number that every member which may change the content (setData,
    // setWeights, takeRows, makePatternClass, normalizeMinMax, and so the readers) changes, for
    // results kept from an earlier content.
    unsigned long long revision() const;
    // Copy of row i; an index outside 0..count()-1 gives row 0.
    std::vector<double> getXPoint(int i) const;
    // Row i without a copy, dimension() values, for loops over every
    // pattern; null for an index outside 0..count()-1 (and perhaps for a
    // row of no values). Valid until the content is replaced.
    const double* xRow(int i) const
    {
        if (i < 0 || i >= count())
            return nullptr;
        return xpoint.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
    }
    // Target i; -1.0 for an index outside 0..count()-1.
    double getYPoint(int i) const { return i < 0 || i >= count() ? -1.0 : ypoint[static_cast<std::size_t>(i)]; }
    // K, the targets of each pattern: 1 unless setTargets gave more.
    int targetCount() const;
    // Target k of pattern i; -1.0 for an index outside the patterns or the
    // targets.
    double getYPoint(int i, int k) const;
    // Every target, pattern after pattern, K values a pattern.
    std::vector<double> targetValues() const;

    void makePatternClass();
    std::vector<double> getPatternClass();
    // Nearest pattern class, as ClassIndex::nearest answers.
    double getClass(double value) const;
    // Class of target i; NaN for an index outside 0..count()-1.
    double getClass(int i) const;

    // Column and target statistics, sums taken in pattern order; the
    // standard deviations divide by n. meanx and stdx answer -1.0 for a
    // column outside 0..d-1 or a dataset without patterns; minx and maxx
    // answer NaN there, as do the target extremes without patterns. A NaN in
    // pattern 0 is the extreme; a later NaN is passed over.
    double meanx(int j) const;
    double stdx(int j) const;
    double minx(int j) const;
    double maxx(int j) const;
    double meany() const;
    double stdy() const;
    double miny() const;
    double maxy() const;
    // Rescales every input column and the targets in place to
    // (max - v) / (max - min), a reversed scale, with the extremes of the data
    // as it was; a constant column becomes NaN. The pattern classes keep the
    // targets from before. Does nothing to a dataset without patterns.
    void normalizeMinMax();

    ~Dataset();

private:
    void oneTarget();
    bool validColumn(int j) const;
    double columnExtreme(int j, bool smallest) const;
    double targetExtreme(bool smallest) const;
};

#endif
