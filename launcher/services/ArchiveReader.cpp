/*
 * Reads a zip archive's central directory from a random-access device and checks it against the
 * class bounds before any entry is read. readDirectory() resets the counters, fills m_entries from
 * the end record and the central headers, and checks name length, declared total and folders. Each
 * entry's data offset then comes from its own local header, and the archive is refused if two
 * readable spans overlap. content() seeks to those offsets, so it needs a readDirectory() that
 * returned Read.
 */
#include "ArchiveReader.h"

#include <QFile>
#include <QIODevice>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#ifdef KESTREL_QT_ZLIB
#include <QtZlib/zlib.h>
#else
#include <zlib.h>
#endif

#include <algorithm>
#include <utility>

namespace {

// Fixed sizes of the zip end record, central header and local header in bytes, and their
// signatures, as the zip format lays them out.
constexpr int endRecordSize = 22;
constexpr int centralHeaderSize = 46;
constexpr int localHeaderSize = 30;
constexpr quint32 endRecordSignature = 0x06054b50;
constexpr quint32 centralHeaderSignature = 0x02014b50;
constexpr quint32 localHeaderSignature = 0x04034b50;

} // namespace

ArchiveReader::Directory ArchiveReader::readDirectory()
{
    // A second call starts afresh, and the getters report how far a failed read got.
    m_entries.clear();
    m_declaredCount = 0;
    m_declaredTotal = 0;
    m_longestName = 0;
    m_deepest = 0;
    m_declaredFolders = 0;
    const Directory central = readCentralDirectory();
    if (central != Directory::Read)
        return central;
    // Checked once every header is read, so longestName() covers the whole directory.
    if (m_longestName > s_nameLimit)
        return Directory::NameTooLong;
    // Folders and entries over s_entryLimit are never read, so they are left out of the total: 30,
    // 40 and 20 MB entries give 50 MB, the 40 MB one being over the 32 MB bound.
    for (const Entry &entry : qAsConst(m_entries)) {
        if (!entry.isDir && !entry.isTooLarge())
            m_declaredTotal += entry.size;
    }
    if (m_declaredTotal > s_totalLimit)
        return Directory::TooLarge;
    const Directory folders = checkFolders();
    if (folders != Directory::Read)
        return folders;
    // Left at -1 where no local header stands, which makes content() refuse the entry and
    // overlaps() skip it.
    for (Entry &entry : m_entries)
        entry.dataOffset = localDataOffset(entry.headerOffset);
    return overlaps() ? Directory::Overlapping : Directory::Read;
}

ArchiveReader::Directory ArchiveReader::readCentralDirectory()
{
    if (!m_device.isReadable() || m_device.isSequential())
        return Directory::NotReadable;
    const qint64 size = m_device.size();
    // The end record is 22 bytes plus a comment of at most 65535, so it lies within the last 65557
    // bytes; a smaller file is read whole.
    const qint64 tail = qMin<qint64>(size, endRecordSize + 65535);
    if (tail < endRecordSize || !m_device.seek(size - tail))
        return Directory::NotReadable;
    const QByteArray back = m_device.read(tail);
    // Scans backwards from the last place a whole record fits, so the signature nearest the end is
    // taken.
    int at = back.size() - endRecordSize;
    while (at >= 0 && qFromLittleEndian<quint32>(back.constData() + at) != endRecordSignature)
        --at;
    if (at < 0)
        return Directory::NotReadable;
    const char *end = back.constData() + at;
    // Offset 10 holds the total entry count, offset 16 the central directory's start; the count is
    // bounded before any header is read.
    m_declaredCount = qFromLittleEndian<quint16>(end + 10);
    if (m_declaredCount > s_countLimit)
        return Directory::TooManyEntries;
    if (!m_device.seek(qFromLittleEndian<quint32>(end + 16)))
        return Directory::NotReadable;
    for (int i = 0; i < m_declaredCount; ++i) {
        const QByteArray header = m_device.read(centralHeaderSize);
        if (header.size() < centralHeaderSize ||
            qFromLittleEndian<quint32>(header.constData()) != centralHeaderSignature)
            return Directory::NotReadable;
        const char *h = header.constData();
        Entry entry;
        const quint16 madeBy = qFromLittleEndian<quint16>(h + 4);
        const quint16 flags = qFromLittleEndian<quint16>(h + 8);
        entry.method = qFromLittleEndian<quint16>(h + 10);
        entry.crc = qFromLittleEndian<quint32>(h + 16);
        entry.packedSize = qFromLittleEndian<quint32>(h + 20);
        entry.size = qFromLittleEndian<quint32>(h + 24);
        const int nameLength = qFromLittleEndian<quint16>(h + 28);
        const int extraLength = qFromLittleEndian<quint16>(h + 30);
        const int commentLength = qFromLittleEndian<quint16>(h + 32);
        const quint32 attributes = qFromLittleEndian<quint32>(h + 38);
        entry.headerOffset = qFromLittleEndian<quint32>(h + 42);
        // Taken from the declared length, even when the name is then read short.
        m_longestName = qMax(m_longestName, nameLength);
        const QByteArray raw = m_device.read(nameLength);
        // Skips the extra field and comment so the device stands at the next central header.
        if (!m_device.seek(m_device.pos() + extraLength + commentLength))
            return Directory::NotReadable;
        entry.nameOk = raw.size() == nameLength && !raw.contains('\0');
        // General-purpose flag bit 11 marks a UTF-8 name; otherwise the local 8-bit encoding is
        // used.
        entry.name = (flags & 0x0800) ? QString::fromUtf8(raw) : QFile::decodeName(raw);
        entry.encrypted = flags & 0x0001;
        // A made-by host of 3 is Unix, whose file mode sits in the upper 16 bits of the external
        // attributes.
        const bool unixHost = (madeBy >> 8) == 3;
        const quint32 mode = attributes >> 16;
        entry.isLink = unixHost && (mode & 0170000) == 0120000;
        // A trailing separator, a Unix directory mode or the DOS directory bit 0x10 each make a
        // folder entry.
        entry.isDir = raw.endsWith('/') || raw.endsWith('\\') ||
                      (unixHost ? (mode & 0170000) == 0040000 : (attributes & 0x10) != 0);
        m_entries << entry;
    }
    return Directory::Read;
}

// Every folder an entry names or lies in is made when the archive is
// unpacked, so they count as much as the entries do.
ArchiveReader::Directory ArchiveReader::checkFolders()
{
    // Paths with a trailing slash, so "a/b.png" and "a/c.png" add one folder "a/" between them.
    QSet<QString> folders;
    for (const Entry &entry : qAsConst(m_entries)) {
        QString path = entry.name;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Empty elements are dropped: "/a//b" gives two names.
        const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Updated before the check, so deepest() reports the depth that stopped the read.
        m_deepest = qMax(m_deepest, names.size());
        if (names.size() > s_depthLimit)
            return Directory::TooDeep;
        QString folder;
        // A file's last element is the file itself; every element of a folder entry is a folder.
        // "x/y/z.png" adds "x/" and "x/y/".
        for (int i = 0; i < names.size() - (entry.isDir ? 0 : 1); ++i) {
            folder += names.at(i) + QLatin1Char('/');
            folders.insert(folder);
        }
        // Updated per entry, so declaredFolders() holds the count at which the bound stopped.
        m_declaredFolders = folders.size();
        if (m_declaredFolders > s_folderLimit)
            return Directory::TooManyFolders;
    }
    return Directory::Read;
}

qint64 ArchiveReader::localDataOffset(quint32 headerOffset)
{
    if (!m_device.seek(headerOffset))
        return -1;
    const QByteArray header = m_device.read(localHeaderSize);
    if (header.size() < localHeaderSize || qFromLittleEndian<quint32>(header.constData()) != localHeaderSignature)
        return -1;
    // Data follows the 30-byte local header, its name (length at 26) and extra field (at 28),
    // which may differ from the central ones: header at 100, name 10, extra 4 gives 144.
    return qint64(headerOffset) + localHeaderSize + qFromLittleEndian<quint16>(header.constData() + 26) +
           qFromLittleEndian<quint16>(header.constData() + 28);
}

bool ArchiveReader::overlaps() const
{
    // Each entry that may be read, from its local header to the end of its data.
    QVector<std::pair<qint64, qint64>> spans;
    for (const Entry &entry : m_entries) {
        if (entry.dataOffset >= 0 && !entry.isDir && !entry.isTooLarge())
            spans.append({qint64(entry.headerOffset), entry.dataOffset + entry.packedSize});
    }
    // Sorted by start, any overlap shows between neighbours: if span i starts before an earlier
    // span j ends, span j+1 starts there too. [0,50) and [40,90) overlap as 40 < 50.
    std::sort(spans.begin(), spans.end());
    for (int i = 1; i < spans.size(); ++i) {
        if (spans.at(i).first < spans.at(i - 1).second)
            return true;
    }
    return false;
}

std::optional<QByteArray> ArchiveReader::content(const Entry &entry)
{
    if (entry.isTooLarge() || entry.dataOffset < 0 || !m_device.seek(entry.dataOffset))
        return std::nullopt;
    const QByteArray packed = m_device.read(entry.packedSize);
    if (packed.size() != static_cast<int>(entry.packedSize))
        return std::nullopt;
    QByteArray content;
    // Method 0 is stored, 8 deflated; any other yields nothing.
    if (entry.method == 0) {
        content = packed;
    } else if (entry.method == 8) {
        // One byte to spare, so that a stream longer than declared shows.
        content.resize(static_cast<int>(entry.size) + 1);
        z_stream stream{};
        // Negative window bits select raw deflate without a zlib header, as zip stores it.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
        stream.avail_in = static_cast<uInt>(packed.size());
        stream.next_out = reinterpret_cast<Bytef *>(content.data());
        stream.avail_out = static_cast<uInt>(content.size());
        // One call with all input and the whole buffer; a stream declaring 100 bytes gets 101, and
        // one that fills the spare byte ends without Z_STREAM_END or with 101 produced, so it is
        // refused.
        const int result = inflate(&stream, Z_FINISH);
        const uLong produced = stream.total_out;
        // Ended before the checks, so the stream is released on every path past a successful init.
        inflateEnd(&stream);
        if (result != Z_STREAM_END || produced != entry.size)
            return std::nullopt;
        content.resize(static_cast<int>(produced));
    } else {
        return std::nullopt;
    }
    // For stored entries this is the only check of size against the declared one.
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef *>(content.constData()), static_cast<uInt>(content.size()));
    if (static_cast<quint32>(content.size()) != entry.size || crc != entry.crc)
        return std::nullopt;
    return content;
}
