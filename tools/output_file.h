#ifndef MLPTRAIN_TOOLS_OUTPUT_FILE_H
#define MLPTRAIN_TOOLS_OUTPUT_FILE_H

#include <string>
#include <vector>

// A failure of a tool, with the message that follows "PROGRAM: ".
struct Failure {
    std::string message;
};

// One output of a tool, written so that a failure never leaves part of it.
//
// A free name or a regular file is written to a temporary file beside it,
// which commitAll renames into place: a new file gets the permissions of
// any new file (0666 less the umask), a replaced one keeps its mode. A
// symbolic link is followed, so its target is replaced and the link stays.
// A device or a FIFO is not replaced but written directly at commit, as a
// shell's ">" would; a directory is refused. The temporary file goes when
// the object goes uncommitted, and on SIGINT or SIGTERM.
class OutputFile {
public:
    // Throws Failure when the path cannot be written.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Throws Failure when the path names the same file as `input`.
    void refuseToReplace(const std::string& input) const;
    // Throws Failure when the text cannot be written.
    void write(const std::string& text);
    // Where what write() wrote can be read before the commit; empty for a
    // device or a FIFO, which only the commit writes.
    const std::string& pendingPath() const { return temp_; }

private:
    friend void commitAll(const std::vector<OutputFile*>& files);
    void keepOld();
    void rename();
    void writeDirectly() const;
    void restore() noexcept;
    void dropOld() noexcept;
    [[noreturn]] void fail(int error) const;

    std::string path_;     // as given, for messages
    std::string target_;   // the file written: path_ with its links followed
    std::string temp_;     // the temporary file, once write() made it
    std::string old_;      // a second link to the file replaced, during the commit
    std::string text_;     // what a direct write writes
    unsigned mode_ = 0;    // permissions of the file put in place
    bool direct_ = false;  // a device or a FIFO, written at commit
    bool existed_ = false; // the target was a regular file
    bool renamed_ = false; // the temporary file is in place
};

// Puts every file in place, or none: a failure undoes what it had done
// (a replaced file comes back) and throws Failure.
void commitAll(const std::vector<OutputFile*>& files);

// Writes text to standard output; throws Failure when it cannot.
void writeStdout(const std::string& text);

#endif
