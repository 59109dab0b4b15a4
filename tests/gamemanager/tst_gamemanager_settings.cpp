/*
 * Tests the GameManager settings store, an INI file in the working folder, and the GamePath and
 * GameStart helpers that go with it. Each test sets up a fresh WorkingFolder, may seed the file
 * with QSettings or raw bytes, then builds a GameManager, which loads on construction; the file
 * only appears or changes once that manager goes out of scope, so each save is checked after its
 * scope closes. Shared helpers fill the stored fields with values away from the defaults, compare
 * the loaded fields, compare saved bytes with golden files, and scramble passwords with the
 * store's own routine. init pins the machine serial sources so that scrambled bytes repeat between
 * runs.
 */
#include "FileContent.h"
#include "GameManager.h"
#include "GameManagerSupport.h"
#include "GamePath.h"
#include "GameStart.h"
#include "TestText.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <memory>

// Lets Bytes be a QTest data column, as valuesBroughtIntoRange_data uses it for expectedMemory.
Q_DECLARE_METATYPE(GameManager::Bytes)

namespace {

// The store's file name inside the working folder; firstStartWithoutFile checks that m_iniPath is
// this name after a slash.
const QString iniName = QStringLiteral("QQ6zIxDCb5E5hLZRXZ9N7.ini");
// Expected bytes of a save of the golden values, and also a file that must load back to them; its
// password entry is scrambled, so it only matches under the serial set in init.
const QString goldenPath = QStringLiteral(KESTREL_SOURCE_DIR "/tests/data/gamemanager/settings.ini");
// Expected save after oddListsSavedAsFour has broken five of the golden file's lists.
const QString oddListsSavedPath =
    QStringLiteral(KESTREL_SOURCE_DIR "/tests/data/gamemanager/settings-odd-lists-saved.ini");

// Every stored value away from its initial one, with the characters the
// settings format has to escape.
const qint8 goldenGameId = 2;

// Sets four entries for each stored field and leaves checked and news_index alone, which
// roundTripOfEveryKey needs because those two are not saved. last_serverid holds both qint8
// limits, 127 and -128, and one password is empty, so an empty entry must survive between TAB
// separators.
void fillGoldenValues(GameManager::ConfigInfo &c)
{
    c.widescreen_fix = {1, 0, 0, 1};
    c.last_serverid = {3, -1, 127, -128};
    c.safe_mode = {0, 1, 0, 0};
    c.windowed_mode = {1, 1, 0, 0};
    c.preload_objs = {1, 0, 1, 1};
    c.simple_textures = {0, 0, 1, 0};
    c.unsleep_enable = {0, 1, 1, 0};
    c.game_memory = {0, 1, 2, 3};
    c.graphic = {1, 0, 0, 0};
    c.season = {0, 1, 1, 1};
    c.account_password = {QStringLiteral("secret1"), QString(), QStringLiteral("p\u00e4ssw\u00f6rd\u00ff"),
                          QStringLiteral("x=y;z\"#\\ @ByteArray(")};
    c.game_path = {QStringLiteral("/bin/Kestrel"), QStringLiteral("/games/Brook 2"), QStringLiteral("/bin/Tundra"),
                   QStringLiteral("/\u0418\u0433\u0440\u044b/V")};
    c.account_name = {QStringLiteral("Ivan_Petrov"), QStringLiteral("\u0418\u0433\u0440\u043e\u043a_1"),
                      QStringLiteral("Nick Name"), QStringLiteral("Test_KestrelV")};
}

// A fresh ConfigInfo starts at the type's initial values, so any field that fillGoldenValues does
// not set keeps its default.
GameManager::ConfigInfo goldenValues()
{
    GameManager::ConfigInfo c;
    fillGoldenValues(c);
    return c;
}

// The game id is compared first; the pointer-to-member loop then gives one QCOMPARE to each of the
// ten Bytes keys the file stores, leaving out checked and news_index, which a reload resets.
void compareStored(const GameManager &actual, const GameManager::ConfigInfo &e, qint8 gameId)
{
    using C = GameManager::ConfigInfo;
    const GameManager::ConfigInfo &a = actual.m_config;
    QCOMPARE(actual.game_id, gameId);
    for (GameManager::Bytes C::*field :
         {&C::widescreen_fix, &C::last_serverid, &C::safe_mode, &C::windowed_mode, &C::preload_objs,
          &C::simple_textures, &C::unsleep_enable, &C::game_memory, &C::graphic, &C::season})
        QCOMPARE(a.*field, e.*field);
    QCOMPARE(a.account_password, e.account_password);
    QCOMPARE(a.game_path, e.game_path);
    QCOMPARE(a.account_name, e.account_name);
}

// The saved file byte for byte against a golden one; a differing file is
// left in the build folder, named after the golden one, to look at.
void compareWithGolden(const QString &saved, const QString &goldenFile)
{
    const QByteArray actual = readFile(saved);
    QByteArray golden = readFile(goldenFile);
#ifdef Q_OS_WIN
    // The toolkit's INI writer ends lines with CR LF there.
    golden.replace("\n", "\r\n");
#endif
    // On a mismatch the actual bytes are kept next to the build as the golden name with its last
    // suffix replaced, for example settings.ini gives settings.actual.ini. The QCOMPARE below
    // still reports the failure.
    if (actual != golden)
        QVERIFY(writeFile(QStringLiteral(KESTREL_BINARY_DIR "/") + QFileInfo(goldenFile).completeBaseName() +
                              QStringLiteral(".actual.ini"),
                          actual));
    QCOMPARE(actual, golden);
}

// Returns count copies of text; a count of zero or less gives an empty list.
QStringList repeated(int count, const QString &text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

// The password list as the store scrambles it on this machine.
QByteArray scrambled(const QString &text)
{
    // A second WorkingFolder gives this throwaway manager a folder of its own, so its load and
    // save do not touch the store the test is seeding. Its scrambling depends on the serial
    // sources that init set, so the result matches what the manager under test reads and writes.
    WorkingFolder elsewhere;
    const GameManager gm;
    return gm.scramble(text);
}

// The field of a stored key as the file writes it.
QStringList fieldText(const GameManager &gm, const QString &key)
{
    // Converts one stored field into the texts the file joins: string fields as they are, byte
    // fields through QString::number, so -1 becomes "-1". An unknown key returns a marker text
    // that no expected list holds, so a misspelt key fails the compare instead of passing.
    const GameManager::ConfigInfo &c = gm.m_config;
    const auto texts = [](const GameManager::Strings &field) { return QStringList(field.begin(), field.end()); };
    const auto numbers = [](const GameManager::Bytes &field) {
        QStringList list;
        for (qint8 value : field)
            list << QString::number(value);
        return list;
    };
    if (key == QLatin1String("game_path"))
        return texts(c.game_path);
    if (key == QLatin1String("account_name"))
        return texts(c.account_name);
    if (key == QLatin1String("account_password"))
        return texts(c.account_password);
    if (key == QLatin1String("last_serverid"))
        return numbers(c.last_serverid);
    if (key == QLatin1String("season"))
        return numbers(c.season);
    return {QStringLiteral("unknown key ") + key};
}

} // namespace

class tst_gamemanager_settings : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the disk serial before every test, because scrambled passwords depend on it:
    // fileFromAnotherMachine shows that a different serial cannot read them. cleanup removes the
    // override with nullopt.
    void init() { platform::testing::setSerialSources(machineWithDisk("GOLDEN-SERIAL")); }
    void cleanup() { platform::testing::setSerialSources(std::nullopt); }

    // With no file present, the constructor keeps the defaults, makes the four game folders under
    // the working folder and writes nothing; the file appears only after the manager is gone.
    void firstStartWithoutFile()
    {
        WorkingFolder work;
        const GameManager::ConfigInfo initial;
        {
            GameManager gm;
            QCOMPARE(gm.game_id, qint8(-1));
            QCOMPARE(gm.m_page, qint8(-1));
            QCOMPARE(gm.m_lock, false);
            QCOMPARE(gm.m_iniPath, QStringLiteral("/QQ6zIxDCb5E5hLZRXZ9N7.ini"));
            // The four memory sizes; valuesBroughtIntoRange keeps each game_memory entry in 0..3,
            // one per size here, and the default entry is 3.
            QCOMPARE(gm.m_memory, (std::array<qint32, 4>{1024, 2048, 3072, 4096}));
            QCOMPARE(gm.m_config.news_index, (GameManager::Bytes{-1, -1, -1, -1}));
            QCOMPARE(gm.m_config.checked, (GameManager::Bytes{0, 0, 0, 0}));
            QCOMPARE(gm.m_config.preload_objs, (GameManager::Bytes{1, 1, 1, 1}));
            QCOMPARE(gm.m_config.season, (GameManager::Bytes{1, 1, 1, 1}));
            QCOMPARE(gm.m_config.game_memory, (GameManager::Bytes{3, 3, 3, 3}));
            QCOMPARE(gm.m_config.account_password, GameManager::Strings());
            QCOMPARE(gm.m_config.game_path, initial.game_path);
            QCOMPARE(gm.m_config.account_name[2], QStringLiteral("Test_Tundra"));
            for (const char *folder : {"bin/Kestrel", "bin/Brook", "bin/Tundra", "bin/KestrelV"})
                QVERIFY2(QFileInfo(work.file(QLatin1String(folder))).isDir(), folder);
            // Proves that the save happens on destruction and not during loading.
            QVERIFY(!QFile::exists(work.file(iniName)));
        }

        // Read back through QSettings, so these checks concern parsed values. The fourteen keys
        // below are the whole group: checked, news_index, m_page and m_lock are never written.
        QSettings written(work.file(iniName), QSettings::IniFormat);
        QCOMPARE(written.childGroups(), QStringList{QStringLiteral("program")});
        written.beginGroup(QStringLiteral("program"));
        QStringList keys = written.childKeys();
        keys.sort();
        const QString expectedKeys =
            QStringLiteral("account_name account_password game_id game_memory game_path graphic "
                           "last_serverid preload_objs safe_mode season simple_textures "
                           "unsleep_enable widescreen_fix windowed_mode");
        QCOMPARE(keys, expectedKeys.split(QLatin1Char(' ')));
        QCOMPARE(written.value(QStringLiteral("preload_objs")).toString(), QStringLiteral("1,1,1,1"));
        // last_serverid defaults to zero for each project.
        QCOMPARE(written.value(QStringLiteral("last_serverid")).toString(), QStringLiteral("0,0,0,0"));
        QCOMPARE(written.value(QStringLiteral("game_path")).toString(),
                 QStringLiteral("/bin/Kestrel,/bin/Brook,/bin/Tundra,/bin/KestrelV"));
        QCOMPARE(written.value(QStringLiteral("game_id")).toInt(), -1);
        // Three TAB separators, scrambled.
        QCOMPARE(written.value(QStringLiteral("account_password")).toByteArray().size(), 3);
    }

    // Seeds an old key, account_passwd, that the manager does not use; the check after the save
    // shows it removed. The non-stored members set inside the scope come back at their initial
    // values in the second manager.
    void roundTripOfEveryKey()
    {
        WorkingFolder work;
        QVERIFY(writeFile(work.file(iniName), "[program]\naccount_passwd=old plain text\n"));
        {
            GameManager gm;
            fillGoldenValues(gm.m_config);
            gm.game_id = goldenGameId;
            gm.m_config.checked = {1, 1, 1, 1};
            gm.m_config.news_index = {2, 2, 2, 2};
            gm.m_page = 3;
            gm.m_lock = true;
        }
        QVERIFY(!readFile(work.file(iniName)).contains("account_passwd"));
        GameManager again;
        compareStored(again, goldenValues(), goldenGameId);
        QCOMPARE(again.m_config.checked, (GameManager::Bytes{0, 0, 0, 0}));
        QCOMPARE(again.m_config.news_index, (GameManager::Bytes{-1, -1, -1, -1}));
        QCOMPARE(again.m_page, qint8(-1));
        QCOMPARE(again.m_lock, false);
        // Loading the golden paths creates their folders too, including one with a blank and one
        // with non-ASCII names.
        QVERIFY(QFileInfo(work.file(QStringLiteral("games/Brook 2"))).isDir());
        QVERIFY(QFileInfo(work.file(QStringLiteral("\u0418\u0433\u0440\u044b/V"))).isDir());
    }

    // The file format is what existing installations hold; its bytes must not drift.
    void goldenFileBytes()
    {
        WorkingFolder work;
        {
            GameManager gm;
            fillGoldenValues(gm.m_config);
            gm.game_id = goldenGameId;
        }
        // The save from the scope above is the only write, so the golden file fixes key order,
        // quoting, escaping and the scrambled password bytes.
        compareWithGolden(work.file(iniName), goldenPath);
    }

    void goldenFileLoads()
    {
        // The reverse of goldenFileBytes: the golden file, copied into place, loads to exactly the
        // golden values.
        WorkingFolder work;
        QVERIFY(QFile::copy(goldenPath, work.file(iniName)));
        GameManager gm;
        compareStored(gm, goldenValues(), goldenGameId);
    }

    // A stored list is read only when it splits into one part per project;
    // any other count, from a "," in a text or a TAB in a password as the
    // earlier version let them be saved, reads as the key's defaults, and the
    // save writes four entries again.
    void storedListLengths_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<int>("messages");
        // Expected columns for rejected lists come from a default ConfigInfo. noPasswords holds
        // Project::count empty texts, the value a rejected password list reads as.
        const GameManager::ConfigInfo initial;
        const QStringList paths(initial.game_path.begin(), initial.game_path.end());
        const QStringList names(initial.account_name.begin(), initial.account_name.end());
        const QStringList noPasswords = repeated(Project::count, QString());
        const QStringList four = {"/games/K"_q, "/games/B"_q, "/games/T"_q, "/games/V"_q};

        // Three paths are too few, so all four fall back to the defaults; path lists log nothing,
        // hence 0 messages.
        QTest::newRow("folders, three") << "game_path"_q << QStringList(four.mid(0, 3)) << paths << 0;
        QTest::newRow("folders, four") << "game_path"_q << four << four << 0;
        // The comma inside "/games/My,Games" splits it into five parts, so the whole list reads as
        // the defaults, not just the broken entry.
        QTest::newRow("folders, a comma in one")
            << "game_path"_q
            << QStringList{"/games/My"_q, "Games"_q, "/games/Brook"_q, "/games/Tundra"_q, "/games/KestrelV"_q} << paths
            << 0;
        QTest::newRow("folders, six") << "game_path"_q << QStringList(four + four.mid(0, 2)) << paths << 0;
        // An empty value still splits into one empty part, which is the wrong count.
        QTest::newRow("folders, empty value") << "game_path"_q << QStringList{QString()} << paths << 0;
        // An empty entry inside four parts is kept, since only the count decides.
        QTest::newRow("nicknames, four with an empty one")
            << "account_name"_q << QStringList{"A"_q, QString(), "C"_q, "D"_q}
            << QStringList{"A"_q, QString(), "C"_q, "D"_q} << 0;
        QTest::newRow("nicknames, a comma in one")
            << "account_name"_q << QStringList{"Test_Kestrel"_q, "Nick"_q, "Name"_q, "Test_Tundra"_q, "Test_KestrelV"_q}
            << names << 0;
        QTest::newRow("nicknames, one") << "account_name"_q << QStringList{"Solo"_q} << names << 0;
        // Password lists of the wrong count log "Failed to read passwords array" four times, as
        // each password row here expects.
        QTest::newRow("passwords, three")
            << "account_password"_q << QStringList{"one"_q, "two"_q, "three"_q} << noPasswords << 4;
        QTest::newRow("passwords, four") << "account_password"_q << QStringList{"one"_q, "two"_q, QString(), "four"_q}
                                         << QStringList{"one"_q, "two"_q, QString(), "four"_q} << 0;
        // The TAB inside "tw\to" makes five parts.
        QTest::newRow("passwords, a TAB in one")
            << "account_password"_q << QStringList{"one"_q, "tw"_q, "o"_q, "three"_q, QString()} << noPasswords << 4;
        QTest::newRow("passwords, seven") << "account_password"_q << repeated(7, "p"_q) << noPasswords << 4;
        // Rejected number lists read as their defaults, "0" for servers and "1" for seasons below.
        QTest::newRow("servers, three") << "last_serverid"_q << QStringList{"5"_q, "6"_q, "7"_q}
                                        << repeated(Project::count, "0"_q) << 0;
        QTest::newRow("servers, four") << "last_serverid"_q << QStringList{"5"_q, "6"_q, "7"_q, "8"_q}
                                       << QStringList{"5"_q, "6"_q, "7"_q, "8"_q} << 0;
        QTest::newRow("servers, five") << "last_serverid"_q << QStringList{"5"_q, "6"_q, "7"_q, "8"_q, "9"_q}
                                       << repeated(Project::count, "0"_q) << 0;
        QTest::newRow("seasons, six") << "season"_q << repeated(6, "0"_q) << repeated(Project::count, "1"_q) << 0;
    }

    // Worked case "folders, three": "/games/K,/games/B,/games/T" is written, splits into three
    // parts, reads as the default paths and is saved back as those four defaults.
    void storedListLengths()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, read);
        // Passwords are stored joined by TAB and scrambled; every other key is a plain text joined
        // by commas.
        const bool password = key == QLatin1String("account_password");
        WorkingFolder work;
        {
            QSettings file(work.file(iniName), QSettings::IniFormat);
            file.setValue(QStringLiteral("program/") + key, password
                                                                ? QVariant(scrambled(stored.join(QLatin1Char('\t'))))
                                                                : QVariant(stored.join(QLatin1Char(','))));
        }
        // Capturing starts before the manager exists, so messages from loading are counted.
        LogCapture log;
        {
            GameManager gm;
            QCOMPARE(fieldText(gm, key), read);
        }
        QTEST(log.count(QStringLiteral("Failed to read passwords array")), "messages");

        QSettings file(work.file(iniName), QSettings::IniFormat);
        const QVariant saved = file.value(QStringLiteral("program/") + key);
        // The save must hold the same four entries the load produced, in the key's own form, which
        // is what rewrites a rejected list to full length.
        if (password)
            QCOMPARE(saved.toByteArray(), scrambled(read.join(QLatin1Char('\t'))));
        else
            QCOMPARE(saved.toString(), read.join(QLatin1Char(',')));
    }

    // A file that an earlier version wrote with lists of other lengths: those
    // keys read as their defaults, the others as stored, and the save holds
    // four entries in each.
    void oddListsSavedAsFour()
    {
        WorkingFolder work;
        // Starting from the golden file keeps every untouched key at its golden value.
        QVERIFY(QFile::copy(goldenPath, work.file(iniName)));
        {
            QSettings file(work.file(iniName), QSettings::IniFormat);
            file.beginGroup(QStringLiteral("program"));
            file.setValue(QStringLiteral("game_path"),
                          QStringLiteral("/games/My,Games,/games/Brook,/games/Tundra,/games/KestrelV"));
            file.setValue(QStringLiteral("account_name"), QStringLiteral("Ivan_Petrov,Nick Name,Test_KestrelV"));
            file.setValue(QStringLiteral("account_password"),
                          scrambled(QStringLiteral("secret1\t\tp\u00e4ss\tw\u00f6rd\tx")));
            file.setValue(QStringLiteral("last_serverid"), QStringLiteral("3,-1,127,-128,9"));
            file.setValue(QStringLiteral("season"), QStringLiteral("0,1,1"));
            file.endGroup();
        }
        // Only the five broken keys are expected at their defaults; the rest stay golden.
        GameManager::ConfigInfo expected = goldenValues();
        const GameManager::ConfigInfo initial;
        expected.game_path = initial.game_path;
        expected.account_name = initial.account_name;
        expected.account_password = initial.account_password;
        expected.last_serverid = initial.last_serverid;
        expected.season = initial.season;
        LogCapture log;
        {
            GameManager gm;
            compareStored(gm, expected, goldenGameId);
        }
        // Four messages, the same as for one bad password list in storedListLengths.
        QCOMPARE(log.count(QStringLiteral("Failed to read passwords array")), 4);

        compareWithGolden(work.file(iniName), oddListsSavedPath);
    }

    // Saves a password whose first six characters lie above U+00FF. The reload gives U+0000 for
    // each of them while "12" and "é", both within Latin-1, come back unchanged.
    void characterAboveLatin1ReadsAsZero()
    {
        WorkingFolder work;
        {
            GameManager gm;
            gm.m_config.account_password[0] = QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c12\u00e9");
        }
        GameManager gm;
        QCOMPARE(gm.m_config.account_password[0], QString(6, QChar(0)) + QStringLiteral("12\u00e9"));
    }

    // Each comma-separated entry is read as a number and cut to its low eight bits: 300 gives 300
    // - 256 = 44, -129 gives -129 + 256 = 127, and "abc" or an empty entry gives 0.
    // widescreen_fix[2] stays 2, so switches are not limited to 0 and 1. A three-entry season list
    // falls back to the defaults of 1.
    void byteTexts()
    {
        WorkingFolder work;
        QVERIFY(writeFile(work.file(iniName), "[program]\n"
                                              "last_serverid=\"-1,300,abc,-129\"\n"
                                              "widescreen_fix=\"1,,2, 3\"\n"
                                              "season=\"1,1,1\"\n"));
        GameManager gm;
        QCOMPARE(gm.m_config.last_serverid, (GameManager::Bytes{-1, 44, 0, 127}));
        QCOMPARE(gm.m_config.widescreen_fix[0], qint8(1));
        QCOMPARE(gm.m_config.widescreen_fix[1], qint8(0));
        QCOMPARE(gm.m_config.widescreen_fix[2], qint8(2));
        QCOMPARE(gm.m_config.season, (GameManager::Bytes{1, 1, 1, 1}));
    }

    // game_id is kept only in -1..3 and becomes -1 otherwise; a game_memory entry outside 0..3
    // becomes 3. Truncation to eight bits comes first: "258" gives 2, so it is kept, 256 gives 0
    // and 257 gives 1, while 300 gives 44 and then 3. In the "below" row, -2 becomes -1, and both
    // -1 and -128 in memory become 3.
    void valuesBroughtIntoRange_data()
    {
        QTest::addColumn<QByteArray>("gameId");
        QTest::addColumn<QByteArray>("gameMemory");
        QTest::addColumn<qint8>("expectedId");
        QTest::addColumn<GameManager::Bytes>("expectedMemory");
        QTest::newRow("in range") << QByteArray("3") << QByteArray("0,1,2,3") << qint8(3)
                                  << GameManager::Bytes{0, 1, 2, 3};
        QTest::newRow("none selected") << QByteArray("-1") << QByteArray("3,2,1,0") << qint8(-1)
                                       << GameManager::Bytes{3, 2, 1, 0};
        QTest::newRow("above") << QByteArray("4") << QByteArray("4,127,2,300") << qint8(-1)
                               << GameManager::Bytes{3, 3, 2, 3};
        QTest::newRow("below") << QByteArray("-2") << QByteArray("-1,-128,0,1") << qint8(-1)
                               << GameManager::Bytes{3, 3, 0, 1};
        QTest::newRow("low eight bits") << QByteArray("258") << QByteArray("256,257,1,1") << qint8(2)
                                        << GameManager::Bytes{0, 1, 1, 1};
    }

    void valuesBroughtIntoRange()
    {
        QFETCH(QByteArray, gameId);
        QFETCH(QByteArray, gameMemory);
        WorkingFolder work;
        QVERIFY(
            writeFile(work.file(iniName), "[program]\ngame_id=" + gameId + "\ngame_memory=\"" + gameMemory + "\"\n"));
        GameManager gm;
        QTEST(gm.game_id, "expectedId");
        QTEST(gm.m_config.game_memory, "expectedMemory");
    }

    // The store and the game folders it makes lie in the launcher's folder,
    // which an elevated launcher writes: links planted there are not followed.
    void plantedLinksNotFollowed()
    {
#ifdef Q_OS_WIN
        QSKIP("the toolkit makes shortcut files here, not links");
#endif
        WorkingFolder work;
        const QByteArray outsideText("[outside]\nkept=1\n");
        const QString sentinel = work.outside() + QStringLiteral("/sentinel.ini");
        QVERIFY(writeFile(sentinel, outsideText));
        const QString elsewhere = work.outside() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkdir(elsewhere));
        QVERIFY(QFile::link(sentinel, work.file(iniName)));
        QVERIFY(QFile::link(elsewhere, work.file(QStringLiteral("bin"))));
        {
            GameManager gm;
            gm.game_id = 1;
        }
        QCOMPARE(readFile(sentinel), outsideText);
        QVERIFY(QDir(elsewhere).isEmpty());
        QVERIFY(!QFileInfo(work.file(iniName)).isSymLink());
        QSettings written(work.file(iniName), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("program/game_id")).toInt(), 1);
    }

    // Each switch through everything that knows it: its initial value, its
    // key in the file and what it adds to the game's command line.
    void eachSwitch()
    {
        using C = GameManager::ConfigInfo;
        // One switch: its field, its key in the file, its initial entry, and the text it adds to
        // the command line for project 0 and for project 2.
        struct Case
        {
            GameManager::Bytes C::*field;
            const char *key;
            qint8 initial;
            const char *kestrelLine;
            const char *tundraLine;
        };
        const Case cases[] = {
            {&C::widescreen_fix, "widescreen_fix", 0, " -widescreen ", " -widescreen "},
            {&C::simple_textures, "simple_textures", 0, " -t ", ""},
            {&C::preload_objs, "preload_objs", 1, " -ldo", " -ldo"},
            {&C::graphic, "graphic", 0, " -graphics ", " -graphics "},
            {&C::unsleep_enable, "unsleep_enable", 0, " -unsleep ", " -unsleep "},
            {&C::safe_mode, "safe_mode", 0, "", ""},
            {&C::windowed_mode, "windowed_mode", 0, " -window", " -window"},
            {&C::season, "season", 1, " -seasons ", " -rtree "},
        };
        // The address is in a range reserved for documentation; 7777 and 2048 are passed straight
        // into the expected lines.
        const C initial;
        const QHostAddress server(QStringLiteral("192.0.2.10"));
        for (const Case &c : cases) {
            const QString key = QLatin1String(c.key);
            QVERIFY2(initial.*c.field == GameConfig::same(c.initial), c.key);

            // preload_objs and season are on by default, so both are cleared first; otherwise
            // their suffixes would show up in every case. Entries 0 and 2 are then set, so both
            // command lines see the switch under test. For season, project 0 gains " -seasons "
            // and project 2 gains " -rtree "; safe_mode adds nothing to either, and
            // simple_textures adds " -t " only to project 0.
            C only = initial;
            only.preload_objs.fill(0);
            only.season.fill(0);
            (only.*c.field)[0] = 1;
            (only.*c.field)[2] = 1;
            QCOMPARE(GameStart::commandLine(0, only, server, 7777, 2048, "K"_q, QString()),
                     "-kestrel -c -h 192.0.2.10 -p 7777 -mem 2048 -n K"_q + QLatin1String(c.kestrelLine));
            QCOMPARE(GameStart::commandLine(2, only, server, 7777, 2048, "T"_q, QString()),
                     "-tundra -c -h 192.0.2.10 -p 7777 -mem 2048 -n T"_q + QLatin1String(c.tundraLine));

            WorkingFolder work;
            // The stored -1 is read as it stands, and the 5 set below is saved as it stands, so
            // neither the load nor the save limits switch values.
            QVERIFY(writeFile(work.file(iniName), "[program]\n" + key.toLatin1() + "=\"0,1,0,-1\"\n"));
            {
                GameManager gm;
                QVERIFY2(gm.m_config.*c.field == (GameManager::Bytes{0, 1, 0, -1}), c.key);
                (gm.m_config.*c.field)[0] = 5;
            }
            QSettings written(work.file(iniName), QSettings::IniFormat);
            QCOMPARE(written.value("program/"_q + key).toString(), "5,1,0,-1"_q);
        }
    }

    // Going by these rows, a valid path is one or more names, each after a single slash. No name
    // may be empty, blank, ".", ".." or "...", or end in ".. ", and no name may hold a backslash
    // or a colon. A name may begin with dots, as "..x" shows, and may contain blanks or non-ASCII
    // letters. The empty path and "/" are invalid.
    void gameFolderCheck_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("initial") << QStringLiteral("/bin/Kestrel") << true;
        QTest::newRow("one level") << QStringLiteral("/Game") << true;
        QTest::newRow("blank and dots in a name") << QStringLiteral("/my games/v1.2/..x") << true;
        QTest::newRow("non-ASCII") << QStringLiteral("/\u0418\u0433\u0440\u044b") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("root") << QStringLiteral("/") << false;
        QTest::newRow("relative") << QStringLiteral("bin/Kestrel") << false;
        QTest::newRow("parent") << QStringLiteral("/..") << false;
        QTest::newRow("climbs out") << QStringLiteral("/bin/../../outside") << false;
        QTest::newRow("current") << QStringLiteral("/bin/./Kestrel") << false;
        QTest::newRow("only current") << QStringLiteral("/.") << false;
        QTest::newRow("parent with a blank") << QStringLiteral("/bin/.. ") << false;
        QTest::newRow("three dots") << QStringLiteral("/...") << false;
        QTest::newRow("blank name") << QStringLiteral("/bin/ /x") << false;
        QTest::newRow("double slash") << QStringLiteral("//bin") << false;
        QTest::newRow("trailing slash") << QStringLiteral("/bin/Kestrel/") << false;
        QTest::newRow("backslash") << QStringLiteral("/bin\\..\\..") << false;
        QTest::newRow("drive") << QStringLiteral("/C:/Games") << false;
        QTest::newRow("stream") << QStringLiteral("/bin/x:y") << false;
    }

    void gameFolderCheck()
    {
        QFETCH(QString, path);
        QTEST(GamePath::isValid(path), "valid");
    }

    // Both ways between the stored form and the full path, <work> standing
    // for the working folder.
    void gameFolderPaths_data()
    {
        // An empty fullPath means full() rejects the stored form, and an empty fromChosen means
        // fromFolder() rejects the chosen folder.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("fullPath");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("fromChosen");
        QTest::newRow("initial") << "/bin/Kestrel"_q
                                 << "<work>/bin/Kestrel"_q
                                 << "<work>/bin/Kestrel"_q
                                 << "/bin/Kestrel"_q;
        QTest::newRow("deeper, non-ASCII") << "/games/\u0418\u0433\u0440\u044b/a b"_q
                                           << "<work>/games/\u0418\u0433\u0440\u044b/a b"_q
                                           << "<work>/games/\u0418\u0433\u0440\u044b/a b"_q
                                           << "/games/\u0418\u0433\u0440\u044b/a b"_q;
        QTest::newRow("trailing slash chosen") << "/bin/Other"_q
                                               << "<work>/bin/Other"_q
                                               << "<work>/bin/Other/"_q
                                               << "/bin/Other"_q;
        // The chosen folder is cleaned before it is compared, so "./" steps and a trailing slash
        // drop out.
        QTest::newRow("current step chosen") << "/bin/x"_q
                                             << "<work>/bin/x"_q
                                             << "<work>/bin/./x"_q
                                             << "/bin/x"_q;
        // The working folder itself is not a game folder, whether it is stored as "/" or chosen.
        QTest::newRow("working folder") << "/"_q
                                        << ""_q
                                        << "<work>"_q
                                        << ""_q;
        QTest::newRow("working folder with slash") << ""_q
                                                   << ""_q
                                                   << "<work>/"_q
                                                   << ""_q;
        QTest::newRow("climbs out") << "/bin/../../x"_q
                                    << ""_q
                                    << "<work>/bin/../../x"_q
                                    << ""_q;
        // Stored, the ".." makes the path invalid; chosen, the path is resolved first, and it
        // lands back inside only if the working folder's own name is "work", as the expected
        // "/bin" requires.
        QTest::newRow("climbs out and back") << "/../work/bin"_q
                                             << ""_q
                                             << "<work>/../work/bin"_q
                                             << "/bin"_q;
        // "<work>_old" begins with the working folder's text but is another folder, so prefix
        // matching must stop at a whole name.
        QTest::newRow("sibling with same start") << "/x"_q
                                                 << "<work>/x"_q
                                                 << "<work>_old/x"_q
                                                 << ""_q;
        QTest::newRow("elsewhere") << "bin"_q
                                   << ""_q
                                   << "/tmp"_q
                                   << ""_q;
        QTest::newRow("contains the path") << "//bin"_q
                                           << ""_q
                                           << "/mnt<work>/bin"_q
                                           << ""_q;
        // A different letter case is rejected on every platform, since this row has no platform
        // switch.
        QTest::newRow("other letter case") << "/bin/\\x"_q
                                           << ""_q
                                           << "<WORK>/bin"_q
                                           << ""_q;
        // A chosen folder in the system's own notation: on Windows a backslash separates.
#ifdef Q_OS_WIN
        const QString backslashChosen = "/bin/x"_q;
#else
        // Off Windows a backslash is part of a name, and such names are invalid, so the chosen
        // folder is rejected.
        const QString backslashChosen;
#endif
        QTest::newRow("backslash") << "/bin\\x"_q
                                   << ""_q
                                   << "<work>/bin\\x"_q << backslashChosen;
        QTest::newRow("drive") << "/C:/x"_q
                               << ""_q
                               << "<work>/C:/x"_q
                               << ""_q;
    }

    void gameFolderPaths()
    {
        QFETCH(QString, stored);
        QFETCH(QString, fullPath);
        QFETCH(QString, chosen);
        WorkingFolder work;
        // Replaces the placeholders with the real working folder, upper-cased for <WORK>.
        const auto at = [&work](QString text) {
            return text.replace("<work>"_q, work.path()).replace("<WORK>"_q, work.path().toUpper());
        };
        // GamePath::workingFolder follows the current folder that WorkingFolder sets.
        QCOMPARE(GamePath::workingFolder(), work.path());
        QCOMPARE(GamePath::full(stored), at(fullPath));
        QTEST(GamePath::fromFolder(at(chosen)), "fromChosen");
        // Only stored forms that have a full path must convert back to themselves.
        if (!fullPath.isEmpty())
            QCOMPARE(GamePath::fromFolder(GamePath::full(stored)), stored);
    }

    // A launcher in the file system's root: the full path is what a
    // GameFolder of the working folder takes below itself.
    void gameFolderAtFileSystemRoot()
    {
        // The previous folder is restored before any QCOMPARE, because a failing compare returns
        // at once and would leave the process at the root.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QDir::rootPath()));
        const QString working = GamePath::workingFolder();
        const QString full = GamePath::full("/bin/x"_q);
        const QString stored = GamePath::fromFolder(QDir::rootPath() + "bin/x"_q);
        QVERIFY(QDir::setCurrent(previous));
#ifdef Q_OS_WIN
        // The drive's root, "C:/", is the drive "C:".
        QCOMPARE(working, QDir::rootPath().chopped(1));
        QCOMPARE(full, QDir::rootPath() + "bin/x"_q);
#else
        QCOMPARE(working, "/"_q);
        // The working folder "/" joined with "/bin/x" gives "//bin/x".
        QCOMPARE(full, "//bin/x"_q);
#endif
        QCOMPARE(stored, "/bin/x"_q);
    }

    // Each row makes only the first stored path invalid; that entry alone falls back to its
    // default, while the second entry, "/games/Brook", is kept.
    void invalidStoredGameFolderFallsBack_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("root") << QByteArray("/");
        QTest::newRow("climbs out") << QByteArray("/../outside");
        QTest::newRow("deep climb") << QByteArray("/bin/../../outside");
        QTest::newRow("working folder itself") << QByteArray("/.");
        QTest::newRow("absolute elsewhere") << QByteArray("//tmp");
        QTest::newRow("backslash") << QByteArray("/..\\\\outside");
    }

    void invalidStoredGameFolderFallsBack()
    {
        QFETCH(QByteArray, stored);
        WorkingFolder work;
        QVERIFY(writeFile(work.file(iniName),
                          "[program]\ngame_path=\"" + stored + ",/games/Brook,/bin/Tundra,/bin/KestrelV\"\n"));
        {
            GameManager gm;
            QCOMPARE(gm.m_config.game_path[0], QStringLiteral("/bin/Kestrel"));
            QCOMPARE(gm.m_config.game_path[1], QStringLiteral("/games/Brook"));
        }
        QVERIFY(QFileInfo(work.file(QStringLiteral("bin/Kestrel"))).isDir());
        // Nothing was created outside the working folder while the bad path was handled.
        QCOMPARE(work.leaked(), QStringList());
        // The save writes the fallback in place of the rejected entry.
        QVERIFY(readFile(work.file(iniName)).contains("game_path=\"/bin/Kestrel,/games/Brook,"));
    }

    // Saves under the golden serial, then reloads under another. The passwords cannot be read
    // back, so all four come back empty with four log messages, while the nickname and game id
    // load as usual.
    void fileFromAnotherMachine()
    {
        WorkingFolder work;
        {
            GameManager gm;
            gm.m_config.account_password = {QStringLiteral("alpha1"), QString(), QStringLiteral("gamma3"), QString()};
            gm.m_config.account_name[0] = QStringLiteral("Moved_Player");
            gm.game_id = 1;
        }
        platform::testing::setSerialSources(machineWithDisk("OTHER-MACHINE"));
        LogCapture log;
        GameManager gm;
        QCOMPARE(gm.m_config.account_password, GameManager::Strings());
        QCOMPARE(log.count(QStringLiteral("Failed to read passwords array")), 4);
        QCOMPARE(gm.m_config.account_name[0], QStringLiteral("Moved_Player"));
        QCOMPARE(gm.game_id, qint8(1));
    }

    // The second password contains a TAB, so the saved list splits into five parts and the reload
    // takes the logging path. Each captured line is then checked for both passwords and for the
    // m_key bytes read as Latin-1.
    void secretsNeverLogged()
    {
        WorkingFolder work;
        LogCapture log;
        QByteArray key;
        {
            GameManager gm;
            key = gm.m_key;
            gm.m_config.account_password = {QStringLiteral("hunter22"), QStringLiteral("bad\tpass"), QString(),
                                            QString()};
        }
        {
            GameManager gm;
        }
        // Makes sure the failure path really logged something, so the checks below cannot pass on
        // an empty log.
        QVERIFY(log.count(QStringLiteral("Failed to read passwords array")) > 0);
        for (const QString &line : LogCapture::lines()) {
            QVERIFY2(!line.contains(QStringLiteral("hunter22")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("bad\tpass")), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(key)), qPrintable(line));
        }
    }
};

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_gamemanager_settings)
#include "tst_gamemanager_settings.moc"
