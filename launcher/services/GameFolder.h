#pragma once

#include <QFile>
#include <QString>

// The one door for every write, delete and permission change below a game
// folder or the launcher's folder. The launcher may run elevated, so nothing
// here follows a link (symbolic link, junction, any reparse point): a path is
// used only when every element below the root is a real folder and the last
// one is not a link; deletions act on a link itself; new files are created
// exclusively. The root itself may be a link (a game moved to another drive).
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

    // A file created exclusively at its name each time it is opened: what
    // stood there is removed first without being followed, and the creation
    // fails rather than follow a link put there meanwhile.
    class NewFile : public QFile
    {
    public:
        NewFile(const GameFolder &folder, const QString &path, bool executable = false);
        bool open(OpenMode mode) override;
        // The name again, which a file opened by descriptor does not report.
        void close() override;

    private:
        QString m_path;
        QString m_root;
        bool m_executable;
    };

    // `root`: an absolute path with "/" separators.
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
    // What stands at the path itself; a link is never followed.
    static Kind kind(const QString &path);
    static bool isLink(const QString &path) { return kind(path) == Kind::Link; }
    // A short name beside `target` that fits whatever length the target's name has.
    static QString temporaryPath(const QString &target);

    // Below the root, every existing element up to the last a real folder,
    // and the last one not a link.
    bool isSafe(const QString &path) const;
    // Makes every missing folder of the path (the path included); fails on
    // anything else that stands in the way. `replaceLast`: a non-folder at
    // the path itself is removed (a link itself, never its target) first.
    bool makeFolders(const QString &path, bool replaceLast = false) const;
    // Removes what stands at the path: a file, a link itself, or a real
    // folder with everything in it. True when nothing stands there afterwards.
    bool remove(const QString &path) const;
    // As remove, but leaves a real folder alone.
    bool removeFile(const QString &path) const;
    // Renames `from` over `to` in one step; a real folder at `to` goes first,
    // a link there is replaced itself.
    bool replace(const QString &from, const QString &to) const;
    // Writes the whole file through a new file beside it, renamed over it.
    bool writeFile(const QString &path, const QByteArray &data) const;

private:
    bool isBelow(const QString &path) const;
    bool ancestorsAreFolders(const QString &path) const;
    bool removeTree(const QString &path) const;

    QString m_root;
};
