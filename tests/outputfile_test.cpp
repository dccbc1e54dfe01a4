/*
 * Checks that output files appear under their final names complete or not at all, and that a
 * failure, a signal or a missing commit leaves no temporary file behind. Text goes to a temporary
 * file through write, and commitAll renames a group into place. To see the order of syncs and
 * renames, the program replaces fsync with its own function, which logs what it finds while a
 * shared pointer is set. Tests that need a dying process or a user without root rights run in a
 * forked child and judge it by its exit status.
 */
#include "outputfile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// Declared early because recordSync uses it ahead of its definition.
std::string names(const std::string& directory);

// What each fsync of the program found, while it is recorded: a file's
// path and size, a directory's path and names.
std::vector<std::string>* synced = nullptr;

void recordSync(int fd)
{
    char path[4096];
    // Linux keeps a link to the path of each open descriptor here. readlink adds no terminating
    // zero, so the name is built from the returned length.
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    struct stat info;
    if (length < 0 || fstat(fd, &info) != 0)
        return;
    const std::string name(path, static_cast<size_t>(length));
    // The size or the list of names is taken at the moment of the sync, which shows whether the
    // text or the rename came before it.
    synced->push_back(name + " " + (S_ISDIR(info.st_mode) ? names(name) : std::to_string(info.st_size)));
}

}  // namespace

// Takes the place of the C library's for the whole test program.
extern "C" int fsync(int fd)
{
    if (synced != nullptr)
        recordSync(fd);
    // Asks the kernel directly, because a call to fsync here would come back to this function.
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

// The names in a directory, in order, one blank between two.
std::string names(const std::string& directory)
{
    // The set sorts the names, since readdir promises no order.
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
    // Undoing means two different things: bringing back the old a when there was one, and removing
    // the new a when there was not.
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
        // A search from position 0 tests only the start of the list. A temporary file left over
        // from a, with a name starting "a.", would sort ahead of b and fail the check.
        EXPECT_EQ(names(dir.path("")).rfind(firstExisted ? "a b " : "b ", 0), 0u) << names(dir.path(""));
        rmdir(dir.path("b").c_str());
    }
}

TEST(OutputFile, ACommitPutsEveryFileInPlace)
{
    TempDir dir;
    dir.write("a", "old");
    {
        // The inner block ends both objects before the directory is listed, so their clean-up must
        // leave the committed files alone.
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
            // If the write fails, the child exits normally and the check for death by a signal
            // reports it.
            if (file.write("text"))
                raise(signal);
            // Ends the child without running destructors or the rest of the test program.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The parent must see a death by that very signal, so clean-up may not turn it into a
        // normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_EQ(names(dir.path("")), "");
    }
}

TEST(OutputFile, TheTextIsSyncedBeforeTheRenameAndTheRenameAfterIt)
{
    TempDir dir;
    std::vector<std::string> found;
    {
        OutputFile file(dir.path("out"));
        std::string problem;
        synced = &found;
        const bool done = file.write("new text") && commitAll({&file}, problem);
        // Stops recording before the assertion, which may leave the test while found, a local, is
        // about to disappear.
        synced = nullptr;
        ASSERT_TRUE(done) << problem;
    }
    // The path from the descriptor has no trailing slash, so the one that dir.path("") ends with
    // is cut off.
    const std::string directory = dir.path("").substr(0, dir.path("").size() - 1);
    // One sync for the temporary file, already holding the 8 bytes of "new text", then one for the
    // directory, already listing only the final name.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].rfind(dir.path("out."), 0), 0u) << found[0];
    EXPECT_EQ(found[0].substr(found[0].size() - 2), " 8") << found[0];
    EXPECT_EQ(found[1], directory + " out");
}

TEST(OutputFile, ASecondWriteReplacesTheFirst)
{
    TempDir dir;
    {
        OutputFile file(dir.path("out"));
        ASSERT_TRUE(file.write("first") && file.write("second"));
        EXPECT_EQ(readFile(file.pendingPath()), "second");
        // No blank means at most one name, so the first write's temporary file is not left beside
        // the second's.
        EXPECT_EQ(names(dir.path("")).find(' '), std::string::npos) << names(dir.path(""));
    }
    EXPECT_EQ(names(dir.path("")), "");
    OutputFile file(dir.path("out"));
    std::string problem;
    // The same object can be written and committed again after a commit.
    ASSERT_TRUE(file.write("first") && commitAll({&file}, problem) && file.write("second") &&
                commitAll({&file}, problem))
        << problem;
    EXPECT_EQ(readFile(dir.path("out")), "second");
    EXPECT_EQ(names(dir.path("")), "out");
}

// Runs check as a user who is not root: in a child that becomes nobody
// when the test runs as root. Skips when the child cannot.
void asUnprivileged(const std::function<bool()>& check)
{
    // Root passes the permission checks that the test depends on, so only another user can run it
    // directly.
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, it may not be changed.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        // Expectations failing in the child would not reach the parent, so the result travels as
        // the exit status: 0 held, 1 failed, 2 could not change user.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The skip returns from this function only; the caller's remaining checks still run.
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "the test runs as root and cannot become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OutputFile, AFileTheUserMayNotWriteIsRefused)
{
    TempDir dir;
    const std::string path = dir.write("readonly", "kept");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // With the directory open to everyone, the refusal can come only from the file's own mode.
    ASSERT_EQ(chmod(dir.path("").c_str(), 0777), 0);  // a new file could be made beside it
    asUnprivileged([&] {
        OutputFile file(path);
        return file.problem() == path + ": cannot write: Permission denied" && !file.write("new");
    });
    EXPECT_EQ(readFile(path), "kept");
    EXPECT_EQ(names(dir.path("")), "readonly");
}

TEST(OutputFile, APipeGivenTwiceCannotBeRead)
{
    TempDir dir;
    const std::string pipe = dir.path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.path("other").c_str(), 0600), 0);
    // The link gives the pipe a second path, so comparing names would not find that both are one
    // file.
    ASSERT_EQ(symlink(pipe.c_str(), dir.path("link").c_str()), 0);
    const std::string data = dir.write("data", "0 1\n1\n");
    bool same = false;
    EXPECT_EQ(readTwiceProblem(pipe, dir.path("link"), same),
              dir.path("link") + ": is a pipe or a device, which can be read only once, and is given as both files");
    EXPECT_TRUE(same);
    // The variable same is still true from the call before, so this also checks that it is reset.
    EXPECT_EQ(readTwiceProblem(pipe, dir.path("other"), same), "");
    EXPECT_FALSE(same);
    // A regular file may be given twice, as it can be read again; it is still reported as the
    // same.
    EXPECT_EQ(readTwiceProblem(data, data, same), "");
    EXPECT_TRUE(same);
    // A missing file is no problem at this point and counts as a different one.
    EXPECT_EQ(readTwiceProblem(data, dir.path("missing"), same), "");
    EXPECT_FALSE(same);
}

}  // namespace
