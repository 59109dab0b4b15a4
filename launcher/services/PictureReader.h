#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Pictures that come from a server (news and shop packages), decoded only
// once their declared size is known to be bounded.
class PictureReader
{
public:
    // A picture may have at most this many times the pixels of the place it
    // is shown in (8 times its width and height): a full-HD news photo still
    // passes, while a file that declares 20,000 x 20,000 pixels (1.6 GB
    // decoded, from a 1.5 MB download) never reaches the decoder.
    static constexpr qint64 s_areaFactor = 64;

    // The most pixels a picture shown in `shown` may declare.
    static qint64 maxPixels(const QSize &shown);

    // `data` decoded as `format`, as QImage::fromData does, when its header
    // declares a size within maxPixels(shown); otherwise a null image and a
    // log line. Empty data is a missing picture: null, without a line.
    static QImage read(const QByteArray &data, const char *format, const QSize &shown);
};
