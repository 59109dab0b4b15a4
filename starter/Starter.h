// The starter's flow, shared by the Windows and the Linux program.
#pragma once

#include "ProgramNames.h"

#include <string>

namespace starter {

using programs::launcherFile;
// The launcher's command-line parameter.
inline constexpr const char *launcherParameter = programs::runParameter;
// Created and deleted again to learn whether the starter's folder is writable.
inline constexpr char probeFile[] = "Rk7vQz2LmX9pTd4WnB6sH";
inline constexpr char logFileName[] = "starter.txt";

using programs::launcherMutex;
using programs::starterMutex;
using programs::updaterMutex;

// Milliseconds between two looks at the self-update program's mutex.
inline constexpr int updaterPauseMs = 250;

// Runs the whole start; the result is the exit code, always 0.
int run();

// Appends one line "[h:m:s]<TAB>message<CR LF>" to the current log file.
void writeLog(const std::string &message);

} // namespace starter
