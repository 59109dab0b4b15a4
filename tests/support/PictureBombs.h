#pragma once

// Pictures made in the test: real ones of a given size, and small files
// whose header declares any size at all (the link needs QtGui).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtEndian>

#include <array>

// A real picture of that size in "PNG" or "JPG".
inline QByteArray encodedPicture(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline quint32 pngCrc(const char *data, int size)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<quint8>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// An 8 x 8 PNG whose header (IHDR, with a valid checksum) declares `declared`.
inline QByteArray pngDeclaring(const QSize &declared)
{
    QByteArray bytes = encodedPicture(QSize(8, 8), "PNG");
    // Signature (8), chunk length (4), "IHDR" (4), then width and height.
    qToBigEndian<quint32>(quint32(declared.width()), bytes.data() + 16);
    qToBigEndian<quint32>(quint32(declared.height()), bytes.data() + 20);
    qToBigEndian<quint32>(pngCrc(bytes.constData() + 12, 17), bytes.data() + 29);
    return bytes;
}

// An 8 x 8 baseline JPEG whose frame header declares `declared` (at most 65535 a side).
inline QByteArray jpegDeclaring(const QSize &declared)
{
    QByteArray bytes = encodedPicture(QSize(8, 8), "JPG");
    const int frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return QByteArray();
    // Marker (2), length (2), precision (1), then height and width.
    qToBigEndian<quint16>(quint16(declared.height()), bytes.data() + frame + 5);
    qToBigEndian<quint16>(quint16(declared.width()), bytes.data() + frame + 7);
    return bytes;
}
