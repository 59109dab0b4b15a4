/*
 * Checks ArchiveReader on zip archives built in memory with zipArchive and the zip::file and
 * zip::folder helpers, each wrapped in a read-only QBuffer. directoryBounds decides a whole
 * archive from its central directory alone: entry count, declared total size, overlapping records,
 * name length, depth and folder count. entries checks names and traits as stored. content and
 * damagedEntry check that content() returns bytes only for an entry whose method, size and CRC
 * hold, while its neighbours stay readable.
 */
#include "ArchiveReader.h"
#include "Crc32.h"
#include "ZipBuilder.h"

#include <QBuffer>
#include <QtTest>

Q_DECLARE_METATYPE(ArchiveReader::Directory)
Q_DECLARE_METATYPE(ZipEntry)

namespace {

using Directory = ArchiveReader::Directory;

using zip::file;
using zip::folder;

// `count` small entries, each with its own data.
QVector<ZipEntry> manyEntries(int count)
{
    // Names e0.txt, e1.txt and so on keep every record distinct, so only the count can trip a
    // bound.
    QVector<ZipEntry> entries;
    for (int i = 0; i < count; ++i)
        entries << file("e" + QByteArray::number(i) + ".txt", "x", 0);
    return entries;
}

// Entries whose central records declare these unpacked sizes over a few real bytes each.
QVector<ZipEntry> declaring(std::initializer_list<quint32> sizes)
{
    QVector<ZipEntry> entries;
    for (quint32 size : sizes) {
        // The name takes the index reached so far (d0.bin, d1.bin, ...); the size set next
        // replaces the declared unpacked size while only the bytes of "tiny" are stored.
        ZipEntry entry = file("d" + QByteArray::number(entries.size()) + ".bin", "tiny");
        entry.size = size;
        entries << entry;
    }
    return entries;
}

// `count` central records over the one stored stream of the first.
QVector<ZipEntry> sharingOneStream(int count, int streamSize)
{
    ZipEntry first = file("s0.bin", QByteArray(streamSize, 'z'), 0);
    // The CRC comes from the real content, so each copy's record agrees with the one stream it
    // points to and only the sharing is wrong.
    first.crc = crc32Of(first.content.constData(), first.content.size());
    QVector<ZipEntry> entries{first};
    for (int i = 1; i < count; ++i) {
        ZipEntry entry = first;
        entry.name = "s" + QByteArray::number(i) + ".bin";
        // Offset 0, where the first entry's local record starts, so every copy names the same
        // stored stream.
        entry.headerOffset = 0;
        entries << entry;
    }
    return entries;
}

// The second entry's local record stands inside the first one's stored data.
QVector<ZipEntry> nested()
{
    const ZipEntry inner = file("inner.txt", "inner", 0);
    ZipEntry outer = file("outer.bin", "head" + zip::localRecord(inner) + "tail", 0);
    ZipEntry pointing = inner;
    // The offset counts the 30 fixed bytes of a local record, the name outer.bin (9 bytes) and
    // "head" (4 bytes): 43, where the inner record begins inside outer's data.
    pointing.headerOffset = quint32(30 + outer.name.size() + 4);
    return {outer, pointing};
}

// Reads only the directory; entries are copied out when asked for, because the buffer and the
// reader end with this call.
Directory readFrom(const QByteArray &archive, QVector<ArchiveReader::Entry> *entries = nullptr)
{
    QBuffer buffer;
    buffer.setData(archive);
    buffer.open(QIODevice::ReadOnly);
    ArchiveReader reader(buffer);
    const Directory result = reader.readDirectory();
    if (entries)
        *entries = reader.entries();
    return result;
}

} // namespace

class tst_archive : public QObject
{
    Q_OBJECT

private slots:
    // The bounds are checked from the directory, before any entry is read.
    void directoryBounds_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<Directory>("expected");

        // A quarter of the total bound, truncated, so four of them never exceed it.
        const quint32 entryLimit = ArchiveReader::s_entryLimit;
        const quint32 quarter = quint32(ArchiveReader::s_totalLimit / 4);
        QTest::newRow("front-end pictures and texts")
            << zipArchive({folder("frontend/"), file("frontend/a.txt", "text"), file("frontend/b.png", "png", 0)})
            << Directory::Read;
        QTest::newRow("no entries") << zipArchive({}) << Directory::Read;
        QTest::newRow("entries at the bound")
            << zipArchive(manyEntries(ArchiveReader::s_countLimit)) << Directory::Read;
        QTest::newRow("an entry over the bound")
            << zipArchive(manyEntries(ArchiveReader::s_countLimit + 1)) << Directory::TooManyEntries;
        // The five sizes add to 4 × quarter, since quarter − 1 and 1 make one more quarter; the
        // next row adds a single byte and expects TooLarge.
        QTest::newRow("declaring the total")
            << zipArchive(declaring({quarter, quarter, quarter, quarter - 1, 1})) << Directory::Read;
        QTest::newRow("declaring a byte over the total")
            << zipArchive(declaring({quarter, quarter, quarter, quarter - 1, 2})) << Directory::TooLarge;
        // Such an entry is skipped whole, so it adds nothing to what is written.
        QTest::newRow("an entry over its own bound beside others")
            << zipArchive(declaring({entryLimit + 1, 0xFFFFFFFF, quarter})) << Directory::Read;
        // 2048 records × 512 KiB declare 1 GiB of output from one stored stream; the expected
        // TooLarge shows the total bound is reported ahead of the overlap that the next row alone
        // gives.
        QTest::newRow("2048 entries over one stream of 512 KiB")
            << zipArchive(sharingOneStream(2048, 512 * 1024)) << Directory::TooLarge;
        // Two records sharing offset 0 stay far below every size bound, so only the overlap is
        // left to reject them.
        QTest::newRow("two entries over one stream") << zipArchive(sharingOneStream(2, 1000)) << Directory::Overlapping;
        QTest::newRow("an entry inside another's data") << zipArchive(nested()) << Directory::Overlapping;
        // Names and the folders they make.
        const int nameLimit = ArchiveReader::s_nameLimit;
        QTest::newRow("a name at the length bound")
            << zipArchive({file("n/" + QByteArray(nameLimit - 2, 'n'), "x")}) << Directory::Read;
        QTest::newRow("a name a byte over")
            << zipArchive({file(QByteArray(nameLimit + 1, 'n'), "x")}) << Directory::NameTooLong;
        // "a/" repeated 32,767 times is 65,534 bytes, and the final "a" makes 65,535, the largest
        // length a 16-bit name field holds; the expected result is NameTooLong, not TooDeep.
        QTest::newRow("a folder of 65,535 bytes: 32,767 levels")
            << zipArchive({folder(QByteArray("a/").repeated(32767) + "a")}) << Directory::NameTooLong;
        const int depthLimit = ArchiveReader::s_depthLimit;
        // depthLimit − 1 folders and the file make depthLimit levels; the next row's extra "d/"
        // makes one too many.
        QTest::newRow("a file at the depth bound")
            << zipArchive({file(QByteArray("d/").repeated(depthLimit - 1) + "f.txt", "x")}) << Directory::Read;
        QTest::newRow("a file a level deeper")
            << zipArchive({file(QByteArray("d/").repeated(depthLimit) + "f.txt", "x")}) << Directory::TooDeep;
        QTest::newRow("a folder a level deeper")
            << zipArchive({folder(QByteArray("d/").repeated(depthLimit + 1))}) << Directory::TooDeep;
        QTest::newRow("backslashes count as levels")
            << zipArchive({file(QByteArray("d\\").repeated(depthLimit) + "f.txt", "x")}) << Directory::TooDeep;
        const int folderLimit = ArchiveReader::s_folderLimit;
        QVector<ZipEntry> folders;
        for (int i = 0; i < folderLimit; ++i)
            folders << folder("f" + QByteArray::number(i) + "/");
        QTest::newRow("folder entries at the folder bound") << zipArchive(folders) << Directory::Read;
        QTest::newRow("one folder entry more")
            << zipArchive(folders + QVector<ZipEntry>{folder("last/")}) << Directory::TooManyFolders;
        QVector<ZipEntry> implied;
        // Each file pN/q/f.txt implies two folders, pN/ and pN/q/, so folderLimit / 2 + 1 files
        // imply at least folderLimit + 1 folders without a single folder record.
        for (int i = 0; i <= folderLimit / 2; ++i)
            implied << file("p" + QByteArray::number(i) + "/q/f.txt", "x", 0);
        QTest::newRow("folders on the way to files, one over") << zipArchive(implied) << Directory::TooManyFolders;
        QVector<ZipEntry> shared;
        // 2 × folderLimit files under the same one/ and one/two/ imply only two folders, so the
        // file count alone does not reach the folder bound.
        for (int i = 0; i < 2 * folderLimit; ++i)
            shared << file("one/two/f" + QByteArray::number(i) + ".txt", "x", 0);
        QTest::newRow("many files in two folders") << zipArchive(shared) << Directory::Read;
        QTest::newRow("garbage") << QByteArray("PK\x03\x04 this is no archive at all") << Directory::NotReadable;
        QTest::newRow("empty") << QByteArray() << Directory::NotReadable;
        QByteArray truncated = zipArchive({file("a.txt", "a"), file("b.txt", "b")});
        // The entry count sits 10 bytes into the 22-byte end-of-central-directory record, 12 bytes
        // from the end when that record closes the archive; 3 claims one record more than the two
        // stored.
        qToLittleEndian<quint16>(3, truncated.data() + truncated.size() - 12); // entries in the directory
        QTest::newRow("directory shorter than its count") << truncated << Directory::NotReadable;
    }

    void directoryBounds()
    {
        QFETCH(QByteArray, archive);
        QTEST(readFrom(archive), "expected");
    }

    // Names as stored, and what the flags and attributes say.
    void entries()
    {
        // Names stored as given: a parent step, a backslash, a folder, an embedded NUL (the length
        // 12 keeps the bytes after it), raw UTF-8 bytes, then three entries whose flags or Unix
        // modes are set below.
        QVector<ZipEntry> stored{file("../up.txt", "x"),
                                 file("a\\b.txt", "x"),
                                 folder("dir/"),
                                 file(QByteArray("nul.txt\0.png", 12), "x"),
                                 file("\xD0\xB8.txt", "x"),
                                 file("locked.txt", "x"),
                                 file("link", "target", 0),
                                 file("unixdir", QByteArray(), 0)};
        // Bit 11 of the general-purpose flags says the name is UTF-8, so its two bytes must come
        // out as the single character compared below.
        stored[4].flags = 0x0800;
        // Bit 0 marks the entry encrypted.
        stored[5].flags = 0x0001;
        // Unix file-type bits: 0120000 is a symbolic link and 0040000 a directory, so these two
        // are told apart by mode alone, though neither name ends in a slash.
        stored[6].unixMode = 0120777;
        stored[7].unixMode = 0040755;
        QVector<ArchiveReader::Entry> read;
        QCOMPARE(readFrom(zipArchive(stored), &read), Directory::Read);
        QStringList seen;
        for (const ArchiveReader::Entry &entry : qAsConst(read)) {
            QStringList traits;
            if (!entry.nameOk)
                traits << QStringLiteral("bad name");
            if (entry.isDir)
                traits << QStringLiteral("folder");
            if (entry.isLink)
                traits << QStringLiteral("link");
            if (entry.encrypted)
                traits << QStringLiteral("encrypted");
            seen << entry.name + QLatin1Char(':') + traits.join(QLatin1Char(','));
        }
        // The NUL name comes back cut at the NUL and flagged; "../up.txt" and "a\b.txt" carry no
        // trait, so nameOk holds for them.
        QCOMPARE(seen, (QStringList{QStringLiteral("../up.txt:"), QStringLiteral("a\\b.txt:"),
                                    QStringLiteral("dir/:folder"), QStringLiteral("nul.txt:bad name"),
                                    QStringLiteral("\u0438.txt:"), QStringLiteral("locked.txt:encrypted"),
                                    QStringLiteral("link:link"), QStringLiteral("unixdir:folder")}));
    }

    void content_data()
    {
        QTest::addColumn<ZipEntry>("entry");
        QTest::addColumn<bool>("readable");

        // 15 bytes × 200 = 3,000 bytes of repeated text, which deflate can shrink.
        const QByteArray text = QByteArray("front-end text ").repeated(200);
        QTest::newRow("stored") << file("a.txt", text, 0) << true;
        QTest::newRow("deflated") << file("a.txt", text) << true;
        QTest::newRow("empty") << file("a.txt", QByteArray()) << true;
        ZipEntry entry = file("a.txt", text, 0);
        // XOR with 1 flips the lowest bit, so only the CRC is wrong.
        entry.crc = crc32Of(text.constData(), text.size()) ^ 1;
        QTest::newRow("stored, wrong CRC") << entry << false;
        entry.method = 8;
        QTest::newRow("deflated, wrong CRC") << entry << false;
        entry = file("a.txt", text, 0);
        entry.size = quint32(text.size() + 1);
        QTest::newRow("stored, declared a byte longer") << entry << false;
        entry.method = 8;
        QTest::newRow("deflated, declared a byte longer") << entry << false;
        entry.size = quint32(text.size() - 1);
        QTest::newRow("deflated, declared a byte shorter") << entry << false;
        QTest::newRow("method 12 (bzip2)") << file("a.txt", text, 12) << false;
        entry = file("a.txt", text);
        // One over s_entryLimit: readDirectory still reads the archive, but content() must refuse
        // the entry.
        entry.size = ArchiveReader::s_entryLimit + 1;
        QTest::newRow("declared over the entry bound") << entry << false;
    }

    // Read back through the reader: the content only when it is what the
    // directory declares.
    void content()
    {
        QFETCH(ZipEntry, entry);
        QFETCH(bool, readable);
        QBuffer buffer;
        buffer.setData(zipArchive({file("before.txt", "before"), entry, file("after.txt", "after")}));
        buffer.open(QIODevice::ReadOnly);
        ArchiveReader reader(buffer);
        QCOMPARE(reader.readDirectory(), Directory::Read);
        QCOMPARE(reader.entries().size(), 3);
        const std::optional<QByteArray> read = reader.content(reader.entries().at(1));
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(*read, entry.content);
        // The neighbours must still read after a failure in the middle.
        QCOMPARE(reader.content(reader.entries().at(0)), std::optional<QByteArray>("before"));
        QCOMPARE(reader.content(reader.entries().at(2)), std::optional<QByteArray>("after"));
    }

    // Data cut off or a record missing spoils that entry alone.
    void damagedEntry()
    {
        ZipEntry missing = file("missing.txt", "x");
        missing.headerOffset = 3; // inside the first local record: no signature there
        QBuffer buffer;
        buffer.setData(zipArchive({file("a.txt", "a"), missing}));
        buffer.open(QIODevice::ReadOnly);
        ArchiveReader reader(buffer);
        QCOMPARE(reader.readDirectory(), Directory::Read);
        // Only the damaged entry yields no content; the directory and the first entry are
        // unaffected.
        QVERIFY(!reader.content(reader.entries().at(1)));
        QCOMPARE(reader.content(reader.entries().at(0)), std::optional<QByteArray>("a"));
    }
};

QTEST_GUILESS_MAIN(tst_archive)
#include "tst_archive.moc"
