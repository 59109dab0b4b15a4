#include "Constants.h"

const QString logPath = QStringLiteral("./log");
const QString starterName = QStringLiteral("kestrel-starter.exe");
const QString appName = QStringLiteral("kestrel_browser");
const QString appVersion = QStringLiteral("2.1");
const QString mutexName = QStringLiteral("kestrel_program");
