#pragma once

// Whole-file reads and writes in plain C++ (no Qt), for the suites of the
// mingw builds and the stand-ins.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace plainfile {

// The whole content of the file; empty when it cannot be read.
inline std::string read(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool write(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return bool(out);
}

} // namespace plainfile
