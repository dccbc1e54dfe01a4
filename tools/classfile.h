// The class file beside a data file, P.classes: the names of its targets'
// classes, for mlpdata and mlptrain.
#ifndef MLPTRAIN_TOOLS_CLASSFILE_H
#define MLPTRAIN_TOOLS_CLASSFILE_H

#include <string>
#include <vector>

// The class names of a data file's targets, which the data file, numbers
// only, cannot hold: mlpdata writes them beside the data file P, in
// P.classes, class k's name on line k + 1 as a network file writes a name
// (encodedName), and mlptrain takes P's targets as those classes.

std::string classFilePath(const std::string& dataPath);

std::string classFileText(const std::vector<std::string>& names);

// Reads dataPath's class file into names: false when there is none (names
// empty); throws a Failure (failure.h) naming the file and the line for a
// file that cannot be read, an empty one, a line that is no name or a name
// given twice.
bool readClassFile(const std::string& dataPath, std::vector<std::string>& names);

#endif
