/*
 * Drives ProgramUpdater against a local ContentServer whose files and faults each test sets.
 * ProgramUpdater is the start-up window: it checks a version document, offers an update, downloads
 * the updater, compares its signer with the launcher's own and hands over to it. initTestCase
 * makes two signing keys, signed and unsigned copies of one updater and a signed copy of this
 * executable, and makes a temporary working folder current, where downloads land. Tests read
 * results through child widgets found by name, captured log lines, files in that folder and a
 * start log of launched processes. handOver reruns the signed copy of this executable as a child
 * process running only handOverChild, because the signer comparison needs a signed launcher.
 */
#include "Await.h"
#include "ContentServer.h"
#include "FileContent.h"
#include "FormKit.h"
#include "ProgramUpdater.h"
#include "Screenshot.h"
#include "StartLog.h"
#include "TextFit.h"
#include "Thread.h"
#include "WidgetInput.h"
#include "WidgetStyles.h"
#include "WindowPlacement.h"
#include "WorkerThreads.h"
#include "currentwindow.h"
#include "msgBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using Fault = ContentServer::Fault;

namespace {

// Path of the version document in the server's content store, filled by serveUpdater or directly
// by tests.
const QString versionPath = QStringLiteral("/desktop/program/version.json");
// The same URL is advertised inside the version document, so the download fetches the bytes
// serveUpdater stored.
const QString updaterUrl = QStringLiteral("/desktop/program/files/kestrel-launcher-updater.exe");
const QString updaterName = QStringLiteral("kestrel-launcher-updater.exe");
// Appears in the working folder once a handed-over updater has run; handOverChild reads the folder
// and arguments from it.
const QString recordName = QStringLiteral("updater-record.txt");

// QFile::copy does not overwrite an existing file, so the target is removed first; owner write
// permission is added so the sign tool can change the copy afterwards.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from) | QFileDevice::WriteOwner);
}

// Runs the signing tool whose path is fixed at build time. Success needs a finish within
// patience::ms(), a normal exit and exit code 0. The merged output is handed back even on failure.
bool signTool(const QStringList &arguments, QString *output = nullptr)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(KESTREL_SIGN_TOOL), arguments);
    const bool ok =
        tool.waitForFinished(patience::ms()) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(tool.readAll());
    return ok;
}

// Builds the compact JSON served at versionPath: the offered version, a program path, and a
// one-entry updater list whose size serveUpdater sets from the served bytes.
QByteArray versionDocument(int version, int updaterSize)
{
    QJsonObject updater{{QStringLiteral("name"), updaterName},
                        {QStringLiteral("size"), updaterSize},
                        {QStringLiteral("url"), updaterUrl}};
    QJsonObject root{{QStringLiteral("version"), version},
                     {QStringLiteral("path_program"), QStringLiteral("/desktop/program/files/")},
                     {QStringLiteral("path_updater"), QJsonArray{updater}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Reads the heading label by object name; tests use it to recognise the connection error box.
QString headingOf(msgBox *box)
{
    return child<QLabel>(box, "heading")->text();
}

} // namespace

class tst_programupdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void noUpdateOpensMainWindowCentred();
    void statusTextsFit();
    // Before the other hand-overs, which a cancelled one must not stop.
    void closeBeforeHandOverStopsIt();
    void updateIsRefusedByUnsignedLauncher();
    void updaterThatCannotTakeItsPlace();
    void closeDuringDownloadStopsIt();
    void failedCheckRepeatsOnAccept();
    void closeAnswerEndsWithExitCode0();
    void handOver_data();
    void handOver();
    void handOverChild();
    void dragSurfaces();
    void noFocusFrames_data();
    void noFocusFrames();
    // Last: it stops the workers for good.
    void shutdownStopsWaitingDownload();

private:
    // Creates, tracks, shows and centres a start-up window; the guarded list lets cleanup skip
    // windows already deleted.
    ProgramUpdater *openWindow();
    // Runs the road up to the offered update; false when it never came.
    bool waitForOffer(ProgramUpdater *window);
    // Stores the updater bytes and a version document advertising them. The default 138 is above
    // the local 137 logged in noUpdateOpensMainWindowCentred, so an update is offered.
    void serveUpdater(const QByteArray &program, int version = 138);
    // The start log lives in m_files, outside the working folder.
    QString startLog() const { return m_files.filePath(QStringLiteral("start-log.txt")); }
    // Every process this suite's process started.
    std::vector<startlog::Entry> starts() const { return startlog::read(startLog().toStdString()); }

    // One server for the whole suite; init resets it before each test.
    ContentServer m_server;
    // Made current in initTestCase; the download cache, the placed updater and the record file all
    // appear here.
    QTemporaryDir m_work;
    // Holds the keys, the signed copies, the launcher copy and the start log.
    QTemporaryDir m_files;
    QString m_signedA;   // stand-in updater signed with key A
    QString m_signedB;   // ... with key B
    QString m_unsigned;  // ... not signed
    QString m_launcherA; // a copy of this suite signed with key A
    // Windows that cleanup closes and deletes; each guarded pointer turns null when its window is
    // deleted elsewhere.
    QList<QPointer<QWidget>> m_windows;
};

void tst_programupdater::initTestCase()
{
    // Capture is installed before any window exists, since tests count exact log lines.
    LogCapture::install();
    WidgetStyles::native();
    QVERIFY(m_work.isValid());
    QVERIFY(m_files.isValid());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.useSettings();
    // The worker takes its folder when it is made, with the first window.
    QVERIFY(QDir::setCurrent(m_work.path()));
    // Inherited by started processes through the environment; starts() reads their entries back
    // from this file.
    qputenv("KESTREL_START_LOG", QFile::encodeName(startLog()));

    if (!qEnvironmentVariableIsEmpty("KESTREL_HANDOVER_UPDATER"))
        return; // a child of handOver: it only runs the road
    // Two distinct keys let handOver tell a matching signer from a different one.
    const QString keyA = m_files.filePath(QStringLiteral("a.key"));
    const QString keyB = m_files.filePath(QStringLiteral("b.key"));
    QVERIFY(signTool({QStringLiteral("keygen"), keyA}));
    QVERIFY(signTool({QStringLiteral("keygen"), keyB}));
    m_signedA = m_files.filePath(QStringLiteral("updater-a"));
    m_signedB = m_files.filePath(QStringLiteral("updater-b"));
    m_unsigned = m_files.filePath(QStringLiteral("updater-unsigned"));
    m_launcherA = m_files.filePath(QStringLiteral("launcher-a"));
    // All three updater files start as identical copies, so only their signatures differ.
    for (const QString &copy : {m_signedA, m_signedB, m_unsigned})
        QVERIFY(copyFile(QStringLiteral(STANDIN_UPDATER), copy));
    // The launcher copy is this test executable itself, signed below with key A.
    QVERIFY(copyFile(QCoreApplication::applicationFilePath(), m_launcherA));
    QVERIFY(signTool({QStringLiteral("sign"), keyA, m_signedA}));
    QVERIFY(signTool({QStringLiteral("sign"), keyB, m_signedB}));
    // The launcher and m_signedA share key A, the only pairing handOver expects to be started.
    QVERIFY(signTool({QStringLiteral("sign"), keyA, m_launcherA}));
}

void tst_programupdater::init()
{
    // Each test stores its own files and faults after this reset.
    QVERIFY(m_server.reset());
    LogCapture::clear();
    // Removes the placed updater, its cache copy and the record, so a file from an earlier test
    // cannot satisfy a later check.
    for (const QString &name : {updaterName, QString(updaterName + QStringLiteral(".chache")), recordName})
        QFile::remove(m_work.filePath(name));
    // Removed so that starts() sees only this test's launches.
    QFile::remove(startLog());
}

void tst_programupdater::cleanup()
{
    // The windows first: each deletes its own message box.
    for (const QPointer<QWidget> &window : qAsConst(m_windows)) {
        // A currentwindow is closed before it is deleted; other tracked windows are deleted
        // directly, and a null entry deletes nothing.
        if (auto *main = qobject_cast<currentwindow *>(window.data()))
            main->close();
        delete window.data();
    }
    m_windows.clear();
    // Main windows opened by the updater are not in m_windows, so they are searched for among the
    // top-level widgets.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<currentwindow *>(widget)) {
            main->close();
            delete main;
        }
    }
    // No download of this test may still run when the next begins.
    if (!WorkerThreads::workers().isEmpty())
        QMetaObject::invokeMethod(WorkerThreads::instance<Thread>(), "doStop", Qt::QueuedConnection);
    // Gives the queued stop and any deferred deletions time to run before the next test.
    QTest::qWait(100);
    QVERIFY(WidgetStyles::use(WidgetStyles::native()));
}

void tst_programupdater::cleanupTestCase()
{
    // Ends every worker thread once the whole suite has run.
    WorkerThreads::stopAll();
}

ProgramUpdater *tst_programupdater::openWindow()
{
    // No parent: each window is a top-level widget that cleanup deletes.
    auto *window = new ProgramUpdater();
    m_windows << window;
    window->show();
    centerOnScreen(window);
    return window;
}

bool tst_programupdater::waitForOffer(ProgramUpdater *window)
{
    // The update button becomes visible only when an update is offered; the wait returns false
    // after patience::ms().
    auto *update = child<QPushButton>(window, "key_update");
    return QTest::qWaitFor([update] { return update->isVisible(); }, patience::ms());
}

void tst_programupdater::serveUpdater(const QByteArray &program, int version)
{
    // The updater bytes are stored before the version document, whose size field is taken from
    // them.
    QVERIFY(m_server.putFile(QStringLiteral("content"), updaterUrl, program));
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, versionDocument(version, program.size())));
}

void tst_programupdater::noUpdateOpensMainWindowCentred()
{
    // Version 137 equals the local version, as the log line checked below shows, so no update is
    // offered and the road goes on to the main window.
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, R"({"version":137})"));
    ProgramUpdater *window = openWindow();
    QCOMPARE(window->size(), QSize(600, 650));
    QCOMPARE(window->windowFlags(),
             Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    auto *text = child<QLabel>(window, "text");
    auto *cover = child<QLabel>(window, "pb_unactive");
    QCOMPARE(text->text(), QStringLiteral("ЗАПУСКАЕМ ЛАУНЧЕР..."));
    QVERIFY(!child<QPushButton>(window, "key_update")->isVisible());
    // Said once, when it is first drawn.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    AWAIT_COMPARE(LogCapture::count(QStringLiteral("the start-up window is shown")), 1);
    QVERIFY(!saveScreenshot(window, QStringLiteral("startup-checking")).isEmpty());
    QCOMPARE(cutTexts(window), QStringList());

    // Each status text with the height of the cover when it appeared.
    QStringList seen;
    // Polls every 5 ms. It adds an entry only when the current text does not begin the last entry,
    // so each status appears once, with the cover height it had when first seen.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        const QString entry = QStringLiteral("%1 %2").arg(text->text()).arg(cover->height());
        if (seen.isEmpty() || !seen.last().startsWith(text->text()))
            seen << entry;
    });
    poll.start(5);
    // Polling ends when the main window becomes visible, which is the end of the start-up road.
    AWAIT_VERIFY(visibleTopLevel<currentwindow>());
    poll.stop();
    // The final state is appended if it differs from the last entry, for example when the same
    // text remains but the cover has since shrunk to 0.
    const QString last = QStringLiteral("%1 %2").arg(text->text()).arg(cover->height());
    if (seen.last() != last)
        seen << last;

    // The cover height falls 309, 210, 160, 0 as the statuses advance.
    QCOMPARE(seen, (QStringList{QStringLiteral("ЗАПУСКАЕМ ЛАУНЧЕР... 309"), QStringLiteral("ЗАГРУЖАЕМ РЕСУРСЫ... 210"),
                                QStringLiteral("ПРОВЕРЯЕМ ОБНОВЛЕНИЕ... 160"), QStringLiteral("СТАРТУЕМ... 0")}));
    // The cover ends zero pixels high, keeping its x position and width.
    QCOMPARE(cover->geometry(), QRect(156, 0, 261, 0));
    QVERIFY(!window->isVisible());
    QCOMPARE(LogCapture::count(QStringLiteral("local version:  137 . current version:  137")), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("the start-up window is shown")), 1);

    currentwindow *main = visibleTopLevel<currentwindow>();
    m_windows << main;
    const QRect area = main->screen()->availableGeometry();
    // alignedRect gives a rect of the main window's size centred in its screen's available area.
    QCOMPARE(main->geometry(), QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, main->size(), area));
}

void tst_programupdater::statusTextsFit()
{
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, R"({"version":137})"));
    ProgramUpdater *window = openWindow();
    auto *text = child<QLabel>(window, "text");
    // Every status text below must fit this 313-pixel-wide label.
    QCOMPARE(text->geometry(), QRect(156, 384, 313, 25));
    // The bundle's font, not a fallback for a family that no font has.
    QVERIFY(!FormKit::fontFamily().isEmpty());
    QCOMPARE(QFontInfo(text->font()).family(), FormKit::fontFamily());

    const QStringList texts = {QStringLiteral("ЗАПУСКАЕМ ЛАУНЧЕР..."),  QStringLiteral("ПРОВЕРЯЕМ ОБНОВЛЕНИЕ..."),
                               QStringLiteral("СТАРТУЕМ..."),           QStringLiteral("ТРЕБУЕТСЯ ОБНОВЛЕНИЕ"),
                               QStringLiteral("ЗАГРУЖАЕМ РЕСУРСЫ..."),  QStringLiteral("ИНИЦИАЛИЗАЦИЯ СЕРВИСА"),
                               QStringLiteral("СТАТУС ЗАГРУЗКИ: 100%"), QStringLiteral("СТАТУС ЗАГРУЗКИ: 255%")};
    // 255% is included as a width case beyond 100%.
    for (const QString &shown : texts) {
        text->setText(shown);
        QCOMPARE(cutTexts(window), QStringList());
    }
    // The largest such size: one pixel more cuts one of them.
    QFont larger = text->font();
    larger.setPixelSize(larger.pixelSize() + 1);
    const QFontMetrics metrics(larger);
    QVERIFY(std::any_of(texts.cbegin(), texts.cend(),
                        [&](const QString &shown) { return metrics.horizontalAdvance(shown) > text->width(); }));
}

void tst_programupdater::updateIsRefusedByUnsignedLauncher()
{
    // Even an updater signed by a real key is refused: this suite's own
    // program carries no signature, and no signer matches none.
    const QByteArray program = readFile(m_signedA);
    // The default version of 138 makes the window offer the update.
    serveUpdater(program);
    ProgramUpdater *window = openWindow();
    QVERIFY(waitForOffer(window));

    auto *text = child<QLabel>(window, "text");
    auto *update = child<QPushButton>(window, "key_update");
    QCOMPARE(text->text(), QStringLiteral("ТРЕБУЕТСЯ ОБНОВЛЕНИЕ"));
    // The offered button's rect; hovering grows it to 172 by 67 at 207,467.
    QCOMPARE(update->geometry(), QRect(216, 468, 157, 61));
    QCOMPARE(child<QLabel>(window, "pb_unactive")->height(), 0);
    QVERIFY(!saveScreenshot(window, QStringLiteral("startup-update")).isEmpty());
    QCOMPARE(cutTexts(window), QStringList());
    sendEnter(update);
    QCOMPARE(update->geometry(), QRect(207, 467, 172, 67));
    sendLeave(update);
    QCOMPARE(update->geometry(), QRect(215, 467, 157, 61));

    // The press hides the button and starts the download.
    leftPress(update);
    QVERIFY(!update->isVisible());
    AWAIT_COMPARE(text->text(), QStringLiteral("ИНИЦИАЛИЗАЦИЯ СЕРВИСА"));
    // The download is stored under the cache name, not the final updater name.
    QCOMPARE(readFile(m_work.filePath(updaterName + QStringLiteral(".chache"))), program);

    // Reports that come after the hand-over was scheduled change nothing.
    Thread *worker = WorkerThreads::instance<Thread>();
    // Sent by hand on the worker after the hand-over is scheduled; they must not open a box on
    // their own.
    emit worker->error();
    emit worker->finished();
    QVERIFY(!window->openMessageBox());

    // The box comes later, from the refused hand-over itself.
    AWAIT_VERIFY(window->openMessageBox());
    msgBox *box = window->openMessageBox();
    QCOMPARE(headingOf(box), QStringLiteral("Ошибка подключения!"));
    QCOMPARE(child<QPushButton>(box, "accept")->text(), QStringLiteral("Принять"));
    QCOMPARE(child<QPushButton>(box, "cancel")->text(), QStringLiteral("Закрыть"));
    QCOMPARE(child<QLabel>(box, "act_2")->text(), QStringLiteral("Нестабильное интернет-подключение;"));
    QVERIFY(window->isVisible());
    // After the refusal, neither the cache nor a placed file remains, and nothing was started.
    QVERIFY(!QFileInfo::exists(m_work.filePath(updaterName)));
    QVERIFY(!QFileInfo::exists(m_work.filePath(updaterName + QStringLiteral(".chache"))));
    QVERIFY(starts().empty());
    QCOMPARE(LogCapture::count(QStringLiteral("successfully downloaded. start the starter")), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("downloaded files became the main")), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("download error. we ask the user about the repetition")), 1);

    // Accepting repeats the check; its answer after the animation offers
    // the update again at once, with no second animation.
    leftPress(child<QPushButton>(box, "accept"));
    AWAIT_VERIFY(update->isVisible());
    QCOMPARE(text->text(), QStringLiteral("ТРЕБУЕТСЯ ОБНОВЛЕНИЕ"));
    // No timer is left running once the offer is back.
    for (QTimer *timer : window->findChildren<QTimer *>())
        QVERIFY(!timer->isActive());
}

// A link takes the downloaded file's place before the hand-over: no try
// puts it in place, as a link is never renamed. The window's event loop runs
// between the tries, which come from a timer, and after the last one the
// download error is shown.
void tst_programupdater::updaterThatCannotTakeItsPlace()
{
#ifdef Q_OS_WIN
    QSKIP("wine makes no symbolic links");
#endif
    // Where the download is cached; it is replaced below with a link to a file outside the working
    // folder.
    const QString cache = m_work.filePath(updaterName + QStringLiteral(".chache"));
    const QString elsewhere = m_files.filePath(QStringLiteral("elsewhere.exe"));
    QVERIFY(writeFile(elsewhere, "elsewhere"));
    serveUpdater(readFile(m_signedA));
    ProgramUpdater *window = openWindow();
    QVERIFY(waitForOffer(window));
    leftPress(child<QPushButton>(window, "key_update"));
    AWAIT_COMPARE(child<QLabel>(window, "text")->text(), QStringLiteral("ИНИЦИАЛИЗАЦИЯ СЕРВИСА"));
    QVERIFY(QFile::remove(cache));
    // Made after the download has finished and before the hand-over's tries run.
    QVERIFY(QFile::link(elsewhere, cache));

    const QString tried = QStringLiteral("downloaded files became the main");
    // Waits for the first try. Fewer than 10 at that point shows the tries are spread over timer
    // ticks, not run in one burst.
    AWAIT_VERIFY(LogCapture::count(tried) > 0);
    QVERIFY(LogCapture::count(tried) < 10);
    // No box appears until the tries are used up.
    QVERIFY(!window->openMessageBox());
    AWAIT_VERIFY(window->openMessageBox());
    QCOMPARE(headingOf(window->openMessageBox()), QStringLiteral("Ошибка подключения!"));
    // Exactly 10 tries, then a single line reporting that the program could not be put in place.
    QCOMPARE(LogCapture::count(tried), 10);
    QCOMPARE(LogCapture::count(QStringLiteral("successfully downloaded. start the starter")), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("the downloaded program could not be put in place")), 1);
    QVERIFY(QFileInfo(cache).isSymLink());
    QVERIFY(!QFileInfo::exists(m_work.filePath(updaterName)));
    // The link's target is never written or moved.
    QCOMPARE(readFile(elsewhere), QByteArray("elsewhere"));
    QVERIFY(starts().empty());
    for (QTimer *timer : window->findChildren<QTimer *>())
        QVERIFY(!timer->isActive());
}

void tst_programupdater::closeDuringDownloadStopsIt()
{
    // An unsigned updater is served, but the download is stopped before any hand-over.
    serveUpdater(readFile(m_unsigned));
    // A slow transfer, so that the download is still running when stopped.
    QVERIFY(m_server.addFault(QStringLiteral("content"), updaterUrl, Fault::trickle(64, 200)));
    ProgramUpdater *window = openWindow();
    QVERIFY(waitForOffer(window));
    auto *text = child<QLabel>(window, "text");
    auto *update = child<QPushButton>(window, "key_update");
    auto *cover = child<QLabel>(window, "pb_unactive");

    leftPress(update);
    AWAIT_VERIFY(text->text().startsWith(QStringLiteral("СТАТУС ЗАГРУЗКИ: ")));
    // A progress value sent by hand sets the text to 42% and shrinks the cover from 309 to 179.
    emit WorkerThreads::instance<Thread>()->progress(42);
    QCOMPARE(text->text(), QStringLiteral("СТАТУС ЗАГРУЗКИ: 42%"));
    QCOMPARE(cover->geometry(), QRect(156, 0, 261, 179));

    // Closing during the download returns the window to the offer instead of closing it.
    leftPress(child<QPushButton>(window, "key_close"));
    QVERIFY(window->isVisible());
    QVERIFY(update->isVisible());
    QCOMPARE(text->text(), QStringLiteral("ТРЕБУЕТСЯ ОБНОВЛЕНИЕ"));
    QCOMPARE(cover->geometry(), QRect(156, 0, 261, 309));
    AWAIT_COMPARE(LogCapture::count(QStringLiteral("user stopped downloading")), 1);
    // A late report from the stopped download must not change the offer or open an error box.
    QTest::qWait(500);
    QCOMPARE(text->text(), QStringLiteral("ТРЕБУЕТСЯ ОБНОВЛЕНИЕ"));
    QVERIFY(!window->openMessageBox());

    // Pressed again, the download starts afresh.
    const int before = m_server.requestCount(QStringLiteral("content"), updaterUrl);
    leftPress(update);
    // A new request reaching the server shows that the download restarted.
    AWAIT_VERIFY(m_server.requestCount(QStringLiteral("content"), updaterUrl) > before);
    leftPress(child<QPushButton>(window, "key_close"));
    AWAIT_COMPARE(LogCapture::count(QStringLiteral("user stopped downloading")), 2);

    // Without a download running the close button ends the launcher.
    leftPress(child<QPushButton>(window, "key_close"));
    QVERIFY(!window->isVisible());
}

// The close button after the 1,000 ms but before the worker has begun the
// hand-over: the worker is held until the window has closed, and then leaves
// the downloaded program as it is.
void tst_programupdater::closeBeforeHandOverStopsIt()
{
    serveUpdater(readFile(m_signedA));
    ProgramUpdater *window = openWindow();
    QVERIFY(waitForOffer(window));
    leftPress(child<QPushButton>(window, "key_update"));
    AWAIT_COMPARE(child<QLabel>(window, "text")->text(), QStringLiteral("ИНИЦИАЛИЗАЦИЯ СЕРВИСА"));
    Thread *worker = WorkerThreads::instance<Thread>();
    // Opened on every way out, so that a failed check leaves no worker stuck.
    const auto gate = std::make_shared<QSemaphore>();
    // Releases the gate on any early return from a failing check, so the worker never stays
    // blocked.
    const auto opened = qScopeGuard([gate] { gate->release(); });
    // Queued onto the worker's thread, this call blocks the worker until the gate opens, so the
    // hand-over queued after it waits.
    QMetaObject::invokeMethod(
        worker, [gate] { gate->acquire(); }, Qt::QueuedConnection);
    // The delay is over once its timer has stopped: the hand-over waits behind the gate.
    const auto timerRuns = [window] {
        const QList<QTimer *> timers = window->findChildren<QTimer *>();
        return std::any_of(timers.cbegin(), timers.cend(), [](const QTimer *timer) { return timer->isActive(); });
    };
    AWAIT_VERIFY(!timerRuns());
    // Closed while the worker is held; the window hides at once.
    leftPress(child<QPushButton>(window, "key_close"));
    QVERIFY(!window->isVisible());
    gate->release();
    // An empty blocking call returns only after the worker has handled everything queued before
    // it, including the held hand-over.
    QVERIFY(QMetaObject::invokeMethod(
        worker, [] {}, Qt::BlockingQueuedConnection));

    // The hand-over never began: no start line in the log, the cache still holds the download,
    // nothing was placed and nothing was launched.
    QCOMPARE(LogCapture::count(QStringLiteral("successfully downloaded. start the starter")), 0);
    QCOMPARE(readFile(m_work.filePath(updaterName + QStringLiteral(".chache"))), readFile(m_signedA));
    QVERIFY(!QFileInfo::exists(m_work.filePath(updaterName)));
    QVERIFY(starts().empty());
    QVERIFY(!window->openMessageBox());
}

void tst_programupdater::failedCheckRepeatsOnAccept()
{
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, R"({"version":137})"));
    // A 503 on the version document fails the check and opens the error box.
    QVERIFY(m_server.addFault(QStringLiteral("content"), versionPath, Fault::status(503)));
    ProgramUpdater *window = openWindow();
    AWAIT_VERIFY(window->openMessageBox());
    msgBox *box = window->openMessageBox();
    QCOMPARE(headingOf(box), QStringLiteral("Ошибка подключения!"));
    QCOMPARE(child<QLabel>(box, "subtitle")->text(), QStringLiteral("Возможные проблемы:"));
    // The box is placed one fourteenth of the background's width and a
    // quarter of its height from the background's corner.
    auto *background = child<QLabel>(window, "box");
    // Integer arithmetic: 601 / 7 / 2 = 42 and 481 / 2 / 2 = 120.
    QCOMPARE(box->pos(), background->mapToGlobal(QPoint(0, 0)) + QPoint(601 / 7 / 2, 481 / 2 / 2));

    // While the box is open the window's own buttons do nothing.
    leftPress(child<QPushButton>(window, "key_close"));
    QVERIFY(window->isVisible());
    QCOMPARE(window->openMessageBox(), box);

    const int before = m_server.requestCount(QStringLiteral("content"), versionPath);
    // Faults are cleared before accepting, so the repeated check succeeds and the road goes on to
    // the main window.
    QVERIFY(m_server.clearFaults());
    leftPress(child<QPushButton>(box, "accept"));
    // Accepting clears the box at once and requests the version document again.
    QVERIFY(!window->openMessageBox());
    AWAIT_VERIFY(m_server.requestCount(QStringLiteral("content"), versionPath) > before);
    AWAIT_VERIFY(visibleTopLevel<currentwindow>());
    // Tracked so that cleanup closes and deletes it.
    m_windows << visibleTopLevel<currentwindow>();
    QVERIFY(!window->isVisible());
}

void tst_programupdater::closeAnswerEndsWithExitCode0()
{
    // No version document is stored; the 503 fault alone fails the check.
    QVERIFY(m_server.addFault(QStringLiteral("content"), versionPath, Fault::status(503)));
    ProgramUpdater *window = openWindow();
    AWAIT_VERIFY(window->openMessageBox());
    QPointer<msgBox> box = window->openMessageBox();

    // Queued with zero delay, so the press happens inside the exec below; the cancel button
    // answers the box.
    QTimer::singleShot(0, this, [box] { leftPress(child<QPushButton>(box, "cancel")); });
    QTimer guard;
    guard.setSingleShot(true);
    // If nothing ends the loop in time, the guard exits with 99 so the comparison fails instead of
    // hanging.
    connect(&guard, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
    guard.start(patience::ms());
    // Runs the application's event loop; the cancel answer must end it with exit code 0.
    const int code = QCoreApplication::exec();
    QCOMPARE(code, 0);
    QTest::qWait(100);
    // No main window opens after the close answer.
    QVERIFY(!visibleTopLevel<currentwindow>());
    QVERIFY(!window->openMessageBox());
}

void tst_programupdater::handOver_data()
{
    QTest::addColumn<QString>("updater");
    QTest::addColumn<bool>("started");

    // Only an updater signed with key A, the launcher's own key, is started.
    QTest::newRow("same signer") << m_signedA << true;
    QTest::newRow("other signer") << m_signedB << false;
    QTest::newRow("unsigned updater") << m_unsigned << false;
}

// The signer comparison needs a signed launcher: a copy of this suite signed
// with key A runs the road in a process of its own.
void tst_programupdater::handOver()
{
    QFETCH(QString, updater);
    QFETCH(bool, started);

    QProcess launcher;
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child reads the updater path and the expected outcome from these variables; a non-empty
    // updater variable also makes its initTestCase skip the signing setup.
    environment.insert(QStringLiteral("KESTREL_HANDOVER_UPDATER"), updater);
    environment.insert(QStringLiteral("KESTREL_HANDOVER_EXPECT"),
                       started ? QStringLiteral("started") : QStringLiteral("refused"));
    launcher.setProcessEnvironment(environment);
    // The only argument limits the child's run to handOverChild.
    launcher.start(m_launcherA, {QStringLiteral("handOverChild")});
    QVERIFY(launcher.waitForStarted(patience::ms()));
    QVERIFY(launcher.waitForFinished(patience::ms()));
    const QString output = QString::fromUtf8(launcher.readAll());
    // The child's merged output is printed when it fails.
    QVERIFY2(launcher.exitStatus() == QProcess::NormalExit && launcher.exitCode() == 0, qPrintable(output));
    // A skip also ends with exit code 0, so the PASS line for handOverChild is required too.
    QVERIFY2(output.contains(QLatin1String("PASS   : tst_programupdater::handOverChild()")), qPrintable(output));
}

void tst_programupdater::handOverChild()
{
    const QString updater = qEnvironmentVariable("KESTREL_HANDOVER_UPDATER");
    // Skipped in a normal run, where the variable is unset.
    if (updater.isEmpty())
        QSKIP("runs inside a signed copy of this suite, started by handOver");
    const bool expectStart = qEnvironmentVariable("KESTREL_HANDOVER_EXPECT") == QLatin1String("started");

    // In the child the m_signed paths are empty, so the updater path comes only from the
    // environment.
    serveUpdater(readFile(updater));
    ProgramUpdater *window = openWindow();
    QVERIFY(waitForOffer(window));
    leftPress(child<QPushButton>(window, "key_update"));

    const QString placed = m_work.filePath(updaterName);
    if (expectStart) {
        // Waits for the started updater to write its record.
        AWAIT_VERIFY(QFileInfo::exists(m_work.filePath(recordName)));
        const QStringList record = QString::fromUtf8(readFile(m_work.filePath(recordName))).split(QLatin1Char('\n'));
        // The first record line is the folder the updater ran in; both sides are compared as
        // canonical paths.
        QCOMPARE(QFileInfo(record.value(0)).canonicalFilePath(), QFileInfo(m_work.path()).canonicalFilePath());
        // The rest is the single argument start, then the empty piece that splitting leaves after
        // the trailing newline.
        QCOMPARE(record.mid(1), (QStringList{QStringLiteral("start"), QString()}));
        // Its own path comes before its one argument, as a shell start has it.
        const auto logged = starts();
        // Exactly one process was started.
        QCOMPARE(int(logged.size()), 1);
        const QString program = QString::fromStdString(logged.front().program);
        QCOMPARE(QFileInfo(program).canonicalFilePath(), QFileInfo(placed).canonicalFilePath());
        QCOMPARE(QString::fromStdString(logged.front().commandLine),
                 QLatin1Char('"') + program + QStringLiteral("\" start"));
        // After starting the updater, the window hides with no box open.
        AWAIT_VERIFY(!window->isVisible());
        QVERIFY(!window->openMessageBox());
        QCOMPARE(readFile(placed), readFile(updater));
        // The cache was moved into place: its name is gone and the placed file equals the served
        // bytes.
        QVERIFY(!QFileInfo::exists(placed + QStringLiteral(".chache")));
    } else {
        // A different signer or no signature: an error box appears, nothing is placed and nothing
        // is started.
        AWAIT_VERIFY(window->openMessageBox());
        QCOMPARE(headingOf(window->openMessageBox()), QStringLiteral("Ошибка подключения!"));
        QVERIFY(window->isVisible());
        QVERIFY(!QFileInfo::exists(placed));
        QVERIFY(starts().empty());
    }
}

void tst_programupdater::dragSurfaces()
{
    // The check waits, so the window stays as it is.
    QVERIFY(m_server.addFault(QStringLiteral("content"), versionPath, Fault::stall(3)));
    ProgramUpdater *window = openWindow();
    // A known starting point; the drags below are measured from 100,50.
    window->move(100, 50);
    QPoint expected(100, 50);
    // Each press at 10,10 followed by a move to 15,22 drags the window by 5,12, so after the four
    // surfaces it sits at 120,98.
    for (const char *name : {"box", "pb_active", "text", "pb_unactive"}) {
        QWidget *surface = child<QWidget>(window, name);
        sendMouse(surface, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseMove, QPoint(15, 22), Qt::NoButton, Qt::LeftButton);
        expected += QPoint(5, 12);
        QCOMPARE(window->pos(), expected);
    }
    auto *box = child<QWidget>(window, "box");
    // A right-button drag moves nothing.
    sendMouse(box, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    sendMouse(box, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::RightButton);
    QCOMPARE(window->pos(), expected);

    // A drag that starts on a button moves nothing; the minimise button minimises.
    auto *minimise = child<QWidget>(window, "key_minimize");
    sendMouse(minimise, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    sendMouse(minimise, QEvent::MouseMove, QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window->pos(), expected);
    QVERIFY(window->windowState() & Qt::WindowMinimized);
    // The next road must not queue behind the stalled check.
    QVERIFY(m_server.clearFaults());
    // Waits for a later step of the road, so no stalled request is left over when the next test
    // begins.
    AWAIT_VERIFY(LogCapture::count(QStringLiteral("main channel connected")) > 0);
}

void tst_programupdater::shutdownStopsWaitingDownload()
{
    serveUpdater(readFile(m_unsigned));
    // The server holds the download request; the test waits until it has arrived before stopping.
    QVERIFY(m_server.addFault(QStringLiteral("content"), updaterUrl, Fault::stall(120, true)));
    ProgramUpdater *window = openWindow();
    QVERIFY(waitForOffer(window));
    leftPress(child<QPushButton>(window, "key_update"));
    AWAIT_VERIFY(m_server.requestCount(QStringLiteral("content"), updaterUrl) > 0);

    Thread *worker = WorkerThreads::instance<Thread>();
    // Guarded so the check below can see that stopAll deleted the worker's thread.
    QPointer<QThread> thread = worker->thread();
    QElapsedTimer elapsed;
    elapsed.start();
    WorkerThreads::stopAll();
    // The stall lasts two minutes: only an aborted wait ends this soon.
    QVERIFY2(elapsed.elapsed() < 20000, "the waiting download was not aborted");
    QVERIFY(!thread);
    // The worker object itself survives, moved back to the main thread.
    QCOMPARE(worker->thread(), QThread::currentThread());
    // The registry holds no worker afterwards.
    QVERIFY(WorkerThreads::workers().isEmpty());
}

void tst_programupdater::noFocusFrames_data()
{
    WidgetStyles::addRows();
}

void tst_programupdater::noFocusFrames()
{
    QFETCH(QString, style);
    QVERIFY(WidgetStyles::use(style));
    // An unsigned updater is enough, since only the window showing the offer is checked.
    serveUpdater(readFile(m_unsigned));
    ProgramUpdater *window = openWindow();
    QVERIFY(waitForOffer(window));
    // With the update button shown, no child may draw a focus frame in this style.
    QCOMPARE(WidgetStyles::focusFrames(window), QStringList());
}

QTEST_MAIN(tst_programupdater)
#include "tst_programupdater.moc"
