// Stands in for the launcher beside the starter under test: records how it was
// started in "launched.txt" next to itself and ends.
//   line 1: working folder   line 2: raw command line   then one argument per line
#include "platform.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char **argv)
{
    const std::string dir = platform::programDir();
    std::error_code ec;
    const std::string temporary = dir + "launched.tmp";
    {
        std::ofstream out(std::filesystem::u8path(temporary), std::ios::binary);
        out << std::filesystem::current_path(ec).u8string() << '\n' << platform::rawCommandLine() << '\n';
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
    }
    // Renamed so that the test never reads a record half-written.
    std::filesystem::rename(std::filesystem::u8path(temporary), std::filesystem::u8path(dir + "launched.txt"), ec);
    return 0;
}
