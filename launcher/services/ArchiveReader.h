#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>

class QIODevice;

// Reads a zip archive from the server ("frontend.zip") entry by entry, in the
// order of its central directory and with the names as stored. The toolkit's
// zip reader finds entries by name only (the first of two equal names wins,
// and it looks names up in another encoding than it reports them), and it
// tidies names ("../a" becomes "a"), so it is not used.
//
// The archive is checked against its bounds from the central directory and
// the local headers, before a caller writes anything: it holds small pictures
// and texts and is unpacked on the GUI thread at every game start.
class ArchiveReader
{
public:
    // An entry that declares more than this, packed or unpacked, is never read.
    static constexpr quint32 s_entryLimit = 32 * 1024 * 1024;
    // What the entries within the entry bound may declare together.
    static constexpr qint64 s_totalLimit = 128 * 1024 * 1024;
    static constexpr int s_countLimit = 4096;
    // A stored name (bytes) longer than this, or of more elements (folders
    // and the file), is in no front-end archive.
    static constexpr int s_nameLimit = 255;
    static constexpr int s_depthLimit = 16;
    // Folders the archive makes: named by folder entries or on the way to any entry.
    static constexpr int s_folderLimit = 1024;

    // One entry of the central directory, as stored.
    struct Entry
    {
        QString name;
        bool nameOk = false; // read whole, without a NUL
        bool isDir = false;
        bool isLink = false;
        bool encrypted = false;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 packedSize = 0;
        quint32 size = 0;
        quint32 headerOffset = 0;
        qint64 dataOffset = -1; // -1: no local header there

        bool isTooLarge() const { return size > s_entryLimit || packedSize > s_entryLimit; }
    };

    enum class Directory
    {
        Read,
        NotReadable,
        TooManyEntries,
        TooLarge,    // the total bound
        Overlapping, // two entries share bytes: no archive writer makes that
        NameTooLong,
        TooDeep,
        TooManyFolders,
    };

    // `device`: open for reading, with random access; it stays the caller's.
    explicit ArchiveReader(QIODevice &device) : m_device(device) {}

    // Reads the central directory and every local header, then checks the bounds.
    Directory readDirectory();
    const QVector<Entry> &entries() const { return m_entries; }
    // What the directory declares: the number of entries, and the total of the
    // entries that are no folders and within the entry bound.
    int declaredCount() const { return m_declaredCount; }
    qint64 declaredTotal() const { return m_declaredTotal; }
    // The longest stored name (bytes), the most elements of a name, and the
    // folders counted before the folder bound stopped the count.
    int longestName() const { return m_longestName; }
    int deepest() const { return m_deepest; }
    int declaredFolders() const { return m_declaredFolders; }

    // The entry's content, checked against its declared size and CRC; empty
    // when it is damaged, too large or of a method other than stored or deflated.
    std::optional<QByteArray> content(const Entry &entry);

private:
    Directory readCentralDirectory();
    qint64 localDataOffset(quint32 headerOffset);
    bool overlaps() const;
    Directory checkFolders();

    QIODevice &m_device;
    QVector<Entry> m_entries;
    int m_declaredCount = 0;
    qint64 m_declaredTotal = 0;
    int m_longestName = 0;
    int m_deepest = 0;
    int m_declaredFolders = 0;
};
