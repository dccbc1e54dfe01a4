// OutputFile: a program's output file written whole or not at all, put in
// place by a rename; stdout's writes.
#ifndef MLPTRAIN_OUTPUTFILE_H
#define MLPTRAIN_OUTPUTFILE_H

#include <string>
#include <vector>

// One output file of a program, written so that a failure never leaves part
// of it.
//
// A free name or a regular file is written to a temporary file beside it,
// which commitAll renames into place: a new file gets the permissions of
// any new file (0666 less the umask), a replaced one keeps its mode. A
// symbolic link is followed, so its target is replaced and the link stays.
// A device or a FIFO is not replaced but written directly at commit, as a
// shell's ">" would; a directory, and an existing file that the user may
// not write, are refused as such a ">" refuses them. The temporary file is
// on the disk before the rename and the rename after it (both are synced),
// so that a power loss leaves the old file or the new one. The temporary
// file goes when the object goes uncommitted, and on SIGINT or SIGTERM (the
// first use installs handlers for both that remove it and then end the
// program).
//
// Nothing throws: an operation that fails returns false, and problem()
// says why ("PATH: cannot write: REASON"); every later one then fails too.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Empty while nothing has failed.
    const std::string& problem() const { return problem_; }
    // Fails when the path names the same file as `input`.
    bool refuseToReplace(const std::string& input);
    // A second write replaces what the first wrote.
    bool write(const std::string& text);
    // Where what write() wrote can be read before the commit; empty for a
    // device or a FIFO, which only the commit writes.
    const std::string& pendingPath() const { return temp_; }

private:
    friend bool commitAll(const std::vector<OutputFile*>& files, std::string& problem);
    void dropTemp() noexcept;
    void keepOld();
    bool rename();
    bool writeDirectly();
    void restore() noexcept;
    void dropOld() noexcept;
    bool fail(int error);

    std::string path_;     // as given, for messages
    std::string target_;   // the file written: path_ with its links followed
    std::string temp_;     // the temporary file, once write() made it
    std::string old_;      // a second link to the file replaced, during the commit
    std::string text_;     // what a direct write writes
    std::string problem_;  // the first failure
    unsigned mode_ = 0;    // permissions of the file put in place
    bool direct_ = false;  // a device or a FIFO, written at commit
    bool existed_ = false; // the target was a regular file
    bool renamed_ = false; // the temporary file is in place
};

// Puts every file in place, or none: a failure undoes what the commit had
// done (a replaced file comes back) and returns false with the problem.
bool commitAll(const std::vector<OutputFile*>& files, std::string& problem);

// Whether both paths name one existing file (the same device and inode,
// links followed).
bool sameFile(const std::string& a, const std::string& b);

// Why the two paths cannot both be read, one after the other: they name
// one FIFO, socket or character device, which the first reading uses up,
// so that the second would wait for ever ("PATH: is a pipe or a device,
// which can be read only once, and is given as both files"); empty when
// they can, as the same regular file can. `same` is set to sameFile's
// answer, from the same look at the files.
std::string readTwiceProblem(const std::string& first, const std::string& second, bool& same);

// Writes text to standard output; false, with the problem, when it cannot.
bool writeStdout(const std::string& text, std::string& problem);

// "cannot write the output: REASON", the reason errno's `error`; 0 when
// unknown.
std::string stdoutProblem(int error);

#endif
