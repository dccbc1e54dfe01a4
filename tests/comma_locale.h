#ifndef MLPTRAIN_TESTS_COMMA_LOCALE_H
#define MLPTRAIN_TESTS_COMMA_LOCALE_H

#include <cstdlib>
#include <string>

#include "temp_dir.h"

// A locale whose decimal separator is a comma, built from the C library's
// sources into a directory of the test, so that no machine needs it
// installed: point LOCPATH at the returned directory (empty on failure).
constexpr const char* kCommaLocale = "de_DE.UTF-8";

inline std::string buildCommaLocale(const TempDir& dir)
{
    const std::string locales = dir.path("locales");
    const std::string command = "mkdir -p '" + locales + "' && localedef -i de_DE -f UTF-8 '" + locales + "/" +
                                kCommaLocale + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? locales : "";
}

#endif
