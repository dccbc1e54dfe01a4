// The temporary file synced and renamed into place, links followed, a failed
// commit undone, and the signal handler that removes what is pending.
#include "outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "data/quoting.h"

namespace {

// Links followed before a path is taken as a loop, as the kernel does.
constexpr int kMaxLinks = 40;
// The files that a signal must not leave behind: temporary files and the
// links kept to replaced files.
constexpr int kMaxPending = 16;
const char* volatile pending[kMaxPending];

extern "C" void removePendingAndStop(int signal)
{
    for (const char* volatile& path : pending)
        if (path != nullptr)
            unlink(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The string must not change while it is tracked: the handler reads it.
void track(const std::string& path)
{
    static bool installed = false;
    if (!installed) {
        std::signal(SIGINT, removePendingAndStop);
        std::signal(SIGTERM, removePendingAndStop);
        installed = true;
    }
    for (const char* volatile& slot : pending) {
        if (slot == nullptr) {
            slot = path.c_str();
            return;
        }
    }
}

void untrack(const std::string& path)
{
    for (const char* volatile& slot : pending)
        if (slot == path.c_str())
            slot = nullptr;
}

mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a new file can be made in the directory; errno says why not.
bool directoryWritable(const std::string& directory)
{
    struct stat info;
    if (stat(directory.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return access(directory.c_str(), W_OK | X_OK) == 0;
}

// The path with its symbolic links followed to what they lead to, which
// need not exist yet. Returns false with errno set when it cannot be.
bool followLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop <= kMaxLinks; hop++) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char link[4096];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) == sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(link, static_cast<size_t>(length));
        target = next[0] == '/' ? next : directoryOf(target) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// Puts a directory's entries on the disk, so that a rename in it survives
// a power loss. A file system that cannot sync a directory has nothing to
// put there (EINVAL).
bool syncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Whether both paths name one existing file; `info` then holds the file's
// status.
bool sameFile(const std::string& a, const std::string& b, struct stat& info)
{
    struct stat first;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &info) == 0 && first.st_dev == info.st_dev &&
           first.st_ino == info.st_ino;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path)
{
    if (!followLinks(path_, target_)) {
        fail(errno);
        return;
    }
    struct stat info;
    if (lstat(target_.c_str(), &info) != 0) {
        if (errno != ENOENT || !directoryWritable(directoryOf(target_)))
            fail(errno);
        mode_ = 0666 & ~currentUmask();
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        fail(EISDIR);
        return;
    }
    // The rename would replace a file that the user may not write, as
    // opening it for writing would not.
    if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        return;
    }
    direct_ = !S_ISREG(info.st_mode);
    existed_ = !direct_;
    mode_ = info.st_mode & 07777;
}

OutputFile::~OutputFile()
{
    if (!temp_.empty() && !renamed_)
        unlink(temp_.c_str());
    untrack(temp_);
    dropOld();
}

bool OutputFile::refuseToReplace(const std::string& input)
{
    if (!problem_.empty())
        return false;
    if (sameFile(input, target_)) {
        problem_ = shownName(path_) + ": is the input file; nothing is written over it";
        return false;
    }
    return true;
}

bool OutputFile::write(const std::string& text)
{
    if (!problem_.empty())
        return false;
    if (direct_) {
        text_ = text;
        return true;
    }
    dropTemp();
    std::string name = target_ + ".XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0)
        return fail(errno);
    temp_ = name;
    track(temp_);
    // On the disk before the rename, so that a power loss after it finds
    // the whole text.
    const bool written = fchmod(fd, mode_) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written)
        return fail(written ? errno : error);
    return true;
}

// A write after a commit replaces what the commit put in place.
void OutputFile::dropTemp() noexcept
{
    if (temp_.empty())
        return;
    if (renamed_)
        existed_ = true;
    else
        unlink(temp_.c_str());
    renamed_ = false;
    untrack(temp_);
    temp_.clear();
}

void OutputFile::keepOld()
{
    if (!existed_ || direct_)
        return;
    const std::string name = temp_ + ".old";
    // Without hard links the replaced file cannot come back; it is
    // replaced all the same, as a plain rename would.
    if (link(target_.c_str(), name.c_str()) != 0)
        return;
    old_ = name;
    track(old_);
}

bool OutputFile::rename()
{
    if (direct_)
        return true;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        return fail(errno);
    renamed_ = true;
    return syncDirectory(directoryOf(target_)) || fail(errno);
}

bool OutputFile::writeDirectly()
{
    if (!direct_)
        return true;
    const int fd = open(target_.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return fail(errno);
    const bool written = writeAll(fd, text_);
    const int error = errno;
    if (close(fd) != 0 || !written)
        return fail(written ? errno : error);
    return true;
}

void OutputFile::restore() noexcept
{
    if (!renamed_)
        return;
    if (!old_.empty() && std::rename(old_.c_str(), target_.c_str()) == 0) {
        untrack(old_);
        old_.clear();
    } else if (!existed_) {
        unlink(target_.c_str());
    }
    renamed_ = false;
}

void OutputFile::dropOld() noexcept
{
    if (old_.empty())
        return;
    unlink(old_.c_str());
    untrack(old_);
    old_.clear();
}

bool OutputFile::fail(int error)
{
    if (problem_.empty())
        problem_ = shownName(path_) + ": cannot write: " + std::strerror(error);
    return false;
}

bool commitAll(const std::vector<OutputFile*>& files, std::string& problem)
{
    problem.clear();
    for (OutputFile* file : files) {
        if (!file->problem().empty()) {
            problem = file->problem();
            return false;
        }
    }
    for (OutputFile* file : files)
        file->keepOld();
    bool done = true;
    for (OutputFile* file : files)
        done = done && file->rename();
    for (OutputFile* file : files)
        done = done && file->writeDirectly();
    if (!done) {
        for (OutputFile* file : files) {
            if (problem.empty() && !file->problem().empty())
                problem = file->problem();
            file->restore();
        }
    }
    for (OutputFile* file : files)
        file->dropOld();
    return done;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat info;
    return sameFile(a, b, info);
}

std::string readTwiceProblem(const std::string& first, const std::string& second, bool& same)
{
    struct stat info;
    same = sameFile(first, second, info);
    if (!same || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode)))
        return "";
    return shownName(second) + ": is a pipe or a device, which can be read only once, and is given as both files";
}

bool writeStdout(const std::string& text, std::string& problem)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    problem = stdoutProblem(errno);
    return false;
}

std::string stdoutProblem(int error)
{
    return std::string("cannot write the output: ") + (error != 0 ? std::strerror(error) : "write error");
}
