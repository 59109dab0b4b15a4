/*
 * Implements GameFolder on top of platform::Folder handles, so every operation below the root acts
 * relative to an open folder handle rather than by full path. A path is first checked by isBelow,
 * then split into names. parentOf walks those names from the shared root handle, opening only real
 * folders, and hands back the last folder together with the final name. Each public operation then
 * works on that pair. Removal goes through removeAt and removeTree, and writeFile writes a
 * temporary file beside the target and renames it into place. The root handle lives in a
 * mutex-guarded Root that all copies share, and it is opened lazily if it was missing at
 * construction.
 */
#include "GameFolder.h"

#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <qplatformdefs.h>

#include <algorithm>

namespace {

std::string nativePath(const QString &path)
{
    // Separators are converted for the platform and the result is UTF-8 encoded; this is used only
    // for whole paths such as the root.
    return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

std::string nativeName(const QString &name)
{
    // A single element holds no separators, so it is only re-encoded as UTF-8.
    return name.toUtf8().toStdString();
}

// Maps the platform kind one to one; Other, and any value not listed, falls through to
// Kind::Other.
GameFolder::Kind kindOf(platform::PathKind kind)
{
    switch (kind) {
    case platform::PathKind::Missing:
        return GameFolder::Kind::Missing;
    case platform::PathKind::File:
        return GameFolder::Kind::File;
    case platform::PathKind::Folder:
        return GameFolder::Kind::Folder;
    case platform::PathKind::Link:
        return GameFolder::Kind::Link;
    case platform::PathKind::Other:
        break;
    }
    return GameFolder::Kind::Other;
}

bool isReservedDeviceName(const QString &name)
{
    // The base is the text before the first dot; with no dot, indexOf gives -1 and left(-1) keeps
    // the whole name. For example, "com1.txt" becomes "COM1", and "nul .log" becomes "NUL " and
    // then "NUL" once the blanks are chopped.
    QString base = name.left(name.indexOf(QLatin1Char('.'))).toUpper();
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    // Only a four-character base qualifies: "LPT1" matches, "COM10" does not; the superscript
    // digits ¹, ² and ³ count like 0-9.
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const QChar last = base.at(3);
        return (last >= QLatin1Char('0') && last <= QLatin1Char('9')) || last == QChar(0x00B9) ||
               last == QChar(0x00B2) || last == QChar(0x00B3);
    }
    return false;
}

// A descriptor of the platform layer handed to a file object, which closes it.
bool adopt(int fd, QFile &file, QIODevice::OpenMode mode)
{
    if (fd < 0)
        return false;
    // If the open fails, the descriptor is closed here because no file object took it; on success
    // AutoCloseHandle hands it to the QFile.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        QT_CLOSE(fd);
        return false;
    }
    return true;
}

} // namespace

// The root's handle, opened once and shared by every copy.
struct GameFolder::Root
{
    // Guards handle, which rootHandle may fill in after construction.
    QMutex lock;
    std::shared_ptr<const platform::Folder> handle;
};

GameFolder::Entry GameFolder::Handle::entry(const QString &name) const
{
    Entry entry;
    // An invalid handle reports Missing with all numbers zero.
    if (!m_folder)
        return entry;
    const platform::EntryInfo info = m_folder->entry(nativeName(name));
    entry.kind = kindOf(info.kind);
    entry.size = static_cast<qint64>(info.size);
    entry.lastWriteTime = info.lastWriteTime;
    entry.links = info.links;
    return entry;
}

GameFolder::Handle GameFolder::Handle::folder(const QString &name) const
{
    if (!m_folder)
        return Handle();
    return Handle(m_folder->openFolder(nativeName(name)));
}

QStringList GameFolder::Handle::names() const
{
    QStringList names;
    if (!m_folder)
        return names;
    // A folder that cannot be listed yields an empty list, the same as an empty folder.
    if (const std::optional<std::vector<std::string>> found = m_folder->names()) {
        for (const std::string &name : *found)
            names << QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    }
    return names;
}

bool GameFolder::Handle::linkTargetExists(const QString &name) const
{
    return m_folder && m_folder->linkTargetExists(nativeName(name));
}

bool GameFolder::Handle::openForReading(const QString &name, QFile &file) const
{
    return m_folder && adopt(m_folder->openForReading(nativeName(name)), file, QIODevice::ReadOnly);
}

bool GameFolder::Handle::setLastWriteTime(const QString &name, qint64 unixSeconds) const
{
    return m_folder && m_folder->setLastWriteTime(nativeName(name), unixSeconds);
}

GameFolder::NewFile::NewFile(const GameFolder &folder, const QString &path, bool executable)
    : QFile(path), m_folder(folder), m_path(path), m_executable(executable)
{
}

bool GameFolder::NewFile::open(OpenMode mode)
{
    // Reopening closes first, so every open removes and recreates the file.
    if (isOpen())
        close();
    QString name;
    const Handle parent = m_folder.parentOf(m_path, name);
    if (!parent.isValid())
        return false;
    const std::string native = nativeName(name);
    // removeAt keeps its default here, so a real folder standing at the name is removed with its
    // whole tree; if that fails, the open fails.
    if (!removeAt(*parent.m_folder, native, m_path))
        return false;
    // WriteOnly is always added to whatever mode the caller asked for.
    return adopt(parent.m_folder->createFile(native, m_executable), *this, mode | QIODevice::WriteOnly);
}

void GameFolder::NewFile::close()
{
    QFile::close();
    // The name is set only after QFile::close, because setFileName must not be called on an open
    // file.
    setFileName(m_path);
}

GameFolder::GameFolder(const QString &root) : m_root(root), m_shared(std::make_shared<Root>())
{
    // Trailing slashes are trimmed but a lone "/" is kept; for example, "C:/Games/" becomes
    // "C:/Games", which isBelow needs because it appends its own "/".
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
    // The root is taken as it stands: it alone may be a link.
    m_shared->handle = platform::Folder::open(nativePath(m_root));
}

bool GameFolder::isNameAllowed(const QString &name)
{
    // Examples: "", "." and ".." fail here, "a." and "a " fail on the next check, and "con.txt"
    // fails on the device check.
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
    // split keeps empty parts, so "a//b" or a leading or trailing "/" yields an empty name and is
    // refused.
    const QStringList names = relative.split(QLatin1Char('/'));
    return std::all_of(names.cbegin(), names.cend(), isNameAllowed);
}

GameFolder::Kind GameFolder::kind(const QString &path)
{
    return kindOf(platform::pathKind(nativePath(path)));
}

QString GameFolder::temporaryPath(const QString &target)
{
    // With no slash, slash is -1, so the whole target is the name and the folder prefix is empty.
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    const QString name = target.mid(slash + 1);
    // Only the hash of the name is used, padded to at least eight hex digits, so the temporary
    // name stays short however long the target's name is.
    return target.left(slash + 1) + QStringLiteral(".~%1.part").arg(qHash(name), 8, 16, QLatin1Char('0'));
}

bool GameFolder::isBelow(const QString &path) const
{
    // The root itself and a sibling such as "/gx" for root "/g" both fail here.
    if (!path.startsWith(m_root + QLatin1Char('/')))
        return false;
    const QStringList names = path.mid(m_root.size() + 1).split(QLatin1Char('/'));
    // Empty, "." and ".." elements are refused so a path cannot climb out of the root or name it
    // twice.
    return std::none_of(names.cbegin(), names.cend(), [](const QString &name) {
        return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
    });
}

GameFolder::Handle GameFolder::rootHandle(bool make) const
{
    // The lock is held across the mkpath and the open, so concurrent callers open the root only
    // once.
    QMutexLocker locker(&m_shared->lock);
    // A root missing so far is opened once it is there; made first, as a
    // fresh install needs, when asked to.
    if (!m_shared->handle && (!make || QDir().mkpath(m_root)))
        m_shared->handle = platform::Folder::open(nativePath(m_root));
    return Handle(m_shared->handle);
}

GameFolder::Handle GameFolder::parentOf(const QString &path, QString &name, bool *unsafe) const
{
    // Starts as unsafe, so a path that is not below the root reports unsafe.
    if (unsafe)
        *unsafe = true;
    if (!isBelow(path))
        return Handle();
    const QStringList names = path.mid(m_root.size() + 1).split(QLatin1Char('/'));
    Handle folder = rootHandle(false);
    // Every name but the last is entered. For root "/g" and path "/g/a/b/c", the names are [a, b,
    // c]; a and b are opened, and the handle of b is returned with name "c".
    for (int i = 0; folder.isValid() && i + 1 < names.size(); ++i) {
        Handle next = folder.folder(names.at(i));
        if (!next.isValid()) {
            if (unsafe)
                *unsafe = folder.entry(names.at(i)).kind != Kind::Missing;
            return Handle();
        }
        folder = next;
    }
    // This is also reached when the root handle is invalid; the loop is then skipped, and callers
    // get an invalid handle that is not unsafe, which they treat as missing.
    if (unsafe)
        *unsafe = false;
    name = names.last();
    return folder;
}

GameFolder::Handle GameFolder::open(const QString &path) const
{
    // The root has no parent below it, since isBelow refuses the root's own path.
    if (path == m_root)
        return rootHandle(false);
    QString name;
    // folder() on an invalid handle returns another invalid handle, so no separate check is
    // needed.
    return parentOf(path, name).folder(name);
}

GameFolder::Entry GameFolder::entry(const QString &path) const
{
    QString name;
    bool unsafe = false;
    const Handle parent = parentOf(path, name, &unsafe);
    if (!parent.isValid()) {
        Entry entry;
        // For example, "/g/file.txt/x" reports Link because a file stands on the way, while
        // "/g/none/x" reports Missing.
        entry.kind = unsafe ? Kind::Link : Kind::Missing;
        return entry;
    }
    return parent.entry(name);
}

bool GameFolder::isSafe(const QString &path) const
{
    QString name;
    bool unsafe = false;
    // An invalid parent that is not unsafe means a folder on the way is missing, so the path is
    // still safe if it lies below the root.
    const Handle parent = parentOf(path, name, &unsafe);
    // A missing folder on the way: nothing below it exists either.
    return parent.isValid() ? parent.entry(name).kind != Kind::Link : !unsafe && isBelow(path);
}

bool GameFolder::makeFolders(const QString &path, bool replaceLast) const
{
    if (!isBelow(path))
        return false;
    const QStringList names = path.mid(m_root.size() + 1).split(QLatin1Char('/'));
    Handle folder = rootHandle(true);
    // Unlike parentOf, the last name is entered too.
    for (int i = 0; folder.isValid() && i < names.size(); ++i) {
        const std::string name = nativeName(names.at(i));
        const platform::PathKind found = folder.m_folder->entry(name).kind;
        // Only the last element, only with replaceLast, and only when something other than a
        // folder stands there; if that removal fails, the whole call fails.
        if (i + 1 == names.size() && replaceLast && found != platform::PathKind::Folder &&
            found != platform::PathKind::Missing && !folder.m_folder->removeEntry(name))
            return false;
        // makeFolder's result is not checked; the folder() call that follows decides whether a
        // real folder now stands there.
        if (found != platform::PathKind::Folder)
            folder.m_folder->makeFolder(name);
        // Whatever stands there now, only a real folder is entered.
        folder = folder.folder(names.at(i));
    }
    // True only when the last element was entered as a real folder.
    return folder.isValid();
}

// Depth first, without recursion, holding at most s_openFolders folders
// open: a folder deeper than that is moved, with all it holds, to the top of
// the tree under a new name and removed from there, so a chain of any depth
// goes level by level. The move is relative to two held folders and takes
// whatever stands at the name now, a link itself; nothing is ever entered
// but through the handle of a real folder.
bool GameFolder::removeTree(const platform::Folder &parent, const std::string &name, const QString &path)
{
    struct Level
    {
        std::unique_ptr<platform::Folder> folder;
        std::string name;               // in the level above
        std::vector<std::string> names; // still to remove
    };
    // Each folder is made writable before it is opened and listed.
    const auto enter = [](const platform::Folder &above, const std::string &child, Level &level) {
        above.makeWritable(child);
        level.folder = above.openFolder(child);
        if (!level.folder)
            return false;
        level.name = child;
        // A folder that cannot be listed keeps what it holds, so it stays.
        if (std::optional<std::vector<std::string>> names = level.folder->names())
            level.names = std::move(*names);
        return true;
    };

    std::vector<Level> levels;
    // At most s_openFolders levels are ever pushed, so this reserve means push_back never
    // reallocates.
    levels.reserve(s_openFolders);
    levels.emplace_back();
    // No longer a real folder: what stands there now goes itself.
    if (!enter(parent, name, levels.back()))
        return parent.removeEntry(name);
    bool whole = true;
    // The counter runs across the whole removal, so every lifted folder gets its own ".~deep"
    // name.
    unsigned moved = 0;
    bool removed = false;
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.names.empty()) {
            const std::string done = std::move(level.name);
            // Closed first: Windows removes a folder only when no handle holds it.
            levels.pop_back();
            // An emptied level is popped and removed from the level above, or from parent for the
            // tree's own folder; removed is set last by that final removal, so it tells whether
            // the folder named by `name` went.
            removed = (levels.empty() ? parent : *levels.back().folder).removeFolder(done);
            whole = whole && removed;
            continue;
        }
        const std::string child = std::move(level.names.back());
        level.names.pop_back();
        const platform::PathKind kind = level.folder->entry(child).kind;
        // An entry that vanished since the listing is skipped.
        if (kind == platform::PathKind::Missing)
            continue;
        if (kind != platform::PathKind::Folder) {
            whole = level.folder->removeEntry(child) && whole;
            continue;
        }
        if (levels.size() < s_openFolders) {
            Level next;
            // A link put there meanwhile goes itself; a real folder that cannot be opened stays.
            if (enter(*level.folder, child, next))
                levels.push_back(std::move(next));
            else
                whole = level.folder->removeEntry(child) && whole;
            continue;
        }
        // The front level is the folder being removed; a child moved into it joins its pending
        // names and is handled again at depth one.
        Level &top = levels.front();
        bool lifted = false;
        // Up to 100 names are tried; a failed rename whose target name is still missing is not a
        // name clash, so trying other names stops.
        for (int tries = 0; !lifted && tries < 100; ++tries) {
            const std::string to = ".~deep" + std::to_string(moved++);
            lifted = level.folder->renameNoReplace(child, *top.folder, to);
            if (lifted)
                top.names.push_back(to);
            else if (top.folder->entry(to).kind == platform::PathKind::Missing)
                break;
        }
        whole = lifted && whole;
    }
    if (!whole)
        qDebug() << "[gamefolder] not removed whole, the rest is left:" << path;
    return removed;
}

bool GameFolder::removeAt(const platform::Folder &parent, const std::string &name, const QString &path, bool folders)
{
    // With folders false, a real folder makes the call return false.
    switch (parent.entry(name).kind) {
    case platform::PathKind::Missing:
        return true;
    case platform::PathKind::Folder:
        return folders && removeTree(parent, name, path);
    default:
        return parent.removeEntry(name);
    }
}

bool GameFolder::removeBelow(const QString &path, bool folders) const
{
    QString name;
    bool unsafe = false;
    const Handle parent = parentOf(path, name, &unsafe);
    // A missing folder on the way means nothing stands at the path, which counts as removed.
    if (!parent.isValid())
        return !unsafe && isBelow(path);
    return removeAt(*parent.m_folder, nativeName(name), path, folders);
}

bool GameFolder::remove(const QString &path) const
{
    return removeBelow(path, true);
}

bool GameFolder::removeFile(const QString &path) const
{
    return removeBelow(path, false);
}

bool GameFolder::replace(const QString &from, const QString &to) const
{
    QString fromName, toName;
    const Handle fromParent = parentOf(from, fromName);
    const Handle toParent = parentOf(to, toName);
    // Only a regular file can be the source.
    if (!fromParent.isValid() || !toParent.isValid() || fromParent.entry(fromName).kind != Kind::File)
        return false;
    const std::string target = nativeName(toName);
    // A real folder at the destination is removed with its tree first; anything else there is left
    // for the rename to replace.
    if (toParent.m_folder->entry(target).kind == platform::PathKind::Folder &&
        !removeTree(*toParent.m_folder, target, to))
        return false;
    return fromParent.m_folder->rename(nativeName(fromName), *toParent.m_folder, target);
}

bool GameFolder::writeFile(const QString &path, const QByteArray &data, bool keepFolder) const
{
    // One folder handle for the creation, the write and the rename.
    QString name;
    const Handle parent = parentOf(path, name);
    // A link at the target name is refused rather than written over.
    if (!parent.isValid() || parent.entry(name).kind == Kind::Link)
        return false;
    const platform::Folder &folder = *parent.m_folder;
    // The temporary file is created in the same folder as the target.
    const std::string part = nativeName(temporaryPath(name));
    const std::string target = nativeName(name);
    // A leftover temporary file from an earlier write is removed first.
    if (!removeAt(folder, part, path))
        return false;
    QFile file;
    bool written =
        adopt(folder.createFile(part), file, QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
    file.close();
    // Errors that show up only at close are caught here.
    written = written && file.error() == QFileDevice::NoError;
    if (written && folder.entry(target).kind == platform::PathKind::Folder)
        written = !keepFolder && removeTree(folder, target, path);
    if (written && folder.rename(part, folder, target))
        return true;
    // On any failure the temporary file is removed and the target is left as it was.
    folder.removeEntry(part);
    return false;
}

bool GameFolder::openForReading(const QString &path, QFile &file) const
{
    QString name;
    return parentOf(path, name).openForReading(name, file);
}

bool GameFolder::openForAppending(const QString &path, QFile &file) const
{
    QString name;
    const Handle parent = parentOf(path, name);
    return parent.isValid() &&
           adopt(parent.m_folder->openForAppending(nativeName(name)), file, QIODevice::WriteOnly | QIODevice::Append);
}

bool GameFolder::setLastWriteTime(const QString &path, qint64 unixSeconds) const
{
    QString name;
    return parentOf(path, name).setLastWriteTime(name, unixSeconds);
}

bool GameFolder::hasRoomFor(const QString &path, qint64 size) const
{
    QString name;
    const Handle parent = parentOf(path, name);
    if (!parent.isValid())
        return true;
    // A negative size is treated as zero.
    const quint64 declared = size > 0 ? static_cast<quint64>(size) : 0;
    // The new file stands beside the old one until the rename: the room as it is now.
    const std::optional<std::uint64_t> room = parent.m_folder->room();
    // A room that cannot be read is nullopt and falls through to refusal.
    if (room && declared <= *room)
        return true;
    QDebug line = qDebug() << "[gamefolder] no room for the file:" << path << "declared" << declared << "room";
    if (room)
        line << static_cast<quint64>(*room);
    else
        line << "unknown";
    return false;
}
