#ifndef MLPTRAIN_TESTS_TEMP_DIR_H
#define MLPTRAIN_TESTS_TEMP_DIR_H

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// A private directory for the files one test writes, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/mlptrain-test-XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~TempDir()
    {
        const std::string command = "rm -rf '" + path_ + "'";
        if (!path_.empty())
            (void)std::system(command.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes text into a file of the directory and returns its path.
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string file = path(name);
        std::ofstream(file) << text;
        return file;
    }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A saved network's text before its about pairs, which say how it was made.
inline std::string networkPart(const std::string& network)
{
    return network.substr(0, network.find("\nabout ") + 1);
}

// A saved network's text without its about pairs' command line, which
// names the run's own files and options.
inline std::string withoutCommandLine(const std::string& network)
{
    const size_t start = network.find("\ncommand ");
    if (start == std::string::npos)
        return network;
    return network.substr(0, start) + network.substr(network.find('\n', start + 1));
}

#endif
