// Stand-in starter: records where and how it was started, then exits.
#include "ResultFile.h"

#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd))
        return 1;
    std::string text = std::string("cwd=") + cwd + "\nargc=" + std::to_string(argc) + "\n";
    for (int i = 1; i < argc; ++i)
        text += std::string("arg=") + argv[i] + "\n";
    return resultfile::write("recorder.txt", text) ? 0 : 1;
}
