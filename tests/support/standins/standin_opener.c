/* Stands in for the desktop's opener (the browser or file manager): appends
   one line for each start to the file KESTREL_TEST_OPENER_RECORD names, whom
   it runs as (POSIX; "-" on Windows), the target it was handed and its
   environment (the entries of standin_environment.h), separated by TABs.
   Without that variable it does nothing. */
#include "standin_environment.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <io.h>
#else
#include "standin_rights.h"

#include <unistd.h>
#endif

int main(int argc, char **argv)
{
    const char *record = getenv("KESTREL_TEST_OPENER_RECORD");
    if (!record || !*record)
        return 0;
    char rights[16384] = "-";
#ifndef _WIN32
    if (!rightsText(rights, sizeof rights))
        return 2;
#endif
    char environment[16384];
    if (!environmentText(environment, sizeof environment, '\t'))
        return 5;
    char line[32768];
    /* The environment's last TAB becomes the line's end. */
    const int length =
        snprintf(line, sizeof line, "%s\t%s\t%s", rights, argc == 2 ? argv[1] : "<not one argument>", environment);
    if (length <= 0 || (size_t)length >= sizeof line)
        return 3;
    line[length - 1] = '\n';
    /* One write in append mode: lines of openers started at once stay whole. */
#ifdef _WIN32
    const int fd = _open(record, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, 0666);
    const int ok = fd >= 0 && _write(fd, line, (unsigned)length) == length;
    if (fd >= 0)
        _close(fd);
#else
    const int fd = open(record, O_WRONLY | O_APPEND);
    const int ok = fd >= 0 && write(fd, line, (size_t)length) == length;
    if (fd >= 0)
        close(fd);
#endif
    return ok ? 0 : 4;
}
