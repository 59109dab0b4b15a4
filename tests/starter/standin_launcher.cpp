// Stands in for the launcher beside the starter under test: records how it was
// started in "launched.txt" next to itself and ends.
//   line 1: working folder   line 2: raw command line   then one argument per line
#include "ResultFile.h"
#include "platform.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

int main(int argc, char **argv)
{
    const std::string dir = platform::programDir();
    std::error_code ec;
    std::ostringstream out;
    out << std::filesystem::current_path(ec).u8string() << '\n' << platform::rawCommandLine() << '\n';
    for (int i = 1; i < argc; ++i)
        out << argv[i] << '\n';
    resultfile::write(std::filesystem::u8path(dir + "launched.txt"), out.str());
    return 0;
}
