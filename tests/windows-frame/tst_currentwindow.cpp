/*
 * Tests the frameless main window of the launcher against canned answers from a local
 * ContentServer, with a temporary folder as the current directory. Each test opens windows through
 * openWindow, which first stores the project in the ini file the window reads. WorkerEvents
 * records every answer of the shared ping and factor workers, and expectEvents checks that a step
 * caused exactly the expected requests. cleanup closes and deletes the windows and drains late
 * answers so that no test sees another's events. closeWithOpenBox reruns this executable as a
 * child process that main routes into closeProbe through an environment variable.
 */
#include "Await.h"
#include "ContentServer.h"
#include "FactorThread.h"
#include "GameManager.h"
#include "PingThread.h"
#include "PopupMenu.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "UpdateService.h"
#include "WidgetInput.h"
#include "WorkerThreads.h"
#include "currentwindow.h"
#include "donate.h"
#include "gselect.h"
#include "mainw.h"
#include "msgBox.h"
#include "setting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>

using Fault = ContentServer::Fault;

namespace {

// Settings file that openWindow writes the stored project into and that a closed window saves to;
// it is relative, so it lands in the current directory that initTestCase sets.
const QString iniName = QStringLiteral("QQ6zIxDCb5E5hLZRXZ9N7.ini");

// The workers' answers, as they reach the GUI thread.
class WorkerEvents : public QObject
{
public:
    // The connections use this object as context, so each lambda runs in the GUI thread and
    // appends one record such as "servers 2" or "factors 2", with the project number taken from
    // the signal.
    WorkerEvents(PingThread *ping, FactorThread *factor)
    {
        connect(ping, &PingThread::finished, this,
                [this](const QJsonArray &, qint8 game) { m_events << QStringLiteral("servers %1").arg(game); });
        connect(ping, &PingThread::finishedall, this,
                [this](const ProjectInfo &) { m_events << QStringLiteral("online"); });
        connect(factor, &FactorThread::finished, this,
                [this](const ServerInfo &, qint8 game) { m_events << QStringLiteral("factors %1").arg(game); });
        connect(factor, &FactorThread::finished_shop, this,
                [this](const ShopInfo &, qint8 game) { m_events << QStringLiteral("shop %1").arg(game); });
    }
    // expectEvents polls this to know when enough answers have arrived.
    int count() const { return m_events.size(); }
    // Swapping leaves the recorder empty for the next step. Sorting removes the arrival order of
    // answers from two threads: {"servers 0", "factors 0"} becomes {"factors 0", "servers 0"}.
    QStringList take()
    {
        QStringList events;
        events.swap(m_events);
        events.sort();
        return events;
    }

private:
    QStringList m_events;
};

// Assumes the window holds one QStackedWidget. Its pages, as the tests show: 0 shop, 1 game
// selection, 2 main page, 3 settings.
int pageOf(currentwindow *window)
{
    return window->findChild<QStackedWidget *>()->currentIndex();
}

// When set, main runs closeProbe with its value as the mode and does not run the tests.
const char *const probeVariable = "KESTREL_CLOSE_PROBE";
// Client settings file under HOME. closeWithOpenBox creates it with "kept" and requires it to
// survive the probe.
const QString clientSettings = QStringLiteral("/Documents/GTA San Andreas User Files/kestrel.set");

// The child process of closeWithOpenBox: the main page opens the box of
// `mode` ("repair" asks first, "retry" follows a failed check), the player
// closes the main window with its title button, and if a box is left he
// presses its accept button. Exit code 0: the process ended by itself after
// the close, no box was left and no callback started a check; 3 it kept
// running, 4 a check started after the close, 5 a box was left.
int closeProbe(int argc, char **argv, const QByteArray &mode)
{
    // The child has its own application. The window is created with new and is not deleted here.
    QApplication app(argc, argv);
    auto *window = new currentwindow();
    window->show();
    auto *page = window->findChild<mainw *>();
    // Written by the lambdas below. Those lambdas only run inside app.exec(), while these locals
    // are still alive.
    bool closed = false;
    bool checkAfterClose = false;
    bool boxLeft = false;
    // A lock signal after the close means a file check started after the player closed the window.
    QObject::connect(WorkerThreads::instance<UpdateService>(), &UpdateService::updateStateChanged, &app,
                     [&](bool lock) { checkAfterClose = checkAfterClose || (closed && lock); });
    // On the first tick that finds the box open, the close button is pressed. On the next tick,
    // polling stops and any box still visible gets its accept button pressed, which could start a
    // check.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!closed) {
            if (page->openMessageBox()) {
                closed = true;
                QTest::mousePress(child<QPushButton>(page, "context_2"), Qt::LeftButton);
            }
            return;
        }
        poll.stop();
        if (msgBox *box = visibleTopLevel<msgBox>()) {
            boxLeft = true;
            QTest::mousePress(box->button(0), Qt::LeftButton);
        }
    });
    poll.start(100);
    // Action 1 opens the repair question and action 0 runs the check that fails into the retry
    // box. Polling covers a box that opens now or only after the event loop starts.
    page->findChild<PopupMenu *>()->actions().at(mode == "repair" ? 1 : 0)->trigger();
    // Watchdog: if the application is still running after 30 s, _Exit ends the process at once
    // with code 3, skipping all cleanup.
    QTimer::singleShot(30000, [] { std::_Exit(3); });
    const int code = app.exec();
    WorkerThreads::stopAll();
    // Priority order: a nonzero exec code, then a left box (5), then a late check (4). A run that
    // both left a box and started a check reports 5.
    return code != 0 ? code : boxLeft ? 5 : checkAfterClose ? 4 : 0;
}

} // namespace

// Qt Test runs the private slots in their declared order. shutdownStopsBusyWorkers is last because
// after it the workers answer no more calls.
class tst_currentwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void navigationAndWorkerRequests();
    void minimiseFromEveryPage();
    void closeSavesAndDropsLateAnswers();
    void startPage_data();
    void startPage();
    void blockedTargets_data();
    void blockedTargets();
    void escape();
    void boxesGoWithTheirPage_data();
    void boxesGoWithTheirPage();
    void textsFit_data();
    void textsFit();
    void closeWithOpenBox_data();
    void closeWithOpenBox();
    void shutdownStopsBusyWorkers();

private:
    // Writes the stored project (-1 for none), then shows a new window at a fixed position and
    // tracks it for cleanup.
    currentwindow *openWindow(qint8 storedProject);
    // Waits for exactly these answers (in any order) and no others.
    void expectEvents(QStringList expected);

    // Serves every URL the workers fetch; useSettings points the application at it.
    ContentServer m_server;
    // Current directory for the whole run, holding the ini file.
    QTemporaryDir m_work;
    PingThread *m_ping = nullptr;
    FactorThread *m_factor = nullptr;
    // Created in initTestCase once the worker singletons exist. It stays connected for the whole
    // run.
    std::unique_ptr<WorkerEvents> m_events;
    // QPointer so that cleanup skips a window already deleted.
    QList<QPointer<currentwindow>> m_windows;
};

void tst_currentwindow::initTestCase()
{
    QVERIFY(m_work.isValid());
    // The error string is shown if the local server cannot start.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.useSettings();
    // Makes the window's relative ini path resolve inside m_work.
    QVERIFY(QDir::setCurrent(m_work.path()));

    const QString content = QStringLiteral("content");
    // Two servers; the second has no ip or port.
    const QByteArray servers = R"({"query":[{"name":"Alpha","online":10,"maxplayers":100,"ip":"127.0.0.1",)"
                               R"("port":7777,"number":1},{"name":"Beta","online":5,"maxplayers":50}]})";
    // The same server list answers the ping request of each of the four projects.
    for (const char *project : {"Kes", "Brk", "Tu", "Kev-gta5"})
        QVERIFY(m_server.putFile(content, QStringLiteral("/desktop/ping/%1/ping.json").arg(QLatin1String(project)),
                                 servers));
    // An empty shop answers every request; the factor records load once.
    for (const char *project : {"kestrel", "brook", "tundra", "gtav"})
        QVERIFY(
            m_server.putFile(content, QStringLiteral("/desktop/shop/%1/info.json").arg(QLatin1String(project)), "{}"));
    // Factor answers in the shapes the factor worker reads from each host. The values only need to
    // parse.
    QVERIFY(m_server.putFile(content, QStringLiteral("/desk/factor.html"), "[2,3]"));
    QVERIFY(m_server.putFile(QStringLiteral("saapi"), QStringLiteral("/lowmarsh/donate/factor"), "[2]"));
    QVERIFY(m_server.putFile(QStringLiteral("saapi"), QStringLiteral("/tundra/donate/factor"), "3"));
    QVERIFY(m_server.putFile(QStringLiteral("gtavapi"), QStringLiteral("/pay/info/donate-factors"), "[2]"));
    for (int id : {1, 2, 3})
        QVERIFY(m_server.putFile(QStringLiteral("saapi"),
                                 QStringLiteral("/manager/promo/xpayday-get?game_id=%1").arg(id), "[2]"));
    QVERIFY(m_server.putFile(QStringLiteral("content2"), QStringLiteral("/desktop/xpayday/gtav.json"), "[2]"));

    // The workers are singletons shared by all windows, so one recorder serves every test.
    m_ping = WorkerThreads::instance<PingThread>();
    m_factor = WorkerThreads::instance<FactorThread>();
    m_events = std::make_unique<WorkerEvents>(m_ping, m_factor);
}

void tst_currentwindow::cleanup()
{
    for (const QPointer<currentwindow> &window : qAsConst(m_windows)) {
        // close runs the window's close path before delete. Deleting the data of a cleared
        // QPointer deletes nothing.
        if (window)
            window->close();
        delete window.data();
    }
    m_windows.clear();
    // Gives answers to requests of the closed windows time to arrive, so that take discards them
    // here and not in the next test.
    QTest::qWait(300);
    m_events->take();
}

void tst_currentwindow::cleanupTestCase()
{
    // Stops the worker threads a second time, after shutdownStopsBusyWorkers has already stopped
    // them.
    WorkerThreads::stopAll();
}

currentwindow *tst_currentwindow::openWindow(qint8 storedProject)
{
    {
        // The block ends the QSettings object, which writes the file before the window's
        // constructor reads it.
        QSettings ini(m_work.filePath(iniName), QSettings::IniFormat);
        ini.setValue(QStringLiteral("program/game_id"), int(storedProject));
    }
    auto *window = new currentwindow();
    m_windows << window;
    // The steps check that resizing between pages keeps this position.
    window->move(40, 30);
    window->show();
    return window;
}

void tst_currentwindow::expectEvents(QStringList expected)
{
    // Sorted to match the order that take returns.
    expected.sort();
    // With an empty list this passes at once, and only the wait below checks that nothing arrives.
    AWAIT_VERIFY(m_events->count() >= expected.size());
    // A comparison made as soon as the count was reached would miss an extra answer still on its
    // way.
    QTest::qWait(300); // time for an answer that should not come
    QCOMPARE(m_events->take(), expected);
}

void tst_currentwindow::navigationAndWorkerRequests()
{
    currentwindow *window = openWindow(0);
    // Frameless, but keeping the minimise and maximise hints.
    QCOMPARE(window->windowFlags(),
             Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    auto *main = window->findChild<mainw *>();
    auto *shop = window->findChild<donate *>();
    auto *selection = window->findChild<gselect *>();
    auto *settings = window->findChild<setting *>();
    QVERIFY(main && shop && selection && settings);
    QCOMPARE(window->findChild<QStackedWidget *>()->indexOf(shop), 0);
    QCOMPARE(window->findChild<QStackedWidget *>()->indexOf(settings), 3);

    // One user action and everything it must lead to.
    struct Step
    {
        const char *what;
        std::function<void()> action;
        int page;
        QSize size;
        QStringList events;
        int timer; // the status worker's refresh: 1 runs, 0 stopped
    };
    // Window sizes of the main page for projects 0 and 2.
    const QSize kestrel(961, 721);
    const QSize tundra(938, 721);
    const QStringList mainPage0{QStringLiteral("servers 0"), QStringLiteral("factors 0")};
    const QStringList shopPage0{QStringLiteral("shop 0"), QStringLiteral("factors 0")};
    // Each row starts from the state the previous row left behind, so the order of rows matters.
    const Step steps[] = {
        {"start on the stored project", [] {}, 2, kestrel, mainPage0, 1},
        {"settings button",
         [&] { QTest::mousePress(child<QPushButton>(main, "context_0"), Qt::LeftButton); },
         3,
         kestrel,
         {},
         0},
        {"back from the settings", [&] { leftPress(child<QLabel>(settings, "back")); }, 2, kestrel, mainPage0, 1},
        {"shop label", [&] { leftPress(child<QLabel>(main, "navigation_3")); }, 0, kestrel, shopPage0, 0},
        {"settings from the shop",
         [&] { QTest::mousePress(child<QPushButton>(shop, "context_0"), Qt::LeftButton); },
         3,
         kestrel,
         {},
         0},
        {"back leads to the shop", [&] { leftPress(child<QLabel>(settings, "back")); }, 0, kestrel, shopPage0, 0},
        {"main label of the shop", [&] { leftPress(child<QLabel>(shop, "navigation_0")); }, 2, kestrel, mainPage0, 1},
        {"the page already shown", [&] { emit shop->openmain(); }, 2, kestrel, {}, 1},
        {"logo",
         [&] { QTest::mousePress(child<QPushButton>(main, "logo"), Qt::LeftButton); },
         1,
         QSize(1200, 709),
         {QStringLiteral("online")},
         0},
        {"a project chosen",
         [&] { emit selection->selectGame(2); },
         2,
         tundra,
         {QStringLiteral("servers 2"), QStringLiteral("factors 2")},
         1},
        {"tundra has a shop",
         [&] { leftPress(child<QLabel>(main, "navigation_3")); },
         0,
         tundra,
         {QStringLiteral("shop 2"), QStringLiteral("factors 2")},
         0},
    };
    for (const Step &step : steps) {
        step.action();
        QVERIFY2(pageOf(window) == step.page, step.what);
        QVERIFY2(window->size() == step.size, step.what);
        QVERIFY2(window->pos() == QPoint(40, 30), step.what);
        expectEvents(step.events);
        // A failed comparison inside expectEvents only returns from that helper, so the loop stops
        // here and names the step.
        if (QTest::currentTestFailed())
            QFAIL(step.what);
        // The ping worker's refresh runs only while the main page is shown.
        QVERIFY2(workerTimerState(m_ping) == step.timer, step.what);
        // Screenshots are taken only of project 0's main page and of the game selection.
        if (step.page == 2 && step.size == kestrel)
            QVERIFY(!saveScreenshot(window, QStringLiteral("mainwindow-main")).isEmpty());
        if (step.page == 1)
            QVERIFY(!saveScreenshot(window, QStringLiteral("mainwindow-gselect")).isEmpty());
    }
    // selectGame(2) in the table switched the project for good.
    QCOMPARE(window->gameManager()->game_id, qint8(2));
}

void tst_currentwindow::minimiseFromEveryPage()
{
    currentwindow *window = openWindow(0);
    auto *main = window->findChild<mainw *>();
    auto *shop = window->findChild<donate *>();
    auto *settings = window->findChild<setting *>();
    // Starts on the shop, so minimising from the main and settings pages happens while neither of
    // them is shown.
    leftPress(child<QLabel>(main, "navigation_3"));
    QCOMPARE(pageOf(window), 0);

    QTest::mousePress(child<QPushButton>(shop, "context_1"), Qt::LeftButton);
    QVERIFY(window->isMinimized());
    // Restores the window so that the next minimise can be seen.
    window->showNormal();
    emit main->uminimize();
    QVERIFY(window->isMinimized());
    window->showNormal();
    emit settings->uminimize();
    QVERIFY(window->isMinimized());
    window->showNormal();
    // Minimising never changes the page.
    QCOMPARE(pageOf(window), 0);
}

void tst_currentwindow::closeSavesAndDropsLateAnswers()
{
    currentwindow *window = openWindow(2);
    auto *main = window->findChild<mainw *>();
    auto *shop = window->findChild<donate *>();
    // The start answers are awaited first so they do not mix with the shop's answers.
    expectEvents({QStringLiteral("servers 2"), QStringLiteral("factors 2")});
    leftPress(child<QLabel>(main, "navigation_3"));
    QCOMPARE(pageOf(window), 0);
    expectEvents({QStringLiteral("shop 2"), QStringLiteral("factors 2")});

    // A result that the game-file worker sends just before the close stays
    // queued until after it: it must not reach the page either.
    auto *service = WorkerThreads::instance<UpdateService>();
    // Captured so that the result queued below can be shown to leave the label unchanged.
    const QString status = child<QLabel>(main, "game_status")->text();
    // The emit runs in the service's thread, and this call waits until it is done, so the result
    // is already queued to the GUI thread before the close.
    QMetaObject::invokeMethod(
        service, [service] { emit service->checkUpdateFinished(false, 2); }, Qt::BlockingQueuedConnection);

    // Closing saves the settings once and deletes the refresh timer.
    QTest::mousePress(child<QPushButton>(shop, "context_2"), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    // Closing releases the game manager.
    QVERIFY(!window->gameManager());
    QSettings saved(m_work.filePath(iniName), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("program/game_id")).toInt(), 2);
    // -1: the ping worker's refresh timer no longer exists.
    QCOMPARE(workerTimerState(m_ping), -1);
    // The file is removed so that the second close can show it saves nothing again.
    QVERIFY(QFile::remove(m_work.filePath(iniName)));
    window->close();
    QVERIFY(!QFile::exists(m_work.filePath(iniName)));

    // Answers that arrive later reach no page.
    auto *servers = main->findChild<QListWidget *>(QStringLiteral("serverlist"));
    // Captured so that the late server list can be shown to leave the first row unchanged.
    const QString firstRow = servers->item(0)->text();
    ServerInfo factors;
    // Late values (5 and "Late") differ from anything the local server sends, so if they reached a
    // page the checks below would see them.
    factors.xpayday.fill(5);
    factors.factor.fill(5);
    ShopInfo packages;
    packages.name.fill(QStringLiteral("Late"));
    // Emitted from the GUI thread on the worker objects themselves, as a real late answer would
    // be.
    emit m_ping->finished(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Late")}}}, 2);
    emit m_factor->finished(factors, 2);
    emit m_factor->finished_shop(packages, 2);
    // Lets any queued delivery happen before the checks.
    QTest::qWait(300);
    QCOMPARE(child<QLabel>(main, "game_status")->text(), status);
    QCOMPARE(servers->item(0)->text(), firstRow);
    QVERIFY(child<QLabel>(main, "shared_label_0")->isHidden());
    QVERIFY(child<QLabel>(shop, "name_0")->text().isEmpty());
    // The recorder did receive the late signals; they are discarded.
    m_events->take();
}

void tst_currentwindow::startPage_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("events");

    // No stored project: the game selection opens, and only the online status is requested.
    QTest::newRow("none") << -1 << 1 << QSize(1200, 709) << QStringList{QStringLiteral("online")};
    QTest::newRow("kestrel") << 0 << 2 << QSize(961, 721)
                             << QStringList{QStringLiteral("servers 0"), QStringLiteral("factors 0")};
    QTest::newRow("brook") << 1 << 2 << QSize(961, 697)
                           << QStringList{QStringLiteral("servers 1"), QStringLiteral("factors 1")};
    QTest::newRow("tundra") << 2 << 2 << QSize(938, 721)
                            << QStringList{QStringLiteral("servers 2"), QStringLiteral("factors 2")};
    QTest::newRow("gta v") << 3 << 2 << QSize(959, 709)
                           << QStringList{QStringLiteral("servers 3"), QStringLiteral("factors 3")};
}

// The page, size and requests a window starts with, depending on the stored project.
void tst_currentwindow::startPage()
{
    QFETCH(int, stored);
    QFETCH(int, page);
    QFETCH(QSize, size);
    QFETCH(QStringList, events);

    currentwindow *window = openWindow(qint8(stored));
    QCOMPARE(pageOf(window), page);
    QCOMPARE(window->size(), size);
    expectEvents(events);
}

void tst_currentwindow::blockedTargets_data()
{
    QTest::addColumn<int>("project");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("line");

    const QString blocked = QStringLiteral("Заблокированный контент!");
    QTest::newRow("brook shop") << 1 << false << QStringLiteral("navigation_3") << blocked
                                << QStringLiteral("Покупка пакетов не доступна Вам;");
    QTest::newRow("gta v shop") << 3 << false << QStringLiteral("navigation_3") << blocked
                                << QStringLiteral("Покупка пакетов не доступна Вам;");
    QTest::newRow("gta v settings") << 3 << false << QStringLiteral("context_0") << blocked
                                    << QStringLiteral("Настройки Вам не доступны;");
    // With the lock set, the logo shows an error box instead of opening the game selection.
    QTest::newRow("logo during a check") << 0 << true << QStringLiteral("logo") << QStringLiteral("Ошибка смены игры!")
                                         << QStringLiteral("Запущена проверка файлов;");
}

void tst_currentwindow::blockedTargets()
{
    QFETCH(int, project);
    QFETCH(bool, locked);
    QFETCH(QString, widget);
    QFETCH(QString, heading);
    QFETCH(QString, line);

    currentwindow *window = openWindow(qint8(project));
    // Set before the first click, so the press meets a running check.
    window->gameManager()->m_lock = locked;
    expectEvents({QStringLiteral("servers %1").arg(project), QStringLiteral("factors %1").arg(project)});
    auto *main = window->findChild<mainw *>();
    QWidget *target = main->findChild<QWidget *>(widget);
    // Buttons react to a mouse press; labels need the leftPress helper.
    if (qobject_cast<QPushButton *>(target))
        QTest::mousePress(target, Qt::LeftButton);
    else
        leftPress(target);

    // A blocked target leaves the main page in place and opens an information box instead.
    QCOMPARE(pageOf(window), 2);
    msgBox *box = main->openMessageBox();
    QVERIFY(box);
    QCOMPARE(child<QLabel>(box, "heading")->text(), heading);
    QCOMPARE(child<QLabel>(box, "act_0")->text(), line);
    QCOMPARE(child<QPushButton>(box, "accept")->text(), QStringLiteral("Закрыть"));
    // An information box with a single close button.
    QVERIFY(!child<QPushButton>(box, "cancel")->isVisible());
    leftPress(child<QPushButton>(box, "accept"));
    QVERIFY(!main->openMessageBox());
    QCOMPARE(pageOf(window), 2);
    // Neither the press nor the closed box asked the workers for anything.
    expectEvents({});
}

void tst_currentwindow::escape()
{
    currentwindow *window = openWindow(-1);
    expectEvents({QStringLiteral("online")});

    // Without a project the game selection stays.
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(pageOf(window), 1);

    emit window->findChild<gselect *>()->selectGame(1);
    QCOMPARE(pageOf(window), 2);
    QCOMPARE(window->size(), QSize(961, 697));
    expectEvents({QStringLiteral("servers 1"), QStringLiteral("factors 1")});

    // Keys other than Escape change nothing.
    QTest::keyClick(window, Qt::Key_A);
    QCOMPARE(pageOf(window), 2);
    // With a project chosen, Escape toggles between the main page and the selection, and each
    // switch requests that page's data again.
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(pageOf(window), 1);
    QCOMPARE(window->size(), QSize(1200, 709));
    expectEvents({QStringLiteral("online")});
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(pageOf(window), 2);
    QCOMPARE(window->size(), QSize(961, 697));
    expectEvents({QStringLiteral("servers 1"), QStringLiteral("factors 1")});

    // From the settings page to the game selection, not back.
    QTest::mousePress(child<QPushButton>(window->findChild<mainw *>(), "context_0"), Qt::LeftButton);
    QCOMPARE(pageOf(window), 3);
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(pageOf(window), 1);
    QCOMPARE(window->size(), QSize(1200, 709));
    expectEvents({QStringLiteral("online")});

    // Nothing while a check or download runs.
    window->gameManager()->m_lock = true;
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(pageOf(window), 1);
    emit window->findChild<gselect *>()->selectGame(1);
    expectEvents({QStringLiteral("servers 1"), QStringLiteral("factors 1")});
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(pageOf(window), 2);
    expectEvents({});
}

void tst_currentwindow::boxesGoWithTheirPage_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("logo") << QStringLiteral("logo");
    QTest::newRow("escape") << QStringLiteral("escape");
}

// A box asked about the main page's project goes, unanswered, when the page
// is left: it neither covers the next page nor acts on another project.
void tst_currentwindow::boxesGoWithTheirPage()
{
    QFETCH(QString, leave);
    currentwindow *window = openWindow(0);
    expectEvents({QStringLiteral("servers 0"), QStringLiteral("factors 0")});
    auto *main = window->findChild<mainw *>();
    // Counts lock changes, so any repair that started would show.
    QSignalSpy checks(WorkerThreads::instance<UpdateService>(), &UpdateService::updateStateChanged);
    // Action 1 opens the repair question, as in closeProbe.
    main->findChild<PopupMenu *>()->actions().at(1)->trigger();
    QPointer<msgBox> box = main->openMessageBox();
    QVERIFY(box && box->isVisible());

    if (leave == QLatin1String("logo"))
        QTest::mousePress(child<QPushButton>(main, "logo"), Qt::LeftButton);
    else
        QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(pageOf(window), 1);
    QVERIFY(!main->openMessageBox());
    QVERIFY(!visibleTopLevel<msgBox>());
    // The box may be deleted later than the page switch, so the test waits for the pointer to
    // clear.
    AWAIT_VERIFY(!box);
    expectEvents({QStringLiteral("online")});

    // Another project's main page opens without it, and nothing was repaired.
    emit window->findChild<gselect *>()->selectGame(1);
    expectEvents({QStringLiteral("servers 1"), QStringLiteral("factors 1")});
    QVERIFY(!visibleTopLevel<msgBox>());
    // The box was never answered, so no repair ran.
    QCOMPARE(checks.size(), 0);
}

void tst_currentwindow::textsFit_data()
{
    QTest::addColumn<int>("project");
    for (int project = 0; project < 4; ++project)
        QTest::newRow(QByteArray::number(project)) << project;
}

void tst_currentwindow::textsFit()
{
    QFETCH(int, project);
    currentwindow *window = openWindow(qint8(project));
    expectEvents({QStringLiteral("servers %1").arg(project), QStringLiteral("factors %1").arg(project)});
    auto *stack = window->findChild<QStackedWidget *>();
    // The server's and the player's texts are theirs to size.
    const QStringList skipped = {QStringLiteral("newsurl"), QStringLiteral("server"), QStringLiteral("nick")};
    // Brook and the GTA V edition have no shop, the GTA V edition no settings.
    QList<int> pages{2, 1};
    // Only projects 0 and 2 have a shop, and project 3 has no settings page.
    if (project == 0 || project == 2)
        pages << 0;
    if (project != 3)
        pages << 3;
    for (int page : qAsConst(pages)) {
        // Sets the page directly, bypassing navigation. Processing events lets the page's show
        // handling run before texts are measured.
        stack->setCurrentIndex(page);
        QCoreApplication::processEvents();
        QVERIFY2(stack->currentIndex() == page, "page not shown");
        // cutTexts lists texts that do not fit their widgets; none may remain.
        QCOMPARE(cutTexts(stack->currentWidget(), skipped), QStringList());
    }
    // What the pages asked for is awaited here, so that no late answer lands
    // in the next row.
    QStringList asked{QStringLiteral("online")};
    if (pages.contains(0))
        asked << QStringLiteral("shop %1").arg(project) << QStringLiteral("factors %1").arg(project);
    expectEvents(asked);
}

void tst_currentwindow::closeWithOpenBox_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("repair question") << QByteArray("repair");
    QTest::newRow("connection error") << QByteArray("retry");
}

void tst_currentwindow::closeWithOpenBox()
{
    QFETCH(QByteArray, mode);
    // A separate folder keeps the child's ini file and HOME away from m_work.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The temporary QSettings writes the value when it is destroyed at the end of the statement.
    QSettings(work.filePath(iniName), QSettings::IniFormat).setValue(QStringLiteral("program/game_id"), 0);
    const QString settings = work.filePath(QStringLiteral("home")) + clientSettings;
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    QFile file(settings);
    // Four bytes, so the write is known to be complete.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
    file.close();
    const QString manifest = QStringLiteral("/desktop/game/kestrel/game.json");
    // A failing manifest makes the check fail, which opens the retry box.
    if (mode == "retry")
        QVERIFY(m_server.addFault(QStringLiteral("content"), manifest, Fault::status(404)));

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeVariable), QString::fromLatin1(mode));
    // Redirects the client settings path into the temporary folder.
    environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.setWorkingDirectory(work.path());
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // The same executable with no arguments; main sees the variable and runs closeProbe.
    probe.start(QCoreApplication::applicationFilePath(), QStringList());
    const bool finished = probe.waitForFinished(patience::ms());
    const QByteArray output = probe.readAll();
    // On failure, the child's merged output is printed.
    QVERIFY2(finished, output.constData());
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit, output.constData());
    QVERIFY2(probe.exitCode() == 0,
             qPrintable(QStringLiteral("exit code %1\n").arg(probe.exitCode()) + QString::fromLocal8Bit(output)));
    // Closing with an open box must leave the client settings file in place.
    QVERIFY(QFile::exists(settings));
    // The fault would otherwise affect later tests.
    QVERIFY(m_server.clearFaults());
}

void tst_currentwindow::shutdownStopsBusyWorkers()
{
    // The status worker waits in a download that sends nothing; the shop
    // worker keeps repeating a request that fails slowly.
    QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/ping/Kes/ping.json"),
                              Fault::stall(120, true)));
    QVERIFY(
        m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/shop/brook/info.json"), Fault::stall(2)));
    // Request counts start from zero, so the waits below see only these two calls.
    QVERIFY(m_server.clearRequests());
    // Queued calls, so each slot runs in its worker's thread and this thread stays free.
    QMetaObject::invokeMethod(m_ping, "toAllOnline", Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_factor, "toUpdateShop", Qt::QueuedConnection, Q_ARG(qint8, 1));
    // Both workers are known to be busy before the stop.
    AWAIT_VERIFY(m_server.requestCount(QStringLiteral("content"), QStringLiteral("/desktop/ping/Kes/ping.json")) > 0);
    AWAIT_VERIFY(m_server.requestCount(QStringLiteral("content"), QStringLiteral("/desktop/shop/brook/info.json")) > 0);

    QList<QPointer<QThread>> threads;
    // The QPointers clear when stopAll deletes the QThread objects.
    for (Worker *worker : WorkerThreads::workers())
        threads << QPointer<QThread>(worker->thread());
    // The status and shop workers, and the main page's news and game-file workers.
    QCOMPARE(threads.size(), 4);

    QElapsedTimer elapsed;
    elapsed.start();
    WorkerThreads::stopAll();
    // Both faults last far longer: only an aborted wait ends this soon.
    QVERIFY2(elapsed.elapsed() < 20000, "a worker's request was not aborted");
    for (const QPointer<QThread> &thread : threads)
        QVERIFY(!thread);
    // After the stop, the workers are moved back to the main thread.
    QCOMPARE(m_ping->thread(), QThread::currentThread());
    QCOMPARE(m_factor->thread(), QThread::currentThread());
    // Calls that come too late run nothing.
    QMetaObject::invokeMethod(m_ping, "toAllOnline", Qt::QueuedConnection);
    QTest::qWait(300);
    QCOMPARE(m_events->take(), QStringList());
}

int main(int argc, char **argv)
{
    // A set variable means this process is a child started by closeWithOpenBox.
    const QByteArray probe = qgetenv(probeVariable);
    if (!probe.isEmpty())
        return closeProbe(argc, argv, probe);
    QApplication app(argc, argv);
    // Set for the tests only, so that fonts use a fixed 96 DPI whatever the screen reports,
    // keeping text measurements the same on every machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_currentwindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_currentwindow.moc"
