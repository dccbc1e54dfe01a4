/*
 * Checks that data and network files read and write the same under a locale with a decimal comma,
 * that a layout's limits are kept, and that a file still growing is read to its end. The comma
 * tests share one locale, built on first use, and their fixture switches the whole process into it
 * and back to "C" afterwards. The other tests write small files into a temporary directory, read
 * them into a Dataset and compare both the values and the report. Locale and LOCPATH belong to the
 * process, so a test that changed them without restoring them would alter those that run after it.
 */
#include "data/datafile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "solvers/gradientdescent.h"
#include "data/network.h"
#include "data/numbers.h"
#include "quadratic.h"
#include "solvers/statistics.h"
#include "temp_dir.h"

namespace {

using Values = std::vector<double>;

// The process's locale set to one that writes 0,5, for the length of a test.
// The locale is built once for the whole test program.
const std::string& commaLocales()
{
    // Static, because the locale's files must outlast every test that loads them. It is declared
    // before the path, which is built inside it.
    static const TempDir dir;
    // A failed build is kept too: the path stays empty, and each test of the fixture then fails in
    // SetUp without running localedef again.
    static const std::string path = buildCommaLocale(dir);
    return path;
}

class InCommaLocale : public testing::Test {
protected:
    // A failed assertion here skips the body of the test, so no test passes merely because the
    // locale was missing. LOCPATH has to be set before setlocale, which looks there for the
    // locale.
    void SetUp() override
    {
        ASSERT_FALSE(commaLocales().empty()) << "localedef could not build " << kCommaLocale;
        setenv("LOCPATH", commaLocales().c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr);
        ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    TempDir dir;
};

TEST_F(InCommaLocale, EveryReaderAndTheWriterKeepTheDecimalPoint)
{
    char* end = nullptr;
    // The comma operator runs strtod first, so end is set before it is read. Under a decimal comma
    // strtod stops at the point, leaving ".5"; if it reached the end of the text, the checks below
    // would prove nothing.
    EXPECT_NE(*(std::strtod("0.5", &end), end), '\0');  // the locale is in force
    double value = 0.0;
    EXPECT_TRUE(readDouble("0.5", value));
    EXPECT_EQ(value, 0.5);

    // The header gives one input and two rows; each row is its input followed by its target.
    const std::string path = dir.write("data.dat", "1 2\n0.5 1.25\n-2.75 3e-1\n");
    Dataset strict;
    DataFileReport report;
    ASSERT_TRUE(readDataFile(path.c_str(), strict, report)) << report.problem;
    EXPECT_EQ(strict.getXPoint(1), Values{-2.75});
    EXPECT_EQ(strict.getYPoint(0), 1.25);

    // The constructor reads the file by itself and takes no report, so only the values can show
    // whether it kept the point.
    const Dataset lenient(path.c_str());
    EXPECT_EQ(lenient.getXPoint(0), Values{0.5});
    EXPECT_EQ(lenient.getYPoint(1), 0.3);

    lenient.saveData(dir.path("saved.dat").c_str());
    EXPECT_EQ(readFile(dir.path("saved.dat")), "1\n2\n0.500000 1.250000\n-2.750000 0.300000\n");
}

TEST_F(InCommaLocale, TheNetworkFileReadsBackWhatItWrote)
{
    char shown[16];
    std::snprintf(shown, sizeof shown, "%g", 0.5);
    EXPECT_EQ(std::string(shown), "0,5");  // the locale is in force
    EXPECT_EQ(exactNumber(0.5), "0.5");
    EXPECT_EQ(exactNumber(-1.25e-300), "-1.25e-300");

    // 2.0 / 3.0 has no finite decimal form, so the exact comparison of the weights holds only if
    // enough digits are written to give back the same double.
    SavedNetwork network;
    network.inputs = 1;
    network.hidden = 1;
    network.scaling = InputScaling({0.25}, {1.96});
    network.weights = {1.96, -0.5, 2.0 / 3.0};
    network.classes = {0.5, 1.5};
    const std::string text = networkText(network);
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    SavedNetwork read;
    NetworkFileReport report;
    ASSERT_TRUE(readNetworkFile(dir.write("net.txt", text).c_str(), read, report)) << report.problem;
    EXPECT_EQ(read.weights, network.weights);
    EXPECT_EQ(read.scaling.getMaximum(), Values{1.96});
    EXPECT_EQ(read.classes, network.classes);
}

// The descent's progress lines and the run report are the framework's
// writers too: a host's locale must not put a comma in them.
TEST_F(InCommaLocale, TheProgressLinesAndTheRunReportKeepTheDecimalPoint)
{
    Quadratic problem(2, 0.5);
    std::FILE* progress = std::tmpfile();
    ASSERT_NE(progress, nullptr);
    {
        // The block ends the solver before the stream it writes to is read and closed.
        GradientDescent solver(&problem);
        solver.setRate(0.25);
        solver.setMaxIterations(2);
        solver.setProgressOutput(progress);
        solver.Solve();
    }
    // Going from writing to reading on one stream needs a repositioning, and the first line is at
    // the start.
    std::rewind(progress);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, progress), nullptr);
    std::fclose(progress);
    // Asking for a point as well as for no comma keeps a line without any fraction from passing.
    EXPECT_NE(std::string(line).find('.'), std::string::npos) << line;
    EXPECT_EQ(std::string(line).find(','), std::string::npos) << line;

    Statistics runs;
    runs.addProblem(&problem);
    // Standard output is held back until GetCapturedStdout returns it and restores the stream, so
    // nothing between the two may leave the test.
    testing::internal::CaptureStdout();
    runs.printStatistics();
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Average Function calls:                 3.00\n"), std::string::npos) << report;
    EXPECT_EQ(report.find(','), std::string::npos) << report;
}

TEST(DataFile, DimensionAboveTheLimitIsRefusedAtTheHeader)
{
    TempDir dir;
    const std::string path = dir.write("wide.dat", "5 1\n1 2 3 4 5 6\n");
    Dataset data;
    DataFileReport report;
    DataFileLayout layout;
    layout.maxDimension = 4;
    EXPECT_FALSE(readDataFile(path.c_str(), data, report, layout));
    EXPECT_EQ(report.dimension, 5);
    EXPECT_EQ(report.line, 1);
    EXPECT_EQ(data.count(), 0);
    // The limit is inclusive: 5 inputs pass at 5. The sixth number of the row is its target and is
    // not part of the point.
    layout.maxDimension = 5;
    EXPECT_TRUE(readDataFile(path.c_str(), data, report, layout));
    EXPECT_EQ(data.getXPoint(0), (Values{1, 2, 3, 4, 5}));
}

TEST(DataFile, ClassTargetsAreWholeNumbersBelowTheLimit)
{
    // Targets are judged by value but quoted as written: "1.0", "2e0" and "-0" pass, while 0x1.8p1
    // is 1.5 times 2, so 3, and is refused. In the third case the row's target stands on the line
    // after its input, and that line, 4, is reported.
    const struct {
        const char* text;
        long long line;       // 0: accepted
        std::string problem;
    } cases[] = {
        {"1 3\n0.5 0\n1 2\n2 1.0\n", 0, ""},
        {"1 2\n0.5 -0\n1 2e0\n", 0, ""},
        {"1 3\n0.5 0\n1\n2.5\n2 1\n", 4, "target 2.5 is not a class number"},
        {"1 2\n0.5 -1\n1 2\n", 2, "target -1 is not a class number"},
        {"1 2\n0.5 0\n1 3\n", 3, "target 3 is not a class number below 3"},
        {"1 2\n0.5 0\n1 1e300\n", 3, "target 1e300 is not a class number below 3"},
        {"1 2\n0.5 0\n1 0x1.8p1\n", 3, "target 0x1.8p1 is not a class number below 3"},
        {"1 2\n3 0\n-7 1\n", 0, ""},  // inputs are any number
    };
    TempDir dir;
    DataFileLayout layout;
    layout.classLimit = 3;
    for (const auto& c : cases) {
        const std::string path = dir.write("classes.dat", c.text);
        Dataset data;
        DataFileReport report;
        EXPECT_EQ(readDataFile(path.c_str(), data, report, layout), c.line == 0) << c.text;
        EXPECT_EQ(report.line, c.line) << c.text;
        EXPECT_EQ(report.problem, c.problem) << c.text;
        // A refusal leaves no rows behind, even when the first row was good.
        EXPECT_EQ(data.count() > 0, c.line == 0) << c.text;
    }
    // Without targets each row is its inputs alone, so 5.5 is accepted although the class limit is
    // still set.
    layout.targets = false;
    const std::string path = dir.write("rows.dat", "1 2\n5.5\n7\n");
    Dataset rows;
    DataFileReport report;
    ASSERT_TRUE(readDataFile(path.c_str(), rows, report, layout)) << report.problem;
    EXPECT_EQ(rows.getXPoint(0), Values{5.5});
}

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int k = 0; k < times; k++)
        all += text;
    return all;
}

// The last rows are appended as soon as the reader has read from the file:
// when it looks at the size, the file cannot hold what its header says.
TEST(DataFile, AFileThatGrowsWhileItIsReadIsReadWhole)
{
    // The header promises 310000 rows. At 4 bytes for the shortest row they need about 1240000
    // bytes, but the file starts with 1200009, so a size check made too early would refuse it.
    // Changed counts must keep that gap.
    const int early = 200000;
    const int late = 110000;
    TempDir dir;
    const std::string path =
        dir.write("growing.dat", "1 " + std::to_string(early + late) + "\n" + repeated("0.5 1\n", early));
    const std::string rest = repeated("2 3\n", late);
    const int events = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(events, 0);
    // The watch is set before the fork, so the reader's first access cannot slip by unseen. It
    // reports reads, not the opening of the file.
    ASSERT_GE(inotify_add_watch(events, path.c_str(), IN_ACCESS), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        pollfd read = {events, POLLIN, 0};
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        // The child waits at most 10 seconds for the first read, then appends everything in one
        // write; a short write counts as failure.
        const bool appended = poll(&read, 1, 10000) == 1 && fd >= 0 &&
                              write(fd, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
        // _exit leaves without flushing the output buffers copied from the parent, which would
        // otherwise be printed twice.
        _exit(appended ? 0 : 1);
    }
    Dataset data;
    DataFileReport report;
    // The result is only stored here, so that the child is waited for before an assertion can end
    // the test.
    const bool accepted = readDataFile(path.c_str(), data, report);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    close(events);
    // Checked before the result, since a failed append would leave the file short and the reader
    // right to refuse it.
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(accepted) << report.line << ": " << report.problem;
    EXPECT_EQ(data.count(), early + late);
    EXPECT_EQ(data.getXPoint(early - 1), Values{0.5});
    EXPECT_EQ(data.getYPoint(early + late - 1), 3.0);
}

}  // namespace
