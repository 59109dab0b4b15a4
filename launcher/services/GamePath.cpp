/*
 * Turns a stored game folder ("/" followed by names) into a full path below the working folder,
 * and turns a chosen full path back into that stored form; any form isValid rejects comes out
 * empty.
 */
#include "GamePath.h"

#include "GameFolder.h"

#include <QDir>

namespace GamePath {

bool isValid(const QString &gamePath)
{
    return gamePath.startsWith(QLatin1Char('/')) && GameFolder::isRelativePathAllowed(gamePath.mid(1));
}

QString workingFolder()
{
    QString folder = QDir::currentPath();
    // Strips every trailing slash but keeps a lone "/" for the file system's root.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString full(const QString &gamePath)
{
    return isValid(gamePath) ? workingFolder() + gamePath : QString();
}

QString fromFolder(const QString &folder)
{
    QString root = workingFolder();
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QString chosen = QDir::cleanPath(folder);
    // Adding "/" to root keeps a sibling such as "/games2" from passing as inside "/games".
    if (!chosen.startsWith(root + QLatin1Char('/')))
        return QString();
    const QString relative = chosen.mid(root.size());
    return isValid(relative) ? relative : QString();
}

} // namespace GamePath
