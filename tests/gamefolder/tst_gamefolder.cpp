// The path rules every write and delete below a game folder goes through,
// against real files, folders and links in a temporary folder.
#include "FileContent.h"
#include "FolderSnapshot.h"
#include "GameFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

} // namespace

// Each test function, and each of its data rows, runs between init and cleanup, so every case
// starts from a freshly built game folder and ends by proving that nothing outside it changed.
class tst_gamefolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Absolute path of the game folder inside m_dir, built again by init.
    QString m_game;
    // Folder that every link points into; the tests must leave it unchanged.
    QString m_outside;
    // Listing of m_outside taken at the end of init and compared in cleanup.
    QStringList m_outsideBefore;

    // Joins with a plain slash and normalizes nothing, so a path such as "real/../real/file.txt"
    // reaches GameFolder exactly as written.
    QString in(const char *relative) const { return m_game + QLatin1Char('/') + QLatin1String(relative); }

private slots:
    // A game folder with a link of every kind, and a sentinel outside it.
    void init()
    {
        m_game = m_dir.filePath(QStringLiteral("game"));
        m_outside = m_dir.filePath(QStringLiteral("outside"));
        // m_dir lives as long as the test object, so both folders keep whatever the previous case
        // left; removing them first gives every case the same start.
        QDir(m_game).removeRecursively();
        QDir(m_outside).removeRecursively();
        QVERIFY(writeFile(m_outside + QStringLiteral("/sentinel.txt"), "sentinel"));
        // The "sub" folder is not made beforehand, so the check passes only if writeFile creates
        // it.
        QVERIFY(writeFile(m_outside + QStringLiteral("/sub/deep.txt"), "deep"));
        // Made read-only before the snapshot, so its mode is part of what cleanup compares.
        QVERIFY(QFile::setPermissions(m_outside + QStringLiteral("/sentinel.txt"), QFile::ReadOwner));
        QVERIFY(writeFile(in("real/file.txt"), "file"));
        // The links cover four cases: a link to a folder, a link to a file, a link to a target
        // that never exists, and a link one level down inside a real folder.
        QVERIFY(QFile::link(m_outside, in("folder-link")));
        QVERIFY(QFile::link(m_outside + QStringLiteral("/sentinel.txt"), in("file-link")));
        QVERIFY(QFile::link(m_outside + QStringLiteral("/gone.txt"), in("dangling")));
        QVERIFY(QFile::link(m_outside, in("real/inner-link")));
        // Taken after the links are made; they live in the game folder, so only changes made
        // through them can alter this listing.
        m_outsideBefore = folderSnapshot(m_outside);
    }

    void cleanup()
    {
        // Any write, stamp or removal that followed a link out of the game folder shows up here as
        // a different listing.
        QCOMPARE(folderSnapshot(m_outside), m_outsideBefore);
        // new.txt is the name that the link rows try to create through folder-link, so it is also
        // checked by name.
        QVERIFY(!QFileInfo::exists(m_outside + QStringLiteral("/new.txt")));
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain") << "gta_sa.exe" << true;
        QTest::newRow("updater") << "kestrel-launcher-updater.exe" << true;
        QTest::newRow("no extension") << "README" << true;
        QTest::newRow("hidden") << ".profile" << true;
        QTest::newRow("inner dots") << "a..b" << true;
        QTest::newRow("spaces inside") << "my file.txt" << true;
        QTest::newRow("cyrillic") << QString::fromUtf8("файл.txt") << true;
        QTest::newRow("device name inside a name") << "console.txt" << true;
        QTest::newRow("COM10") << "COM10" << true;
        QTest::newRow("LPT without digit") << "LPT.dll" << true;
        QTest::newRow("255 characters") << QString(255, QLatin1Char('n')) << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent path") << "../x" << false;
        QTest::newRow("absolute") << "/etc" << false;
        QTest::newRow("slash inside") << "a/b" << false;
        QTest::newRow("backslash") << "..\\x" << false;
        QTest::newRow("drive") << "C:" << false;
        QTest::newRow("stream") << "a.txt:hidden" << false;
        QTest::newRow("trailing dot") << "name." << false;
        QTest::newRow("trailing blank") << "name " << false;
        QTest::newRow("dots and blanks") << ". ." << false;
        QTest::newRow("control character") << QStringLiteral("a\nb") << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << false;
        QTest::newRow("delete character") << QStringLiteral("a\x7f") << false;
        // Reserved device names fail in any case and with any extension after the first dot, as
        // Com1.tar.gz shows, while COM10 and LPT.dll above pass, so only the exact stem counts.
        QTest::newRow("CON") << "CON" << false;
        QTest::newRow("con") << "con" << false;
        QTest::newRow("nul with extension") << "nul.txt" << false;
        QTest::newRow("com1 any case") << "Com1.tar.gz" << false;
        QTest::newRow("LPT9") << "LPT9" << false;
        // A superscript one after COM counts like a digit.
        QTest::newRow("com superscript") << QStringLiteral("COM\u00B9.dll") << false;
        QTest::newRow("CONOUT$") << "CONOUT$" << false;
        // A blank between the device name and the extension does not make the name allowed.
        QTest::newRow("device with blank") << "AUX .txt" << false;
    }

    // Besides the bare name, each name is also checked as the middle part of a path. For example,
    // the empty row becomes "a//b", which must be refused as well.
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        QCOMPARE(GameFolder::isNameAllowed(name), allowed);
        // Rows that already contain a slash are skipped, because wrapping them would test other
        // path parts; "..\\x" has no slash, so it is still wrapped.
        if (!name.contains(QLatin1Char('/')))
            QCOMPARE(GameFolder::isRelativePathAllowed(QStringLiteral("a/") + name + QStringLiteral("/b")), allowed);
    }

    // `kind` by the full path; `reached` through the folders' handles, where
    // anything behind something that is no real folder counts as a link.
    void kinds_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("reached");
        QTest::addColumn<bool>("safe");
        const int file = int(GameFolder::Kind::File);
        const int folder = int(GameFolder::Kind::Folder);
        const int missing = int(GameFolder::Kind::Missing);
        const int link = int(GameFolder::Kind::Link);
        QTest::newRow("file") << "real/file.txt" << file << file << true;
        QTest::newRow("folder") << "real" << folder << folder << true;
        QTest::newRow("missing") << "real/none/x.txt" << missing << missing << true;
        QTest::newRow("folder link") << "folder-link" << link << link << false;
        QTest::newRow("file link") << "file-link" << link << link << false;
        QTest::newRow("dangling link") << "dangling" << link << link << false;
        // Here the two views differ: by the full path the link is followed to the sentinel, a
        // File, but through handles the walk stops at folder-link.
        QTest::newRow("below a folder link") << "folder-link/sentinel.txt" << file << link << false;
        QTest::newRow("missing below a link") << "folder-link/new.txt" << missing << link << false;
        QTest::newRow("below an inner link") << "real/inner-link/sub/deep.txt" << file << link << false;
        // A file used as a folder is Missing by the full path, but through handles it counts as a
        // link because it is no real folder.
        QTest::newRow("below a file") << "real/file.txt/x" << missing << link << false;
        // A parent step is refused even though the path ends back inside the game folder.
        QTest::newRow("parent step") << "real/../real/file.txt" << file << link << false;
    }

    void kinds()
    {
        QFETCH(QString, relative);
        QFETCH(int, kind);
        QFETCH(int, reached);
        QFETCH(bool, safe);
        const QString path = m_game + QLatin1Char('/') + relative;
        // A static check on the whole path, a check on the entry reached from m_game through
        // handles, and the safety verdict, all for the same path.
        QCOMPARE(int(GameFolder::kind(path)), kind);
        QCOMPARE(int(GameFolder(m_game).entry(path).kind), reached);
        QCOMPARE(GameFolder(m_game).isSafe(path), safe);
    }

    // Reads, appends and time stamps take a regular file with one name
    // reached without a link. "hard link" is a second name of the read-only
    // sentinel outside.
    void readsAndStamps_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("changed"); // appended to and stamped
        QTest::newRow("file") << "real/file.txt" << true << true;
        QTest::newRow("file link") << "file-link" << false << false;
        QTest::newRow("dangling link") << "dangling" << false << false;
        QTest::newRow("below a folder link") << "folder-link/sentinel.txt" << false << false;
        QTest::newRow("a folder") << "real" << false << false;
        QTest::newRow("hard link") << "hard-link" << false << false;
    }

    void readsAndStamps()
    {
        QFETCH(QString, relative);
        QFETCH(bool, read);
        QFETCH(bool, changed);
        // The hard link is made for every row and removed again at the end of the row, so the
        // sentinel has two names only during the calls.
        QVERIFY(::link(QFile::encodeName(m_outside + QStringLiteral("/sentinel.txt")).constData(),
                       QFile::encodeName(in("hard-link")).constData()) == 0);
        const QString path = m_game + QLatin1Char('/') + relative;
        const GameFolder folder(m_game);
        QFile file;
        // The file is closed after every call, whether or not the open worked, so the next call
        // starts from a closed QFile.
        QCOMPARE(folder.openForReading(path, file), read);
        file.close();
        QCOMPARE(folder.openForAppending(path, file), changed);
        file.close();
        QCOMPARE(folder.setLastWriteTime(path, 1000000000), changed);
        // The count is still two, so none of the calls replaced or unlinked hard-link while
        // refusing it.
        QCOMPARE(folder.entry(in("hard-link")).links, quint32(2));
        QVERIFY(QFile::remove(in("hard-link")));
        if (changed)
            QCOMPARE(GameFolder(m_game).entry(path).lastWriteTime, qint64(1000000000));
    }

    // A removal takes a link itself; through a link nothing is removed.
    void removal_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("fileOnly");
        QTest::newRow("folder link") << "folder-link" << true << false;
        QTest::newRow("file link") << "file-link" << true << false;
        QTest::newRow("dangling link") << "dangling" << true << false;
        // The whole folder goes, and inner-link goes as a link; cleanup then shows the folder it
        // pointed at is unchanged.
        QTest::newRow("folder with an inner link") << "real" << true << false;
        QTest::newRow("through a folder link") << "folder-link/sentinel.txt" << false << false;
        QTest::newRow("tree through a folder link") << "folder-link/sub" << false << false;
        // removeFile takes a link but refuses a real folder, as the next row shows.
        QTest::newRow("file link, file only") << "file-link" << true << true;
        QTest::newRow("folder, file only") << "real" << false << true;
        // Removing a name that is not there counts as success.
        QTest::newRow("missing") << "real/none" << true << false;
    }

    void removal()
    {
        QFETCH(QString, relative);
        QFETCH(bool, removed);
        QFETCH(bool, fileOnly);
        const QString path = m_game + QLatin1Char('/') + relative;
        const GameFolder folder(m_game);
        QCOMPARE(fileOnly ? folder.removeFile(path) : folder.remove(path), removed);
        // On success the name must be gone; on refusal something must still stand there.
        if (removed)
            QCOMPARE(int(GameFolder::kind(path)), int(GameFolder::Kind::Missing));
        else
            QVERIFY(GameFolder::kind(path) != GameFolder::Kind::Missing);
    }

    void readOnlyFileIsRemoved()
    {
        QVERIFY(writeFile(in("real/ro.txt"), "ro"));
        QVERIFY(QFile::setPermissions(in("real/ro.txt"), QFile::ReadOwner));
        // The file's own read-only mode must not stop its removal.
        QVERIFY(GameFolder(m_game).remove(in("real/ro.txt")));
        QVERIFY(!QFileInfo::exists(in("real/ro.txt")));
    }

    // replaceLast lets only the last part, if it is a file or link, be replaced by a folder; a
    // link or file earlier in the path always refuses, as the "through" rows show.
    void folderCreation_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("replaceLast");
        QTest::addColumn<bool>("made");
        QTest::newRow("new chain") << "real/a/b/c" << false << true;
        // A folder that already exists counts as made.
        QTest::newRow("existing") << "real" << false << true;
        QTest::newRow("through a folder link") << "folder-link/new" << true << false;
        QTest::newRow("through an inner link") << "real/inner-link/new" << true << false;
        QTest::newRow("file in the way") << "real/file.txt/new" << true << false;
        // Without replaceLast, a link in the last place is kept and the call fails.
        QTest::newRow("folder link, kept") << "folder-link" << false << false;
        QTest::newRow("folder link, replaced") << "folder-link" << true << true;
        QTest::newRow("file link, replaced") << "file-link" << true << true;
        QTest::newRow("file, replaced") << "real/file.txt" << true << true;
    }

    void folderCreation()
    {
        QFETCH(QString, relative);
        QFETCH(bool, replaceLast);
        QFETCH(bool, made);
        const QString path = m_game + QLatin1Char('/') + relative;
        QCOMPARE(GameFolder(m_game).makeFolders(path, replaceLast), made);
        if (made)
            QCOMPARE(int(GameFolder::kind(path)), int(GameFolder::Kind::Folder));
    }

    // Whatever stands at the new file's name goes first, without being followed.
    void newFile_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("opened");
        QTest::newRow("nothing there") << "real/new.bin" << true;
        QTest::newRow("a file there") << "real/file.txt" << true;
        QTest::newRow("a file link there") << "file-link" << true;
        QTest::newRow("a dangling link there") << "dangling" << true;
        // Even a link to a folder is removed itself rather than followed; cleanup proves the
        // outside folder is unchanged.
        QTest::newRow("a folder link there") << "folder-link" << true;
        QTest::newRow("below a folder link") << "folder-link/new.txt" << false;
        QTest::newRow("below an inner link") << "real/inner-link/new.txt" << false;
    }

    void newFile()
    {
        QFETCH(QString, relative);
        QFETCH(bool, opened);
        const QString path = m_game + QLatin1Char('/') + relative;
        GameFolder::NewFile file(GameFolder(m_game), path);
        QCOMPARE(file.open(QIODevice::WriteOnly | QIODevice::Truncate), opened);
        if (!opened)
            return;
        QCOMPARE(file.write("new"), qint64(3));
        file.close();
        // Opened again, it starts empty.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("again"), qint64(5));
        file.close();
        // The name ends as a regular file, even where a link stood before.
        QCOMPARE(int(GameFolder::kind(path)), int(GameFolder::Kind::File));
        QCOMPARE(readFile(path), QByteArray("again"));
    }

    void writeAndReplace()
    {
        const GameFolder folder(m_game);
        QVERIFY(folder.writeFile(in("real/file.txt"), "rewritten"));
        QCOMPARE(readFile(in("real/file.txt")), QByteArray("rewritten"));
        QVERIFY(!folder.writeFile(in("file-link"), "x"));
        QVERIFY(!folder.writeFile(in("folder-link/new.txt"), "x"));
        // Hidden entries are included, so a dot-named temporary left behind by the writes or the
        // refusals would show up here.
        QCOMPARE(QDir(in("real")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.txt")});

        // Over a link, the link itself is replaced; a folder goes first.
        QVERIFY(writeFile(in("real/part"), "part"));
        // The link itself becomes the file; the read-only sentinel it pointed at stays, which
        // cleanup checks.
        QVERIFY(folder.replace(in("real/part"), in("file-link")));
        QCOMPARE(int(GameFolder::kind(in("file-link"))), int(GameFolder::Kind::File));
        QVERIFY(writeFile(in("part"), "part"));
        // A whole folder is replaced by a file, and "real" then reads as the file's content.
        QVERIFY(folder.replace(in("part"), in("real")));
        QCOMPARE(readFile(in("real")), QByteArray("part"));
        QVERIFY(writeFile(in("part"), "part"));
        QVERIFY(!folder.replace(in("part"), in("folder-link/new.txt")));
        // A link as the source is refused.
        QVERIFY(!folder.replace(in("dangling"), in("x")));
    }

    void temporaryNameFits()
    {
        const QString name(255, QLatin1Char('n'));
        // The name is as long as a name can be, yet the temporary path must still fit.
        const QString part = GameFolder::temporaryPath(m_game + QLatin1Char('/') + name);
        QVERIFY(part.startsWith(m_game + QStringLiteral("/.")));
        // Subtracting the game path and its slash leaves the length of the temporary name, which
        // must be 16 or less, whatever the target's length.
        QVERIFY(part.size() - m_game.size() - 1 <= 16);
        // Different targets get different temporary names.
        QVERIFY(part != GameFolder::temporaryPath(m_game + QStringLiteral("/other")));
    }
};

// The class is declared in this .cpp file with Q_OBJECT, so the moc output is included here; no
// GUI application is created.
QTEST_GUILESS_MAIN(tst_gamefolder)
#include "tst_gamefolder.moc"
