// Time and peak memory of the launcher on hostile server input: archives,
// pictures and mod loader profiles built like the ones a hostile content
// server served, beside a normal front-end archive, normal pictures and a
// profile of ordinary lines.
//
//   bench_serverinput [--rounds N] [--toolkit]
//
// --toolkit adds the hostile pictures read by the toolkit alone, without the
// checks (slow, and about 800 MB at the peak).
//
// Each case runs in this process; its memory is the peak resident size while
// it runs above the resident size before it (Linux only: VmHWM, reset through
// /proc/self/clear_refs, after the free memory went back to the system). Each
// case keeps its best time and its largest peak.

#include "ArchiveReader.h"
#include "Crc32.h"
#include "GameManager.h"
#include "GamePreparation.h"
#include "IniText.h"
#include "PictureBombs.h"
#include "PictureReader.h"
#include "ZipBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
#ifdef __GLIBC__
    // Freed memory that stays resident would hide what a case allocates.
    malloc_trim(0);
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// `count` central records over one deflated stream of `size` zero bytes.
QByteArray sharedStreamArchive(int count, quint32 size)
{
    ZipEntry entry;
    entry.content = QByteArray(int(size), '\0');
    entry.packed = zip::packed(entry);
    entry.crc = crc32Of(entry.content.constData(), entry.content.size());
    entry.content.clear();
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

// Four folder entries whose 65,535-byte names would make 131,068 folders.
QByteArray longFolderNames()
{
    QVector<ZipEntry> entries;
    for (char c : {'a', 'b', 'c', 'd'}) {
        ZipEntry entry;
        entry.name = QByteArray(1, c) + QByteArray("/a").repeated(32767);
        entry.method = 0;
        entries << entry;
    }
    return zipArchive(entries);
}

// A mod loader profile of `size` bytes, most of it one picture value.
QByteArray profileWithPicture(int size)
{
    QByteArray text =
        "[Folder.Config]\nProfile=Mine\n[Pictures]\nicon=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\aQImage\\x89PNG";
    text += QByteArray(size - text.size() - 2, 'p');
    return text + ")\n";
}

// A mod loader profile of `size` bytes: the lines `line` gives (from 0 on)
// for as long as they fit, then `tail`.
QByteArray profileOfLines(int size, const std::function<QByteArray(int)> &line, const QByteArray &tail = {})
{
    QByteArray text;
    text.reserve(size);
    for (int i = 0; text.size() < size - tail.size(); ++i)
        text += line(i);
    text.truncate(size - tail.size());
    return text + tail;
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
    const QByteArray longNames = longFolderNames();
    const QByteArray pictureProfile = profileWithPicture(IniText::s_sizeLimit);
    const int iniSize = IniText::s_sizeLimit;
    const QByteArray ordinaryProfile = profileOfLines(iniSize, [](int i) -> QByteArray {
        return (i % 16 ? QByteArray() : "[Profiles.Mod" + QByteArray::number(i / 16) + ".Config]\n") + "Key" +
               QByteArray::number(i % 16) + "=value " + QByteArray::number(i) + "\n";
    });
    // Ordinary lines, as short as lines of distinct keys are.
    const QByteArray shortLines = profileOfLines(iniSize, [](int i) -> QByteArray {
        return (i ? QByteArray() : "[Config]\n") + "k" + QByteArray::number(i) + "=1\n";
    });
    const QByteArray openBrackets = profileOfLines(iniSize, [](int) -> QByteArray { return "[\n"; });
    const QByteArray closedAtEnd = profileOfLines(
        iniSize, [](int) -> QByteArray { return "[\n"; }, "]");
    const QByteArray openQuotes = profileOfLines(iniSize, [](int) -> QByteArray { return "[\"\n"; });
    const QByteArray longHeader = "[" + QByteArray(iniSize - 1, 's');
    const QByteArray longKey = "[Config]\n" + QByteArray("%U0041").repeated((iniSize - 12) / 6) + "=1\n";
    const QByteArray manySections =
        profileOfLines(iniSize, [](int i) -> QByteArray { return "[s" + QByteArray::number(i) + "]\nk=1\n"; });
    const QByteArray small = encodedPicture(QSize(8, 8), "PNG");
    const QByteArray text151 = pngWithTexts(small, "zTXt", 21, 7 << 20);
    const QByteArray text386 = pngWithTexts(small, "zTXt", 55, 7 << 20);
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
    // The preparation before a start, with this profile in the game folder.
    const auto prepare = [&](const QByteArray &profile) {
        const QString game = scratch.filePath(QStringLiteral("game"));
        QDir(game).removeRecursively();
        QDir().mkpath(game + QStringLiteral("/modloader"));
        QFile file(game + QStringLiteral("/modloader/modloader.ini"));
        file.open(QIODevice::WriteOnly);
        file.write(profile);
        file.close();
        GamePreparation::prepareGameFolder(game, 0, false);
        return QStringLiteral("profile of %1 bytes").arg(QFileInfo(file.fileName()).size());
    };
    const auto picture = [](const QByteArray &data, const char *format, const QSize &shown) {
        const QImage image = PictureReader::read(data, format, shown);
        return image.isNull() ? QStringLiteral("refused")
                              : QStringLiteral("shown %1 x %2").arg(image.width()).arg(image.height());
    };
    // The toolkit's reader alone, as it was called before: what the hostile pictures cost without the checks.
    const auto toolkit = [](const QByteArray &data, const char *format) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = QImageReader(&buffer, format).read();
        return image.isNull() ? QStringLiteral("refused")
                              : QStringLiteral("shown %1 x %2").arg(image.width()).arg(image.height());
    };
    struct Input
    {
        Case what;
        const QByteArray &data;
    };
    std::vector<Input> cases{
        {{"archive: 2,048 entries over one stream of 512 KiB", true, [&] { return unzip(shared2048); }}, shared2048},
        {{"archive: 65,535 entries over one stream of 32 MiB", true, [&] { return unzip(shared65535); }}, shared65535},
        {{"archive: 4 folders of 65,535-byte names", true, [&] { return unzip(longNames); }}, longNames},
        {{"archive: 200 front-end files", false, [&] { return unzip(normalArchive); }}, normalArchive},
        {{"mod loader profile of 1 MiB, one picture value", true, [&] { return prepare(pictureProfile); }},
         pictureProfile},
        {{"mod loader profile of 1 MiB, ordinary lines", false, [&] { return prepare(ordinaryProfile); }},
         ordinaryProfile},
        {{"mod loader profile of 1 MiB, short key lines", false, [&] { return prepare(shortLines); }}, shortLines},
        {{"mod loader profile of 1 MiB, \"[\" lines without \"]\"", true, [&] { return prepare(openBrackets); }},
         openBrackets},
        {{"mod loader profile of 1 MiB, \"[\" lines, one \"]\" at the end", true, [&] { return prepare(closedAtEnd); }},
         closedAtEnd},
        {{"mod loader profile of 1 MiB, \"[\" lines, a quote on each", true, [&] { return prepare(openQuotes); }},
         openQuotes},
        {{"mod loader profile of 1 MiB, one \"[\" line without \"]\"", true, [&] { return prepare(longHeader); }},
         longHeader},
        {{"mod loader profile of 1 MiB, one key of escapes", true, [&] { return prepare(longKey); }}, longKey},
        {{"mod loader profile of 1 MiB, sections of one key", true, [&] { return prepare(manySections); }},
         manySections},
        {{"PNG 8 x 8, 21 zTXt chunks inflating to 7 MiB each", true, [&] { return picture(text151, "PNG", shop); }},
         text151},
        {{"PNG 8 x 8, 55 zTXt chunks inflating to 7 MiB each", true, [&] { return picture(text386, "PNG", shop); }},
         text386},
        {{"JPEG 1552 x 1552, a scan repeated 10,000 times", true, [&] { return picture(scans, "JPG", news); }}, scans},
        {{"GIF 1552 x 1552 as the news JPEG", true, [&] { return picture(gif, "JPG", news); }}, gif},
        {{"JPEG 1920 x 1080 news photo", false, [&] { return picture(photo, "JPG", news); }}, photo},
        {{"PNG 85 x 60 package picture", false, [&] { return picture(package, "PNG", shop); }}, package},
    };
    if (arguments.contains(QStringLiteral("--toolkit"))) {
        cases.push_back(
            {{"toolkit alone: PNG, 21 zTXt chunks of 7 MiB", false, [&] { return toolkit(text151, "PNG"); }}, text151});
        cases.push_back({{"toolkit alone: JPEG, 10,000 scans", false, [&] { return toolkit(scans, "JPG"); }}, scans});
        cases.push_back({{"toolkit alone: GIF as JPG", false, [&] { return toolkit(gif, "JPG"); }}, gif});
    }

    // Goals for the hostile inputs: refused (or shown without what was hostile) at once, in little memory.
    constexpr double hostileSeconds = 0.25;
    constexpr double hostileMiB = 32;
    bool met = true;
    std::printf("%-60s %10s %9s %9s  %s\n", "case", "input KiB", "best ms", "peak MiB", "result");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        double best = 1e9;
        double peak = 0;
        QString result;
        for (int round = 0; round < rounds; ++round) {
            resetPeak();
            const long long before = statusKiB("VmRSS:");
            QElapsedTimer timer;
            timer.start();
            result = cases[i].what.run();
            best = std::min(best, timer.nsecsElapsed() / 1e9);
            peak = std::max(peak, (statusKiB("VmHWM:") - before) / 1024.0);
        }
        const bool ok = !cases[i].what.hostile || (best <= hostileSeconds && peak <= hostileMiB);
        met = met && ok;
        std::printf("%-60s %10lld %9.1f %9.1f  %s%s\n", cases[i].what.name,
                    static_cast<long long>(cases[i].data.size() / 1024), best * 1000, peak, qPrintable(result),
                    ok ? "" : "  <- over the goal");
    }
    std::printf("goal (each hostile input done in <= %.2f s and <= %.0f MiB above the resident size): %s\n",
                hostileSeconds, hostileMiB, met ? "met" : "NOT met");
    return 0;
}
