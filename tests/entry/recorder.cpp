// Stand-in starter: records where and how it was started, then exits.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd))
        return 1;
    std::FILE *out = std::fopen("recorder.txt", "w");
    if (!out)
        return 1;
    std::fprintf(out, "cwd=%s\nargc=%d\n", cwd, argc);
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "arg=%s\n", argv[i]);
    std::fclose(out);
    return 0;
}
