// The built program on the files under tests/data: stdout, stderr and the
// exit status compared exactly. The .out files were recorded from a plain
// build whose iterations were checked against a literal transcription of
// the arithmetic; any change of a byte is a regression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

const std::string kProgram = MLPTRAIN_BINARY;
const std::string kData = TEST_DATA_DIR "/";

struct GoldenCase {
    const char* name;
    const char* train;
    const char* test;
};

void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, PrintsTheRecordedBytesEveryTime)
{
    const GoldenCase& c = GetParam();
    const std::string expected = readFile(kData + c.name + ".out");
    ASSERT_FALSE(expected.empty());
    for (int run = 0; run < 2; run++) {
        const RunResult result = runProgram(kProgram, {kData + c.train, kData + c.test});
        EXPECT_EQ(result.out, expected) << "run " << run;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Data, GoldenRun,
                         testing::Values(GoldenCase{"xor", "xor.dat", "xor.dat"},
                                         GoldenCase{"linear3", "linear3.train", "linear3.test"},
                                         GoldenCase{"wide16", "wide16.train", "wide16.test"}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Program, ArgumentsAfterTheSecondAreIgnored)
{
    const RunResult result = runProgram(kProgram, {kData + "xor.dat", kData + "xor.dat", "extra"});
    EXPECT_EQ(result.out, readFile(kData + "xor.out"));
    EXPECT_EQ(result.status, 0);
}

TEST(Program, FewerThanTwoArgumentsGiveTheUsage)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {kData + "xor.dat"}}) {
        const RunResult result = runProgram(kProgram, args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "usage: mlptrain TRAIN_FILE TEST_FILE\n");
        EXPECT_EQ(result.status, 2);
    }
}

}  // namespace
