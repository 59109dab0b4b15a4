/* Stands in for the game: writes its working folder, the command line it was
   handed whole and its arguments to "standin-record.txt" in its working folder,
   and before that (POSIX) whom it runs as to "standin-rights.txt" there.
   With "--wait" as its only argument it just waits, to be found and ended. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>

static int ascending(const void *a, const void *b)
{
    const gid_t x = *(const gid_t *)a, y = *(const gid_t *)b;
    return x < y ? -1 : x > y;
}

/* "uid=U euid=U gid=G egid=G groups=A,B": the groups in ascending order. */
static int writeRights(void)
{
    gid_t groups[1024];
    const int count = getgroups(1024, groups);
    if (count < 0)
        return 0;
    qsort(groups, (size_t)count, sizeof groups[0], ascending);
    FILE *out = fopen("standin-rights.txt.part", "wb");
    if (!out)
        return 0;
    fprintf(out, "uid=%u euid=%u gid=%u egid=%u groups=", (unsigned)getuid(), (unsigned)geteuid(), (unsigned)getgid(),
            (unsigned)getegid());
    for (int i = 0; i < count; ++i)
        fprintf(out, i ? ",%u" : "%u", (unsigned)groups[i]);
    fprintf(out, "\n");
    return fclose(out) == 0 && rename("standin-rights.txt.part", "standin-rights.txt") == 0;
}
#endif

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
