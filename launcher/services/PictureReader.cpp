#include "PictureReader.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

qint64 PictureReader::maxPixels(const QSize &shown)
{
    return s_areaFactor * qMax(0, shown.width()) * qMax(0, shown.height());
}

QImage PictureReader::read(const QByteArray &data, const char *format, const QSize &shown)
{
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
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
