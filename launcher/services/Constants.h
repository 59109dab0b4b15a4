#pragma once

#include <QString>

// Program-wide names: the log folder (relative to the working folder), the
// starter's file name, the program's name and version, the single-instance mutex.
extern const QString logPath;
extern const QString starterName;
extern const QString appName;
extern const QString appVersion;
extern const QString mutexName;
