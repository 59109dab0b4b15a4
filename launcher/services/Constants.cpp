/*
 * Defines the program-wide names, taking the starter's file name, version and mutex name from
 * ProgramNames as Latin-1.
 */
#include "Constants.h"

#include "ProgramNames.h"

const QString logPath = QStringLiteral("./log");
const QString starterName = QString::fromLatin1(programs::starterFile);
const QString appName = QStringLiteral("kestrel_browser");
const QString appVersion = QString::fromLatin1(programs::launcherVersion);
const QString mutexName = QString::fromLatin1(programs::launcherMutex);
