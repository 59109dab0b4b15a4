#pragma once

#include <QString>

// Start-up protocol values shared by main and the windows.
extern const QString logPath;
extern const QString starterName;
extern const QString appName;
extern const QString appVersion;
extern const QString mutexName;
