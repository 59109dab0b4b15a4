#include "GameFolder.h"

#include "platform.h"

#include <QDir>
#include <QStringList>
#include <qplatformdefs.h>

#include <algorithm>

namespace {

std::string nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

bool isReservedDeviceName(const QString &name)
{
    QString base = name.left(name.indexOf(QLatin1Char('.'))).toUpper();
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const QChar last = base.at(3);
        return (last >= QLatin1Char('0') && last <= QLatin1Char('9')) || last == QChar(0x00B9) ||
               last == QChar(0x00B2) || last == QChar(0x00B3);
    }
    return false;
}

} // namespace

GameFolder::NewFile::NewFile(const GameFolder &folder, const QString &path, bool executable)
    : QFile(path), m_path(path), m_root(folder.root()), m_executable(executable)
{
}

bool GameFolder::NewFile::open(OpenMode mode)
{
    if (isOpen())
        close();
    if (!GameFolder(m_root).remove(m_path))
        return false;
    const int fd = platform::createExclusive(nativePath(m_path), m_executable);
    if (fd < 0)
        return false;
    if (!QFile::open(fd, mode | QIODevice::WriteOnly, AutoCloseHandle)) {
        QT_CLOSE(fd);
        return false;
    }
    return true;
}

void GameFolder::NewFile::close()
{
    QFile::close();
    setFileName(m_path);
}

GameFolder::GameFolder(const QString &root) : m_root(root)
{
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
}

bool GameFolder::isNameAllowed(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return !isReservedDeviceName(name);
}

bool GameFolder::isRelativePathAllowed(const QString &relative)
{
    const QStringList names = relative.split(QLatin1Char('/'));
    return std::all_of(names.cbegin(), names.cend(), isNameAllowed);
}

GameFolder::Kind GameFolder::kind(const QString &path)
{
    switch (platform::pathKind(nativePath(path))) {
    case platform::PathKind::Missing:
        return Kind::Missing;
    case platform::PathKind::File:
        return Kind::File;
    case platform::PathKind::Folder:
        return Kind::Folder;
    case platform::PathKind::Link:
        return Kind::Link;
    case platform::PathKind::Other:
        break;
    }
    return Kind::Other;
}

QString GameFolder::temporaryPath(const QString &target)
{
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    const QString name = target.mid(slash + 1);
    return target.left(slash + 1) + QStringLiteral(".~%1.part").arg(qHash(name), 8, 16, QLatin1Char('0'));
}

bool GameFolder::isBelow(const QString &path) const
{
    if (!path.startsWith(m_root + QLatin1Char('/')))
        return false;
    const QStringList names = path.mid(m_root.size() + 1).split(QLatin1Char('/'));
    return std::none_of(names.cbegin(), names.cend(), [](const QString &name) {
        return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
    });
}

bool GameFolder::ancestorsAreFolders(const QString &path) const
{
    for (int slash = path.indexOf(QLatin1Char('/'), m_root.size() + 1); slash > 0;
         slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        switch (kind(path.left(slash))) {
        case Kind::Folder:
            continue;
        case Kind::Missing:
            return true; // nothing below it exists either
        default:
            return false;
        }
    }
    return true;
}

bool GameFolder::isSafe(const QString &path) const
{
    return isBelow(path) && ancestorsAreFolders(path) && kind(path) != Kind::Link;
}

bool GameFolder::makeFolders(const QString &path, bool replaceLast) const
{
    // The root itself is taken as it stands (it may be a link); a missing
    // one is made, as a fresh install needs.
    if (!isBelow(path) || (kind(m_root) == Kind::Missing && !QDir().mkpath(m_root)))
        return false;
    for (int slash = path.indexOf(QLatin1Char('/'), m_root.size() + 1);;
         slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        const bool last = slash < 0;
        const QString element = last ? path : path.left(slash);
        Kind found = kind(element);
        if (last && replaceLast && found != Kind::Folder && found != Kind::Missing) {
            if (!platform::removeEntry(nativePath(element)))
                return false;
            found = Kind::Missing;
        }
        if (found == Kind::Missing && !QDir().mkdir(element))
            return false;
        if (found != Kind::Missing && found != Kind::Folder)
            return false;
        if (last)
            return true;
    }
}

bool GameFolder::removeTree(const QString &path) const
{
    platform::makeWritable(nativePath(path));
    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString child = path + QLatin1Char('/') + name;
        switch (kind(child)) {
        case Kind::Missing:
            break;
        case Kind::Folder:
            removeTree(child);
            break;
        default:
            platform::removeEntry(nativePath(child));
        }
    }
    return platform::removeFolder(nativePath(path));
}

bool GameFolder::remove(const QString &path) const
{
    if (!isBelow(path) || !ancestorsAreFolders(path))
        return false;
    switch (kind(path)) {
    case Kind::Missing:
        return true;
    case Kind::Folder:
        return removeTree(path);
    default:
        return platform::removeEntry(nativePath(path));
    }
}

bool GameFolder::removeFile(const QString &path) const
{
    return kind(path) != Kind::Folder && remove(path);
}

bool GameFolder::replace(const QString &from, const QString &to) const
{
    if (!isSafe(from) || kind(from) != Kind::File || !isBelow(to) || !ancestorsAreFolders(to))
        return false;
    if (kind(to) == Kind::Folder && !removeTree(to))
        return false;
    return platform::replaceFile(nativePath(from), nativePath(to));
}

bool GameFolder::writeFile(const QString &path, const QByteArray &data) const
{
    if (!isSafe(path))
        return false;
    const QString part = temporaryPath(path);
    NewFile file(*this, part);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
    file.close();
    if (written && file.error() == QFileDevice::NoError && replace(part, path))
        return true;
    remove(part);
    return false;
}
