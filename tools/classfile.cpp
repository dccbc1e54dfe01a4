// A data file's class names written one encoded name a line, and read back
// strictly.
#include "classfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "csv.h"
#include "failure.h"
#include "data/network.h"
#include "data/quoting.h"

std::string classFilePath(const std::string& dataPath)
{
    return dataPath + ".classes";
}

// Order is the only record of a class's number, so the names are written as given; an empty list
// gives an empty text, which readClassFile refuses.
std::string classFileText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += encodedName(name) + "\n";
    return text;
}

bool readClassFile(const std::string& dataPath, std::vector<std::string>& names)
{
    names.clear();
    const std::string path = classFilePath(dataPath);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Only an absent file means "no class names"; one that exists but cannot be opened must
        // not pass for that, so it throws.
        if (errno == ENOENT)
            return false;
        throw Failure{problemAt(path, 0, std::strerror(errno))};
    }
    std::set<std::string> seen;
    std::string line;
    for (long number = 1; std::getline(file, line); number++) {
        std::string name;
        std::string problem;
        // Duplicates are sought among decoded names, and only once decoding succeeds; otherwise
        // decodedName's own problem is the one reported.
        if (line.empty())
            problem = "an empty line, which names no class";
        else if (decodedName(line, name, problem) && !seen.insert(name).second)
            problem = "class " + quoted(name) + " is named twice";
        if (!problem.empty())
            throw Failure{placeIn(path, number) + problem};
        names.push_back(name);
    }
    require(!names.empty(), placeIn(path, 0) + "names no class");
    return true;
}
