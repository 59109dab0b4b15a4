#pragma once

// The platform layer's record of the processes it started (test builds,
// KESTREL_START_LOG): one line per start, written before the process is
// created, so a start that is not there never happened. Plain C++ (no Qt).

#include "PlainFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace startlog {

struct Entry
{
    std::string program;
    std::string commandLine; // the whole command line the child got
    std::string workDir;
    std::string rights; // "own" or "invoking user"
};

inline std::vector<Entry> read(const std::filesystem::path &path)
{
    std::vector<Entry> entries;
    const std::string text = plainfile::read(path);
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> fields;
        for (std::size_t at = from;;) {
            const std::size_t tab = text.find('\t', at);
            if (tab == std::string::npos || tab >= end) {
                fields.push_back(text.substr(at, end - at));
                break;
            }
            fields.push_back(text.substr(at, tab - at));
            at = tab + 1;
        }
        fields.resize(4);
        entries.push_back({fields[0], fields[1], fields[2], fields[3]});
        from = end + 1;
    }
    return entries;
}

// The starts of that program (compared as the caller handed it over).
inline std::vector<Entry> startsOf(const std::filesystem::path &path, const std::string &program)
{
    std::vector<Entry> found;
    for (const Entry &entry : read(path)) {
        if (entry.program == program)
            found.push_back(entry);
    }
    return found;
}

} // namespace startlog
