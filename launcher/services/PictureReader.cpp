#include "PictureReader.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QtEndian>

#include <cstring>

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

bool isText(const char *type)
{
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

// The PNG without its text chunks, or an empty array and a log line when it
// is none or its other ancillary chunks pass the bound. A chunk cut short
// ends the walk and is kept as it stands: the decoder finds it damaged.
QByteArray pngForDecoding(const QByteArray &data)
{
    if (!data.startsWith(pngSignature)) {
        qDebug() << "[pictures] picture refused: not a PNG file";
        return QByteArray();
    }
    QByteArray kept = pngSignature;
    qint64 ancillary = 0;
    qint64 at = pngSignature.size();
    const qint64 size = data.size();
    while (at < size) {
        const char *chunk = data.constData() + at;
        if (size - at < 8) {
            kept.append(chunk, static_cast<int>(size - at));
            break;
        }
        const qint64 whole = qint64(qFromBigEndian<quint32>(chunk)) + 12; // length, type, data, CRC
        const char *type = chunk + 4;
        const bool isAncillary = (type[0] & 0x20) != 0;
        const qint64 taken = qMin(whole, size - at);
        if (!isText(type)) {
            kept.append(chunk, static_cast<int>(taken));
            if (isAncillary)
                ancillary += taken - 12;
        }
        at += taken;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    if (ancillary > PictureReader::s_pngAncillaryLimit) {
        qDebug() << "[pictures] picture refused: ancillary chunks of" << ancillary << "bytes, bound"
                 << PictureReader::s_pngAncillaryLimit;
        return QByteArray();
    }
    return kept;
}

// Whether the JPEG has at most the bound of scans; a log line when not. The
// markers are found as the decoder finds them: any bytes up to a 0xFF, fill
// bytes, and a stuffed zero or a restart marker inside a scan's data is no
// segment.
bool jpegWithinBounds(const QByteArray &data)
{
    const auto byte = [&](int at) { return static_cast<quint8>(data.at(at)); };
    if (data.size() < 3 || byte(0) != 0xFF || byte(1) != 0xD8 || byte(2) != 0xFF) {
        qDebug() << "[pictures] picture refused: not a JPEG file";
        return false;
    }
    int scans = 0;
    int at = 2;
    const int size = data.size();
    while (at < size) {
        const void *mark = std::memchr(data.constData() + at, 0xFF, static_cast<size_t>(size - at));
        if (!mark)
            break;
        at = static_cast<int>(static_cast<const char *>(mark) - data.constData());
        while (at < size && byte(at) == 0xFF)
            ++at;
        if (at >= size)
            break;
        const quint8 marker = byte(at++);
        if (marker == 0xD9) // end of image
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length follows
        if (size - at < 2)
            break;
        if (marker == 0xDA && ++scans > PictureReader::s_jpegScanLimit) {
            qDebug() << "[pictures] picture refused: more than" << PictureReader::s_jpegScanLimit << "scans";
            return false;
        }
        at += qFromBigEndian<quint16>(data.constData() + at);
    }
    return true;
}

} // namespace

qint64 PictureReader::maxPixels(const QSize &shown)
{
    return s_areaFactor * qMax(0, shown.width()) * qMax(0, shown.height());
}

QImage PictureReader::read(const QByteArray &data, const char *format, const QSize &shown)
{
    if (data.isEmpty())
        return QImage();
    const QByteArray asked = QByteArray(format).toLower();
    QByteArray decoded;
    if (asked == "png") {
        decoded = pngForDecoding(data);
    } else if (asked == "jpg" || asked == "jpeg") {
        if (jpegWithinBounds(data))
            decoded = data;
    } else {
        qDebug() << "[pictures] picture refused: no reader for" << format;
    }
    if (decoded.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, asked);
    // Only the reader of that format, never one that recognises the content.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Read from the header alone; nothing is decoded or allocated yet.
    const QSize declared = reader.size();
    if (!declared.isValid()) {
        qDebug() << "[pictures] picture refused: no readable size";
        return QImage();
    }
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (pixels > maxPixels(shown)) {
        qDebug() << "[pictures] picture refused: declared" << declared.width() << "x" << declared.height()
                 << "pixels, bound" << maxPixels(shown);
        return QImage();
    }
    QImage image;
    reader.read(&image);
    return image;
}
