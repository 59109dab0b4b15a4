/* Stands in for the game: writes its working folder, the command line it was
   handed whole and its arguments to "standin-record.txt" in its working folder,
   and before that its environment to "standin-environment.txt" (one entry a
   line, see standin_environment.h) and (POSIX) whom it runs as to
   "standin-rights.txt" there.
   With "--wait" as its only argument it just waits, to be found and ended. */
#include "standin_environment.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include "standin_rights.h"

static int writeRights(void)
{
    char rights[16384];
    if (!rightsText(rights, sizeof rights))
        return 0;
    FILE *out = fopen("standin-rights.txt.part", "wb");
    if (!out)
        return 0;
    fprintf(out, "%s\n", rights);
    return fclose(out) == 0 && rename("standin-rights.txt.part", "standin-rights.txt") == 0;
}
#endif

static int writeEnvironment(void)
{
    char text[32768];
    if (!environmentText(text, sizeof text, '\n'))
        return 0;
    FILE *out = fopen("standin-environment.txt.part", "wb");
    if (!out)
        return 0;
    fputs(text, out);
    if (fclose(out) != 0)
        return 0;
#ifdef _WIN32
    remove("standin-environment.txt"); /* rename() does not replace a file there */
#endif
    return rename("standin-environment.txt.part", "standin-environment.txt") == 0;
}

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--wait") == 0) {
        sleep(120);
        return 0;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 2;
#ifndef _WIN32
    if (!writeRights())
        return 5;
#endif
    if (!writeEnvironment())
        return 6;
    FILE *out = fopen("standin-record.txt.part", "wb");
    if (!out)
        return 3;
#ifdef _WIN32
    /* The Win32 backend hands the command line as it is, without the program
       name: the runtime then parses its first word as argv[0]. */
    const char *line = GetCommandLineA();
    const int first = 0;
#else
    const char *line = getenv("KESTREL_COMMAND_LINE");
    const int first = 1;
#endif
    fprintf(out, "%s\n%s\n", cwd, line ? line : "<unset>");
    for (int i = first; i < argc; ++i)
        fprintf(out, "%s\n", argv[i]);
    fclose(out);
#ifdef _WIN32
    remove("standin-record.txt"); /* rename() does not replace a file there */
#endif
    return rename("standin-record.txt.part", "standin-record.txt") == 0 ? 0 : 4;
}
