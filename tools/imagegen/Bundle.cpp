/*
 * Turns picture specs into files on disk. Each selected ImageSpec is rendered and checked against
 * its declared size. It is then encoded to PNG with fixed settings and written through QSaveFile
 * under the "recource" folder. checkImages runs the same render-and-encode path but compares the
 * bytes with what is already stored, and both it and writeQrc use qrcText, so written and checked
 * .qrc text match byte for byte. writeSheet renders the selected pictures into a labelled grid
 * over a checkerboard. Errors come back through a QString out-parameter, and writing stops at the
 * first failure.
 */
#include "Bundle.h"
#include "Artwork.h"
#include "Paint.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMap>
#include <QSaveFile>
#include <QTextStream>

namespace imagegen {
namespace {

// The PNG bytes of a drawn picture. Every input is pinned: the pixels, an
// opaque picture stored without alpha, the physical resolution (the screen's
// otherwise, 100 dpi on the offscreen platform) and the deflate level.
QByteArray encodePng(const QImage &drawn)
{
    // Converting to ARGB32 first gives one known 32-bit layout, so the scan below can read every
    // pixel as a QRgb whatever format render returned.
    QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    bool opaque = true;
    // The `&& opaque` test ends the outer loop at the first pixel below 255 alpha; the inner break
    // only leaves the current row.
    for (int y = 0; y < image.height() && opaque; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                opaque = false;
                break;
            }
        }
    }
    // A picture with even one non-opaque pixel stays ARGB32 and keeps its alpha channel.
    if (opaque)
        image = image.convertToFormat(QImage::Format_RGB32);
    // 3937 dots per metre times 0.0254 metres per inch is 99.998, which is the 100 dpi stored in
    // the PNG.
    image.setDotsPerMeterX(3937);
    image.setDotsPerMeterY(3937);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0); // smallest file: the strongest deflate level
    // On failure an empty array comes back, which drawnPng reports as "cannot encode".
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

bool saveFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous file untouched.
    QSaveFile file(path);
    // A short write counts as failure; commit is then skipped, and the uncommitted temporary is
    // discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The picture of `s` as it is stored, or empty with a message.
QByteArray drawnPng(const ImageSpec &s, QString *error)
{
    const QImage image = render(s);
    // A rendered size that differs from the table's size yields an empty result with a message,
    // which stops both writing and checking.
    if (image.size() != s.size) {
        *error = QStringLiteral("%1 came out at %2x%3").arg(s.file).arg(image.width()).arg(image.height());
        return QByteArray();
    }
    const QByteArray bytes = encodePng(image);
    if (bytes.isEmpty())
        *error = QStringLiteral("cannot encode %1").arg(s.file);
    return bytes;
}

QByteArray qrcText()
{
    // One <qresource> per prefix; aliases keep the "recource/..." paths while
    // the .qrc itself lies inside that folder.
    QMap<QString, QStringList> byPrefix;
    // QMap keeps the prefixes sorted by key, so the <qresource> blocks come out in a stable order.
    byPrefix[fontPrefix()].append(fontFiles());
    for (const ImageSpec &s : imageTable())
        byPrefix[s.prefix].append(s.file);
    QByteArray text;
    QTextStream out(&text);
    out.setCodec("UTF-8");
    out << "<!-- Written by the image generator (tools/imagegen); change its table, not this file. -->\n<RCC>\n";
    for (auto it = byPrefix.cbegin(); it != byPrefix.cend(); ++it) {
        out << "    <qresource prefix=\"/" << it.key() << "\">\n";
        QStringList files = it.value();
        // Sorting within a prefix makes the text independent of the table's order.
        files.sort();
        for (const QString &f : files) {
            // Everything up to and including the first '/' is dropped, so "recource/a/b.png" is
            // found on disk as "a/b.png". A name without '/' gives indexOf -1, and mid(0) keeps it
            // whole.
            const QString disk = f.mid(f.indexOf(QLatin1Char('/')) + 1);
            // Escaping keeps &, <, > and quotes in file names from breaking the XML.
            out << "        <file alias=\"" << f.toHtmlEscaped() << "\">" << disk.toHtmlEscaped() << "</file>\n";
        }
        out << "    </qresource>\n";
    }
    out << "</RCC>\n";
    // QTextStream buffers its output, so the flush is needed for the text to reach `text` before
    // it is returned.
    out.flush();
    return text;
}

} // namespace

QVector<ImageSpec> selectImages(const QString &filter)
{
    QVector<ImageSpec> out;
    for (const ImageSpec &s : imageTable()) {
        // An empty filter selects every entry. Otherwise the filter is matched case-sensitively as
        // a substring of the file path.
        if (filter.isEmpty() || s.file.contains(filter))
            out.append(s);
    }
    return out;
}

bool writeImages(const QVector<ImageSpec> &images, const QString &recourceDir, QString *error)
{
    for (const ImageSpec &s : images) {
        // The path on disk is diskPath resolved relative to the "recource" folder.
        const QString path = QDir(recourceDir).filePath(s.diskPath());
        // mkpath creates any missing parent folders and succeeds if they already exist.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
            return false;
        }
        // drawnPng and saveFile fill in `error` themselves. Files written for earlier entries stay
        // on disk after a later failure.
        const QByteArray bytes = drawnPng(s, error);
        if (bytes.isEmpty() || !saveFile(path, bytes, error))
            return false;
    }
    return true;
}

bool writeQrc(const QString &qrcPath, QString *error)
{
    return saveFile(qrcPath, qrcText(), error);
}

bool checkImages(const QVector<ImageSpec> &images, const QString &recourceDir, bool withQrc, QStringList *differing,
                 QString *error)
{
    // A missing or unreadable file reads as empty, and a successful encoding is never empty, so
    // such a file is always listed as differing.
    const auto stored = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const ImageSpec &s : images) {
        const QByteArray bytes = drawnPng(s, error);
        if (bytes.isEmpty())
            return false;
        // `differing` receives the relative diskPath, not the full path.
        if (stored(QDir(recourceDir).filePath(s.diskPath())) != bytes)
            differing->append(s.diskPath());
    }
    // The .qrc is expected at recourceDir/resources.qrc and is compared with the exact text
    // writeQrc would write.
    if (withQrc && stored(QDir(recourceDir).filePath(QStringLiteral("resources.qrc"))) != qrcText())
        differing->append(QStringLiteral("resources.qrc"));
    return true;
}

bool writeSheet(const QVector<ImageSpec> &images, const QString &path, QString *error)
{
    // More than 24 pictures use 8 columns; otherwise the count is clamped to 1..4. For example, 3
    // pictures give 3 columns, 10 give 4, 0 give 1 and 30 give 8.
    const int columns = images.size() > 24 ? 8 : std::max(1, std::min(4, int(images.size())));
    const QSize cell(300, 250);
    const int label = 30;
    // This is ceiling division: 10 pictures in 4 columns need 3 rows.
    const int rows = (images.size() + columns - 1) / columns;
    // At least one row is kept, so an empty selection still yields a 300x280 image instead of one
    // with zero height.
    QImage sheet(columns * cell.width(), std::max(1, rows) * (cell.height() + label), QImage::Format_RGB32);
    sheet.fill(QColor(0x30, 0x33, 0x3a));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < images.size(); ++i) {
        const ImageSpec &s = images[i];
        const QRect frame((i % columns) * cell.width(), (i / columns) * (cell.height() + label), cell.width(),
                          cell.height());
        // A checkerboard shows what is transparent.
        for (int y = frame.top(); y < frame.bottom(); y += 10) {
            // Tiles step 10 px from the frame's corner. The last row and column can spill past the
            // frame edge.
            for (int x = frame.left(); x < frame.right(); x += 10) {
                // The parity of the tile's column plus row alternates the two greys.
                const bool dark = ((x - frame.left()) / 10 + (y - frame.top()) / 10) % 2;
                p.fillRect(QRect(x, y, 10, 10), dark ? QColor(0x50, 0x54, 0x5c) : QColor(0x62, 0x66, 0x6e));
            }
        }
        // The picture is rendered again here and its size is not checked against the spec.
        const QImage image = render(s);
        const QSize room = frame.size() - QSize(16, 16);
        QSize shown = image.size();
        // Room is 284x234. Larger pictures shrink to fit, keeping their aspect ratio. Pictures no
        // more than a third of the room in both directions are tripled, so 32x32 is shown as
        // 96x96. Everything in between is shown at actual size.
        if (shown.width() > room.width() || shown.height() > room.height())
            shown.scale(room, Qt::KeepAspectRatio);
        else if (shown.width() * 3 <= room.width() && shown.height() * 3 <= room.height())
            shown *= 3;
        // The target rectangle is centred on the frame's centre.
        const QRect target(frame.center() - QPoint(shown.width() / 2, shown.height() / 2), shown);
        p.drawImage(target, image);
        p.setPen(QColor(0xe8, 0xea, 0xee));
        p.setFont(font(Face::Regular, 11));
        // Only the last path section labels the cell.
        const QString name = s.file.section(QLatin1Char('/'), -1);
        // The label sits in the 30 px strip below the frame; frame.bottom() is its top plus 249.
        p.drawText(QRect(frame.left() + 4, frame.bottom() + 2, frame.width() - 8, label - 4),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   QStringLiteral("%1  %2x%3").arg(name).arg(s.size.width()).arg(s.size.height()));
    }
    // Painting is finished before the sheet is encoded.
    p.end();
    QSaveFile file(path);
    // The sheet uses Qt's default PNG settings, not the pinned ones of encodePng.
    if (!file.open(QIODevice::WriteOnly) || !sheet.save(&file, "png") || !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace imagegen
