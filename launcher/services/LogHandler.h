#pragma once

#include <QString>
#include <QtGlobal>

// Appends every message as one line to log/<severity>.txt under the working folder.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The line as written, without its line feed (exposed for tests).
QString formatLogLine(const QString &message);
