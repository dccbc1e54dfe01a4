#ifndef MLPTRAIN_TESTS_ARGV_H
#define MLPTRAIN_TESTS_ARGV_H

#include <string>
#include <vector>

// A command line as main receives it: the program's name, then args. The
// pointers point into args, which must outlive them.
inline std::vector<char*> argvOf(const char* program, std::vector<std::string>& args)
{
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    return argv;
}

#endif
