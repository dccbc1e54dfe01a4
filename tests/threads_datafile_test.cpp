// A data file read by several threads gives what the item reader gives, one
// block after another: the same values to the bit, and for a file refused
// the same report, its first fault in file order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "data/datafile.h"
#include "data/dataset.h"
#include "same_bits.h"
#include "temp_dir.h"
#include "threads/threadpool.h"

namespace {

struct Read {
    bool accepted;
    DataFileReport report;
    std::vector<double> inputs;
    std::vector<double> targets;
};

Read readThrough(const std::string& path, const DataFileLayout& layout)
{
    Dataset data;
    Read read;
    read.accepted = readDataFile(path.c_str(), data, read.report, layout);
    for (int i = 0; i < data.count(); i++)
        for (double x : data.getXPoint(i))
            read.inputs.push_back(x);
    read.targets = data.targetValues();
    return read;
}

// Through a pipe, whose size is not known in advance: the item reader's
// blocks, the reading every other is held to.
Read readThroughPipe(const TempDir& dir, const std::string& text, const DataFileLayout& layout)
{
    const std::string path = dir.path("pipe");
    std::remove(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    signal(SIGPIPE, SIG_IGN);  // the reader stops at the first fault
    std::thread writer([&] {
        FILE* pipe = std::fopen(path.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), pipe);
        std::fclose(pipe);
    });
    Read read = readThrough(path, layout);
    writer.join();
    return read;
}

// The patterns of 3 inputs and a class, the lines ended by LF or CRLF,
// blank lines and tabs among them, the numbers of each form readDouble
// takes: wherever a part starts, it starts at one of them. A first line
// of blanks puts the ends of one thread's first blocks inside items.
std::string patternsText(int count)
{
    const char* const numbers[] = {"0.25", "-17", "0.30000000000000004", "1e-30", "-0x1.8p-3",
                                   "+3",   "12.5e3", "7.", ".5", "123456789012345678901"};
    const char* const ends[] = {"\n", "\r\n", "\n\n", "\t\r\n\r\n"};
    std::string text = std::string(13, ' ') + "\n";
    for (int i = 0; i < count; i++) {
        for (int j = 0; j < 3; j++)
            text += std::string(numbers[(i + j) % 10]) + (j == 1 ? "\t" : " ");
        text += std::to_string(i % 2) + ends[i % 4];
    }
    return text;
}

// The text with the first item after `share` of it replaced by `item`.
std::string withItem(std::string text, double share, const std::string& item)
{
    size_t at = text.find_first_of(" \t\r\n", static_cast<size_t>(share * static_cast<double>(text.size())));
    at = text.find_first_not_of(" \t\r\n", at);
    const size_t end = text.find_first_of(" \t\r\n", at);
    return text.replace(at, end - at, item);
}

// The text with the first target after `share` of it, the only items of
// one character before a line's end, replaced by `item`.
std::string withTarget(std::string text, double share, const std::string& item)
{
    size_t at = static_cast<size_t>(share * static_cast<double>(text.size()));
    while (!(text[at] == ' ' && text.find_first_of("\t\r\n", at + 2) == at + 2))
        at++;
    return text.replace(at + 1, 1, item);
}

TEST(DataFileThreads, EveryThreadCountReadsWhatTheItemReaderReads)
{
    ASSERT_TRUE(ThreadPool::splitsEverySet()) << "runs with MLPTRAIN_THREADED=always";
    const int n = 6000;  // a few of the blocks that one thread reads at a time
    const std::string patterns = patternsText(n);
    const std::string header = "3 " + std::to_string(n) + "\r\n";
    const std::string longItem(600, '0');  // a number, but too long
    const struct {
        std::string name;
        std::string text;
        int classLimit;
        bool targets;
        bool accepted;
    } cases[] = {
        {"accepted", header + patterns, 2, true, true},
        {"any targets", header + patterns, 0, true, true},
        {"no targets", "4 " + std::to_string(n) + "\n" + patterns, 0, false, true},
        {"two targets", "targets 2\n2 " + std::to_string(n) + "\n" + patterns, 0, true, true},
        {"late fault", header + withItem(patterns, 0.93, "1.5x"), 2, true, false},
        {"two faults", header + withItem(withItem(patterns, 0.8, "1e"), 0.4, "abc"), 2, true, false},
        {"late class", header + withTarget(patterns, 0.97, "2"), 2, true, false},
        {"late infinity", header + withItem(patterns, 0.9, "inf"), 2, true, false},
        {"late long item", header + withItem(patterns, 0.9, longItem), 2, true, false},
        {"cut short", header + patterns.substr(0, patterns.size() - 12), 2, true, false},
        {"values after", header + patterns + "5 six\r\n", 2, true, true},
        {"values after, no line break", header + patterns + "\n\n5", 2, true, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        DataFileLayout layout;
        layout.classLimit = c.classLimit;
        layout.targets = c.targets;
        const Read blocks = readThroughPipe(dir, c.text, layout);
        ASSERT_EQ(blocks.accepted, c.accepted) << c.name << ": " << blocks.report.problem;
        const std::string path = dir.write("patterns.dat", c.text);
        for (int threads : {1, 2, 3, 7, 16}) {
            layout.threads = threads;
            const Read read = readThrough(path, layout);
            const std::string where = c.name + ", " + std::to_string(threads) + " threads";
            EXPECT_EQ(read.accepted, blocks.accepted) << where;
            EXPECT_EQ(read.report.problem, blocks.report.problem) << where;
            EXPECT_EQ(read.report.line, blocks.report.line) << where;
            EXPECT_EQ(read.report.headerLine, blocks.report.headerLine) << where;
            EXPECT_EQ(read.report.dimension, blocks.report.dimension) << where;
            EXPECT_EQ(read.report.ignoredValues, blocks.report.ignoredValues) << where;
            EXPECT_EQ(read.report.ignoredLine, blocks.report.ignoredLine) << where;
            EXPECT_TRUE(sameBits(read.inputs, blocks.inputs)) << where;
            EXPECT_TRUE(sameBits(read.targets, blocks.targets)) << where;
            // Only a fault or values after the last pattern leave the file
            // to the item reader.
            EXPECT_EQ(read.report.direct, read.accepted && read.report.ignoredValues == 0) << where;
        }
    }
}

}  // namespace
