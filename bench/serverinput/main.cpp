// Time and peak memory of the launcher on hostile server input: archives and
// pictures built like the ones a hostile content server served, beside a
// normal front-end archive and normal pictures.
//
//   bench_serverinput [--rounds N]
//
// Each case runs in this process; its memory is the peak resident size while
// it runs above the resident size before it (Linux: VmHWM, reset through
// /proc/self/clear_refs). Each side keeps its best time and its largest peak.

#include "ArchiveReader.h"
#include "Crc32.h"
#include "GameManager.h"
#include "PictureBombs.h"
#include "PictureReader.h"
#include "ZipBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// KiB from a line of /proc/self/status.
long long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A zlib stream of `size` zero bytes, made without holding them.
QByteArray zlibZeros(qint64 size)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    static const QByteArray block(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = size;;) {
        const qint64 piece = std::min<qint64>(left, block.size());
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData()));
        stream.avail_in = uInt(piece);
        left -= piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// The CRC of `size` zero bytes.
quint32 zerosCrc(qint64 size)
{
    static const QByteArray block(1 << 20, '\0');
    uLong crc = crc32(0L, nullptr, 0);
    for (qint64 left = size; left > 0; left -= block.size())
        crc =
            crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(std::min<qint64>(left, block.size())));
    return quint32(crc);
}

// `count` central records over one deflated stream of `size` zero bytes.
QByteArray sharedStreamArchive(int count, quint32 size)
{
    ZipEntry entry;
    const QByteArray zlib = zlibZeros(size);
    entry.packed = zlib.mid(2, zlib.size() - 6); // the raw stream, without the zlib frame
    entry.crc = zerosCrc(size);
    entry.size = size;
    QVector<ZipEntry> entries;
    for (int i = 0; i < count; ++i) {
        entry.name = "s" + QByteArray::number(i) + ".bin";
        entries << entry;
        entry.headerOffset = 0;
    }
    return zipArchive(entries);
}

QByteArray frontEndArchive()
{
    QVector<ZipEntry> entries;
    for (int i = 0; i < 200; ++i) {
        ZipEntry entry;
        entry.name = "frontend/file" + QByteArray::number(i) + (i % 2 ? ".txt" : ".png");
        entry.content = QByteArray("front-end text and pictures ").repeated(100 + i * 20);
        entries << entry;
    }
    return zipArchive(entries);
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName() != QLatin1String("frontend.zip"))
            bytes += it.fileInfo().size();
    }
    return bytes;
}

struct Case
{
    const char *name;
    bool hostile;
    std::function<QString()> run; // what came of it
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int at = arguments.indexOf(QStringLiteral("--rounds"));
    const int rounds = at > 0 ? std::max(1, arguments.value(at + 1).toInt()) : 2;
    // The toolkit's warnings on hostile data are not figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    std::printf("building the inputs ...\n");
    const QByteArray shared2048 = sharedStreamArchive(2048, 512 * 1024);
    const QByteArray shared65535 = sharedStreamArchive(65535, ArchiveReader::s_entryLimit);
    const QByteArray normalArchive = frontEndArchive();
    const QByteArray small = encodedPicture(QSize(8, 8), "PNG");
    const auto textBomb = [&](qint64 inflated) {
        return pngWithChunk(small, "zTXt", QByteArray("Comment\0\0", 9) + zlibZeros(inflated));
    };
    const QByteArray text151 = textBomb(150LL << 20);
    const QByteArray text386 = textBomb(385LL << 20);
    const QByteArray scans = progressiveJpeg(QSize(1552, 1552), 10000);
    const QByteArray gif = gifPicture(QSize(1552, 1552));
    const QByteArray photo = encodedPicture(QSize(1920, 1080), "JPG");
    const QByteArray package = encodedPicture(QSize(85, 60), "PNG");
    const QSize news(229, 169);
    const QSize shop(85, 60);

    QTemporaryDir scratch;
    const auto unzip = [&](const QByteArray &archive) {
        const QString game = scratch.filePath(QStringLiteral("game"));
        QDir(game).removeRecursively();
        QDir().mkpath(game);
        QFile file(game + QStringLiteral("/frontend.zip"));
        file.open(QIODevice::WriteOnly);
        file.write(archive);
        file.close();
        GameManager::unzip(game, QStringLiteral("frontend.zip"));
        return QStringLiteral("%1 bytes written").arg(folderBytes(game));
    };
    const auto picture = [](const QByteArray &data, const char *format, const QSize &shown) {
        const QImage image = PictureReader::read(data, format, shown);
        return image.isNull() ? QStringLiteral("refused")
                              : QStringLiteral("shown %1 x %2").arg(image.width()).arg(image.height());
    };
    const std::vector<Case> cases{
        {"archive: 2,048 entries over one stream of 512 KiB", true, [&] { return unzip(shared2048); }},
        {"archive: 65,535 entries over one stream of 32 MiB", true, [&] { return unzip(shared65535); }},
        {"archive: 200 front-end files", false, [&] { return unzip(normalArchive); }},
        {"PNG 8 x 8, zTXt inflating to 150 MiB", true, [&] { return picture(text151, "PNG", shop); }},
        {"PNG 8 x 8, zTXt inflating to 385 MiB", true, [&] { return picture(text386, "PNG", shop); }},
        {"JPEG 1552 x 1552, a scan repeated 10,000 times", true, [&] { return picture(scans, "JPG", news); }},
        {"GIF 1552 x 1552 as the news JPEG", true, [&] { return picture(gif, "JPG", news); }},
        {"JPEG 1920 x 1080 news photo", false, [&] { return picture(photo, "JPG", news); }},
        {"PNG 85 x 60 package picture", false, [&] { return picture(package, "PNG", shop); }},
    };
    const QList<QByteArray> inputs{shared2048, shared65535, normalArchive, text151, text386,
                                   scans,      gif,         photo,         package};

    // Goals for the hostile inputs: refused (or shown without what was hostile) at once, in little memory.
    constexpr double hostileSeconds = 0.25;
    constexpr double hostileMiB = 32;
    bool met = true;
    std::printf("%-52s %10s %9s %9s  %s\n", "case", "input KiB", "best ms", "peak MiB", "result");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        double best = 1e9;
        double peak = 0;
        QString result;
        for (int round = 0; round < rounds; ++round) {
            resetPeak();
            const long long before = statusKiB("VmRSS:");
            QElapsedTimer timer;
            timer.start();
            result = cases[i].run();
            best = std::min(best, timer.nsecsElapsed() / 1e9);
            peak = std::max(peak, (statusKiB("VmHWM:") - before) / 1024.0);
        }
        const bool ok = !cases[i].hostile || (best <= hostileSeconds && peak <= hostileMiB);
        met = met && ok;
        std::printf("%-52s %10lld %9.1f %9.1f  %s%s\n", cases[i].name,
                    static_cast<long long>(inputs[int(i)].size() / 1024), best * 1000, peak, qPrintable(result),
                    ok ? "" : "  <- over the goal");
    }
    std::printf("goal (each hostile input done in <= %.2f s and <= %.0f MiB above the resident size): %s\n",
                hostileSeconds, hostileMiB, met ? "met" : "NOT met");
    return 0;
}
