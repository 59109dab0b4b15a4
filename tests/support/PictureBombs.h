#pragma once

// Pictures made in the test: real ones of a given size, small files whose
// header declares any size at all, and the structures a hostile server
// builds (text chunks, repeated scans, other formats). The link needs QtGui.

#include "Crc32.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>
#include <QtEndian>

inline QImage filledPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A real picture of that size in "PNG" or "JPG".
inline QByteArray encodedPicture(const QSize &size, const char *format)
{
    return encoded(filledPicture(size), format);
}

template <typename T> QByteArray bigEndian(T value)
{
    char raw[sizeof(T)];
    qToBigEndian(value, raw);
    return QByteArray(raw, int(sizeof(T)));
}

// An 8 x 8 PNG whose header (IHDR, with a valid checksum) declares `declared`.
inline QByteArray pngDeclaring(const QSize &declared)
{
    QByteArray bytes = encodedPicture(QSize(8, 8), "PNG");
    // Signature (8), chunk length (4), "IHDR" (4), then width and height.
    bytes.replace(16, 4, bigEndian(quint32(declared.width())));
    bytes.replace(20, 4, bigEndian(quint32(declared.height())));
    bytes.replace(29, 4, bigEndian(crc32Of(bytes.constData() + 12, 17)));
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
    bytes.replace(frame + 5, 2, bigEndian(quint16(declared.height())));
    bytes.replace(frame + 7, 2, bigEndian(quint16(declared.width())));
    return bytes;
}

// A PNG of that size with no ancillary chunk at all: without the resolution
// chunk that the toolkit always writes.
inline QByteArray plainPng(const QSize &size)
{
    QByteArray bytes = encodedPicture(size, "PNG");
    const int type = bytes.indexOf("pHYs");
    if (type >= 4)
        bytes.remove(type - 4, 12 + int(qFromBigEndian<quint32>(bytes.constData() + type - 4)));
    return bytes;
}

// `png` with one more chunk of that type and data before its first image data.
inline QByteArray pngWithChunk(const QByteArray &png, const char *type, const QByteArray &data)
{
    const QByteArray chunk = bigEndian(quint32(data.size())) + QByteArray(type, 4) + data;
    QByteArray bytes = png;
    bytes.insert(bytes.indexOf("IDAT") - 4, chunk + bigEndian(crc32Of(chunk.constData() + 4, chunk.size() - 4)));
    return bytes;
}

// `png` with `count` compressed text chunks ("zTXt", or "iTXt" with its
// compression flag set), each inflating to `size` letters (a NUL would end
// the text). The decoder takes a chunk of up to 8,000,000 bytes, and any
// number of them.
inline QByteArray pngWithTexts(const QByteArray &png, const char *type, int count, int size)
{
    // qCompress: a 4-byte length, then the zlib stream that text chunks hold.
    const QByteArray stream = qCompress(QByteArray(size, 't'), 9).mid(4);
    const bool international = QByteArray(type) == "iTXt";
    QByteArray bytes = png;
    for (int i = 0; i < count; ++i) {
        const QByteArray keyword = "Comment " + QByteArray::number(i) + '\0';
        bytes = pngWithChunk(bytes, type,
                             keyword + (international ? QByteArray("\x01\x00\x00\x00", 4) : QByteArray(1, '\0')) +
                                 stream); // iTXt: flag, method, language, translation
    }
    return bytes;
}

// A progressive JPEG of that size whose last scan stands `repeats` more times.
inline QByteArray progressiveJpeg(const QSize &size, int repeats = 0)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(filledPicture(size)))
        return QByteArray();
    const int last = bytes.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const int end = bytes.lastIndexOf(QByteArray("\xFF\xD9", 2));
    bytes.insert(end, bytes.mid(last, end - last).repeated(repeats));
    return bytes;
}

// The scans of a JPEG: outside the header segments a 0xFF is always a
// marker's or stuffed, so every "FF DA" starts one.
inline int jpegScans(const QByteArray &jpeg)
{
    return jpeg.count(QByteArray("\xFF\xDA", 2));
}

// A two-colour GIF of that size (the toolkit writes none): codes of 3 bits,
// the code table cleared before every second pixel so that they stay 3 bits.
inline QByteArray gifPicture(const QSize &size)
{
    QByteArray bytes("GIF89a");
    const auto put16 = [&](int value) {
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
    };
    put16(size.width());
    put16(size.height());
    bytes.append("\x80\x00\x00", 3);             // a global table of two colours
    bytes.append("\x00\x80\x80\xFF\xFF\xFF", 6); // dark cyan, white
    bytes.append(',');
    put16(0);
    put16(0);
    put16(size.width());
    put16(size.height());
    bytes.append('\0');
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    const auto code = [&](quint32 value) {
        bits |= value << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8)
            codes.append(char(bits & 0xFF));
    };
    const int pixels = size.width() * size.height();
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0)
            code(4); // clear
        code(quint32((i / size.width() + i) % 2));
    }
    code(5); // end of information
    if (count > 0)
        codes.append(char(bits & 0xFF));
    bytes.append(char(2)); // the least code size
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        bytes.append(char(block.size()));
        bytes.append(block);
    }
    bytes.append('\0');
    bytes.append(';');
    return bytes;
}
