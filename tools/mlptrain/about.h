// The about pairs of a network that mlptrain saves: the version, the command
// line, the options, the training file's checksum.
#ifndef MLPTRAIN_ABOUT_H
#define MLPTRAIN_ABOUT_H

#include <string>
#include <utility>
#include <vector>

#include "trainingdata.h"
#include "trainoptions.h"

// What a network saved by mlptrain records of how it was made (the about
// pairs of its file), for an audit or a rerun.

using AboutPairs = std::vector<std::pair<std::string, std::string>>;

// The argument as a POSIX shell reads it back: as it is when it is only
// letters, digits and -_./:=+,@%, else in single quotes, a quote in it as '\''.
std::string shellQuoted(const std::string& argument);

// The arguments shell-quoted and joined by blanks; cut, ending in "...",
// where it would be longer than a network file keeps a value.
std::string commandLineOf(int argc, char** argv);

// The training file as the pairs name it: its name, its patterns (the
// held-out ones among them) and the SHA-256 of its bytes, empty for a pipe
// or a device, whose bytes were read once and are gone.
struct TrainingFile {
    std::string path;
    long long patterns = 0;
    std::string sha256;
};

// The program's version, the command line, the options that shaped the fit
// (after a search: the combination it chose), the choice's pairs
// (selectModel's) and the training file. The seed of the run kept is not
// among them: save adds it.
AboutPairs aboutTheFit(const TrainOptions& options, Task task, const std::string& command, const AboutPairs& choice,
                       const TrainingFile& file);

#endif
