// One number in printf's text, for the report's lines and the classes'.
#ifndef MLPTRAIN_FORMATTING_H
#define MLPTRAIN_FORMATTING_H

#include <string>

// printf's text of one number.
std::string formatted(const char* format, double value);

#endif
