/*
 * Drives the launcher's main page end to end against a local ContentServer. Each case publishes a
 * project's files and manifest on the server, makes an identical local game folder, opens a mainw
 * over a fresh GameManager, triggers a menu entry and waits on UpdateService's state signal until
 * the worker is idle. Checks, downloads, repairs and game starts are then judged by several signs:
 * the page's labels and boxes, the record files the started program writes into its game folder,
 * the start log named by KESTREL_START_LOG, captured log lines and the server's request counts.
 * init and cleanup reset the server, the log, the registry store, pages, boxes and the processes
 * the suite started, so cases do not depend on each other. Cases that need root or extra users
 * skip themselves otherwise.
 */
#include "Await.h"
#include "ContentServer.h"
#include "FolderSnapshot.h"
#include "GameStart.h"
#include "LeftoverGames.h"
#include "MainPageSupport.h"
#include "PreparedGameFolder.h"
#include "RecordedEnvironment.h"
#include "StartLog.h"
#include "UserRights.h"

#include "UpdateService.h"
#include "WorkerThreads.h"
#include "platform.h"
#include "setting.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using Fault = ContentServer::Fault;

namespace {

// Name of the server area holding game folders and manifests; every filePath, addFault,
// requestCount and folder call in this suite passes it.
const QString content = QStringLiteral("content");
// Indexed by project id 0 to 3, the same index GameManager::game_id and the config arrays use; the
// names go into server paths, and the folders are relative to the current directory.
const char *const projectNames[4] = {"kestrel", "brook", "tundra", "kestrelv"};
const char *const gameFolders[4] = {"bin/Kestrel", "bin/Brook", "bin/Tundra", "bin/KestrelV"};
// Status text the page shows once the project is checked; the cases compare against it after
// checks, downloads and an answered start-failure box.
const QString ready = QStringLiteral("Игра готова!");

// Server path of a file in a project's game folder: game 1 with "data/big.bin" gives
// /desktop/game/brook/game/data/big.bin, and an empty file name gives the folder itself with a
// trailing slash.
QString serverGamePath(int game, const QString &file)
{
    return QStringLiteral("/desktop/game/%1/game/%2").arg(QLatin1String(projectNames[game]), file);
}

// A zero wait only asks whether the process is already gone; a false answer counts as still
// running.
bool processAlive(std::uint32_t pid)
{
    return !platform::waitProcessGone(pid, 0);
}

// The elevation variables of this process as a row names them ("" unset).
void setElevation(const QByteArray &variable, const QByteArray &uid)
{
    // Both variables are cleared first, so at most one is set afterwards; an empty variable name
    // leaves the process unelevated, which is how startAs and cleanup undo a case's elevation.
    qunsetenv("PKEXEC_UID");
    qunsetenv("SUDO_UID");
    if (!variable.isEmpty())
        qputenv(variable.constData(), uid);
}

// A folder under /tmp that every user reaches, whatever TMPDIR is: the
// programs the suite starts as other users run from it.
class UsersFolder
{
public:
    // The folder sits directly under /tmp with a fixed prefix; QTemporaryDir makes it owner-only,
    // so its mode is widened to 0755 for other users to enter it and run from it.
    UsersFolder() : m_dir(QStringLiteral("/tmp/kestrel-playflow-users-XXXXXX"))
    {
        // Valid only when the folder was made and its mode changed; callers check isValid before
        // asking for a program or a shared file.
        m_ready = m_dir.isValid() && chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0;
    }
    bool isValid() const { return m_ready; }
    // A copy of `source` there that every user may run.
    QString program(const QString &source, const QString &name) const
    {
        const QString target = m_dir.filePath(name);
        // QFile::copy does not overwrite, so an earlier copy is removed first; an empty return
        // means the copy or the 0755 mode change failed.
        QFile::remove(target);
        if (!QFile::copy(source, target) || chmod(QFile::encodeName(target).constData(), 0755) != 0)
            return QString();
        return target;
    }
    // An empty file there that every user may append to.
    QString sharedFile(const QString &name) const
    {
        // The file is created or truncated to zero bytes and given mode 0666, so a program running
        // as another user can write its record there; any failure returns an empty path.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.close();
        return chmod(QFile::encodeName(path).constData(), 0666) == 0 ? path : QString();
    }

private:
    // Removed with its contents when the UsersFolder goes out of scope, so programs and records
    // placed there last only as long as the case that made them.
    QTemporaryDir m_dir;
    bool m_ready = false;
};

// Starts `program` with `arguments` as a game start does while the launcher
// is elevated by the user `uid` (empty: not elevated).
platform::StartResult startAs(const QByteArray &uid, const QString &program, const std::string &arguments)
{
    // The uid goes under PKEXEC_UID only when it is non-empty, and asInvokingUser follows the same
    // test, so an empty uid starts the program with the launcher's own rights.
    setElevation(uid.isEmpty() ? QByteArray() : QByteArray("PKEXEC_UID"), uid);
    platform::StartRequest request;
    request.program = program.toStdString();
    request.commandLine = arguments;
    request.asInvokingUser = !uid.isEmpty();
    const platform::StartResult result = platform::startProcess(request);
    // Elevation is cleared right after the call so that only this start sees it and the rest of
    // the case runs unelevated.
    setElevation({}, {});
    return result;
}

// The environment a stand-in recorded, from its entries, in a form that
// shows what differs.
QString environmentText(const QList<QByteArray> &entries)
{
    // Entries become std::string because recordedenv parses a vector of them; parse and then text
    // render one form, so a QCOMPARE against expectedEnvironment shows exactly which variables
    // differ.
    std::vector<std::string> list;
    for (const QByteArray &entry : entries)
        list.push_back(entry.toStdString());
    return QString::fromStdString(recordedenv::text(recordedenv::parse(list)));
}

// What a start gets: ours, or ours with the other user's HOME, USER and LOGNAME.
QString expectedEnvironment(bool asOther)
{
    // The other user's values come from recordedenv::forUser; when that user cannot be found the
    // placeholder is returned, which matches no recorded environment and so fails the comparison
    // with a readable message.
    const std::optional<recordedenv::Values> values =
        asOther ? recordedenv::forUser(userrights::otherUid) : recordedenv::own();
    return values ? QString::fromStdString(recordedenv::text(*values)) : QStringLiteral("<no such user>");
}

bool otherUsersAtHand()
{
    // Cases that start processes as two other users need an effective uid of 0 and password
    // entries for both userrights::otherUid and userrights::thirdUid.
    return geteuid() == 0 && getpwuid(userrights::otherUid) && getpwuid(userrights::thirdUid);
}

} // namespace

// Each private slot is a Qt Test case and each slot ending in _data supplies its rows; the private
// helpers set up server content, local folders and the page that the cases act on.
class tst_playflow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, then init and cleanup around every case and every data row,
    // and cleanupTestCase once at the end.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstCheckPreparesNextStarts();
    void outdatedFilesDownloadThenStart();
    void stopResetsTexts();
    void fileLineAfterProjectChange();
    void reportsOfAnotherProject_data();
    void reportsOfAnotherProject();
    void errorOfAnotherProject();
    void downloadStepReachesItsEnd_data();
    void downloadStepReachesItsEnd();
    void repair_data();
    void repair();
    void connectionErrorOffersRepeat();
    void boxActsOnItsProject_data();
    void boxActsOnItsProject();
    void refusedStart_data();
    void refusedStart();
    void acceptedCommandLine_data();
    void acceptedCommandLine();
    void failedStartIsTold_data();
    void failedStartIsTold();
    void startsAsInvokingUser_data();
    void startsAsInvokingUser();
    void leftoverProcessesEnded();
    void leftoversOfTheInvokingUser_data();
    void leftoversOfTheInvokingUser();
    void desktopOpensAsInvokingUser_data();
    void desktopOpensAsInvokingUser();
    void folderPreparation_data();
    void folderPreparation();
    void preparationLeavesPlantedLinks();
    void gtavStart();

private:
    // The project's game folder as the server serves it, with these files
    // (the stand-in game among them) and its manifest; the local folder an
    // exact copy.
    void publish(int game, const QMap<QString, QByteArray> &files, const QStringList &localOnly = {},
                 const QStringList &resPatterns = {});
    // The manifest of what the server holds for the project now.
    void publishManifest(int game, const QStringList &resPatterns = {});
    // Path of a project's manifest on the server, e.g. game 0 gives
    // /desktop/game/kestrel/game.json; publishManifest writes it and the fault cases make it
    // answer 404.
    QString manifestPath(int game) const
    {
        return QStringLiteral("/desktop/game/%1/game.json").arg(QLatin1String(projectNames[game]));
    }
    // Builds a new GameManager and main page for the project, held by m_gm and m_page; the
    // returned pointer stays valid until cleanup. withServer adds one server row, and cases that
    // need another row or none pass false.
    mainw *open(qint8 game, const QString &nickname = QStringLiteral("Nick_Name"), bool withServer = true);
    // Chooses the check entry and waits until the worker is idle again.
    void runCheck(int action = 0);
    // The main window's change to project game: the pages restyled for it, then the main page opened.
    void changeProject(qint8 game)
    {
        // Repeats open's last steps on the existing page instead of building a new one, so
        // whatever the page keeps or clears from the previous project shows in its labels.
        m_gm->game_id = game;
        m_page->setupDesign(game);
        m_page->onPageOpened(2);
    }
    // Path in the project's local game folder, built from the current directory: with working
    // folder /t/work and game 2 it is /t/work/bin/Tundra, and file "a.txt" appends /a.txt.
    // Changing the current directory, as startsAsInvokingUser does, moves every local path with
    // it.
    QString local(int game, const QString &file = QString()) const;
    // File the started program writes into its game folder: the cases read its first line as the
    // folder it ran in and its second as its command line, so its existence shows that a start
    // reached the program.
    QString record(int game) const { return local(game, QStringLiteral("standin-record.txt")); }
    // Every process started since the test began.
    std::vector<startlog::Entry> starts() const { return startlog::read(m_startLog.toStdString()); }

    // Local server for the content and bonus areas; it counts requests, injects faults and is
    // reset in init before every case.
    ContentServer m_server;
    // Holds the work folder used as the current directory, the home folder, the per-case registry
    // store files, the start log and leftover-process folders.
    QTemporaryDir m_temp;
    std::unique_ptr<GameManager> m_gm;
    std::unique_ptr<mainw> m_page;
    // Created in initTestCase and deleted in cleanupTestCase; desktopOpensAsInvokingUser takes
    // recorded URLs and rights from it.
    UrlRecorder *m_urls = nullptr;
    // Processes the suite itself started; cleanup ends each one and empties the list, even when
    // the case failed midway.
    QList<std::uint32_t> m_started;
    QString m_startLog;
    // Where the other user can reach a game folder, while a case needs one.
    std::unique_ptr<userrights::ReachableFolder> m_reachable;
};

void tst_playflow::initTestCase()
{
    QVERIFY(m_temp.isValid());
    QVERIFY(QDir().mkpath(m_temp.filePath(QStringLiteral("work"))));
    QVERIFY(QDir().mkpath(m_temp.filePath(QStringLiteral("home"))));
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so home-relative files that the
    // launcher and the repair cases touch stay inside it.
    qputenv("HOME", m_temp.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_temp.filePath(QStringLiteral("home/.config")).toUtf8());
    // A server that fails to start aborts the whole suite with the server's error; useSettings
    // comes only after a successful start.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.useSettings();
    // The work folder becomes the current directory: local() paths, the bin folder and the ini
    // file that cleanup removes are all relative to it.
    QVERIFY(QDir::setCurrent(m_temp.filePath(QStringLiteral("work"))));
    m_urls = new UrlRecorder;
    LogCapture::install();
    m_startLog = m_temp.filePath(QStringLiteral("start-log.txt"));
    // The log location goes out through the environment, so starts() reads the same file the start
    // path writes to.
    qputenv("KESTREL_START_LOG", QFile::encodeName(m_startLog));
    // Ours alone: what a start for the player keeps of our environment shows by it.
    qputenv(recordedenv::marker, "the launcher's");
}

void tst_playflow::init()
{
    // A static counter gives every case and every data row its own registry store file,
    // registry-1.txt, registry-2.txt and so on, so registry values from one case do not carry into
    // the next.
    static int test = 0;
    qputenv("KESTREL_REGISTRY_STORE", m_temp.filePath(QStringLiteral("registry-%1.txt").arg(++test)).toUtf8());
    // A failed server reset fails the case before it does anything; the log capture and the start
    // log are emptied so every check below covers this case only.
    QVERIFY(m_server.reset());
    LogCapture::clear();
    QFile::remove(m_startLog);
}

void tst_playflow::cleanup()
{
    // The page goes first because it was built over m_gm's raw pointer.
    m_page.reset();
    m_gm.reset();
    // Message boxes are top-level widgets outside the page, so any left open would be found by
    // visibleTopLevel in the next case.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<msgBox *>(widget))
            delete widget;
    }
    for (std::uint32_t pid : qAsConst(m_started))
        platform::endProcess(pid);
    m_started.clear();
    setElevation({}, {});
    // These paths are relative to the current directory, which for a reachable-folder case is
    // still that folder at this point.
    QFile::remove(QStringLiteral("QQ6zIxDCb5E5hLZRXZ9N7.ini"));
    QDir(QStringLiteral("bin")).removeRecursively();
    // All projects' served game folders are removed, so the next case publishes into an empty
    // tree.
    QDir(m_server.folder(content) + QStringLiteral("/desktop/game")).removeRecursively();
    // The current directory moves back to the work folder before the reachable folder is
    // destroyed, so the process is not left in a removed directory.
    if (m_reachable) {
        QDir::setCurrent(m_temp.filePath(QStringLiteral("work")));
        m_reachable.reset();
    }
}

void tst_playflow::cleanupTestCase()
{
    // cleanup runs once more for anything the last case left; the worker threads stop before
    // m_urls is deleted.
    cleanup();
    WorkerThreads::stopAll();
    delete m_urls; // and its folder
    m_urls = nullptr;
}

QString tst_playflow::local(int game, const QString &file) const
{
    const QString folder = QDir::currentPath() + QLatin1Char('/') + QLatin1String(gameFolders[game]);
    return file.isEmpty() ? folder : folder + QLatin1Char('/') + file;
}

// Builds game.json from whatever is in the served folder at this moment, passing resPatterns
// through to buildManifest; a failure fails the case with the server's error.
void tst_playflow::publishManifest(int game, const QStringList &resPatterns)
{
    QVERIFY2(m_server.buildManifest(m_server.filePath(content, serverGamePath(game, QString())),
                                    m_server.filePath(content, manifestPath(game)), resPatterns),
             qPrintable(m_server.errorString()));
}

void tst_playflow::publish(int game, const QMap<QString, QByteArray> &files, const QStringList &localOnly,
                           const QStringList &resPatterns)
{
    // Both the served and the local folder are wiped and made again, so each publish starts the
    // project from nothing.
    const QString served = m_server.filePath(content, serverGamePath(game, QString()));
    QDir(served).removeRecursively();
    QVERIFY(QDir().mkpath(served));
    QDir(local(game)).removeRecursively();
    QVERIFY(QDir().mkpath(local(game)));
    // Every served file and its local copy get the same fixed modification time, so the two sides
    // agree in both content and time.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1600000000);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString source = served + QLatin1Char('/') + it.key();
        // The value "<standin>" copies the program at STANDIN_PATH instead of writing bytes,
        // giving the project a runnable program that writes the record files the cases read.
        if (it.value() == "<standin>") {
            QDir().mkpath(QFileInfo(source).absolutePath());
            QVERIFY(QFile::copy(QStringLiteral(STANDIN_PATH), source));
        } else {
            QVERIFY(writeFile(source, it.value()));
        }
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        // An entry written as "!" plus a served name stays on the server only: "!data/big.bin"
        // makes the check find that file missing locally.
        if (localOnly.contains(QStringLiteral("!") + it.key()))
            continue; // served, missing here
        const QString target = local(game, it.key());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(QFile::copy(source, target));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadWrite) && copy.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // The manifest is built once all served files exist and before the local extras are written,
    // so the extras are unknown to it.
    publishManifest(game, resPatterns);
    // Entries without "!" become local files with content "local" that the server does not have;
    // "!" entries were handled above and are skipped here.
    for (const QString &extra : localOnly) {
        if (!extra.startsWith(QLatin1Char('!')))
            QVERIFY(writeFile(local(game, extra), "local"));
    }
}

mainw *tst_playflow::open(qint8 game, const QString &nickname, bool withServer)
{
    m_gm = std::make_unique<GameManager>();
    m_gm->game_id = game;
    // The nickname is stored for this project only; an empty one is what refusedStart's first row
    // relies on.
    m_gm->m_config.account_name[game] = nickname;
    m_page = std::make_unique<mainw>(m_gm.get());
    m_page->setupDesign(game);
    m_page->onPageOpened(2);
    m_page->show();
    if (withServer)
        m_page->showServers(QJsonArray{server(QStringLiteral("Phoenix"), 10, 100, 1)});
    return m_page.get();
}

void tst_playflow::runCheck(int action)
{
    // The spy exists before the entry is triggered, so no state change is missed; two changes with
    // the lock released mean the worker began and ended, and processEvents then delivers queued
    // reports before the caller reads the page.
    QSignalSpy state(WorkerThreads::instance<UpdateService>(), &UpdateService::updateStateChanged);
    menuAction(m_page.get(), action)->trigger();
    AWAIT_VERIFY(state.size() >= 2 && !m_gm->m_lock);
    QCoreApplication::processEvents();
}

void tst_playflow::firstCheckPreparesNextStarts()
{
    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}, {QStringLiteral("data/a.txt"), "alpha"}});
    mainw *page = open(0);
    QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Проверить игру"));
    QCOMPARE(label(page, "game_status")->text(), QStringLiteral("Требуется проверка!"));
    // With checked[0] at 0 the entry checks instead of starting; setting checked[0] to 1 is what
    // lets the second choice start the game.
    runCheck();
    QCOMPARE(label(page, "game_status")->text(), ready);
    QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Запустить игру"));
    QCOMPARE(label(page, "progress_active")->width(), 300);
    QCOMPARE(m_gm->m_config.checked[0], qint8(1));
    QVERIFY(starts().empty());

    // The second choice starts the game: the command line must carry the address and port of the
    // row shown in open and the nickname, with the memory figure left open.
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(0)));
    const QStringList lines = QString::fromUtf8(readFile(record(0))).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), local(0));
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("-kestrel -c -h 127.0.0.1 -p 7777 -mem ")),
             qPrintable(lines.value(1)));
    QVERIFY(lines.value(1).contains(QStringLiteral(" -n Nick_Name -ldo")));
}

void tst_playflow::outdatedFilesDownloadThenStart()
{
    // 3 MiB left out of the local folder and trickled by the server, so the download lasts long
    // enough to inspect the page while it runs.
    const QByteArray big(3 * 1024 * 1024, 'z');
    publish(1, {{QStringLiteral("gta_sa.exe"), "<standin>"}, {QStringLiteral("data/big.bin"), big}},
            {QStringLiteral("!data/big.bin")});
    QVERIFY(
        m_server.addFault(content, serverGamePath(1, QStringLiteral("data/big.bin")), Fault::trickle(64 * 1024, 60)));
    mainw *page = open(1);
    QSignalSpy state(WorkerThreads::instance<UpdateService>(), &UpdateService::updateStateChanged);
    menuAction(page, 0)->trigger();
    AWAIT_VERIFY(label(page, "stop")->isVisible());
    AWAIT_VERIFY(label(page, "game_status")->text().startsWith(QStringLiteral("Загрузка: ")));
    QVERIFY(label(page, "game_status")->text().contains(QStringLiteral("*остаток: ")));
    QCOMPARE(label(page, "namefile")->text(), QStringLiteral("data/big.bin"));
    // The progress line fits; the headline and the file name are the server's.
    QCOMPARE(cutTexts(page, {QStringLiteral("newsurl"), QStringLiteral("namefile")}), QStringList());

    // A second choice while the download runs is refused; the download goes on.
    QVERIFY(m_gm->m_lock);
    // Entry 1 is triggered while m_lock is still held by the download.
    menuAction(page, 1)->trigger();
    msgBox *box = visibleTopLevel<msgBox>();
    QVERIFY(box);
    const BoxContent shown = boxContent(box);
    QCOMPARE(shown.heading, QStringLiteral("Ошибка проверки файлов!"));
    QCOMPARE(shown.lines, QStringList{QStringLiteral("Вы уже запустили проверку;")});
    QVERIFY(shown.accept && !shown.cancel);
    // Accepting only closes the box; the wait below shows the download still finishing on its own.
    answerBox(box, true);

    AWAIT_VERIFY(label(page, "game_status")->text() == ready && !m_gm->m_lock);
    QCOMPARE(readFile(local(1, QStringLiteral("data/big.bin"))), big);
    QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Запустить игру"));
    QVERIFY(!label(page, "stop")->isVisible());
    QCOMPARE(m_gm->m_config.checked[1], qint8(1));
    QVERIFY(starts().empty());

    // The project is now checked, so the next choice starts the game.
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(1)));
}

void tst_playflow::stopResetsTexts()
{
    // 4 << 20 bytes, i.e. 4 MiB, trickled more slowly than in the download case, so the stop press
    // lands while bytes are still arriving.
    publish(2, {{QStringLiteral("gta_sa.exe"), "<standin>"}, {QStringLiteral("big.bin"), QByteArray(4 << 20, 'q')}},
            {QStringLiteral("!big.bin")});
    QVERIFY(m_server.addFault(content, serverGamePath(2, QStringLiteral("big.bin")), Fault::trickle(16 * 1024, 100)));
    mainw *page = open(2);
    menuAction(page, 0)->trigger();
    AWAIT_VERIFY(label(page, "stop")->isVisible());
    AWAIT_VERIFY(!label(page, "namefile")->text().isEmpty());
    // The stop label hides on the press itself; the worker releases the lock later, hence the wait
    // and processEvents before the texts are read.
    leftPress(label(page, "stop"));
    QVERIFY(!label(page, "stop")->isVisible());
    AWAIT_VERIFY(!m_gm->m_lock);
    QCoreApplication::processEvents();
    QCOMPARE(label(page, "game_status")->text(), QStringLiteral("Требуется проверка!"));
    QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Проверить игру"));
    QCOMPARE(label(page, "progress_active")->width(), 0);
    QCOMPARE(label(page, "namefile")->text(), QString());
    // A stopped download leaves the project unchecked, so the entry goes back to checking.
    QCOMPARE(m_gm->m_config.checked[2], qint8(0));
}

// The file line shows the check of the project the page shows: what a check
// left there goes with a change to another project.
void tst_playflow::fileLineAfterProjectChange()
{
    // Empty files: the check has no bytes to count, so it reports names only
    // and the last one stays.
    publish(0, {{QStringLiteral("a.txt"), QByteArray()}, {QStringLiteral("config.ini"), QByteArray()}});
    mainw *page = open(0);
    runCheck();
    QCOMPARE(label(page, "game_status")->text(), ready);
    QVERIFY(!label(page, "namefile")->text().isEmpty());

    // Changing to brook clears the file line and shows brook's unchecked state; changing back to
    // kestrel does not bring its last file name back but keeps its ready status.
    changeProject(1);
    QCOMPARE(label(page, "namefile")->text(), QString());
    QCOMPARE(label(page, "game_status")->text(), QStringLiteral("Требуется проверка!"));
    QCOMPARE(label(page, "progress_active")->width(), 0);
    changeProject(0);
    QCOMPARE(label(page, "namefile")->text(), QString());
    QCOMPARE(label(page, "game_status")->text(), ready);
}

void tst_playflow::reportsOfAnotherProject_data()
{
    // download chooses a slow download of one file over a check of 300 small files; back says
    // whether the page returns to kestrel while the work still runs.
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("back");
    QTest::newRow("check, brook, back to kestrel") << false << true;
    QTest::newRow("check, ends on brook") << false << false;
    QTest::newRow("download, brook, back to kestrel") << true << true;
    QTest::newRow("download, ends on brook") << true << false;
}

// While kestrel's check or download runs the player changes to brook: none of
// its late reports reach brook's lines, and its end starts nothing there.
// Back on kestrel while it runs, its reports show again.
void tst_playflow::reportsOfAnotherProject()
{
    QFETCH(bool, download);
    QFETCH(bool, back);
    QMap<QString, QByteArray> files{{QStringLiteral("gta_sa.exe"), "<standin>"}};
    QStringList localOnly;
    if (download) {
        // 2 << 20 bytes, i.e. 2 MiB, missing locally and trickled, so several download reports
        // arrive.
        files.insert(QStringLiteral("data/big.bin"), QByteArray(2 << 20, 'b'));
        localOnly << QStringLiteral("!data/big.bin");
    } else {
        // 300 files named f000 to f299, the number padded to three digits (7 gives f007), give a
        // check with many reports to switch between.
        for (int i = 0; i < 300; ++i)
            files.insert(QStringLiteral("data/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "current");
    }
    publish(0, files, localOnly);
    if (download)
        QVERIFY(m_server.addFault(content, serverGamePath(0, QStringLiteral("data/big.bin")),
                                  Fault::trickle(64 * 1024, 100)));
    mainw *page = open(0);
    UpdateService *service = WorkerThreads::instance<UpdateService>();
    QSignalSpy state(service, &UpdateService::updateStateChanged);

    // Counted as they reach the page, each right after the page's own reaction.
    const int away = download ? 1 : 5;
    const int backAt = download ? 2 : 150;
    int reports = 0;
    QStringList shownOnBrook;
    bool stopBack = false;
    QObject receiver;
    // Reports of the other kind are ignored, so in a download row the check's own reports do not
    // move the count. While brook is shown, any status other than the unchecked one, a file name,
    // a non-zero bar or a visible stop button is collected as a leak.
    connect(service, &UpdateService::progress, &receiver, [&](bool isDownload, qlonglong, qlonglong, qint8) {
        if (isDownload != download)
            return;
        ++reports;
        if (m_gm->game_id == 1) {
            const QString status = label(page, "game_status")->text();
            if (status != QStringLiteral("Требуется проверка!"))
                shownOnBrook << status;
            if (!label(page, "namefile")->text().isEmpty())
                shownOnBrook << label(page, "namefile")->text();
            if (label(page, "progress_active")->width() != 0)
                shownOnBrook << QStringLiteral("bar %1").arg(label(page, "progress_active")->width());
            if (!label(page, "stop")->isHidden())
                shownOnBrook << QStringLiteral("stop");
        }
        if (reports == away) {
            changeProject(1);
        } else if (back && reports == backAt) {
            changeProject(0);
            // Whether the stop button shows again on the return tells if the page took up
            // kestrel's running work; only a download row expects it.
            stopBack = !label(page, "stop")->isHidden();
        }
    });
    menuAction(page, 0)->trigger();
    // A download row sees four state changes, the check and then the download step, each begun and
    // ended; a check row sees two.
    AWAIT_VERIFY(state.size() >= (download ? 4 : 2) && !m_gm->m_lock);
    QCoreApplication::processEvents();

    // More reports than the last switch point prove that the switches happened while the work was
    // running, not after it ended.
    QVERIFY2(reports > (back ? backAt : away), qPrintable(QString::number(reports)));
    QCOMPARE(shownOnBrook, QStringList());
    // Brook was never checked and nothing was started on either project.
    QCOMPARE(m_gm->m_config.checked[1], qint8(0));
    QVERIFY(starts().empty());
    if (back) {
        QCOMPARE(stopBack, download);
        QCOMPARE(label(page, "game_status")->text(), ready);
        QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Запустить игру"));
        QCOMPARE(m_gm->m_config.checked[0], qint8(1));
    } else {
        QCOMPARE(label(page, "game_status")->text(), QStringLiteral("Требуется проверка!"));
        QCOMPARE(label(page, "namefile")->text(), QString());
        QCOMPARE(label(page, "progress_active")->width(), 0);
        QVERIFY(label(page, "stop")->isHidden());
        QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Проверить игру"));
        // A finished download is its project's; a check's result for a
        // project not shown is dropped, so nothing was fetched after it.
        QCOMPARE(m_gm->m_config.checked[0], qint8(download ? 1 : 0));
    }
    if (download)
        QCOMPARE(readFile(local(0, QStringLiteral("data/big.bin"))), QByteArray(2 << 20, 'b'));
}

// A check that fails after the player changed to another project is not
// told there: no connection box on brook's page, whose lines stay brook's.
void tst_playflow::errorOfAnotherProject()
{
    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}});
    // The manifest answers 404, so the check fails.
    QVERIFY(m_server.addFault(content, manifestPath(0), Fault::status(404)));
    mainw *page = open(0);
    UpdateService *service = WorkerThreads::instance<UpdateService>();
    QSignalSpy state(service, &UpdateService::updateStateChanged);
    QSignalSpy failed(service, &UpdateService::error);
    QObject receiver;
    // The change to brook happens as soon as the worker takes the lock, so the failure arrives
    // while brook is shown.
    connect(service, &UpdateService::updateStateChanged, &receiver, [this](bool lock) {
        if (lock)
            changeProject(1);
    });
    menuAction(page, 0)->trigger();
    AWAIT_VERIFY(state.size() >= 2 && !m_gm->m_lock);
    QCoreApplication::processEvents();
    // The error is emitted once, yet no box appears and brook's lines stay as they were.
    QCOMPARE(failed.size(), 1);
    QVERIFY(!visibleTopLevel<msgBox>());
    QCOMPARE(m_gm->game_id, qint8(1));
    QCOMPARE(label(page, "game_status")->text(), QStringLiteral("Требуется проверка!"));
    QCOMPARE(label(page, "namefile")->text(), QString());
}

// The step's reports may stop short of its total or never come: the page
// ends the download when the step ends.
void tst_playflow::downloadStepReachesItsEnd_data()
{
    QTest::addColumn<bool>("reportsShort");
    QTest::newRow("reports stop short") << true;
    QTest::newRow("nothing to transfer") << false;
}

void tst_playflow::downloadStepReachesItsEnd()
{
    QFETCH(bool, reportsShort);
    UpdateService *service = WorkerThreads::instance<UpdateService>();
    // 64 KiB to fetch and a 32 KiB resource matching "*.res", both missing locally in the first
    // row.
    const QByteArray fetched(64 * 1024, 'a');
    const QByteArray resource(32 * 1024, 'r');
    QMetaObject::Connection arrives;
    if (reportsShort) {
        publish(0,
                {{QStringLiteral("gta_sa.exe"), "<standin>"},
                 {QStringLiteral("data/a.bin"), fetched},
                 {QStringLiteral("extra.res"), resource}},
                {QStringLiteral("!data/a.bin"), QStringLiteral("!extra.res")}, {QStringLiteral("*.res")});
        // Missing at the check, on disk by the step: the step leaves it be,
        // and its bytes, counted in the total, are never reported.
        const QString extra = local(0, QStringLiteral("extra.res"));
        // DirectConnection runs the writer in the thread that emits checkUpdateFinished, at the
        // moment of emission rather than later through the event loop.
        arrives = connect(
            service, &UpdateService::checkUpdateFinished, this, [extra, resource] { writeFile(extra, resource); },
            Qt::DirectConnection);
    } else {
        // Only an empty folder is missing: the step makes it and reports nothing.
        publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}});
        // The empty folder is made after publish built the manifest, so the manifest is built
        // again to include it.
        QVERIFY(QDir().mkpath(m_server.filePath(content, serverGamePath(0, QStringLiteral("empty")))));
        publishManifest(0);
    }
    mainw *page = open(0);
    QSignalSpy state(service, &UpdateService::updateStateChanged);
    menuAction(page, 0)->trigger();
    // The check and the step, each begun and ended.
    AWAIT_VERIFY(state.size() >= 4 && !m_gm->m_lock);
    // In the second row arrives is a default connection, and disconnecting it does nothing.
    disconnect(arrives);
    QCoreApplication::processEvents();
    QCOMPARE(label(page, "game_status")->text(), ready);
    QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Запустить игру"));
    QVERIFY(!label(page, "stop")->isVisible());
    QCOMPARE(label(page, "namefile")->text(), QString());
    // The bar ends full at 300 although the reports stopped short or never came.
    QCOMPARE(label(page, "progress_active")->width(), 300);
    QCOMPARE(m_gm->m_config.checked[0], qint8(1));
    if (reportsShort)
        QCOMPARE(readFile(local(0, QStringLiteral("data/a.bin"))), fetched);
    else
        QVERIFY(QFileInfo(local(0, QStringLiteral("empty"))).isDir());

    // Verified indeed: the next choice checks and starts the game.
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(0)));
}

void tst_playflow::repair_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<bool>("settingsDeleted");
    QTest::newRow("kestrel") << 0 << true;
    QTest::newRow("gtav") << 3 << false;
}

void tst_playflow::repair()
{
    QFETCH(int, game);
    QFETCH(bool, settingsDeleted);
    // A settings file under the temporary HOME, made read-only for its owner; write permission is
    // given back at the end so the file can be removed.
    const QString settings = QDir::homePath() + QStringLiteral("/Documents/GTA San Andreas User Files/kestrel.set");
    QVERIFY(writeFile(settings, "settings"));
    QVERIFY(QFile::setPermissions(settings, QFile::ReadOwner));
    // junk.txt exists only locally, so the manifest does not list it.
    publish(game, {{QStringLiteral("updater.exe"), "<standin>"}, {QStringLiteral("data/a.txt"), "alpha"}},
            {QStringLiteral("junk.txt")});
    mainw *page = open(static_cast<qint8>(game));
    // With safe_mode at 1 the first check removes kestrel's junk.txt, while project 3 keeps it.
    m_gm->m_config.safe_mode[game] = 1;
    // The check entry cleans up only for the San Andreas projects.
    runCheck();
    QCOMPARE(QFile::exists(local(game, QStringLiteral("junk.txt"))), game == 3);
    // junk.txt is written again and safe_mode cleared, so the removal checked below comes from the
    // repair itself.
    QVERIFY(writeFile(local(game, QStringLiteral("junk.txt")), "again"));
    m_gm->m_config.safe_mode[game] = 0;

    // Entry 1 asks before it repairs; the repair runs only once the box is accepted.
    menuAction(page, 1)->trigger();
    msgBox *box = visibleTopLevel<msgBox>();
    QVERIFY(box);
    const BoxContent shown = boxContent(box);
    QCOMPARE(shown.heading, QStringLiteral("Починить игру?"));
    QCOMPARE(shown.lines,
             (QStringList{QStringLiteral("Сброс кастомных файлов;"), QStringLiteral("Сброс настроек игры;"),
                          QStringLiteral("Установка прав в реестре;")}));
    QVERIFY(shown.accept && shown.cancel);
    QSignalSpy state(WorkerThreads::instance<UpdateService>(), &UpdateService::updateStateChanged);
    answerBox(box, true);
    AWAIT_VERIFY(state.size() >= 2 && !m_gm->m_lock);
    // The settings file is removed for kestrel's row and left for project 3's.
    QCOMPARE(QFile::exists(settings), !settingsDeleted);
    QVERIFY(!QFile::exists(local(game, QStringLiteral("junk.txt"))));
    QVERIFY(QFile::exists(local(game, QStringLiteral("data/a.txt"))));
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(settings);
}

void tst_playflow::connectionErrorOffersRepeat()
{
    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}});
    // The check fails with a connection box; runCheck returns once the worker is idle, which may
    // be before the box shows, hence the wait.
    QVERIFY(m_server.addFault(content, QStringLiteral("/desktop/game/kestrel/game.json"), Fault::status(404)));
    mainw *page = open(0);
    runCheck();
    AWAIT_VERIFY(visibleTopLevel<msgBox>());
    msgBox *box = visibleTopLevel<msgBox>();
    const BoxContent shown = boxContent(box);
    QCOMPARE(shown.heading, QStringLiteral("Ошибка подключения!"));
    QCOMPARE(shown.lines.size(), 3);
    QVERIFY(shown.accept && shown.cancel);
    QCOMPARE(label(page, "game_status")->text(), QStringLiteral("Требуется проверка!"));
    QCOMPARE(label(page, "progress_active")->width(), 0);

    // Faults are cleared before the box is accepted, so the repeated check the box offers
    // succeeds.
    QVERIFY(m_server.clearFaults());
    answerBox(box, true);
    AWAIT_VERIFY(label(page, "game_status")->text() == ready && !m_gm->m_lock);
    QCOMPARE(m_gm->m_config.checked[0], qint8(1));
}

void tst_playflow::boxActsOnItsProject_data()
{
    QTest::addColumn<bool>("repair");
    QTest::newRow("repair question") << true;
    QTest::newRow("connection error") << false;
}

// The box asks about kestrel; before it is answered the selection has
// moved to brook, whose folder holds the player's own mod.
void tst_playflow::boxActsOnItsProject()
{
    QFETCH(bool, repair);
    publish(1, {{QStringLiteral("gta_sa.exe"), "<standin>"}, {QStringLiteral("data/b.txt"), "beta"}},
            {QStringLiteral("mine.asi")});
    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}, {QStringLiteral("data/a.txt"), "alpha"}},
            {QStringLiteral("junk.txt")});
    // Settings files go both under HOME's Documents path and under Qt's documents location, which
    // may be the same folder; writing twice then does no harm.
    const QStringList settingsFolders = {QDir::homePath() + QStringLiteral("/Documents/GTA San Andreas User Files/"),
                                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                             QStringLiteral("/GTA San Andreas User Files/")};
    for (const QString &folder : settingsFolders) {
        QVERIFY(writeFile(folder + QStringLiteral("kestrel.set"), "kestrel"));
        QVERIFY(writeFile(folder + QStringLiteral("brook.set"), "brook"));
    }
    mainw *page = open(0);
    // safe_mode is on for all four projects, so a check on either project would clean its folder;
    // brook's extra mine.asi shows whether brook was touched.
    m_gm->m_config.safe_mode = {1, 1, 1, 1};
    const QStringList brookBefore = folderSnapshot(local(1));

    if (repair) {
        menuAction(page, 1)->trigger();
    } else {
        // The connection row fails kestrel's check and then clears the fault, so the repeat
        // offered by the box can succeed.
        QVERIFY(m_server.addFault(content, manifestPath(0), Fault::status(404)));
        runCheck();
        QVERIFY(m_server.clearFaults());
    }
    AWAIT_VERIFY(visibleTopLevel<msgBox>());
    msgBox *box = visibleTopLevel<msgBox>();
    QCOMPARE(boxContent(box).heading,
             repair ? QStringLiteral("Починить игру?") : QStringLiteral("Ошибка подключения!"));
    // Requests are forgotten here, so the counts below cover only what answering the box caused.
    QVERIFY(m_server.clearRequests());
    // Only game_id changes, as when the selection moves, while the box is still open.
    m_gm->game_id = 1;
    QSignalSpy state(WorkerThreads::instance<UpdateService>(), &UpdateService::updateStateChanged);
    answerBox(box, true);
    AWAIT_VERIFY(state.size() >= 2 && !m_gm->m_lock);

    // One manifest request for kestrel and none for brook: the answered box acted on the project
    // it asked about.
    QCOMPARE(m_server.requestCount(content, manifestPath(0)), 1);
    QCOMPARE(m_server.requestCount(content, manifestPath(1)), 0);
    QVERIFY(!QFile::exists(local(0, QStringLiteral("junk.txt"))));
    QCOMPARE(folderSnapshot(local(1)), brookBefore);
    for (const QString &folder : settingsFolders) {
        QCOMPARE(QFile::exists(folder + QStringLiteral("kestrel.set")), !repair);
        QCOMPARE(readFile(folder + QStringLiteral("brook.set")), QByteArray("brook"));
    }
    for (const QString &folder : settingsFolders) {
        QFile::remove(folder + QStringLiteral("kestrel.set"));
        QFile::remove(folder + QStringLiteral("brook.set"));
    }
}

void tst_playflow::refusedStart_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("serverOf"); // project of the status rows; -1 none
    QTest::addColumn<QStringList>("lines");
    // The first three rows expect the same two-line list, whichever field is missing; the others
    // expect one line naming the field that holds bad characters.
    const QStringList missing = {QStringLiteral("Вы не указали имя пользователя;"),
                                 QStringLiteral("Вы не выбрали сервер;")};
    const QStringList badNick = {QStringLiteral("Недопустимые символы в никнейме;")};
    const QStringList badPassword = {QStringLiteral("Недопустимые символы в пароле;")};
    QTest::newRow("empty nickname") << QString() << QString() << 0 << missing;
    QTest::newRow("no server") << QStringLiteral("Nick") << QString() << -1 << missing;
    // Rows shown while game_id was 1 belong to brook, so kestrel still has no server.
    QTest::newRow("rows of another project") << QStringLiteral("Nick") << QString() << 1 << missing;
    QTest::newRow("blank in nickname") << QStringLiteral("Nick -h 10.0.0.1") << QString() << 0 << badNick;
    QTest::newRow("quote in nickname") << QStringLiteral("Ni\"ck") << QString() << 0 << badNick;
    // The control character 0x01 and, in the next row, the no-break space U+00A0 are refused like
    // blanks and quotes.
    QTest::newRow("control in nickname") << QStringLiteral("Ni\x01ck") << QString() << 0 << badNick;
    QTest::newRow("no-break space in nickname") << QStringLiteral("Ni\u00a0ck") << QString() << 0 << badNick;
    QTest::newRow("second -h in password")
        << QStringLiteral("Nick") << QStringLiteral("secret -h 10.0.0.1") << 0 << badPassword;
    QTest::newRow("tab in password") << QStringLiteral("Nick") << QStringLiteral("sec\tret12") << 0 << badPassword;
}

void tst_playflow::refusedStart()
{
    QFETCH(QString, nickname);
    QFETCH(QString, password);
    QFETCH(int, serverOf);
    QFETCH(QStringList, lines);
    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}}, {QStringLiteral("samp.asi")});
    mainw *page = open(0, nickname, false);
    m_gm->m_config.account_password[0] = password;
    // checked is set so that the entry tries a start, not a check.
    m_gm->m_config.checked[0] = 1;
    if (serverOf >= 0) {
        // game_id is switched only while the rows are shown, so they are labelled with serverOf's
        // project.
        m_gm->game_id = static_cast<qint8>(serverOf);
        page->showServers(QJsonArray{server(QStringLiteral("Phoenix"), 10, 100, 1)});
        m_gm->game_id = 0;
    }
    runCheck();
    AWAIT_VERIFY(visibleTopLevel<msgBox>());
    const BoxContent shown = boxContent(visibleTopLevel<msgBox>());
    QCOMPARE(shown.heading, QStringLiteral("Ошибка при запуске игры!"));
    QCOMPARE(shown.lines, lines);
    QVERIFY(shown.accept && !shown.cancel);
    QVERIFY(starts().empty());
    // samp.asi, a local-only file, survives and no modloader.ini appears: the refusal comes before
    // any folder preparation.
    QVERIFY(QFile::exists(local(0, QStringLiteral("samp.asi"))));
    QVERIFY(!QFile::exists(local(0, QStringLiteral("modloader/modloader.ini"))));
}

void tst_playflow::failedStartIsTold_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("unknownUser"); // else the program cannot run
    QTest::addColumn<QString>("logged");
    // failed is expected in the log of every row; noRights is the extra line when the elevating
    // user's rights cannot be had.
    const QString failed = QStringLiteral("game start failed:");
    const QString noRights = QStringLiteral(
        "[gamemanager] not started: the rights of the user who asked for the elevation could not be had, error");
    QTest::newRow("san andreas") << 0 << QStringLiteral("gta_sa.exe") << false << failed;
    QTest::newRow("gta v") << 3 << QStringLiteral("updater.exe") << false << failed;
    QTest::newRow("san andreas, unknown user") << 0 << QStringLiteral("gta_sa.exe") << true << noRights;
    QTest::newRow("gta v, unknown user") << 3 << QStringLiteral("updater.exe") << true << noRights;
}

void tst_playflow::failedStartIsTold()
{
    QFETCH(int, game);
    QFETCH(QString, program);
    QFETCH(bool, unknownUser);
    QFETCH(QString, logged);
    // The unknown-user rows need root; the other rows run as any user.
    if (unknownUser && geteuid() != 0)
        QSKIP("the elevation road needs root");
    publish(game, {{program, "<standin>"}});
    const QString executable = local(game, program);
    // The original permissions are saved so the retry can restore them; the row then makes the
    // start fail either with an unknown uid under PKEXEC_UID or by removing the program's run
    // bits.
    const QFile::Permissions runnable = QFile::permissions(executable);
    // The files still match the manifest, yet the start fails.
    if (unknownUser)
        setElevation("PKEXEC_UID", QByteArray::number(userrights::unknownUid()));
    else
        QVERIFY(QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner));
    mainw *page = open(static_cast<qint8>(game));
    m_gm->m_config.checked[game] = 1;
    runCheck();
    AWAIT_VERIFY(visibleTopLevel<msgBox>());
    msgBox *box = visibleTopLevel<msgBox>();
    const BoxContent shown = boxContent(box);
    QCOMPARE(shown.heading, QStringLiteral("Ошибка при запуске игры!"));
    QCOMPARE(shown.lines, QStringList{QStringLiteral("Не удалось запустить игру;")});
    QVERIFY(shown.accept && !shown.cancel);
    QVERIFY(LogCapture::mentions(QStringLiteral("game start failed:")));
    QVERIFY(LogCapture::mentions(logged));
    QVERIFY(!QFile::exists(record(game)));
    // The unknown-user start is refused before any process is attempted, so no start is logged;
    // the program without run bits logs one.
    QCOMPARE(int(starts().size()), unknownUser ? 0 : 1);

    // Ready for another try, which starts the game once it can run.
    answerBox(box, true);
    // Answering leaves the project checked and ready, so the next choice retries the start without
    // a new check.
    QCOMPARE(label(page, "game_status")->text(), ready);
    QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Запустить игру"));
    QCOMPARE(m_gm->m_config.checked[game], qint8(1));
    setElevation({}, {});
    // Elevation cleared, permissions restored and the log emptied, so the retry's success and the
    // absence of the failure line are judged on their own.
    QVERIFY(QFile::setPermissions(executable, runnable));
    LogCapture::clear();
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(game)));
    QVERIFY(!visibleTopLevel<msgBox>());
    QVERIFY(!LogCapture::mentions(QStringLiteral("game start failed:")));
}

// Elevated through pkexec or sudo, both projects' game programs run as the
// user who asked for it, from a game folder that user owns, with that user's
// HOME, USER and LOGNAME; a root player's run as root with the launcher's
// environment. Command line and working folder stay as they were.
void tst_playflow::startsAsInvokingUser_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<bool>("asOther");
    // Rows with an empty variable leave the launcher unelevated, as for a player who is root.
    QTest::newRow("kestrel, pkexec") << 0 << QStringLiteral("gta_sa.exe") << QByteArray("PKEXEC_UID") << true;
    QTest::newRow("brook, sudo") << 1 << QStringLiteral("gta_sa.exe") << QByteArray("SUDO_UID") << true;
    QTest::newRow("gta v updater, pkexec") << 3 << QStringLiteral("updater.exe") << QByteArray("PKEXEC_UID") << true;
    QTest::newRow("kestrel, the player is root") << 0 << QStringLiteral("gta_sa.exe") << QByteArray() << false;
    QTest::newRow("gta v updater, the player is root") << 3 << QStringLiteral("updater.exe") << QByteArray() << false;
}

void tst_playflow::startsAsInvokingUser()
{
    QFETCH(int, game);
    QFETCH(QString, program);
    QFETCH(QByteArray, variable);
    QFETCH(bool, asOther);
    if (geteuid() != 0)
        QSKIP("the elevation road needs root");
    // Ids of the other user, compared with what the started program writes into
    // standin-rights.txt.
    const std::optional<std::string> other = userrights::idsOfUser(userrights::otherUid);
    QVERIFY(other);
    // The launcher's folder where the other user can reach the game folder in
    // it, which that user owns; cleanup() goes back to the usual one.
    m_reachable = std::make_unique<userrights::ReachableFolder>();
    QVERIFY(m_reachable->ok());
    QVERIFY(QDir::setCurrent(QFile::decodeName(m_reachable->path().c_str())));
    publish(game, {{program, "<standin>"}});
    // The game folder is handed to the other user after publishing, so that user owns it when the
    // start runs.
    QVERIFY(m_reachable->giveToOtherUser(QFile::encodeName(local(game)).toStdString()));
    setElevation(variable, QByteArray::number(userrights::otherUid));

    open(static_cast<qint8>(game));
    m_gm->m_config.checked[game] = 1;
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(game)));
    const QString rights = QString::fromUtf8(readFile(local(game, QStringLiteral("standin-rights.txt")))).trimmed();
    // The program records whom it ran as: elevated rows expect the other user's ids, root rows the
    // launcher's own.
    QCOMPARE(rights, QString::fromStdString(asOther ? *other : userrights::ownIds()));
    QCOMPARE(environmentText(readFile(local(game, QStringLiteral("standin-environment.txt"))).split('\n')),
             expectedEnvironment(asOther));
    const QStringList lines = QString::fromUtf8(readFile(record(game))).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), local(game));
    // Project 3's program gets an empty command line; the others get the form
    // GameStart::commandLine builds.
    if (game == 3) {
        QCOMPARE(lines.value(1), QString());
    } else {
        // The memory figure is read from the recorded line and fed back into
        // GameStart::commandLine, so every other part of the line is really compared.
        const QRegularExpressionMatch memory =
            QRegularExpression(QStringLiteral(" -mem (\\d+) ")).match(lines.value(1));
        QVERIFY(memory.hasMatch());
        QCOMPARE(lines.value(1),
                 GameStart::commandLine(game, m_gm->m_config, QHostAddress(QStringLiteral("127.0.0.1")), 7777,
                                        memory.captured(1).toInt(), QStringLiteral("Nick_Name"), QString()));
    }
    // Exactly one start is logged, marked with the rights it used.
    const auto logged = starts();
    QCOMPARE(int(logged.size()), 1);
    QCOMPARE(QString::fromStdString(logged.front().rights),
             asOther ? QStringLiteral("invoking user") : QStringLiteral("own"));
}

void tst_playflow::acceptedCommandLine_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("password");
    QTest::newRow("long password") << QStringLiteral("Ivan_Petrov[1]") << QStringLiteral("s3cr#t!$%&'()*+-./");
    // Five characters stay off the command line, whatever they are.
    QTest::newRow("short password with a blank") << QStringLiteral("Nick") << QStringLiteral("a b\"c");
}

void tst_playflow::acceptedCommandLine()
{
    QFETCH(QString, nickname);
    QFETCH(QString, password);
    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}});
    open(0, nickname);
    m_gm->m_config.account_password[0] = password;
    m_gm->m_config.checked[0] = 1;
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(0)));
    // The second line of the record, section 1 between newlines, is the command line; its memory
    // figure is read from it and the whole line compared with GameStart::commandLine for the same
    // nickname and password.
    const QString line = QString::fromUtf8(readFile(record(0))).section(QLatin1Char('\n'), 1, 1);
    const QRegularExpressionMatch memory = QRegularExpression(QStringLiteral(" -mem (\\d+) ")).match(line);
    QVERIFY(memory.hasMatch());
    QCOMPARE(line, GameStart::commandLine(0, m_gm->m_config, QHostAddress(QStringLiteral("127.0.0.1")), 7777,
                                          memory.captured(1).toInt(), nickname, password));
}

void tst_playflow::leftoverProcessesEnded()
{
    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}});
    // Two copies of the program run as leftovers before the page opens; their pids also go into
    // m_started, so cleanup ends any that survive.
    const QList<std::uint32_t> pids =
        leftovers::start(QStringLiteral(STANDIN_PATH), m_temp.filePath(QStringLiteral("leftover")), 2, m_started);
    QCOMPARE(pids.size(), 2);

    open(0);
    m_gm->m_config.checked[0] = 1;
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(0)));
    // Each leftover must be gone and named once in the line the launcher logs when it finds a
    // second process.
    for (std::uint32_t pid : qAsConst(pids)) {
        QVERIFY(!processAlive(pid));
        const QString line = QStringLiteral("Найден второй процесс  \"gta_sa.exe\"  ID:  %1").arg(pid);
        QCOMPARE(LogCapture::count(line), 1);
    }
}

// Elevated, the launcher starts the game as the user who asked for it, so
// that user's leftover games are ended too, with the launcher's own; a third
// user's game stays.
void tst_playflow::leftoversOfTheInvokingUser_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::newRow("pkexec") << QByteArray("PKEXEC_UID");
    QTest::newRow("sudo") << QByteArray("SUDO_UID");
}

void tst_playflow::leftoversOfTheInvokingUser()
{
    QFETCH(QByteArray, variable);
    if (!otherUsersAtHand())
        QSKIP("needs root, the user 65534 and a third user (1)");
    // Programs run as other users need a folder those users can enter, hence UsersFolder.
    UsersFolder users;
    QVERIFY(users.isValid());
    const QString leftover = users.program(QStringLiteral(STANDIN_PATH), QStringLiteral("gta_sa.exe"));
    QVERIFY(!leftover.isEmpty());
    const QByteArray other = QByteArray::number(userrights::otherUid);
    struct Started
    {
        QByteArray uid;
        bool ended;
        std::uint32_t pid = 0;
    };
    // One copy started as the other user (to be ended), one as the third user (to be kept) and one
    // unelevated as the launcher's own user (to be ended).
    Started games[] = {{other, true}, {QByteArray::number(userrights::thirdUid), false}, {QByteArray(), true}};
    for (Started &game : games) {
        const platform::StartResult result = startAs(game.uid, leftover, "--wait");
        QVERIFY(result.ok);
        game.pid = result.pid;
        m_started << result.pid;
    }
    // All three copies must be found by name before the launcher looks for leftovers.
    AWAIT_VERIFY(int(platform::findProcesses("gta_sa.exe").size()) >= 3);

    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}});
    // The game itself starts as the other user when it reaches its folder;
    // the leftover step comes first either way.
    QVERIFY(QFile::setPermissions(m_temp.path(), QFile::permissions(m_temp.path()) | QFile::ExeOther));
    QVERIFY(chown(QFile::encodeName(local(0)).constData(), userrights::otherUid,
                  getpwuid(userrights::otherUid)->pw_gid) == 0);
    setElevation(variable, other);
    open(0);
    m_gm->m_config.checked[0] = 1;
    runCheck();
    // Either a record or a box ends the wait: this case judges which leftovers were ended, not
    // whether the game started.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record(0)) || visibleTopLevel<msgBox>(), patience::ms());
    for (const Started &game : games) {
        QCOMPARE(processAlive(game.pid), !game.ended);
        const QString line = QStringLiteral("Найден второй процесс  \"gta_sa.exe\"  ID:  %1").arg(game.pid);
        QCOMPARE(LogCapture::count(line), game.ended ? 1 : 0);
    }
}

// Pages and the game folder open as the user who asked for the elevation,
// with that user's HOME, USER and LOGNAME; when those rights cannot be had
// nothing opens and the log says why.
void tst_playflow::desktopOpensAsInvokingUser_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("uid");
    QTest::addColumn<bool>("asOther"); // else as the launcher's own user
    QTest::addColumn<bool>("opens");
    const QByteArray other = QByteArray::number(userrights::otherUid);
    // Rows with an unknown uid cannot get that user's rights and expect nothing to open; the last
    // row is unelevated and opens as the launcher's own user.
    const QByteArray unknown = QByteArray::number(userrights::unknownUid());
    QTest::newRow("site link, pkexec") << false << QByteArray("PKEXEC_UID") << other << true << true;
    QTest::newRow("game folder, sudo") << true << QByteArray("SUDO_UID") << other << true << true;
    QTest::newRow("site link, unknown user") << false << QByteArray("PKEXEC_UID") << unknown << false << false;
    QTest::newRow("game folder, unknown user") << true << QByteArray("SUDO_UID") << unknown << false << false;
    QTest::newRow("site link, the player is root") << false << QByteArray() << QByteArray() << false << true;
}

void tst_playflow::desktopOpensAsInvokingUser()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, uid);
    QFETCH(bool, asOther);
    QFETCH(bool, opens);
    if (geteuid() != 0 || !getpwuid(userrights::otherUid))
        QSKIP("the elevation road needs root and the user 65534");
    UsersFolder users;
    QVERIFY(users.isValid());
    const QString opener = users.program(QStringLiteral(STANDIN_OPENER_PATH), QStringLiteral("opener"));
    const QString opened = users.sharedFile(QStringLiteral("opened.txt"));
    QVERIFY(!opener.isEmpty() && !opened.isEmpty());
    // The current opener setting is saved and put back after the press, with the record variable
    // unset, so later cases use the usual opener.
    const QByteArray recorderOpener = qgetenv("KESTREL_DESKTOP_OPENER");
    qputenv("KESTREL_DESKTOP_OPENER", QFile::encodeName(opener));
    qputenv("KESTREL_TEST_OPENER_RECORD", QFile::encodeName(opened));
    QVERIFY(QDir().mkpath(local(0)));
    mainw *page = open(0);
    // Anything recorded earlier is taken out, so takeRights below sees only this press.
    m_urls->take();
    setElevation(variable, uid);

    QString target;
    // The folder row opens the game folder through the settings page's path button; the link row
    // presses navigation_1 on the main page.
    if (folder) {
        setting settings(m_gm.get());
        settings.setupDesign(0);
        settings.onPageOpened(3);
        QTest::mousePress(child<QPushButton>(&settings, "path_box"), Qt::LeftButton);
        target = local(0) + QLatin1Char('/');
    } else {
        leftPress(label(page, "navigation_1"));
        target = m_server.base(QStringLiteral("bonus"), ContentServer::Scheme::Http) + QStringLiteral("/r");
    }
    // Elevation is undone right after the press, so only the press ran elevated.
    setElevation({}, {});
    qputenv("KESTREL_DESKTOP_OPENER", recorderOpener);
    qunsetenv("KESTREL_TEST_OPENER_RECORD");

    const QString refused = QStringLiteral(
        "[desktop] not opened: the rights of the user who asked for the elevation could not be had, error");
    // The refusal line is logged exactly when the row expects nothing to open.
    QCOMPARE(LogCapture::mentions(refused), !opens);
    const QStringList rights = m_urls->takeRights();
    if (!opens) {
        // Refused before anything was started.
        QCOMPARE(rights, QStringList());
        QVERIFY(starts().empty());
        QCOMPARE(readFile(opened), QByteArray());
        return;
    }
    QCOMPARE(rights, QStringList{asOther ? QStringLiteral("invoking user") : QStringLiteral("own")});
    // The opener writes its record on its own time; a trailing newline marks it complete.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(opened).endsWith('\n'), patience::ms());
    // Whom it ran as, its target, then its environment.
    const QList<QByteArray> fields = readFile(opened).chopped(1).split('\t');
    QVERIFY(fields.size() >= 2);
    QCOMPARE(QString::fromUtf8(fields.at(0)),
             QString::fromStdString(asOther ? *userrights::idsOfUser(userrights::otherUid) : userrights::ownIds()));
    QCOMPARE(QString::fromUtf8(fields.at(1)), target);
    QCOMPARE(environmentText(fields.mid(2)), expectedEnvironment(asOther));
}

void tst_playflow::folderPreparation_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<bool>("simpleTextures");
    QTest::newRow("kestrel, simple textures off") << 0 << false;
    QTest::newRow("brook, simple textures on") << 1 << true;
    QTest::newRow("tundra") << 2 << false;
}

void tst_playflow::folderPreparation()
{
    QFETCH(int, game);
    QFETCH(bool, simpleTextures);
    // Files the preparation must remove; all but the "!" entry are written locally as extras by
    // publish.
    const QStringList removed = {QStringLiteral("!coregame.asi"),
                                 QStringLiteral("samp.asi"),
                                 QStringLiteral("DSOUND.dll"),
                                 QStringLiteral("zzz.asi"),
                                 QStringLiteral("core_game/veh_mods.ide"),
                                 QStringLiteral("modloader/custom/wheel_sr6.dff"),
                                 QStringLiteral("modloader/custom/mine/deep.txt"),
                                 QStringLiteral("tundra/snow_mode/a.txt"),
                                 QStringLiteral("modloader/snowmode/b.txt")};
    // interface.asi and keep.asi join the local extras: keep.asi must survive in every project,
    // interface.asi in all but tundra.
    publish(game, {{QStringLiteral("gta_sa.exe"), "<standin>"}},
            removed + QStringList{QStringLiteral("interface.asi"), QStringLiteral("keep.asi")});
    // Mod loader settings with ignore entries and logging on, for verifyPreparedSettings to judge
    // after the start.
    QVERIFY(writeFile(local(game, QStringLiteral("modloader/modloader.ini")),
                      "[Profiles.Default.IgnoreMods]\ncustom=1\ncustomveh=1\nother=1\n"));
    QVERIFY(writeFile(local(game, QStringLiteral("modloader/.data/config.ini")),
                      "[Config]\nEnableLog=true\nMaxLogSize=100\n"));
    // Links out of the game folder are removed themselves, never followed.
    const QString outside = m_temp.filePath(QStringLiteral("outside-%1").arg(game));
    QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    QVERIFY(QDir().mkpath(local(game, QStringLiteral("core_game"))));
    // Two links to the outside folder, placed where the preparation removes things.
    QVERIFY(QFile::link(outside, local(game, QStringLiteral("core_game/snow_mode"))));
    QVERIFY(QFile::link(outside, local(game, QStringLiteral("modloader/snowmode/inside"))));

    open(static_cast<qint8>(game));
    m_gm->m_config.simple_textures[game] = simpleTextures ? 1 : 0;
    m_gm->m_config.checked[game] = 1;
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(game)));

    verifyPreparedSettings(local(game), simpleTextures);
    // verifyPreparedSettings can fail the case but cannot end it, so the case returns here once it
    // has failed.
    if (QTest::currentTestFailed())
        return;

    for (const QString &file : removed)
        QVERIFY2(!QFileInfo::exists(local(game, file)), qPrintable(file));
    for (const char *folder : {"core_game/snow_mode", "tundra/snow_mode", "modloader/snowmode", "modloader/custom"})
        QVERIFY2(!QFileInfo(local(game, QString::fromLatin1(folder))).exists() &&
                     !QFileInfo(local(game, QString::fromLatin1(folder))).isSymLink(),
                 folder);
    QCOMPARE(QFile::exists(local(game, QStringLiteral("interface.asi"))), game != 2);
    QVERIFY(QFile::exists(local(game, QStringLiteral("keep.asi"))));
    // The content behind the removed links is untouched, which shows the links were not followed.
    QCOMPARE(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

// The mod loader's folder and a listed plug-in are links out of the game
// folder: no INI file is written and nothing is deleted through them; the
// plug-in's link goes itself.
void tst_playflow::preparationLeavesPlantedLinks()
{
    publish(0, {{QStringLiteral("gta_sa.exe"), "<standin>"}});
    const QString outside = m_temp.filePath(QStringLiteral("outside-links"));
    QDir(outside).removeRecursively();
    QVERIFY(writeFile(outside + QStringLiteral("/modloader.ini"), "[Folder.Config]\nProfile=Mine\n"));
    QVERIFY(writeFile(outside + QStringLiteral("/.data/config.ini"), "[Config]\nEnableLog=true\n"));
    QVERIFY(writeFile(outside + QStringLiteral("/custom/wheel_gn1.dff"), "wheel"));
    QVERIFY(writeFile(outside + QStringLiteral("/snowmode/b.txt"), "snow"));
    QVERIFY(writeFile(outside + QStringLiteral("/samp.asi"), "plug-in"));
    // The whole modloader folder is a link out of the game folder, along with a link for samp.asi
    // and one at core_game/veh_mods.ide.
    QVERIFY(QFile::link(outside, local(0, QStringLiteral("modloader"))));
    QVERIFY(QFile::link(outside + QStringLiteral("/samp.asi"), local(0, QStringLiteral("samp.asi"))));
    QVERIFY(QDir().mkpath(local(0, QStringLiteral("core_game"))));
    QVERIFY(QFile::link(outside, local(0, QStringLiteral("core_game/veh_mods.ide"))));
    // The outside folder is recorded before the start and must be the same afterwards.
    const QStringList before = folderSnapshot(outside);

    open(0);
    m_gm->m_config.checked[0] = 1;
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(0)));
    QCOMPARE(folderSnapshot(outside), before);
    // The modloader link stays a link, while samp.asi and veh_mods.ide are no longer links.
    QVERIFY(QFileInfo(local(0, QStringLiteral("modloader"))).isSymLink());
    QVERIFY(!QFileInfo(local(0, QStringLiteral("samp.asi"))).isSymLink());
    QVERIFY(!QFileInfo(local(0, QStringLiteral("core_game/veh_mods.ide"))).isSymLink());
}

void tst_playflow::gtavStart()
{
    publish(3, {{QStringLiteral("updater.exe"), "<standin>"}}, {QStringLiteral("samp.asi")});
    // A leftover San Andreas game stays: this project ends nothing.
    const QList<std::uint32_t> leftover =
        leftovers::start(QStringLiteral(STANDIN_PATH), m_temp.filePath(QStringLiteral("leftover3")), 1, m_started);
    QCOMPARE(leftover.size(), 1);

    mainw *page = open(3, QStringLiteral("Kev_Player"), false);
    // A server row with its own address and port, which the start must write into the registry.
    page->showServers(QJsonArray{server(QStringLiteral("V"), 1, 2, 1, 7777, QStringLiteral("192.0.2.10"))});
    m_gm->m_config.checked[3] = 1;
    runCheck();
    AWAIT_VERIFY(QFile::exists(record(3)));
    const QStringList lines = QString::fromUtf8(readFile(record(3))).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), local(3));
    // Project 3's program starts with an empty command line; the server reaches it through
    // registry values instead.
    QCOMPARE(lines.value(1), QString());

    const auto value = [](const char *name) {
        return QString::fromStdString(
            platform::registryGetString(platform::Hive::CurrentUser, "Software\\RAGE-MP", name).value_or("<none>"));
    };
    QCOMPARE(value("launch.ip"), QStringLiteral("192.0.2.10"));
    QCOMPARE(value("launch.port"), QStringLiteral("7777"));
    QCOMPARE(value("launch2.ip"), QStringLiteral("192.0.2.10"));
    QCOMPARE(value("launch2.port"), QStringLiteral("7777"));
    QCOMPARE(value("player_name"), QStringLiteral("Kev_Player"));
    // The leftover copy is still running and samp.asi remains: this project's start neither ends
    // leftovers nor prepares a mod folder.
    QVERIFY(processAlive(leftover.first()));
    QVERIFY(QFile::exists(local(3, QStringLiteral("samp.asi"))));
    QVERIFY(!QFile::exists(local(3, QStringLiteral("modloader"))));
}

// QTEST_MAIN builds the application object and runs every slot of tst_playflow in declaration
// order.
QTEST_MAIN(tst_playflow)
#include "tst_playflow.moc"
