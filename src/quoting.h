#ifndef MLPTRAIN_QUOTING_H
#define MLPTRAIN_QUOTING_H

#include <string>

// Text from outside (file contents, file names, arguments) as messages show
// it: every byte that is not printable ASCII as \xNN, so that no input can
// write escape sequences to the terminal.

// In single quotes, cut after 40 characters ("..." then marks the cut).
std::string quoted(const std::string& text);

// A file name in full, without quotes.
std::string shownName(const std::string& name);

// A problem with a file as messages say it: "NAME:LINE: PROBLEM" for one
// found on a line, "NAME: cannot read: PROBLEM" for one without a line (the
// system's reason).
std::string problemAt(const std::string& path, long long line, const std::string& problem);

#endif
