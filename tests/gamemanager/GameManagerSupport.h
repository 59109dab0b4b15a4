#pragma once

#include "LogCapture.h"

#include "platform.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>
#include <string>

// A fresh folder "work" in a temporary folder, made the working folder for the
// life of the object; the temporary folder shows whatever leaks out of it.
class WorkingFolder
{
public:
    WorkingFolder() : m_previous(QDir::currentPath())
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("work"));
        QDir::setCurrent(m_dir.path() + QStringLiteral("/work"));
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    QString path() const { return QDir::currentPath(); }
    QString file(const QString &relative) const { return path() + QLatin1Char('/') + relative; }
    QString outside() const { return m_dir.path(); }
    // What the temporary folder holds besides "work".
    QStringList leaked() const
    {
        QStringList entries = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        entries.removeAll(QStringLiteral("work"));
        return entries;
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Serial numbers of a made-up machine whose first disk reports `disk`.
inline platform::testing::SerialSources machineWithDisk(const std::string &disk)
{
    platform::testing::SerialSources sources;
    sources.diskStatus = 0;
    sources.diskSerial = disk;
    sources.volumeC = 0x1A2B3C4D;
    sources.volumeCurrent = 0x1A2B3C4D;
    return sources;
}
