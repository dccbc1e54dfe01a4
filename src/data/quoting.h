// Text from outside as messages show it: quoted, cut, control bytes as \xNN;
// a file's problem at its line.
#ifndef MLPTRAIN_QUOTING_H
#define MLPTRAIN_QUOTING_H

#include <cstddef>
#include <string>
#include <vector>

// Text from outside (file contents, file names, arguments) as messages show
// it: printable UTF-8 characters as they are, every other byte (control
// characters, broken sequences) as \xNN, so that no input can write escape
// sequences to the terminal.

// The characters of text as messages show them, one string each: a
// printable UTF-8 character, or a byte as \xNN.
std::vector<std::string> shownCharacters(const std::string& text);

// In single quotes, cut after 40 characters ("..." then marks the cut).
std::string quoted(const std::string& text);

// The first `shown` items quoted, "'a', 'b', 'c' and 2 more" after them.
std::string quotedList(const std::vector<std::string>& items, std::size_t shown);

// A file name in full, without quotes.
std::string shownName(const std::string& name);

// A problem with a file as messages say it: "NAME:LINE: PROBLEM" for one
// found on a line, "NAME: cannot read: PROBLEM" for one without a line (the
// system's reason).
std::string problemAt(const std::string& path, long long line, const std::string& problem);

#endif
