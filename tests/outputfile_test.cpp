#include "outputfile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <set>
#include <string>

#include "temp_dir.h"

namespace {

// The names in a directory, in order, one blank between two.
std::string names(const std::string& directory)
{
    std::set<std::string> found;
    DIR* dir = opendir(directory.c_str());
    while (const dirent* entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            found.insert(entry->d_name);
    closedir(dir);
    std::string all;
    for (const std::string& name : found)
        all += (all.empty() ? "" : " ") + name;
    return all;
}

TEST(OutputFile, AFailedCommitBringsBackWhatItReplacedAndRemovesWhatItMade)
{
    for (bool firstExisted : {false, true}) {
        TempDir dir;
        if (firstExisted)
            dir.write("a", "old");
        OutputFile a(dir.path("a"));
        OutputFile b(dir.path("b"));
        ASSERT_TRUE(a.write("new a"));
        ASSERT_TRUE(b.write("new b"));
        // b's place is taken after it was checked: its rename fails after a's.
        ASSERT_EQ(mkdir(dir.path("b").c_str(), 0700), 0);
        std::string problem;
        EXPECT_FALSE(commitAll({&a, &b}, problem));
        EXPECT_EQ(problem, dir.path("b") + ": cannot write: Is a directory");
        EXPECT_EQ(readFile(dir.path("a")), firstExisted ? "old" : "");
        EXPECT_EQ(names(dir.path("")).rfind(firstExisted ? "a b " : "b ", 0), 0u) << names(dir.path(""));
        rmdir(dir.path("b").c_str());
    }
}

TEST(OutputFile, ACommitPutsEveryFileInPlace)
{
    TempDir dir;
    dir.write("a", "old");
    {
        OutputFile a(dir.path("a"));
        OutputFile b(dir.path("b"));
        std::string problem;
        ASSERT_TRUE(a.write("new a") && b.write("new b") && commitAll({&a, &b}, problem)) << problem;
    }
    EXPECT_EQ(readFile(dir.path("a")), "new a");
    EXPECT_EQ(readFile(dir.path("b")), "new b");
    EXPECT_EQ(names(dir.path("")), "a b");
}

TEST(OutputFile, ASignalLeavesNoTemporaryFile)
{
    for (int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        const pid_t child = fork();
        if (child == 0) {
            OutputFile file(dir.path("out"));
            if (file.write("text"))
                raise(signal);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_EQ(names(dir.path("")), "");
    }
}

}  // namespace
