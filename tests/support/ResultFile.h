#pragma once

// A result handed from a started program to the test through a file. Plain
// C++ (no Qt), so the suites of the mingw builds and the stand-ins use it too.
//
// The writer writes beside the file and renames it into place, so the file
// never exists half-written. The reader still retries the open: on Windows the
// renaming process holds the file for a moment after the rename, and an open
// in that moment fails (a sharing violation) although the file exists.

#include "Patience.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace resultfile {

inline bool write(const std::filesystem::path &path, const std::string &text)
{
    std::filesystem::path temporary = path;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

// The whole text of the file once it exists, opens and holds something;
// nothing when that has not happened within `timeout` (by default for as
// long as the suite may wait).
inline std::optional<std::string> waitFor(const std::filesystem::path &path,
                                          std::chrono::milliseconds timeout = patience::left())
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::ifstream in(path, std::ios::binary);
        if (in.is_open()) {
            std::ostringstream text;
            text << in.rdbuf();
            if (!text.str().empty())
                return text.str();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace resultfile
