#include "Await.h"
#include "FileContent.h"
#include "FolderSnapshot.h"
#include "GameManager.h"
#include "GamePreparation.h"
#include "GameStart.h"
#include "LogCapture.h"
#include "PreparedGameFolder.h"
#include "Project.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool running(std::uint32_t pid, const std::string &name)
{
    for (const platform::ProcessEntry &entry : platform::findProcesses(name)) {
        if (entry.pid == pid)
            return true;
    }
    return false;
}

} // namespace

class tst_gamepreparation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void folderPrepared_data();
    void folderPrepared();
    void missingFolderStaysMissing();
    void plantedLinksNotFollowed();
    void leftoversEnded();
    void gameStart_data();
    void gameStart();

private:
    QString game(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_temp->filePath(QStringLiteral("game"))
                                  : m_temp->filePath(QStringLiteral("game/") + relative);
    }

    std::unique_ptr<QTemporaryDir> m_temp;
    const QString m_folder = QDir::currentPath();
    QList<std::uint32_t> m_started;
};

void tst_gamepreparation::initTestCase()
{
    LogCapture::install();
}

void tst_gamepreparation::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    QVERIFY(QDir().mkpath(game()));
    LogCapture::clear();
}

void tst_gamepreparation::cleanup()
{
    QDir::setCurrent(m_folder);
    for (std::uint32_t pid : qAsConst(m_started))
        platform::endProcess(pid);
    m_started.clear();
    m_temp.reset();
}

void tst_gamepreparation::folderPrepared_data()
{
    QTest::addColumn<int>("project");
    QTest::addColumn<bool>("simpleTextures");
    QTest::newRow("kestrel, simple textures off") << int(Project::Kestrel) << false;
    QTest::newRow("kestrel, simple textures on") << int(Project::Kestrel) << true;
    QTest::newRow("brook") << int(Project::Brook) << false;
    QTest::newRow("tundra, simple textures on") << int(Project::Tundra) << true;
}

void tst_gamepreparation::folderPrepared()
{
    QFETCH(int, project);
    QFETCH(bool, simpleTextures);
    const QStringList removed = GamePreparation::removedFiles(project);
    QCOMPARE(removed.size(), project == Project::Tundra ? 32 : 31);
    for (const QString &file : removed)
        QVERIFY(writeFile(game(file), "old"));
    QVERIFY(writeFile(game(QStringLiteral("interface.asi")), "plug-in"));
    QVERIFY(writeFile(game(QStringLiteral("keep.asi")), "keep"));
    QVERIFY(writeFile(game(QStringLiteral("modloader/custom/mine/deep.txt")), "deep"));
    QVERIFY(writeFile(game(QStringLiteral("core_game/snow_mode/a.txt")), "a"));
    QVERIFY(writeFile(game(QStringLiteral("tundra/snow_mode/b.txt")), "b"));
    QVERIFY(writeFile(game(QStringLiteral("modloader/snowmode/c.txt")), "c"));
    QVERIFY(
        writeFile(game(QStringLiteral("modloader/modloader.ini")),
                  "[Folder.Config]\nProfile=Mine\n[Profiles.Default.IgnoreMods]\ncustom=1\ncustomveh=1\nother=1\n"));
    QVERIFY(
        writeFile(game(QStringLiteral("modloader/.data/config.ini")), "[Config]\nEnableLog=true\nMaxLogSize=100\n"));

    GamePreparation::prepareGameFolder(game(), project, simpleTextures);

    verifyPreparedSettings(game(), simpleTextures);
    if (QTest::currentTestFailed())
        return;

    for (const QString &file : removed)
        QVERIFY2(!QFileInfo::exists(game(file)), qPrintable(file));
    for (const QString &folder : GamePreparation::snowFolders())
        QVERIFY2(!QFileInfo::exists(game(folder)), qPrintable(folder));
    QCOMPARE(QFile::exists(game(QStringLiteral("interface.asi"))), project != Project::Tundra);
    QCOMPARE(readFile(game(QStringLiteral("keep.asi"))), QByteArray("keep"));
}

void tst_gamepreparation::missingFolderStaysMissing()
{
    const QString missing = m_temp->filePath(QStringLiteral("missing"));
    GamePreparation::prepareGameFolder(missing, Project::Kestrel, true);
    QVERIFY(!QFileInfo::exists(missing));
}

// The mod loader's folder, a listed plug-in and a snow folder are links out
// of the game folder: nothing is written or deleted through them, and the
// plug-in's and the snow folder's links go themselves.
void tst_gamepreparation::plantedLinksNotFollowed()
{
#ifdef Q_OS_WIN
    QSKIP("the toolkit makes shortcut files, not links, on Windows");
#endif
    const QString outside = m_temp->filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/modloader.ini"), "[Folder.Config]\nProfile=Mine\n"));
    QVERIFY(writeFile(outside + QStringLiteral("/.data/config.ini"), "[Config]\nEnableLog=true\n"));
    QVERIFY(writeFile(outside + QStringLiteral("/custom/wheel_gn1.dff"), "wheel"));
    QVERIFY(writeFile(outside + QStringLiteral("/snowmode/b.txt"), "snow"));
    QVERIFY(writeFile(outside + QStringLiteral("/samp.asi"), "plug-in"));
    QVERIFY(QFile::link(outside, game(QStringLiteral("modloader"))));
    QVERIFY(QFile::link(outside + QStringLiteral("/samp.asi"), game(QStringLiteral("samp.asi"))));
    QVERIFY(QDir().mkpath(game(QStringLiteral("core_game"))));
    QVERIFY(QFile::link(outside + QStringLiteral("/snowmode"), game(QStringLiteral("core_game/snow_mode"))));
    const QStringList before = folderSnapshot(outside);

    GamePreparation::prepareGameFolder(game(), Project::Kestrel, true);

    QCOMPARE(folderSnapshot(outside), before);
    QVERIFY(QFileInfo(game(QStringLiteral("modloader"))).isSymLink());
    QVERIFY(!QFileInfo(game(QStringLiteral("samp.asi"))).isSymLink());
    QVERIFY(!QFileInfo(game(QStringLiteral("core_game/snow_mode"))).isSymLink());
    QVERIFY(LogCapture::mentions(QStringLiteral("not written, a link or file in the way:")));
}

// Two leftovers of the first name: both are ended, one log line each.
void tst_gamepreparation::leftoversEnded()
{
#ifdef Q_OS_WIN
    // The Windows suites run under wine64, whose process list does not show
    // the stand-ins by their executable's name.
    QSKIP("native only: stand-ins are not listed by name under wine64");
#endif
    const QString leftover = m_temp->filePath(QStringLiteral("leftover/gta_sa.exe"));
    QVERIFY(QDir().mkpath(QFileInfo(leftover).absolutePath()));
    QVERIFY(QFile::copy(QStringLiteral(STANDIN_PATH), leftover));
    for (int i = 0; i < 2; ++i) {
        platform::StartRequest request;
        request.program = leftover.toStdString();
        request.commandLine = "--wait";
        const platform::StartResult result = platform::startProcess(request);
        QVERIFY(result.ok);
        m_started << result.pid;
    }
    for (std::uint32_t pid : qAsConst(m_started))
        AWAIT_VERIFY(running(pid, "gta_sa.exe"));

    GamePreparation::endLeftovers();

    for (std::uint32_t pid : qAsConst(m_started)) {
        AWAIT_VERIFY(platform::waitProcessGone(pid, 0));
        const QString line = QStringLiteral("Найден второй процесс  \"gta_sa.exe\"  ID:  %1").arg(pid);
        QCOMPARE(LogCapture::count(line), 1);
    }
}

QTEST_GUILESS_MAIN(tst_gamepreparation)
#include "tst_gamepreparation.moc"

Q_DECLARE_METATYPE(GameStart::Outcome)

void tst_gamepreparation::gameStart_data()
{
    using Outcome = GameStart::Outcome;
    QTest::addColumn<int>("project");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("password");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("prepared"); // the folder readied, the registry written
    const QString nick = QStringLiteral("Nick");
    const int sa = Project::Kestrel;
    const int v = Project::KestrelV;
    QTest::newRow("no nickname") << sa << QString() << QString() << quint16(7777) << Outcome::NameOrServerMissing
                                 << false;
    QTest::newRow("no server") << sa << nick << QString() << quint16(0) << Outcome::NameOrServerMissing << false;
    QTest::newRow("blank in nickname") << sa << QStringLiteral("Nick -h 10.0.0.1") << QString() << quint16(7777)
                                       << Outcome::NameRefused << false;
    // The nickname is checked first.
    QTest::newRow("nickname and password refused") << sa << QStringLiteral("Ni\"ck") << QStringLiteral("se cret")
                                                   << quint16(7777) << Outcome::NameRefused << false;
    QTest::newRow("blank in password") << sa << nick << QStringLiteral("secret -h 10.0.0.1") << quint16(7777)
                                       << Outcome::PasswordRefused << false;
    QTest::newRow("no game in the folder") << sa << nick << QString() << quint16(7777) << Outcome::Failed << true;
    QTest::newRow("gta v, no nickname") << v << QString() << QString() << quint16(7777) << Outcome::NameOrServerMissing
                                        << false;
    // The GTA V client takes the name from the registry: a blank is its to take.
    QTest::newRow("gta v, no updater") << v << QStringLiteral("Kev Player") << QString() << quint16(7777)
                                       << Outcome::Failed << true;
}

void tst_gamepreparation::gameStart()
{
    QFETCH(int, project);
    QFETCH(QString, nickname);
    QFETCH(QString, password);
    QFETCH(quint16, port);
    QFETCH(bool, prepared);
    qputenv("KESTREL_REGISTRY_STORE", QFile::encodeName(m_temp->filePath(QStringLiteral("registry.txt"))));
    const std::string rageKey = "Software\\RAGE-MP";
    // The registry of the wine prefix outlives a run: what a start did not
    // write still holds these.
    for (const char *name : {"launch.ip", "player_name"})
        QVERIFY(platform::registrySetString(platform::Hive::CurrentUser, rageKey, name, "earlier"));
    QVERIFY(QDir::setCurrent(m_temp->path()));
    {
        GameManager store;
        store.m_config.account_password[project] = password;
        store.m_config.account_name[Project::KestrelV] = nickname;
        const QString folder = m_temp->path() + store.m_config.game_path[project];
        QTEST(GameStart::start(store, qint8(project), nickname, QStringLiteral("192.0.2.10"), port), "outcome");
        if (project == Project::KestrelV) {
            QCOMPARE(platform::registryGetString(platform::Hive::CurrentUser, rageKey, "launch.ip").value_or("-"),
                     std::string(prepared ? "192.0.2.10" : "earlier"));
            QCOMPARE(platform::registryGetString(platform::Hive::CurrentUser, rageKey, "player_name").value_or("-"),
                     std::string(prepared ? "Kev Player" : "earlier"));
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/modloader")));
        } else {
            QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/modloader/modloader.ini")), prepared);
        }
    }
}
