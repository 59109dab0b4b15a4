#include "ArchiveReader.h"
#include "Await.h"
#include "Crc32.h"
#include "FileContent.h"
#include "FolderSnapshot.h"
#include "GameManager.h"
#include "GameManagerSupport.h"
#include "GamePath.h"
#include "GameStart.h"
#include "RecordedEnvironment.h"
#include "ResultFile.h"
#include "StartLog.h"
#include "ZipBuilder.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

#include <filesystem>
#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include "UserRights.h"
#endif

// Lets ConfigInfo and ZipEntry travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(GameManager::ConfigInfo)
Q_DECLARE_METATYPE(ZipEntry)

namespace {

const QString recordName = QStringLiteral("standin-record.txt");
// Registry path under the classes root that fixGameUx works on.
const std::string gameUxKey = "Local Settings\\Software\\Microsoft\\Windows\\GameUX\\ServiceLocation";

// mkpath comes first because QFile::copy does not create folders and fails when the target already
// exists. Owner read, write and execute are set so that the copy can be started.
bool installStandIn(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    return QFile::copy(QStringLiteral(STANDIN_PATH), path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Working folder, command line as handed over whole, then the arguments.
QStringList waitForRecord(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + recordName;
    const std::optional<std::string> text = resultfile::waitFor(std::filesystem::u8path(path.toStdString()));
    // When resultfile::waitFor returns no text, the caller gets an empty list, which the callers'
    // size and emptiness checks reject.
    if (!text)
        return {};
    QStringList lines = QString::fromStdString(*text).split(QLatin1Char('\n'));
    // The text ends with a newline, so the split leaves one empty last piece that is dropped here.
    lines.removeLast();
    if (!lines.isEmpty())
        lines[0] = QDir::fromNativeSeparators(lines.at(0)); // the Windows stand-in's folder
    // Removed so that a later start in the same folder cannot be satisfied by this record.
    QFile::remove(path);
    return lines;
}

// Returns every entry below the folder, including hidden and system ones, as a path relative to
// the folder. mid(size + 1) strips the folder and its slash. Sorting makes comparisons independent
// of the order of traversal.
QStringList treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next().mid(folder.size() + 1);
    entries.sort();
    return entries;
}

// Turns UTF-8 literals, including the Cyrillic names, into a QStringList.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out << QString::fromUtf8(name);
    return out;
}

// A default ConfigInfo turns on preload_objs and season (the "project 0 defaults" row expects -ldo
// and -seasons). Zeroing those two gives a config with no switch set, as the "nothing set" row
// shows.
GameManager::ConfigInfo noOptions()
{
    GameManager::ConfigInfo c;
    c.preload_objs = {0, 0, 0, 0};
    c.season = {0, 0, 0, 0};
    return c;
}

} // namespace

class tst_gamemanager_launch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_registry;
    // The start log sits in the same temporary folder as the registry store, so it is gone when
    // the suite ends.
    QString startLog() const { return m_registry.filePath(QStringLiteral("start-log.txt")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_registry.isValid());
        // Sends the launcher's registry reads and writes to a file, so the tests never touch a
        // real registry store.
        qputenv("KESTREL_REGISTRY_STORE", QFile::encodeName(m_registry.filePath(QStringLiteral("registry.txt"))));
        qputenv("KESTREL_START_LOG", QFile::encodeName(startLog()));
        // Ours alone: what the game keeps of the launcher's environment shows by it.
        qputenv(recordedenv::marker, "the launcher's");
        // A fixed serial gives every GameManager in this suite the same key.
        platform::testing::setSerialSources(machineWithDisk("LAUNCH-TEST"));
#ifdef Q_OS_WIN
        // Wine runs every process elevated and has no shell window: this
        // suite stands in for the desktop shell, elevated too, so the game
        // starts with the launcher's rights as on a machine without elevation.
        qputenv("KESTREL_DESKTOP_SHELL", QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8());
#endif
    }
    void init()
    {
        // Each test counts only the starts it made itself, as refusedStarts does.
        QFile::remove(startLog());
    }
    void cleanup()
    {
        // Without this, an override of total memory or an elevation variable set by one test would
        // change the next test's -mem value or the user the game starts for.
        platform::testing::setTotalPhysicalMemory(std::nullopt);
        qunsetenv("PKEXEC_UID");
        qunsetenv("SUDO_UID");
    }

    void commandLine_data()
    {
        QTest::addColumn<int>("project");
        QTest::addColumn<GameManager::ConfigInfo>("config");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        const GameManager::ConfigInfo defaults;
        QTest::newRow("project 0 defaults")
            << 0 << defaults << QStringLiteral("Test_Kestrel") << QString()
            << QStringLiteral("-kestrel -c -h 192.0.2.10 -p 7777 -mem 2048 -n Test_Kestrel -ldo "
                              "-seasons ");
        // A five-character password is left out of the line, while a six-character one is passed
        // after -x.
        QTest::newRow("password of 5") << 0 << defaults << QStringLiteral("Test_Kestrel") << QStringLiteral("12345")
                                       << QStringLiteral(
                                              "-kestrel -c -h 192.0.2.10 -p 7777 -mem 2048 -n Test_Kestrel -ldo "
                                              "-seasons ");
        QTest::newRow("password of 6") << 0 << defaults << QStringLiteral("Test_Kestrel") << QStringLiteral("123456")
                                       << QStringLiteral(
                                              "-kestrel -c -h 192.0.2.10 -p 7777 -mem 2048 -n Test_Kestrel -ldo -x "
                                              "123456 -seasons ");

        // For project 2 the expected line holds only -rtree: neither -t nor -seasons appears, even
        // though simple_textures and season are both set.
        GameManager::ConfigInfo tundra = noOptions();
        tundra.simple_textures[2] = 1;
        tundra.season[2] = 1;
        QTest::newRow("project 2 textures and trees")
            << 2 << tundra << QStringLiteral("T") << QString()
            << QStringLiteral("-tundra -c -h 192.0.2.10 -p 7777 -mem 2048 -n T -rtree ");
        GameManager::ConfigInfo kestrelTextures = noOptions();
        kestrelTextures.simple_textures[0] = 1;
        QTest::newRow("project 0 textures") << 0 << kestrelTextures << QStringLiteral("K") << QString()
                                            << QStringLiteral("-kestrel -c -h 192.0.2.10 -p 7777 -mem 2048 -n K -t ");

        GameManager::ConfigInfo all;
        // Each option array gets 1 for every project; index 1 is then changed below to show what
        // counts as set.
        for (GameManager::Bytes *flag : {&all.windowed_mode, &all.preload_objs, &all.unsleep_enable,
                                         &all.simple_textures, &all.widescreen_fix, &all.graphic, &all.season})
            flag->fill(1);
        all.windowed_mode[1] = 2; // any value but 0 counts as set
        // A negative value counts as set as well.
        all.graphic[1] = -1;
        // The expected line fixes the order window, ldo, x, unsleep, t, widescreen, graphics,
        // seasons, and the double spaces after four of these switches. A password containing a
        // space goes in as it is.
        QTest::newRow("every switch in order")
            << 1 << all << QStringLiteral("Nick") << QStringLiteral("pass word")
            << QStringLiteral(
                   "-brook -c -h 192.0.2.10 -p 7777 -mem 2048 -n Nick -window -ldo -x pass word -unsleep  -t  "
                   "-widescreen  -graphics  -seasons ");
        // The nickname "%1 %2" goes in literally, so no argument substitution is applied to it.
        // With nothing set, no trailing space follows the nickname.
        QTest::newRow("nothing set") << 3 << noOptions() << QStringLiteral("%1 %2") << QString()
                                     << QStringLiteral("-gtav -c -h 192.0.2.10 -p 7777 -mem 2048 -n %1 %2");
    }

    void commandLine()
    {
        QFETCH(int, project);
        QFETCH(GameManager::ConfigInfo, config);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        // QTEST compares the built line with the "expected" column of the row.
        QTEST(GameStart::commandLine(project, config, QHostAddress(QStringLiteral("192.0.2.10")), 7777, 2048, nickname,
                                     password),
              "expected");
    }

    // The rows fix the order gta-sa.exe, enb.exe, gtasa.exe, gta_sa.exe. When none exists,
    // gta_sa.exe is still returned.
    void executableOrder_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dash before underscore") << names({"gta-sa.exe", "gta_sa.exe"}) << QStringLiteral("gta-sa.exe");
        QTest::newRow("enb before gtasa") << names({"gtasa.exe", "enb.exe"}) << QStringLiteral("enb.exe");
        QTest::newRow("gtasa before the default") << names({"gtasa.exe", "gta_sa.exe"}) << QStringLiteral("gtasa.exe");
        QTest::newRow("all four") << names({"gta_sa.exe", "gtasa.exe", "enb.exe", "gta-sa.exe"})
                                  << QStringLiteral("gta-sa.exe");
        QTest::newRow("none") << QStringList() << QStringLiteral("gta_sa.exe");
    }

    void executableOrder()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        // The content does not matter; only the presence of a name decides the choice.
        for (const QString &name : present)
            QVERIFY(writeFile(folder.filePath(name), "x"));
        QCOMPARE(GameStart::gameExecutable(folder.path()), folder.path() + QLatin1Char('/') + expected);
    }

    void realStart()
    {
        WorkingFolder work;
        GameManager gm;
        gm.game_id = 0;
        // Stored memory index 1 with 16 GiB of memory must give -mem 2048 and stay 1.
        gm.m_config.game_memory[0] = 1;
        platform::testing::setTotalPhysicalMemory(16ULL << 30);
        const QString folder = work.file(QStringLiteral("bin/Kestrel"));
        QVERIFY(installStandIn(folder + QStringLiteral("/gta-sa.exe")));
        // A text file under the lowest-ranked name. The start succeeds only if gta-sa.exe is the
        // file that is run.
        QVERIFY(writeFile(folder + QStringLiteral("/gta_sa.exe"), "not this one"));
        QVERIFY(writeFile(folder + QStringLiteral("/frontend.zip"),
                          zipArchive({zip::named(QStringLiteral("frontend/ready.txt"), "ready")})));

        LogCapture log;
        QVERIFY(gm.launch(gm.game_id, QHostAddress(QStringLiteral("192.0.2.10")), 7777, QStringLiteral("Test_Kestrel"),
                          QStringLiteral("hunter22")));
        const QString expected =
            QStringLiteral("-kestrel -c -h 192.0.2.10 -p 7777 -mem 2048 -n Test_Kestrel -ldo -x hunter22 -seasons ");
        const QStringList record = waitForRecord(folder);
        // The line splits into 14 words, so the record holds the working folder, the whole line
        // and 14 arguments: 16 lines.
        QCOMPARE(record.size(), 2 + expected.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
        // The game runs in its own folder, compared in canonical form.
        QCOMPARE(record.at(0), QFileInfo(folder).canonicalFilePath());
        QCOMPARE(record.at(1), expected);
        QCOMPARE(record.mid(2), expected.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        QVERIFY(QFile::exists(folder + QStringLiteral("/frontend/ready.txt")));
        QCOMPARE(gm.m_config.game_memory[0], qint8(1));
        // The password reaches the game but must never appear in the log.
        QVERIFY(!log.mentions(QStringLiteral("hunter22")));
    }

    // The game and the GTA V client's updater keep the launcher's
    // environment; started for the user who asked for the elevation, with
    // that user's HOME, USER and LOGNAME.
    void environmentOfTheGame_data()
    {
        QTest::addColumn<int>("project");
        // Empty means not elevated; otherwise the variable that names the other user's id.
        QTest::addColumn<QByteArray>("variable"); // names the other user; empty: not elevated
        QTest::newRow("kestrel, not elevated") << 0 << QByteArray();
        QTest::newRow("kestrel, PKEXEC_UID") << 0 << QByteArray("PKEXEC_UID");
        QTest::newRow("brook, SUDO_UID") << 1 << QByteArray("SUDO_UID");
        QTest::newRow("gta v updater, not elevated") << 3 << QByteArray();
        QTest::newRow("gta v updater, PKEXEC_UID") << 3 << QByteArray("PKEXEC_UID");
    }

    void environmentOfTheGame()
    {
        QFETCH(int, project);
        QFETCH(QByteArray, variable);
        WorkingFolder work;
        // Without elevation, the game is expected to see the environment this suite has.
        std::optional<recordedenv::Values> expected = recordedenv::own();
#ifdef Q_OS_WIN
        if (!variable.isEmpty())
            QSKIP("the POSIX elevation road");
#else
        // A launcher folder the other user can reach, the game folder that user's.
        const userrights::ReachableFolder reachable;
        if (!variable.isEmpty()) {
            if (geteuid() != 0)
                QSKIP("the elevation road needs root");
            QVERIFY(reachable.ok());
            // The working folder moves under the reachable folder, so the game folder built from
            // it lies where the other user can reach it.
            QVERIFY(QDir::setCurrent(QFile::decodeName(reachable.path().c_str())));
            // Under elevation, the game must see the other user's environment instead of this
            // suite's.
            expected = recordedenv::forUser(userrights::otherUid);
            QVERIFY(expected);
        }
#endif
        GameManager gm;
        gm.game_id = project;
        const QString folder = GamePath::full(gm.m_config.game_path[project]);
        const QString program =
            folder + (project == 3 ? QStringLiteral("/updater.exe") : QStringLiteral("/gta_sa.exe"));
        QVERIFY(installStandIn(program));
        // Group and other read and execute let the other user run the copy.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ReadGroup | QFile::ExeGroup |
                                                   QFile::ReadOther | QFile::ExeOther));
#ifndef Q_OS_WIN
        if (!variable.isEmpty()) {
            // Hands the game folder to the other user before the elevation variable is set.
            QVERIFY(reachable.giveToOtherUser(QFile::encodeName(folder).toStdString()));
            qputenv(variable.constData(), QByteArray::number(userrights::otherUid));
        }
#endif
        const QHostAddress server(QStringLiteral("192.0.2.10"));
        // Project 3 goes through GameStart::start and its Outcome; the others go through
        // GameManager::launch.
        const bool started = project == 3 ? GameStart::start(gm.m_config, 3, QStringLiteral("Nick"), server.toString(),
                                                             7777) == GameStart::Outcome::Started
                                          : gm.launch(project, server, 7777, QStringLiteral("Nick"), QString());
        QVERIFY(started);
        QVERIFY(!waitForRecord(folder).isEmpty());
        // Written before the record.
        std::vector<std::string> entries;
        for (const QByteArray &line : readFile(folder + QStringLiteral("/standin-environment.txt")).split('\n'))
            entries.push_back(line.toStdString());
        // Both sides are rendered by recordedenv::text, so what is compared is the text form of
        // the two environments, not the raw lines.
        QCOMPARE(QString::fromStdString(recordedenv::text(recordedenv::parse(entries))),
                 QString::fromStdString(recordedenv::text(*expected)));
    }

    void memoryRule_data()
    {
        QTest::addColumn<quint64>("total");
        QTest::addColumn<qint8>("stored");
        QTest::addColumn<QString>("mem");
        QTest::addColumn<qint8>("storedAfter");
        // The rows imply the sizes 1024, 2048, 3072 and 4096 for indexes 0 to 3. Below 2 GiB of
        // memory the value is always -mem 1024, and the stored index stays.
        QTest::newRow("1.5 GiB") << (3ULL << 29) << qint8(3) << QStringLiteral("-mem 1024") << qint8(3);
        QTest::newRow("2 GiB less one byte")
            << ((2ULL << 30) - 1) << qint8(2) << QStringLiteral("-mem 1024") << qint8(2);
        // At 3072 MB, index 3 still sends 4096 this time but stores 2, so the next start sends
        // 3072 (next row).
        QTest::newRow("3072 MB") << (3072ULL << 20) << qint8(3) << QStringLiteral("-mem 4096") << qint8(2);
        QTest::newRow("3072 MB, next start") << (3072ULL << 20) << qint8(2) << QStringLiteral("-mem 3072") << qint8(2);
        QTest::newRow("3072 MB, small size") << (3072ULL << 20) << qint8(0) << QStringLiteral("-mem 1024") << qint8(0);
        QTest::newRow("8192 MB") << (8192ULL << 20) << qint8(3) << QStringLiteral("-mem 4096") << qint8(3);
        QTest::newRow("16 GiB") << (16ULL << 30) << qint8(1) << QStringLiteral("-mem 2048") << qint8(1);
        // Index 9 is out of range: 4096 is sent and 3 is stored.
        QTest::newRow("index out of range") << (16ULL << 30) << qint8(9) << QStringLiteral("-mem 4096") << qint8(3);
    }

    void memoryRule()
    {
        QFETCH(quint64, total);
        QFETCH(qint8, stored);
        QFETCH(QString, mem);
        WorkingFolder work;
        GameManager gm;
        gm.game_id = 1;
        gm.m_config.game_memory[1] = stored;
        platform::testing::setTotalPhysicalMemory(total);
        const QString folder = work.file(QStringLiteral("bin/Brook"));
        QVERIFY(installStandIn(folder + QStringLiteral("/gta_sa.exe")));
        // Project 1 runs from bin/Brook; port 1 and a one-letter name keep the expected prefix
        // short.
        QVERIFY(gm.launch(gm.game_id, QHostAddress(QStringLiteral("10.0.0.1")), 1, QStringLiteral("N"), QString()));
        const QStringList record = waitForRecord(folder);
        QVERIFY(record.size() > 1);
        QVERIFY2(record.at(1).startsWith(QStringLiteral("-brook -c -h 10.0.0.1 -p 1 ") + mem + QStringLiteral(" -n N")),
                 qPrintable(record.at(1)));
        QTEST(gm.m_config.game_memory[1], "storedAfter");
    }

    void refusedStarts_data()
    {
        QTest::addColumn<QString>("situation");
        // Counted in the start log: true only where a start was really tried and then refused.
        QTest::addColumn<bool>("attempted"); // the system was asked, and refused
        for (const char *situation :
             {"no project", "folder outside", "folder is the working folder", "no executable", "unknown invoking user"})
            QTest::newRow(situation) << QString::fromLatin1(situation) << false;
#ifdef Q_OS_WIN
        const bool shortcut = true; // the toolkit makes a shortcut file there, which the system will not run
#else
        const bool shortcut = false;
#endif
        // On POSIX, a link pointing outside is refused before any start is tried.
        QTest::newRow("executable links outside") << QStringLiteral("executable links outside") << shortcut;
        // The file exists but is not a program, so the start is tried and fails.
        QTest::newRow("executable not runnable") << QStringLiteral("executable not runnable") << true;
    }

    void refusedStarts()
    {
        QFETCH(QString, situation);
        QFETCH(bool, attempted);
        WorkingFolder work;
        GameManager gm;
        gm.game_id = 0;
        const QString outside = work.outside() + QStringLiteral("/elsewhere");
        QVERIFY(installStandIn(outside + QStringLiteral("/gta_sa.exe")));
        const QString folder = work.file(QStringLiteral("bin/Kestrel"));
        if (situation == QLatin1String("no project")) {
            QVERIFY(installStandIn(folder + QStringLiteral("/gta_sa.exe")));
            gm.game_id = -1;
        } else if (situation == QLatin1String("folder outside")) {
            gm.m_config.game_path[0] = QStringLiteral("/../elsewhere");
        } else if (situation == QLatin1String("folder is the working folder")) {
            QVERIFY(installStandIn(work.file(QStringLiteral("gta_sa.exe"))));
            gm.m_config.game_path[0] = QStringLiteral("/");
        } else if (situation == QLatin1String("executable links outside")) {
            QVERIFY(QFile::link(outside + QStringLiteral("/gta_sa.exe"), folder + QStringLiteral("/gta_sa.exe")));
        } else if (situation == QLatin1String("executable not runnable")) {
            QVERIFY(writeFile(folder + QStringLiteral("/gta_sa.exe"), "not a program"));
        } else if (situation == QLatin1String("unknown invoking user")) {
#ifdef Q_OS_WIN
            QSKIP("the POSIX elevation road");
#else
            if (geteuid() != 0)
                QSKIP("the elevation road needs root");
            QVERIFY(installStandIn(folder + QStringLiteral("/gta_sa.exe")));
            // An elevation variable naming a user id that does not exist.
            qputenv("PKEXEC_UID", QByteArray::number(userrights::unknownUid()));
#endif
        }

        LogCapture log;
        QVERIFY(!gm.launch(gm.game_id, QHostAddress(QStringLiteral("192.0.2.10")), 7777, QStringLiteral("Nick"),
                           QStringLiteral("hunter22")));
        // The start log has every start that was tried: nothing else can come.
        QCOMPARE(int(startlog::read(startLog().toStdString()).size()), attempted ? 1 : 0);
        QVERIFY(!QFile::exists(outside + QLatin1Char('/') + recordName));
        QVERIFY(!QFile::exists(folder + QLatin1Char('/') + recordName));
        QVERIFY(!QFile::exists(work.file(recordName)));
        // Every refusal is logged under the [gamemanager] tag, and the password is kept out of the
        // log.
        QVERIFY(log.mentions(QStringLiteral("[gamemanager]")));
        QVERIFY(!log.mentions(QStringLiteral("hunter22")));
        if (situation == QLatin1String("unknown invoking user"))
            QVERIFY(log.mentions(QStringLiteral("[gamemanager] not started: the rights of the user who asked for the "
                                                "elevation could not be had")));
    }

    void unzipEntries()
    {
        WorkingFolder work;
        const QString game = work.file(QStringLiteral("game"));
        QVERIFY(QDir().mkpath(game + QStringLiteral("/keep")));
        QVERIFY(writeFile(game + QStringLiteral("/over.txt"), "old content"));
        QVERIFY(writeFile(game + QStringLiteral("/keep/kept.txt"), "kept"));
        const QString outside = work.outside();
        QVERIFY(writeFile(
            game + QStringLiteral("/frontend.zip"),
            zipArchive(
                {zip::named(QStringLiteral("new/inner.txt"), "inner"), zip::named(QStringLiteral("over.txt"), "new"),
                 zip::named(QStringLiteral("emptydir/")), zip::named(QStringLiteral(".hidden"), "dot"),
                 zip::named(QStringLiteral("modloader/.data/config.ini"), "[Config]"),
                 zip::named(QStringLiteral("win\\style.txt"), "win"),
                 zip::named(QStringLiteral("\u0438\u0433\u0440\u0430.txt"), "utf8"),
                 zip::named(QStringLiteral("empty.txt"), QByteArray()),
                 // Every one of these would land outside the folder or somewhere unintended.
                 zip::named(QStringLiteral("../escape1.txt"), "x"),
                 zip::named(QStringLiteral("a/../../escape2.txt"), "x"),
                 zip::named(QStringLiteral("..\\escape3.txt"), "x"),
                 zip::named(outside + QStringLiteral("/escape4.txt"), "x"),
                 zip::named(QStringLiteral("C:/drive.txt"), "x"), zip::named(QStringLiteral("c:drive2.txt"), "x"),
                 zip::named(QStringLiteral("a/./dot.txt"), "x"), zip::named(QStringLiteral("a//double.txt"), "x"),
                 zip::named(QStringLiteral("./lead.txt"), "x"), zip::named(QStringLiteral(".. /blank.txt"), "x"),
                 zip::link(QStringLiteral("link"), outside + QStringLiteral("/linked.txt")),
                 zip::link(QStringLiteral("linkdir"), outside),
                 zip::named(QStringLiteral("linkdir/through.txt"), "through")})));
        // The expected tree shows that the escaping and odd names (".", "..", doubled slashes,
        // drive letters, a blank before the slash, absolute paths) and the link entries create
        // nothing. "linkdir" becomes a plain folder holding through.txt, and a backslash becomes a
        // folder separator.
        GameManager::unzip(game, QStringLiteral("frontend.zip"));

        QStringList expectedTree =
            names({".hidden", "emptydir", "empty.txt", "frontend.zip", "keep", "keep/kept.txt", "linkdir",
                   "linkdir/through.txt", "modloader", "modloader/.data", "modloader/.data/config.ini", "new",
                   "new/inner.txt", "over.txt", "win", "win/style.txt", "\u0438\u0433\u0440\u0430.txt"});
        expectedTree.sort();
        QCOMPARE(treeOf(game), expectedTree);
        // The link entry of that name is not made a link; a real folder takes its place.
        QVERIFY(!QFileInfo(game + QStringLiteral("/linkdir")).isSymLink());
        // Nothing was written beside the working folder.
        QCOMPARE(work.leaked(), QStringList());
        const auto content = [&](const char *name) {
            return readFile(game + QLatin1Char('/') + QString::fromUtf8(name));
        };
        // A file that already existed is overwritten, while keep/kept.txt, which the archive does
        // not name, stays.
        QCOMPARE(content("over.txt"), QByteArray("new"));
        QCOMPARE(content("new/inner.txt"), QByteArray("inner"));
        QCOMPARE(content(".hidden"), QByteArray("dot"));
        QCOMPARE(content("win/style.txt"), QByteArray("win"));
        QCOMPARE(content("\u0438\u0433\u0440\u0430.txt"), QByteArray("utf8"));
        QCOMPARE(content("empty.txt"), QByteArray());
        QCOMPARE(content("keep/kept.txt"), QByteArray("kept"));
    }

    void unzipDamagedArchive_data()
    {
        QTest::addColumn<QByteArray>("archive");
        const QByteArray good = zipArchive({zip::named(QStringLiteral("a.txt"), QByteArray(4000, 'a')),
                                            zip::named(QStringLiteral("b.txt"), QByteArray(4000, 'b'))});
        // A valid local-header signature followed by text that is no archive.
        QTest::newRow("garbage") << QByteArray("PK\x03\x04 this is no archive at all");
        QTest::newRow("empty") << QByteArray();
        // Half of the archive, so its central directory is missing.
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QByteArray corrupt = good;
        const int firstData = 30 + 5; // the first local header and its name "a.txt"
        // Damages two bytes inside a.txt's data while leaving the headers intact.
        corrupt[firstData + 2] = char(corrupt[firstData + 2] ^ 0x55);
        corrupt[firstData + 3] = char(corrupt[firstData + 3] ^ 0x55);
        QTest::newRow("corrupt data") << corrupt;
    }

    void unzipDamagedArchive()
    {
        QFETCH(QByteArray, archive);
        QTemporaryDir game;
        QVERIFY(writeFile(game.filePath(QStringLiteral("frontend.zip")), archive));
        GameManager::unzip(game.path(), QStringLiteral("frontend.zip"));
        const QStringList tree = treeOf(game.path());
        // a.txt never appears. b.txt may appear, but only whole.
        QVERIFY(!tree.contains(QStringLiteral("a.txt")));
        QVERIFY(!tree.contains(QStringLiteral("b.txt")) ||
                readFile(game.filePath(QStringLiteral("b.txt"))) == QByteArray(4000, 'b'));
        // At most frontend.zip and b.txt remain.
        QVERIFY(tree.size() <= 2);
        // A missing archive must be ignored; passing means returning without a crash.
        GameManager::unzip(game.path(), QStringLiteral("missing.zip"));
    }

    // Each of these entries is left out; its neighbours are extracted.
    void unzipRefusedEntries_data()
    {
        QTest::addColumn<ZipEntry>("entry");
        QTest::addColumn<QString>("line");

        const QByteArray text("from the archive");
        ZipEntry entry;
        entry.name = "refused.txt";
        entry.content = text;
        entry.method = 0;
        // A stored entry whose CRC has its top bit flipped, so the check must fail.
        entry.crc = crc32Of(text.constData(), text.size()) ^ 0x80000000u;
        QTest::newRow("stored, wrong CRC")
            << entry << QStringLiteral("[gamemanager] archive entry damaged: \"refused.txt\"");
        // With the CRC reset, zipArchive supplies one, and only the method 12 is left as the cause
        // of the "damaged" line.
        entry.crc.reset();
        entry.method = 12;
        QTest::newRow("method 12") << entry << QStringLiteral("[gamemanager] archive entry damaged: \"refused.txt\"");
        entry.method = 0;
        // Flag bit 0 gives "skipped" instead of "damaged".
        entry.flags = 0x0001;
        QTest::newRow("encrypted") << entry << QStringLiteral("[gamemanager] archive entry skipped: \"refused.txt\"");
        // Read up to the NUL, the name would be another file's.
        entry.flags = 0;
        // Fifteen bytes are "refused.txt", a NUL and ".pn". The log quotes the name only up to the
        // NUL.
        entry.name = QByteArray("refused.txt\0.png", 15);
        QTest::newRow("NUL in the name") << entry
                                         << QStringLiteral("[gamemanager] archive entry skipped: \"refused.txt\"");
    }

    void unzipRefusedEntries()
    {
        QFETCH(ZipEntry, entry);
        QFETCH(QString, line);
        QTemporaryDir game;
        ZipEntry before;
        before.name = "before.txt";
        before.content = "before";
        ZipEntry after = before;
        after.name = "after.txt";
        // The neighbours before and after check that one refused entry stops neither the entries
        // around it nor the entries after it.
        QVERIFY(writeFile(game.filePath(QStringLiteral("frontend.zip")), zipArchive({before, entry, after})));
        LogCapture log;
        GameManager::unzip(game.path(), QStringLiteral("frontend.zip"));
        QCOMPARE(treeOf(game.path()), names({"after.txt", "before.txt", "frontend.zip"}));
        // Exactly one line per refused entry.
        QCOMPARE(log.count(line), 1);
    }

    // An archive over a bound is not unpacked at all; what stands stays.
    void unzipRefusedArchive_data()
    {
        QTest::addColumn<QVector<ZipEntry>>("entries");
        QTest::addColumn<QString>("line");

        ZipEntry first;
        first.name = "first.txt";
        first.content = "first";
        QVector<ZipEntry> many;
        // One entry more than s_countLimit.
        for (int i = 0; i <= ArchiveReader::s_countLimit; ++i) {
            ZipEntry small = first;
            small.name = "e" + QByteArray::number(i) + ".txt";
            many << small;
        }
        QTest::newRow("too many entries") << many << QStringLiteral("[gamemanager] archive refused, too many entries:");

        // 2,048 central records over one stored stream: 1 GiB from a 512 KiB archive.
        ZipEntry stream;
        stream.name = "s0.bin";
        stream.content = QByteArray(512 * 1024, 's');
        stream.method = 0;
        stream.crc = crc32Of(stream.content.constData(), stream.content.size());
        QVector<ZipEntry> sharing{stream};
        for (int i = 1; i < 2048; ++i) {
            stream.name = "s" + QByteArray::number(i) + ".bin";
            // Each extra central record points back at the first local header, so all of them
            // share one stored stream.
            stream.headerOffset = 0;
            sharing << stream;
        }
        QTest::newRow("one stream for 2048 entries")
            << sharing << QStringLiteral("[gamemanager] archive refused, too large in total:");
        // Two records on one stream are enough to be refused as an overlap.
        QTest::newRow("one stream for two entries")
            << sharing.mid(0, 2) << QStringLiteral("[gamemanager] archive refused, entries overlap:");

        ZipEntry large;
        large.content = "declared larger";
        // The content is small, but each entry declares s_entryLimit. s_totalLimit / s_entryLimit
        // + 1 such entries together declare more than s_totalLimit.
        large.size = ArchiveReader::s_entryLimit;
        QVector<ZipEntry> overTotal{first};
        for (int i = 0; i <= ArchiveReader::s_totalLimit / ArchiveReader::s_entryLimit; ++i) {
            large.name = "large" + QByteArray::number(i) + ".bin";
            overTotal << large;
        }
        QTest::newRow("over the total") << overTotal
                                        << QStringLiteral("[gamemanager] archive refused, too large in total:");

        // Four folder entries of 65,535-byte names would make 131,068 folders.
        ZipEntry deep;
        deep.method = 0;
        QVector<ZipEntry> longNames{first};
        for (char c : {'a', 'b', 'c', 'd'}) {
            // 1 byte plus 32,767 times "/a" gives a name of 65,535 bytes.
            deep.name = QByteArray(1, c) + QByteArray("/a").repeated(32767);
            longNames << deep;
        }
        QTest::newRow("four folders of 65,535-byte names")
            << longNames << QStringLiteral("[gamemanager] archive refused, a name too long:");
        // s_depthLimit folders "d/" with a file below them.
        deep.name = QByteArray("d/").repeated(ArchiveReader::s_depthLimit) + "f.txt";
        deep.content = "deep";
        QTest::newRow("a file below 16 folders")
            << QVector<ZipEntry>{first, deep} << QStringLiteral("[gamemanager] archive refused, a name too deep:");
        QVector<ZipEntry> folders{first};
        // One folder entry more than s_folderLimit.
        for (int i = 0; i <= ArchiveReader::s_folderLimit; ++i) {
            ZipEntry entry;
            entry.name = "f" + QByteArray::number(i) + "/";
            entry.method = 0;
            folders << entry;
        }
        QTest::newRow("1,025 folder entries")
            << folders << QStringLiteral("[gamemanager] archive refused, too many folders:");
    }

    void unzipRefusedArchive()
    {
        QFETCH(QVector<ZipEntry>, entries);
        QFETCH(QString, line);
        WorkingFolder work;
        const QString game = work.file(QStringLiteral("game"));
        // Some rows use the name s0.bin. A refused archive must leave this file as it was.
        QVERIFY(writeFile(game + QStringLiteral("/s0.bin"), "the game's own"));
        QVERIFY(writeFile(game + QStringLiteral("/frontend.zip"), zipArchive(entries)));
        LogCapture log;
        GameManager::unzip(game, QStringLiteral("frontend.zip"));
        QCOMPARE(treeOf(game), names({"frontend.zip", "s0.bin"}));
        QCOMPARE(readFile(game + QStringLiteral("/s0.bin")), QByteArray("the game's own"));
        QCOMPARE(work.leaked(), QStringList());
        // Exactly one log line starting with the expected reason, so refusing the archive stops
        // the unpacking and logs once.
        QCOMPARE(log.countStartingWith(line), 1);
    }

    // The overwrite is of files: a folder of the game at a file entry's name stays whole.
    void unzipFileAtFolder()
    {
        QTemporaryDir game;
        QVERIFY(writeFile(game.filePath(QStringLiteral("models/gta3.img")), "the game's own"));
        QVERIFY(writeFile(game.filePath(QStringLiteral("data/maps/map.ipl")), "the game's own"));
        ZipEntry entry;
        entry.content = "from the archive";
        QVector<ZipEntry> entries;
        // File entries named like existing folders; "data\\maps" reaches the folder through a
        // backslash separator.
        for (const char *name : {"models", "data\\maps", "frontend/ok.txt"}) {
            entry.name = name;
            entries << entry;
        }
        QVERIFY(writeFile(game.filePath(QStringLiteral("frontend.zip")), zipArchive(entries)));
        LogCapture log;
        GameManager::unzip(game.path(), QStringLiteral("frontend.zip"));
        QCOMPARE(treeOf(game.path()), names({"data", "data/maps", "data/maps/map.ipl", "frontend", "frontend.zip",
                                             "frontend/ok.txt", "models", "models/gta3.img"}));
        QCOMPARE(readFile(game.filePath(QStringLiteral("models/gta3.img"))), QByteArray("the game's own"));
        QCOMPARE(readFile(game.filePath(QStringLiteral("data/maps/map.ipl"))), QByteArray("the game's own"));
        QCOMPARE(readFile(game.filePath(QStringLiteral("frontend/ok.txt"))), QByteArray("from the archive"));
        // One line for each of the two entries that hit a folder; frontend/ok.txt is still
        // written.
        QCOMPARE(log.countStartingWith(QStringLiteral("[gamemanager] archive entry skipped, a folder stands there:")),
                 2);
    }

    // The entry names are fine; the paths they lead to hold a planted link.
    // Nothing is written through it and the link stays.
    void unzipPlantedLinks_data()
    {
        QTest::addColumn<QString>("link");   // in the game folder
        QTest::addColumn<QString>("target"); // in the outside folder
        QTest::addColumn<QString>("entry");  // archive entry; ends with "/" for a folder
        // "linked" in the game folder points to the outside "dir"; the entry would be written
        // through it.
        QTest::newRow("folder link on the way") << "linked"
                                                << "dir"
                                                << "linked/new.txt";
        QTest::newRow("folder link deeper on the way") << "real/linked"
                                                       << "dir"
                                                       << "real/linked/deep/new.txt";
        QTest::newRow("folder link at a folder entry") << "linked"
                                                       << "dir"
                                                       << "linked/";
        // The link points to the outside sentinel; overwriting must not reach that file.
        QTest::newRow("file link at the entry") << "over.txt"
                                                << "dir/sentinel.txt"
                                                << "over.txt";
        // The link target does not exist; writing must not create it outside.
        QTest::newRow("dangling link at the entry") << "over.txt"
                                                    << "dir/new.txt"
                                                    << "over.txt";
    }

    void unzipPlantedLinks()
    {
#ifdef Q_OS_WIN
        QSKIP("the toolkit makes shortcut files here, not links");
#endif
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, entry);
        WorkingFolder work;
        const QString game = work.file(QStringLiteral("game"));
        const QString outside = work.outside() + QStringLiteral("/dir");
        QVERIFY(writeFile(outside + QStringLiteral("/sentinel.txt"), "sentinel"));
        QVERIFY(writeFile(outside + QStringLiteral("/deep/new.txt"), "outside"));
        QVERIFY(QDir().mkpath(game + QStringLiteral("/real")));
        // Creates the planted link from the game folder to the outside target before unzip runs.
        QVERIFY(QFile::link(work.outside() + QLatin1Char('/') + target, game + QLatin1Char('/') + link));
        QVERIFY(writeFile(game + QStringLiteral("/frontend.zip"),
                          zipArchive({zip::named(entry, entry.endsWith(QLatin1Char('/')) ? "" : "from the archive"),
                                      zip::named(QStringLiteral("ok.txt"), "ok")})));
        // The outside folder is snapshotted before and compared after, so any change to it shows.
        const QStringList before = folderSnapshot(outside);
        LogCapture log;
        GameManager::unzip(game, QStringLiteral("frontend.zip"));
        QCOMPARE(folderSnapshot(outside), before);
        QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/new.txt")));
        // The planted link still exists afterwards and was not replaced by a file or a folder.
        QVERIFY(QFileInfo(game + QLatin1Char('/') + link).isSymLink());
        // The innocent neighbour ok.txt is still written.
        QCOMPARE(readFile(game + QStringLiteral("/ok.txt")), QByteArray("ok"));
        QVERIFY(log.mentions(QStringLiteral("[gamemanager] archive entry not written:")));
    }

    // An archive with a second name may be another file of the machine: it is
    // not read, so nothing of it reaches the game folder.
    void unzipSecondNameNotRead()
    {
        QTemporaryDir dir;
        const QString game = dir.filePath(QStringLiteral("game"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.zip"));
        QVERIFY(
            writeFile(elsewhere, zipArchive({zip::named(QStringLiteral("secret.txt"), "not for the game folder")})));
        QVERIFY(QDir().mkpath(game));
        std::error_code error;
        const QString archive = game + QStringLiteral("/frontend.zip");
        // The archive in the game folder is a second name of elsewhere.zip, which lies outside it.
        std::filesystem::create_hard_link(std::filesystem::u8path(elsewhere.toStdString()),
                                          std::filesystem::u8path(archive.toStdString()), error);
        QVERIFY2(!error, error.message().c_str());
        GameManager::unzip(game, QStringLiteral("frontend.zip"));
        // Only the archive itself; secret.txt was never extracted.
        QCOMPARE(treeOf(game), names({"frontend.zip"}));
    }

    // Each entry overwrites what stands, so of two with one name the later wins.
    void unzipSameNameTwice()
    {
        QTemporaryDir game;
        QVERIFY(
            writeFile(game.filePath(QStringLiteral("frontend.zip")),
                      zipArchive({zip::named(QStringLiteral("a.txt"), "first"),
                                  zip::named(QStringLiteral("\u0438\u0433\u0440\u0430/b.txt"), QByteArray(5000, 'b')),
                                  zip::named(QStringLiteral("a.txt"), "second"),
                                  zip::named(QStringLiteral("\u0438\u0433\u0440\u0430/b.txt"), "later")})));
        GameManager::unzip(game.path(), QStringLiteral("frontend.zip"));
        QCOMPARE(readFile(game.filePath(QStringLiteral("a.txt"))), QByteArray("second"));
        QCOMPARE(readFile(game.filePath(QStringLiteral("\u0438\u0433\u0440\u0430/b.txt"))), QByteArray("later"));
        QCOMPARE(treeOf(game.path()),
                 names({"a.txt", "frontend.zip", "\u0438\u0433\u0440\u0430", "\u0438\u0433\u0440\u0430/b.txt"}));
    }

    // An entry that declares more than the bound is skipped before any of it
    // is read or allocated; the others are extracted.
    void unzipHugeDeclaredSize_data()
    {
        // Sizes are read from both headers, so each row patches both.
        QTest::addColumn<int>("field"); // offset in the central header: 24 unpacked size, 20 packed size
        QTest::addColumn<quint32>("declared");
        QTest::newRow("unpacked 738,197,604 bytes") << 24 << quint32(738197604);
        QTest::newRow("unpacked 4 GiB - 1") << 24 << quint32(0xFFFFFFFF);
        QTest::newRow("packed 738,197,604 bytes") << 20 << quint32(738197604);
    }

    void unzipHugeDeclaredSize()
    {
        QFETCH(int, field);
        QFETCH(quint32, declared);
        QByteArray archive = zipArchive(
            {zip::named(QStringLiteral("big.bin"), QByteArray(1000, 'z')), zip::named(QStringLiteral("ok.txt"), "ok")});
        // The central header of big.bin is the first one, because big.bin comes first in the
        // archive.
        const int central = archive.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(central > 0);
        qToLittleEndian(declared, archive.data() + central + field);
        // big.bin's local header starts at offset 0, so field - 2 addresses its size field
        // directly.
        qToLittleEndian(declared, archive.data() + field - 2); // the local header has the same fields 2 earlier
        QTemporaryDir game;
        QVERIFY(writeFile(game.filePath(QStringLiteral("frontend.zip")), archive));
        LogCapture log;
        GameManager::unzip(game.path(), QStringLiteral("frontend.zip"));
        QVERIFY(!QFileInfo::exists(game.filePath(QStringLiteral("big.bin"))));
        QCOMPARE(readFile(game.filePath(QStringLiteral("ok.txt"))), QByteArray("ok"));
        // big.bin is logged as too large and not created, while ok.txt is extracted.
        QVERIFY(log.mentions(QStringLiteral("[gamemanager] archive entry too large: \"big.bin\"")));
    }

    void findProcessNeverTheCaller()
    {
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("standin_find.exe"));
        QVERIFY(installStandIn(program));
        QProcess other;
        other.start(program, {QStringLiteral("--wait")});
        // patience::ms sets how long to wait for the process to start.
        QVERIFY(other.waitForStarted(patience::ms()));

        // AWAIT_COMPARE is used because the new process may not be listed at once.
        AWAIT_COMPARE(GameManager::findProcess(L"standin_find.exe"), quint32(other.processId()));
        // The match is exact: a different case or a missing ".exe" finds nothing.
        QCOMPARE(GameManager::findProcess(L"STANDIN_FIND.EXE"), 0u);
        QCOMPARE(GameManager::findProcess(L"standin_find"), 0u);
        // Another process of this file name may run (another tree's run of
        // this suite, a renamed copy of anything): it may be found, the caller never.
        const std::wstring own = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdWString();
        // Searching for this suite's own file name must never return the caller's own id.
        QVERIFY(GameManager::findProcess(own) != platform::currentProcessId());

        other.kill();
        QVERIFY(other.waitForFinished(patience::ms()));
        // Once the process has ended, the search returns 0 again.
        AWAIT_COMPARE(GameManager::findProcess(L"standin_find.exe"), 0u);
    }

    void fixGameUx()
    {
#ifdef Q_OS_WIN
        // The registry of the wine prefix outlives a run of the suite.
        RegDeleteKeyW(HKEY_CLASSES_ROOT, QString::fromStdString(gameUxKey).toStdWString().c_str());
#endif
        // Without the key, fixGameUx returns false and creates neither the key nor the "Games"
        // value.
        QVERIFY(!GameManager::fixGameUx());
        QVERIFY(!platform::registryKeyExists(platform::Hive::ClassesRoot, gameUxKey));
        QVERIFY(!platform::registryGetString(platform::Hive::ClassesRoot, gameUxKey, "Games"));

        QVERIFY(platform::registrySetString(platform::Hive::ClassesRoot, gameUxKey, "Games", "C:\\Games"));
        // With a value present, it returns true and leaves "Games" empty but present.
        QVERIFY(GameManager::fixGameUx());
        QCOMPARE(platform::registryGetString(platform::Hive::ClassesRoot, gameUxKey, "Games"),
                 std::optional<std::string>(std::string()));
    }
};

// Runs the test class without a GUI application, since nothing here needs a window.
QTEST_GUILESS_MAIN(tst_gamemanager_launch)
#include "tst_gamemanager_launch.moc"
