/* Whom a stand-in runs as, in the form tests/support/UserRights.h writes:
   "uid=U euid=U gid=G egid=G groups=A,B", the groups in ascending order.
   POSIX only. */
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

static int ascending(const void *a, const void *b)
{
    const gid_t x = *(const gid_t *)a, y = *(const gid_t *)b;
    return x < y ? -1 : x > y;
}

/* The text into `text`; 0 when it cannot be had or does not fit. */
static int rightsText(char *text, size_t size)
{
    gid_t groups[1024];
    const int count = getgroups(1024, groups);
    if (count < 0)
        return 0;
    qsort(groups, (size_t)count, sizeof groups[0], ascending);
    int used = snprintf(text, size, "uid=%u euid=%u gid=%u egid=%u groups=", (unsigned)getuid(), (unsigned)geteuid(),
                        (unsigned)getgid(), (unsigned)getegid());
    for (int i = 0; i < count && used >= 0 && (size_t)used < size; ++i)
        used += snprintf(text + used, size - (size_t)used, i ? ",%u" : "%u", (unsigned)groups[i]);
    return used >= 0 && (size_t)used < size;
}
