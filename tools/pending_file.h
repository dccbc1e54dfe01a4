#ifndef MLPTRAIN_TOOLS_PENDING_FILE_H
#define MLPTRAIN_TOOLS_PENDING_FILE_H

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

// A write that fails, with the message that follows "PROGRAM: ".
struct Failure {
    std::string message;
};

// A file written to a temporary file beside its path and renamed into place
// only by commit(), so a failure never leaves a partial file; the temporary
// file goes with the object unless committed.
class PendingFile {
public:
    explicit PendingFile(std::string path) : path_(std::move(path)), temp_(path_ + ".XXXXXX") {}
    ~PendingFile()
    {
        if (opened_ && !committed_)
            std::remove(temp_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void write(const std::string& text)
    {
        const int fd = mkstemp(&temp_[0]);
        if (fd < 0)
            fail(errno);
        opened_ = true;
        FILE* file = fdopen(fd, "w");
        if (file == nullptr) {
            const int error = errno;
            close(fd);
            fail(error);
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        const int error = errno;
        if (std::fclose(file) != 0 || !written)
            fail(written ? errno : error);
    }
    void commit()
    {
        if (std::rename(temp_.c_str(), path_.c_str()) != 0)
            fail(errno);
        committed_ = true;
    }
    // Where the text is until commit().
    const std::string& tempPath() const { return temp_; }

private:
    [[noreturn]] void fail(int error) const { throw Failure{path_ + ": cannot write: " + std::strerror(error)}; }

    std::string path_;
    std::string temp_;
    bool opened_ = false;
    bool committed_ = false;
};

#endif
