/* The environment a started program records: for each of these variables
   "NAME=value" when it is set, "NAME" alone when it is not. SUITE_MARKER is
   one the suites set themselves and no user's own environment has. Plain C,
   also included from C++ (tests/support/RecordedEnvironment.h). */
#pragma once

#include <stdio.h>
#include <stdlib.h>

static const char *const standinVariables[] = {"HOME", "USER",     "LOGNAME",     "USERPROFILE",
                                               "TEMP", "USERNAME", "SUITE_MARKER"};
#define STANDIN_VARIABLE_COUNT (sizeof standinVariables / sizeof standinVariables[0])

/* The entries into `text`, each followed by `separator`; 0 when they do not fit. */
static inline int environmentText(char *text, size_t size, char separator)
{
    size_t used = 0;
    for (size_t i = 0; i < STANDIN_VARIABLE_COUNT; ++i) {
        const char *value = getenv(standinVariables[i]);
        const int n = value ? snprintf(text + used, size - used, "%s=%s%c", standinVariables[i], value, separator)
                            : snprintf(text + used, size - used, "%s%c", standinVariables[i], separator);
        if (n < 0 || (size_t)n >= size - used)
            return 0;
        used += (size_t)n;
    }
    return 1;
}
