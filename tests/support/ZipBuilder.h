#pragma once

// Zip archives made in the test, down to the fields a hostile server sets
// freely: methods, flags, CRCs, declared sizes and where an entry's central
// record points.

#include "Crc32.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtEndian>

#include <optional>

struct ZipEntry
{
    QByteArray name; // as stored: a folder ends with "/"
    QByteArray content;
    quint16 method = 8; // 0 stored, 8 deflated; any other stores the content as it stands
    // The data as it stands in the archive, instead of the content packed.
    std::optional<QByteArray> packed;
    quint16 flags = 0;
    std::optional<quint32> crc;  // else the content's
    std::optional<quint32> size; // declared unpacked size, else the content's
    // No local record of its own: the central record points here instead.
    std::optional<quint32> headerOffset;
    quint32 unixMode = 0; // when set, made on Unix with this mode
};

namespace zip {

// An entry by the bytes of its name, deflated unless told otherwise.
inline ZipEntry file(const QByteArray &name, const QByteArray &content, quint16 method = 8)
{
    ZipEntry entry;
    entry.name = name;
    entry.content = content;
    entry.method = method;
    return entry;
}

inline ZipEntry folder(const QByteArray &name)
{
    return file(name, QByteArray(), 0);
}

// An entry named as a desktop's zip tool names it: in UTF-8, flagged as
// such unless the name is plain ASCII; a folder's name ends with "/".
inline ZipEntry named(const QString &name, const QByteArray &content = QByteArray())
{
    const QByteArray bytes = name.toUtf8();
    const bool folder = name.endsWith(QLatin1Char('/'));
    ZipEntry entry = file(bytes, content, folder ? 0 : 8);
    if (bytes.size() != name.size())
        entry.flags = 0x0800;
    return entry;
}

// A symbolic link to `target`, made on Unix.
inline ZipEntry link(const QString &name, const QString &target)
{
    ZipEntry entry = named(name, target.toUtf8());
    entry.method = 0;
    entry.unixMode = 0120777;
    return entry;
}

inline QByteArray packed(const ZipEntry &entry)
{
    if (entry.packed)
        return *entry.packed;
    if (entry.method != 8)
        return entry.content;
    if (entry.content.isEmpty())
        return QByteArray("\x03\x00", 2); // qCompress makes no stream of nothing
    // qCompress: a 4-byte length, then a zlib stream of a 2-byte header, the raw stream and an Adler-32.
    const QByteArray zlib = qCompress(entry.content, 9);
    return zlib.mid(6, zlib.size() - 10);
}

inline void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Version needed, flags, method, time, date, CRC, sizes, name length: shared by both records.
inline void putCommon(QByteArray &out, const ZipEntry &entry, const QByteArray &data)
{
    put16(out, 20);
    put16(out, entry.flags);
    put16(out, entry.method);
    put16(out, 0);
    put16(out, 0x21); // 1 January 1980
    put32(out, entry.crc ? *entry.crc : crc32Of(entry.content.constData(), entry.content.size()));
    put32(out, quint32(data.size()));
    put32(out, entry.size.value_or(quint32(entry.content.size())));
    put16(out, quint16(entry.name.size()));
    put16(out, 0);
}

// The entry's local header and data, as they stand in the archive.
inline QByteArray localRecord(const ZipEntry &entry)
{
    const QByteArray data = packed(entry);
    QByteArray out;
    put32(out, 0x04034b50);
    putCommon(out, entry, data);
    return out + entry.name + data;
}

} // namespace zip

inline QByteArray zipArchive(const QVector<ZipEntry> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const ZipEntry &entry : entries) {
        const QByteArray data = zip::packed(entry);
        const quint32 offset = entry.headerOffset.value_or(quint32(out.size()));
        if (!entry.headerOffset)
            out += zip::localRecord(entry);
        zip::put32(central, 0x02014b50);
        zip::put16(central, entry.unixMode ? 0x0314 : 20);
        zip::putCommon(central, entry, data);
        zip::put16(central, 0); // comment length
        zip::put16(central, 0); // disk
        zip::put16(central, 0); // internal attributes
        zip::put32(central, entry.unixMode << 16);
        zip::put32(central, offset);
        central += entry.name;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    zip::put32(out, 0x06054b50);
    zip::put16(out, 0);
    zip::put16(out, 0);
    zip::put16(out, quint16(entries.size()));
    zip::put16(out, quint16(entries.size()));
    zip::put32(out, quint32(central.size()));
    zip::put32(out, centralOffset);
    zip::put16(out, 0);
    return out;
}
