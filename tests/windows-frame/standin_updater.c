/* Stands in for the self-update program: writes its working folder and its
   arguments, one a line, to "updater-record.txt" in its working folder. */
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 2;
    FILE *out = fopen("updater-record.txt.part", "w");
    if (!out)
        return 3;
    fprintf(out, "%s\n", cwd);
    for (int i = 1; i < argc; ++i)
        fprintf(out, "%s\n", argv[i]);
    fclose(out);
    return rename("updater-record.txt.part", "updater-record.txt") == 0 ? 0 : 4;
}
