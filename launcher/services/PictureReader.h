#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Pictures that come from a server (news and shop packages), decoded only
// once their declared size is known to be bounded. The file's own structure
// is read here before the toolkit sees it: the toolkit's readers do work that
// no bound of theirs limits (text chunks inflated while the size is read,
// every repeated scan decoded over the whole picture), and its plug-ins claim
// data of their own format whatever format was asked for.
class PictureReader
{
public:
    // A picture may have at most this many times the pixels of the place it
    // is shown in (8 times its width and height): a full-HD news photo still
    // passes, while a file that declares 20,000 x 20,000 pixels (1.6 GB
    // decoded, from a 1.5 MB download) never reaches the decoder.
    static constexpr qint64 s_areaFactor = 64;
    // What the ancillary chunks of a PNG other than text may hold together: a
    // colour profile and the small chunks of a real picture are a few KiB.
    // Text chunks are never needed and are dropped before decoding.
    static constexpr qint64 s_pngAncillaryLimit = 64 * 1024;
    // Scans of one JPEG; each is a pass over the whole picture. The usual
    // progressive script has 10 (6 for grey), so this leaves ample room.
    static constexpr int s_jpegScanLimit = 100;

    // The most pixels a picture shown in `shown` may declare.
    static qint64 maxPixels(const QSize &shown);

    // `data` decoded as `format` ("PNG", or "JPG" or "JPEG") and as nothing
    // else, when its structure is within the bounds above and its header
    // declares a size within maxPixels(shown); otherwise a null image and a
    // log line. Empty data is a missing picture: null, without a line.
    static QImage read(const QByteArray &data, const char *format, const QSize &shown);
};
