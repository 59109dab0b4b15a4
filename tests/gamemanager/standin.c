/* Stands in for the game: writes its working folder, the command line it was
   handed whole and its arguments to "standin-record.txt" in its working folder.
   With "--wait" as its only argument it just waits, to be found and ended. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--wait") == 0) {
        sleep(120);
        return 0;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 2;
    FILE *out = fopen("standin-record.txt.part", "w");
    if (!out)
        return 3;
    const char *line = getenv("KESTREL_COMMAND_LINE");
    fprintf(out, "%s\n%s\n", cwd, line ? line : "<unset>");
    for (int i = 1; i < argc; ++i)
        fprintf(out, "%s\n", argv[i]);
    fclose(out);
    return rename("standin-record.txt.part", "standin-record.txt") == 0 ? 0 : 4;
}
