#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace platform {
class Folder;
}

// The one door for every write, delete, rename, permission change and
// decisive read below a game folder or the launcher's folder. The launcher
// may run elevated, so nothing here follows a link (symbolic link, junction,
// any reparse point), and nothing acts by a full path: the root is opened
// once, every element below it is opened relative to its parent's handle
// without following a link, and each operation acts relative to the handle
// of the folder it happens in. A path is used only when every element below
// the root is a real folder and the last one is not a link; deletions act on
// a link itself; new files are created exclusively; attributes and times
// change only on a file with one name. The root itself may be a link (a game
// moved to another drive). Copies share the root's handle.
class GameFolder
{
public:
    enum class Kind
    {
        Missing,
        File,
        Folder,
        Link,
        Other
    };

    // What stands at a name, looked at without following a link.
    struct Entry
    {
        Kind kind = Kind::Missing;
        qint64 size = 0;
        qint64 lastWriteTime = 0; // seconds since 1970-01-01 UTC
        quint32 links = 0;        // names of the file (hard links)
    };

    // A folder held open: the names in it are looked at and changed relative
    // to its handle, so nothing above it is resolved again. Safe to use from
    // several threads at once.
    class Handle
    {
    public:
        Handle() = default;
        bool isValid() const { return bool(m_folder); }
        Entry entry(const QString &name) const;
        // The real folder `name` in this one; invalid when it is anything else.
        Handle folder(const QString &name) const;
        // Every name in the folder but "." and ".."; one caller at a time.
        QStringList names() const;
        // True when `name` is a link whose target exists (it is only looked at).
        bool linkTargetExists(const QString &name) const;
        // A regular file with one name, never reached through a link.
        bool openForReading(const QString &name, QFile &file) const;
        // Only on a regular file with one name.
        bool setLastWriteTime(const QString &name, qint64 unixSeconds) const;

    private:
        friend class GameFolder;
        explicit Handle(std::shared_ptr<const platform::Folder> folder) : m_folder(std::move(folder)) {}
        std::shared_ptr<const platform::Folder> m_folder;
    };

    class NewFile;

    // Folders a tree removal holds open at once, however deep the tree.
    static constexpr std::size_t s_openFolders = 16;

    // `root`: an absolute path with "/" separators. Opened here when it exists.
    explicit GameFolder(const QString &root);
    const QString &root() const { return m_root; }

    // A name that can only be one plain element of a local path on every
    // system: not empty, "." or "..", no separator, drive colon or control
    // character, no trailing dot or blank (Windows drops them, so the name
    // would be another file there) and no Windows device name, which stays a
    // device with any extension.
    static bool isNameAllowed(const QString &name);
    // Names separated by "/", each one allowed.
    static bool isRelativePathAllowed(const QString &relative);
    // What stands at a full path itself, by that path; a link is never
    // followed. Decides nothing that is written: that is entry().
    static Kind kind(const QString &path);
    static bool isLink(const QString &path) { return kind(path) == Kind::Link; }
    // A short name beside `target` that fits whatever length the target's name has.
    static QString temporaryPath(const QString &target);

    // The root, or a folder below it reached through real folders only;
    // invalid otherwise.
    Handle open(const QString &path) const;
    // What stands at the path, reached through real folders: Missing when a
    // folder on the way is missing, Link when anything on the way is no real
    // folder (or the path is not below the root).
    Entry entry(const QString &path) const;
    // Below the root, every existing element up to the last a real folder,
    // and the last one not a link.
    bool isSafe(const QString &path) const;
    // Makes every missing folder of the path (the path included); fails on
    // anything else that stands in the way. `replaceLast`: a non-folder at
    // the path itself is removed (a link itself, never its target) first.
    bool makeFolders(const QString &path, bool replaceLast = false) const;
    // Removes what stands at the path: a file, a link itself, or a real
    // folder with everything in it. True when nothing stands there afterwards;
    // a tree that cannot go whole is logged, and what could not go stays.
    bool remove(const QString &path) const;
    // As remove, but leaves a real folder alone.
    bool removeFile(const QString &path) const;
    // Renames `from` over `to` in one step; a real folder at `to` goes first,
    // a link there is replaced itself.
    bool replace(const QString &from, const QString &to) const;
    // Writes the whole file through a new file beside it, renamed over it. A
    // real folder at the path goes first, unless `keepFolder`: then the write
    // fails, also when a folder appears there at the last moment (a rename
    // never takes a folder's place).
    bool writeFile(const QString &path, const QByteArray &data, bool keepFolder = false) const;
    // A regular file with one name, never reached through a link.
    bool openForReading(const QString &path, QFile &file) const;
    // A regular file with one name, created when missing, opened to append.
    bool openForAppending(const QString &path, QFile &file) const;
    // Only on a regular file with one name.
    bool setLastWriteTime(const QString &path, qint64 unixSeconds) const;
    // Whether a file of `size` bytes (a negative size counts as 0) may be
    // written at the path: its folder's volume has that much room for an
    // unprivileged user. A size beyond it, or a room that cannot be read, is
    // refused and logged with the path, the size and the room. A folder that
    // cannot be opened passes: nothing can be created in it.
    bool hasRoomFor(const QString &path, qint64 size) const;

private:
    struct Root;

    bool isBelow(const QString &path) const;
    Handle rootHandle(bool make) const;
    // The folder the last element of `path` lies in, and that element;
    // `unsafe` tells a folder on the way that is no real folder from a
    // missing one.
    Handle parentOf(const QString &path, QString &name, bool *unsafe = nullptr) const;
    // `folders`: a real folder at the path goes too, with everything in it.
    bool removeBelow(const QString &path, bool folders) const;
    // `path` names the entry in the log.
    static bool removeAt(const platform::Folder &parent, const std::string &name, const QString &path,
                         bool folders = true);
    static bool removeTree(const platform::Folder &parent, const std::string &name, const QString &path);

    QString m_root;
    std::shared_ptr<Root> m_shared;
};

// A file created exclusively at its name each time it is opened: what
// stood there is removed first without being followed, and the creation
// fails rather than follow a link put there meanwhile.
class GameFolder::NewFile : public QFile
{
public:
    NewFile(const GameFolder &folder, const QString &path, bool executable = false);
    bool open(OpenMode mode) override;
    // The name again, which a file opened by descriptor does not report.
    void close() override;

private:
    const GameFolder m_folder;
    QString m_path;
    bool m_executable;
};
