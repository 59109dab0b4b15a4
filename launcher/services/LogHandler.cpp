#include "LogHandler.h"

#include "Constants.h"
#include "GameFolder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>
#include <QTime>

#include <array>

QString formatLogLine(const QString &message)
{
    // The message goes in last, so a "%1" inside it stays as it is.
    return QStringLiteral("[%1 - (%2)]: \t%3")
        .arg(QTime::currentTime().toString(Qt::TextDate))
        .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")))
        .arg(message);
}

namespace {
// "log/debug.txt" and its siblings, below the one log folder name.
QString inLogFolder(const char *name)
{
    return QDir::cleanPath(logPath + QLatin1Char('/') + QLatin1String(name));
}
} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context)
    // Indexed by QtMsgType: debug, warning, critical, fatal, info.
    static const std::array<QString, 5> logFiles = {inLogFolder("debug.txt"), inLogFolder("warning.txt"),
                                                    inLogFolder("critical.txt"), inLogFolder("fatal.txt"),
                                                    inLogFolder("info.txt")};
    static QMutex lock;

    const auto index = static_cast<std::size_t>(type);
    if (index >= logFiles.size())
        return;
    const QString line = formatLogLine(message);

    QMutexLocker locker(&lock);
    // The launcher may run elevated: the file is opened relative to the log
    // folder's handle, never through a link, and never when it has another name.
    const GameFolder folder(QDir::currentPath());
    QFile file;
    if (!folder.openForAppending(folder.root() + QLatin1Char('/') + logFiles[index], file))
        return;
    QTextStream stream(&file);
    stream << line << '\n';
    stream.flush();
    file.close();
}
