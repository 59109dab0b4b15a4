/*
 * Drives PingThread in a thread of its own through queued calls to its slots, against a content
 * server that serves or faults the four ping documents, and checks what arrives through a Relay in
 * the test's thread, what the server saw and what was logged. toUpdate asks for one project's
 * server list and keeps refreshing it on the worker's timer; toAllOnline fetches every project's
 * document to fill per-project online and maxplayers totals. init puts a one-server document at
 * every path before each case, each case starts a fresh worker through startWorker, and cleanup
 * ends the case before dropping the relay.
 */
#include "Await.h"
#include "PingThread.h"
#include "WorkerHarness.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <limits>
#include <memory>

using Fault = ContentServer::Fault;

namespace {

// A path's index is the project number the slots take: toUpdate(1) fetches pingPaths[1], and
// ProjectInfo's totals are indexed the same way.
const QStringList pingPaths = {
    QStringLiteral("/desktop/ping/Kes/ping.json"), QStringLiteral("/desktop/ping/Brk/ping.json"),
    QStringLiteral("/desktop/ping/Tu/ping.json"), QStringLiteral("/desktop/ping/Kev-gta5/ping.json")};
// LogCapture::count matches these lines whole; a line that differs in any character is not
// counted.
const QString updateFailure = QStringLiteral("[ping] json read error or connection fell off");
const QString allFailure = QStringLiteral("[ping all] failed to process the request. Trying again ");
const QString cancelled = QStringLiteral("[tamber]: cancel downdload");

// Builds the {"query": [...]} object the worker reads, one server per pair, first as online and
// second as maxplayers, names numbered from 1; document({{1, 10}}) is what init puts at every
// path.
QByteArray document(const QList<QPair<int, int>> &servers)
{
    QJsonArray query;
    int number = 0;
    for (const auto &server : servers) {
        query.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Server %1").arg(++number)},
                                 {QStringLiteral("online"), server.first},
                                 {QStringLiteral("maxplayers"), server.second},
                                 {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                 {QStringLiteral("port"), 7777},
                                 {QStringLiteral("number"), number}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("query"), query}}).toJson();
}

} // namespace

// Receives the worker's results queued in the test's thread, as the main window does.
class Relay : public QObject
{
    Q_OBJECT

public:
    // Queued connections deliver the worker's signals through the test thread's event loop, which
    // QSignalSpy::wait spins, so the spies see them in the order sent.
    explicit Relay(PingThread *worker)
    {
        connect(worker, &PingThread::finished, this, &Relay::finished, Qt::QueuedConnection);
        connect(worker, &PingThread::finishedall, this, &Relay::finishedall, Qt::QueuedConnection);
    }

signals:
    void finished(QJsonArray array, qint8 game);
    void finishedall(ProjectInfo info);
};

class tst_ping : public WorkerSuite<PingThread>
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void totals_data();
    void totals();
    void totalsNeedEveryDocument();
    void serverListOfTheProject();
    void notJsonIsAnEmptyList();
    void refreshUntilStopped();
    void stopDuringARequest();
    void deletedTimerStaysDeleted();
    void offlineRetriesOnTheTimer();
    void requestsInQuickSuccession();
    void unknownProjectIgnored();
    void stopEndsRepetitions();
    void shutdownWhileRepeating();
    void nestedRequestAndShutdown();

private:
    // 60000 ms keeps the timer from firing within a case; the refresh cases pass 200 to 4000 ms.
    void startWorker(int interval = 60000);
    void call(const char *slot);
    void call(const char *slot, qint8 game);

    // Made in startWorker and reset in cleanup after endCase.
    std::unique_ptr<Relay> m_relay;
};

void tst_ping::initTestCase()
{
    startServer();
}

void tst_ping::init()
{
    beginCase();
    for (const QString &path : pingPaths)
        QVERIFY(m_server.putFile(QStringLiteral("content"), path, document({{1, 10}})));
}

void tst_ping::cleanup()
{
    endCase();
    m_relay.reset();
}

void tst_ping::startWorker(int interval)
{
    m_worker = new PingThread(interval);
    // The relay connects before the thread starts, so nothing the worker sends at start-up is
    // missed.
    m_relay = std::make_unique<Relay>(m_worker);
    m_thread = WorkerThreads::start(m_worker);
}

void tst_ping::call(const char *slot)
{
    // Queued, so the slot runs in the worker's thread; invokeMethod fails only when no such slot
    // takes these arguments.
    QVERIFY(QMetaObject::invokeMethod(m_worker, slot, Qt::QueuedConnection));
}

void tst_ping::call(const char *slot, qint8 game)
{
    QVERIFY(QMetaObject::invokeMethod(m_worker, slot, Qt::QueuedConnection, Q_ARG(qint8, game)));
}

void tst_ping::totals_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("online");
    QTest::addColumn<int>("maxplayers");

    const int max = std::numeric_limits<qint32>::max();
    const int min = std::numeric_limits<qint32>::min();
    // 10 + 20 + 30 = 60 online and 3 x 100 = 300 maxplayers.
    QTest::newRow("three servers") << document({{10, 100}, {20, 100}, {30, 100}}) << 60 << 300;
    QTest::newRow("no servers") << document({}) << 0 << 0;
    // Only numbers that are whole count: "10" is a string and 10.5 a fraction, so online is 10
    // from 10.0; maxplayers takes 100 and 50.0 but not true, giving 150.
    QTest::newRow("string and fraction")
        << QByteArray(R"({"query": [{"online": "10", "maxplayers": 100}, {"online": 10.5, "maxplayers": 50.0},
                                    {"online": 10.0, "maxplayers": true}]})")
        << 10 << 150;
    // Missing members and entries that aren't objects add nothing: only {"online": 5} contributes,
    // and no entry has maxplayers.
    QTest::newRow("missing members") << QByteArray(R"({"query": [{"name": "a"}, 7, {"online": 5}]})") << 5 << 0;
    // Values outside qint32 count as nothing, in both directions.
    QTest::newRow("out of range") << QByteArray(R"({"query": [{"online": 3000000000, "maxplayers": -3000000000}]})")
                                  << 0 << 0;
    // Sums clamp rather than wrap: max + max + 1 online stays max, and max + 1 + 1 maxplayers
    // stays max too.
    QTest::newRow("sum saturates") << document({{max, max}, {max, 1}, {1, 1}}) << max << max;
    // min + (-1) clamps at min, and so does -5 + min.
    QTest::newRow("sum saturates below") << document({{min, -5}, {-1, min}}) << min << min;
    // A body that isn't an object holding a query array gives zero totals, still delivered, not a
    // failure.
    QTest::newRow("not json") << QByteArray("<html>502 Bad Gateway</html>") << 0 << 0;
    QTest::newRow("query not an array") << QByteArray(R"({"query": {"online": 5}})") << 0 << 0;
    QTest::newRow("array root") << QByteArray(R"([{"online": 5}])") << 0 << 0;
}

void tst_ping::totals()
{
    QFETCH(QByteArray, body);
    QFETCH(int, online);
    QFETCH(int, maxplayers);
    // Project 2 gets the row's body, project 3 two servers making 9 online and 90 maxplayers;
    // projects 0 and 1 keep init's single server, 1 and 10.
    QVERIFY(m_server.putFile(QStringLiteral("content"), pingPaths[2], body));
    QVERIFY(m_server.putFile(QStringLiteral("content"), pingPaths[3], document({{4, 40}, {5, 50}})));
    startWorker();

    QSignalSpy totals(m_relay.get(), &Relay::finishedall);
    call("toAllOnline");
    QVERIFY(totals.wait(patience::ms()));
    // finishedall's only argument, the ProjectInfo.
    const auto info = totals.first().first().value<ProjectInfo>();
    QCOMPARE(info.online[0], 1);
    QCOMPARE(info.maxplayers[1], 10);
    QCOMPARE(info.online[2], online);
    QCOMPARE(info.maxplayers[2], maxplayers);
    QCOMPARE(info.online[3], 9);
    QCOMPARE(info.maxplayers[3], 90);
    // Plain HTTP, one request per project.
    for (const QString &path : pingPaths)
        QCOMPARE(m_server.requestCount(QStringLiteral("content"), path), 1);
    // Every request the content server saw in this case.
    for (const ContentServer::Request &request : m_server.requests(QStringLiteral("content")))
        QCOMPARE(request.scheme, QStringLiteral("http"));
}

void tst_ping::totalsNeedEveryDocument()
{
    // Project 2 answers 404 to every request, so no pass can finish.
    QVERIFY(m_server.addFault(QStringLiteral("content"), pingPaths[2], Fault::status(404)));
    startWorker();

    QSignalSpy totals(m_relay.get(), &Relay::finishedall);
    call("toAllOnline");
    // One failure line per pass; after s_passes of them no further pass is made.
    AWAIT_COMPARE(LogCapture::count(allFailure), PingThread::s_passes);
    // Every pass starts again at the first project and gets no further than the third.
    AWAIT_COMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[2]), PingThread::s_passes * 10);
    // Project 0 answered once per pass and project 2 ten times per pass: a pass asks for the
    // failing document ten times before it fails, and the next starts over at project 0.
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), PingThread::s_passes);
    // Project 3 comes after the failing one and is never asked for.
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[3]), 0);
    // No totals arrive while any document is missing, and no further pass starts in that time.
    QVERIFY(!totals.wait(500));
    QCOMPARE(LogCapture::count(allFailure), PingThread::s_passes);

    // Reachable again: the next opening gets the totals.
    QVERIFY(m_server.clearFaults());
    // A new toAllOnline starts a fresh round once the fault is gone.
    call("toAllOnline");
    QVERIFY(totals.wait(patience::ms()));
    QCOMPARE(totals.first().first().value<ProjectInfo>().online[2], 1);
}

void tst_ping::serverListOfTheProject()
{
    const QByteArray body = document({{3, 50}, {7, 100}});
    QVERIFY(m_server.putFile(QStringLiteral("content"), pingPaths[1], body));
    startWorker();

    QSignalSpy list(m_relay.get(), &Relay::finished);
    call("toUpdate", 1);
    QVERIFY(list.wait(patience::ms()));
    // The list delivered is the document's query array as it stands.
    QCOMPARE(list.first().at(0).toJsonArray(),
             QJsonDocument::fromJson(body).object().value(QStringLiteral("query")).toArray());
    // The project number travels with the list, so the receiver knows which project it belongs to.
    QCOMPARE(list.first().at(1).value<qint8>(), qint8(1));
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[1]), 1);
    QCOMPARE(m_server.requests(QStringLiteral("content")).first().scheme, QStringLiteral("http"));
}

void tst_ping::notJsonIsAnEmptyList()
{
    QVERIFY(m_server.putFile(QStringLiteral("content"), pingPaths[0], "not json at all"));
    // A 300 ms interval brings the second list within the wait below.
    startWorker(300);

    QSignalSpy list(m_relay.get(), &Relay::finished);
    call("toUpdate", 0);
    QVERIFY(list.wait(patience::ms()));
    // Bytes that aren't JSON give an empty list, delivered like any other.
    QCOMPARE(list.first().at(0).toJsonArray(), QJsonArray());
    // No failure: the timer asks again.
    AWAIT_VERIFY(list.size() >= 2);
    // And they are not logged as an update failure.
    QCOMPARE(LogCapture::count(updateFailure), 0);
}

void tst_ping::refreshUntilStopped()
{
    startWorker(200);

    QSignalSpy list(m_relay.get(), &Relay::finished);
    // Timed refreshes keep the project asked for: every result names project 2.
    call("toUpdate", 2);
    AWAIT_VERIFY(list.size() >= 3);
    for (const QList<QVariant> &result : list)
        QCOMPARE(result.at(1).value<qint8>(), qint8(2));

    // Once the stop has run, only a request already on its way may still come;
    // every request is answered.
    QVERIFY(QMetaObject::invokeMethod(m_worker, "toStop", Qt::BlockingQueuedConnection));
    // The blocking call returned once toStop had run in the worker; processing events then
    // delivers what the relay had queued, so answered counts all lists sent before the stop.
    QCoreApplication::processEvents();
    const int answered = list.size();
    QTest::qWait(800);
    // Each request the server saw was answered: the requests to project 2 and the lists delivered
    // come out equal.
    AWAIT_COMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[2]), list.size());
    // At most one request may have been on its way at the stop; more would mean the timer kept
    // firing.
    QVERIFY2(list.size() <= answered + 1, qPrintable(QStringLiteral("%1 after %2").arg(list.size()).arg(answered)));

    // Opening the main page again asks at once and refreshes again.
    list.clear();
    // A fresh toUpdate asks at once and starts the timer again.
    call("toUpdate", 2);
    AWAIT_VERIFY(list.size() >= 2);
}

// The main page is left while its list is still being fetched: the answer
// is delivered, but the refresh stays stopped.
void tst_ping::stopDuringARequest()
{
    // Only the first answer for project 0 is slowed, so the stop arrives while that request is in
    // flight.
    QVERIFY(m_server.addFault(QStringLiteral("content"), pingPaths[0], Fault::trickle(20, 200).times(1)));
    startWorker(200);

    QSignalSpy list(m_relay.get(), &Relay::finished);
    call("toUpdate", 0);
    AWAIT_COMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), 1);
    call("toStop");
    QVERIFY(list.wait(patience::ms()));
    QTest::qWait(1000);
    // No timed request followed the slow one within a second, five intervals of 200 ms.
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), 1);

    // Opening the page again starts the refresh again.
    call("toUpdate", 0);
    // 3 is the first slow request, the one the new toUpdate makes at once, and one timed refresh
    // after it.
    AWAIT_COMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), 3);
}

void tst_ping::deletedTimerStaysDeleted()
{
    startWorker(200);

    QSignalSpy list(m_relay.get(), &Relay::finished);
    call("toUpdate", 0);
    QVERIFY(list.wait(patience::ms()));
    // Queued in this order, so the update runs after the timer is deleted and stopped.
    call("toDelete");
    call("toStop");
    call("toUpdate", 0);
    // The update still asks once: 2 lists in all.
    AWAIT_COMPARE(list.size(), 2);
    QTest::qWait(1000);
    // But no timed refresh follows within a second, five intervals.
    QCOMPARE(list.size(), 2);
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), 2);
}

void tst_ping::offlineRetriesOnTheTimer()
{
    // Project 3 answers 503 to every request.
    QVERIFY(m_server.addFault(QStringLiteral("content"), pingPaths[3], Fault::status(503)));
    startWorker(1000);

    QSignalSpy list(m_relay.get(), &Relay::finished);
    call("toUpdate", 3);
    // With a 1000 ms interval all passes fail before a timed refresh: s_passes failure lines and
    // ten requests for each.
    AWAIT_COMPARE(LogCapture::count(updateFailure), PingThread::s_passes);
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[3]), PingThread::s_passes * 10);
    // A failed fetch delivers no list at all, not an empty one.
    QCOMPARE(list.size(), 0);

    // The network returns: the next timed request delivers the list.
    QVERIFY(m_server.clearFaults());
    // The timer kept running through the failures, so the next timed request succeeds once the
    // fault is gone.
    QVERIFY(list.wait(patience::ms()));
    QCOMPARE(list.first().at(1).value<qint8>(), qint8(3));
    QCOMPARE(list.first().at(0).toJsonArray().size(), 1);
}

void tst_ping::requestsInQuickSuccession()
{
    // Different sizes, two servers for project 0 and one for project 1, tell the two answers
    // apart.
    QVERIFY(m_server.putFile(QStringLiteral("content"), pingPaths[0], document({{1, 1}, {2, 2}})));
    QVERIFY(m_server.putFile(QStringLiteral("content"), pingPaths[1], document({{3, 3}})));
    // The first answer is slow, so the second request runs inside its wait.
    QVERIFY(m_server.addFault(QStringLiteral("content"), pingPaths[0], Fault::trickle(20, 100).times(1)));
    // 4000 ms keeps timed refreshes out until both answers are in.
    startWorker(4000);

    QSignalSpy list(m_relay.get(), &Relay::finished);
    call("toUpdate", 0);
    AWAIT_COMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), 1);
    call("toUpdate", 1);
    AWAIT_COMPARE(list.size(), 2);

    // The later request answers first; each result names its project.
    QCOMPARE(list.at(0).at(1).value<qint8>(), qint8(1));
    QCOMPARE(list.at(0).at(0).toJsonArray().size(), 1);
    QCOMPARE(list.at(1).at(1).value<qint8>(), qint8(0));
    QCOMPARE(list.at(1).at(0).toJsonArray().size(), 2);

    // The timer refreshes the project asked for last.
    AWAIT_COMPARE(list.size(), 3);
    // The third list is project 1's timed refresh; project 0 was never fetched again.
    QCOMPARE(list.at(2).at(1).value<qint8>(), qint8(1));
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), 1);
}

void tst_ping::unknownProjectIgnored()
{
    startWorker(200);

    QSignalSpy list(m_relay.get(), &Relay::finished);
    // 4 and -1 lie outside the four projects: each logs "[ping] unknown project" and asks nothing,
    // so the one request below is project 2's.
    call("toUpdate", 4);
    call("toUpdate", -1);
    call("toUpdate", 2);
    QVERIFY(list.wait(patience::ms()));
    QCOMPARE(list.first().at(1).value<qint8>(), qint8(2));
    QCOMPARE(m_server.requests(QStringLiteral("content")).size(), 1);
    QCOMPARE(LogCapture::countStartingWith(QStringLiteral("[ping] unknown project")), 2);
}

void tst_ping::stopEndsRepetitions()
{
    QVERIFY(m_server.addFault(QStringLiteral("content"), pingPaths[0], Fault::status(500)));
    startWorker(200);

    call("toAllOnline");
    AWAIT_VERIFY(LogCapture::count(allFailure) >= 1);
    // Called from the test's thread, not queued, so it reaches a request that is holding the
    // worker's thread.
    m_worker->shutdown();
    // Once a call queued behind the shut-down has run in the worker's thread,
    // the shut-down has reached the request in flight; the pause is for what
    // that request sent to reach the server.
    std::atomic<bool> reached{false};
    QMetaObject::invokeMethod(
        m_worker, [&reached] { reached = true; }, Qt::QueuedConnection);
    AWAIT_VERIFY(reached.load());
    QTest::qWait(300);
    // Read after the pause, then it must not grow for a second; fewer than s_passes failure lines
    // show the passes were cut short.
    const int made = m_server.requestCount(QStringLiteral("content"), pingPaths[0]);
    QTest::qWait(1000);
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), made);
    QVERIFY(LogCapture::count(allFailure) < PingThread::s_passes);

    // Nor does a refresh or a new request start anything.
    call("toUpdate", 1);
    // Half a second with no request for project 1: after shut-down a new toUpdate starts nothing.
    QTest::qWait(500);
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[1]), 0);
}

void tst_ping::shutdownWhileRepeating()
{
    // The first pass fails; in the second the server stops answering.
    QVERIFY(m_server.addFault(QStringLiteral("content"), pingPaths[1], Fault::status(500).times(12)));
    // After those twelve 500 answers, project 1 stalls for 60, far beyond any wait here.
    QVERIFY(m_server.addFault(QStringLiteral("content"), pingPaths[1], Fault::stall(60)));
    startWorker();

    call("toUpdate", 1);
    // One failed pass.
    AWAIT_COMPARE(LogCapture::count(updateFailure), 1);
    // 13 is the ten requests of the failed first pass and three of the second, the last of them
    // stalled.
    AWAIT_COMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[1]), 13);

    QElapsedTimer elapsed;
    elapsed.start();
    // stopAll must end a thread whose request is stalled.
    WorkerThreads::stopAll();
    // Far below one attempt's 30 s inactivity limit.
    QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    // Stopping neither logs another failure nor makes another request.
    QCOMPARE(LogCapture::count(updateFailure), 1);
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[1]), 13);
}

// A server list asked for while the totals wait is answered inside that wait;
// a shut-down afterwards still reaches the outer request's download.
void tst_ping::nestedRequestAndShutdown()
{
    // Project 0 stalls, so the totals wait on the first document.
    QVERIFY(m_server.addFault(QStringLiteral("content"), pingPaths[0], Fault::stall(60)));
    startWorker();

    QSignalSpy list(m_relay.get(), &Relay::finished);
    QSignalSpy totals(m_relay.get(), &Relay::finishedall);
    call("toAllOnline");
    AWAIT_COMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), 1);
    // Project 1's list is fetched and delivered while toAllOnline still waits on project 0.
    call("toUpdate", 1);
    QVERIFY(list.wait(patience::ms()));
    QCOMPARE(list.first().at(1).value<qint8>(), qint8(1));

    // The abort itself, not the thread's quit, ends the wait.
    m_worker->shutdown();
    // The outer download's cancel line, logged once, shows the abort reached it.
    AWAIT_COMPARE(LogCapture::count(cancelled), 1);
    WorkerThreads::stopAll();
    QCoreApplication::processEvents();
    // The cancelled totals deliver nothing and are not logged as a failed pass.
    QCOMPARE(totals.count(), 0);
    QCOMPARE(LogCapture::count(allFailure), 0);
    // Neither project was asked for again after the shut-down.
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[0]), 1);
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), pingPaths[1]), 1);
}

QTEST_GUILESS_MAIN(tst_ping)
#include "tst_ping.moc"
