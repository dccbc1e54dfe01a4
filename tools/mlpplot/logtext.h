// The small text tests and splits that mlpplot reads log lines with.
#ifndef MLPTRAIN_TOOLS_MLPPLOT_LOGTEXT_H
#define MLPTRAIN_TOOLS_MLPPLOT_LOGTEXT_H

#include <string>
#include <vector>

// The pieces of a log's lines that mlpplot reads.

inline bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

inline bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The words of text, split at runs of blanks.
inline std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    for (size_t start = text.find_first_not_of(' '); start != std::string::npos;
         start = text.find_first_not_of(' ', start)) {
        const size_t end = text.find(' ', start);
        words.push_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

#endif
