#pragma once

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// Every path under `root`, links not followed, with each file's content and
// write state and each link's target: equal snapshots mean nothing changed.
inline QStringList folderSnapshot(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = path.mid(root.size() + 1);
        if (info.isSymLink()) {
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(path);
            line += QStringLiteral(" = ") +
                    QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll().toHex() : "<unread>") +
                    QStringLiteral(" @") + QString::number(info.lastModified().toSecsSinceEpoch()) +
                    (info.permissions() & QFile::WriteOwner ? QString() : QStringLiteral(" ro"));
        }
        out << line;
    }
    out.sort();
    return out;
}
