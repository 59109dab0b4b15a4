/*
 * Tests NetworkManager::download against a local ContentServer that serves files on the hosts
 * "content" and "saapi" and can inject faults: status codes, closed, reset or refused connections,
 * stalls, trickles, cut, endless or gzip bodies and redirects. Each case sets faults and the
 * shared NetworkManager::s_channel, runs one download through fetch, which gathers the manager's
 * downloadProgress, rollback and aborted signals into a Run, and then checks the result, the
 * request lines the server saw and the "[tamber]:" log lines gathered by LogCapture. init resets
 * the server, puts the channel back to 0 and drains the log, so no case sees another's state.
 * ShortDevice, RecordingFile and SlowBuffer stand for a full disk, a file whose written bytes are
 * measured and a consumer slower than the network. Worker runs a download on a thread of its own.
 */
#include "Await.h"
#include "ContentServer.h"
#include "FileContent.h"
#include "HostSettings.h"
#include "LogCapture.h"
#include "NetworkManager.h"

#include <QBuffer>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

using Scheme = ContentServer::Scheme;
using Fault = ContentServer::Fault;

namespace {

// The exact log lines for a channel switch, double space included; they are compared whole, so any
// change in wording fails every case that expects them.
const QString switchToReserve = QStringLiteral("[tamber]: change channel and break. new channel:  reserve");
const QString switchToMain = QStringLiteral("[tamber]: change channel and break. new channel:  main");

// Deterministic letters a to z, so the served file and the expected value are built alike for any
// size. The i / 251 term adds one every 251 bytes, so the 26-letter cycle shifts instead of
// repeating exactly: i = 0 gives 'a', i = 1 gives 'h', and i = 251 gives (1757 + 1) % 26 = 16,
// 'q', where 1757 % 26 alone would give 'p'.
QByteArray pattern(int size)
{
    // Qt::Uninitialized skips the zero fill, which is safe to skip because the loop sets every
    // byte.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return data;
}

// What one download call did, as its signals told it.
struct Run
{
    // The value download returned.
    bool ok = false;
    // The first argument of each downloadProgress signal, in order; totals holds the second
    // argument at the same index.
    QList<qlonglong> deltas;
    QList<qlonglong> totals;
    // The value of each rollback signal. The cases subtract their sum from the sum of deltas to
    // get the bytes that stayed in the device.
    QList<quint64> rollbacks;
    // How many aborted signals arrived during the call.
    int aborted = 0;
};

// The lambdas use the local scope object as their context, so every connection is dropped when
// fetch returns and no later signal can write into a Run that is gone. download runs its own
// nested wait, so all signals of the call arrive before it returns. With channels true the URL is
// a path taken on the current channel; with false it is an absolute address used as given.
Run fetch(NetworkManager &manager, const QUrl &url, QIODevice *device, bool channels)
{
    Run run;
    QObject scope;
    QObject::connect(&manager, &NetworkManager::downloadProgress, &scope, [&run](qlonglong delta, qlonglong total) {
        run.deltas.append(delta);
        run.totals.append(total);
    });
    QObject::connect(&manager, &NetworkManager::rollback, &scope,
                     [&run](uint64_t value) { run.rollbacks.append(static_cast<quint64>(value)); });
    QObject::connect(&manager, &NetworkManager::aborted, &scope, [&run] { ++run.aborted; });
    // The connections are made before the call, so the earliest progress and rollback signals are
    // also recorded.
    run.ok = manager.download(url, device, channels);
    return run;
}

// A plain running total of the list; an empty list gives 0.
qlonglong sum(const QList<qlonglong> &values)
{
    qlonglong total = 0;
    for (qlonglong v : values)
        total += v;
    return total;
}

// Accepts only the first `capacity` bytes, like a full disk.
class ShortDevice : public QIODevice
{
public:
    // capacity counts down as writes take bytes. With 4000 and a 10000-byte body the device takes
    // the first 4000 bytes, and from then on every write returns 0, fewer bytes than it was
    // handed.
    explicit ShortDevice(qint64 capacity) : m_capacity(capacity) {}

protected:
    // Reading always fails; the device only serves as a download target.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        // For example, with 4000 left, a write of 3000 takes 3000 and leaves 1000, the next write
        // of 3000 takes 1000, and every write after that takes 0.
        const qint64 taken = qMin(length, m_capacity);
        m_capacity -= taken;
        return taken;
    }

private:
    qint64 m_capacity;
};

// A file that records the most bytes it held in one opening: what reached the disk.
class RecordingFile : public QFile
{
public:
    using QFile::QFile;
    // The largest count held in any single opening, kept across reopenings.
    qint64 most() const { return m_most; }
    // Opening starts the count for this opening again while m_most keeps its maximum, so a retry
    // that reopens the file is measured on its own and does not add to an earlier attempt.
    bool open(OpenMode mode) override
    {
        m_held = 0;
        return QFile::open(mode);
    }

protected:
    // Only bytes the write reports as written are counted; a negative error result counts as 0.
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 written = QFile::writeData(data, length);
        m_held += qMax<qint64>(0, written);
        m_most = qMax(m_most, m_held);
        return written;
    }

private:
    qint64 m_held = 0;
    qint64 m_most = 0;
};

// The fixed seed gives the same bytes on every run. Random data hardly compresses, so in the gzip
// rows the encoded body is about as long as the decoded one.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(34);
    for (char &c : data)
        c = static_cast<char>(random.bounded(256));
    return data;
}

// A consumer slower than the network, so that received data piles up in the
// toolkit: it stalls for a second at its first write, like a busy disk, and
// then takes a little time for each. It records the most that the reply of
// `manager` held unread, as it was before each read: while the body was still
// arriving, and at any time (when the body ends, the toolkit's network thread
// hands over what it still holds at once).
class SlowBuffer : public QBuffer
{
public:
    // The reply is looked up as a child of manager at each write. bodySize is the full length,
    // used to tell whether the body is still arriving.
    SlowBuffer(const QObject *manager, qint64 bodySize) : m_manager(manager), m_bodySize(bodySize) {}
    qint64 peakWhileArriving() const { return m_peakWhileArriving; }
    qint64 peak() const { return m_peak; }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        // findChild searches recursively. When no reply is found, the write is not measured but is
        // still delayed and stored.
        if (const auto *reply = m_manager->findChild<QNetworkReply *>()) {
            // Bytes still waiting in the reply plus those handed over in this write: what the
            // toolkit held before this read.
            const qint64 unread = reply->bytesAvailable() + length;
            m_peak = qMax(m_peak, unread);
            // Some of the body had not yet reached the reply. For example, with a 24 MiB body, 20
            // MiB taken and 1 MiB unread, 21 < 24 counts as still arriving.
            if (m_taken + unread < m_bodySize)
                m_peakWhileArriving = qMax(m_peakWhileArriving, unread);
        }
        // The sleep blocks the thread that runs download's nested wait: one second at the first
        // write, 2 ms at each later one, so data piles up in the toolkit.
        QThread::usleep(m_taken == 0 ? 1000000 : 2000);
        // Updated only after the measurement, so the check above uses the bytes taken before this
        // chunk.
        m_taken += length;
        return QBuffer::writeData(data, length);
    }

private:
    const QObject *m_manager;
    qint64 m_bodySize;
    qint64 m_taken = 0;
    qint64 m_peakWhileArriving = 0;
    qint64 m_peak = 0;
};

// A downloader living in a thread of its own, as the workers have it.
class Worker : public QObject
{
    Q_OBJECT
public:
    // ok and body are written by run on the worker thread; the test reads them only after
    // thread.wait returns.
    bool ok = false;
    QByteArray body;
    QUrl url;

public slots:
    // The manager and the buffer live on the stack of this slot, on the worker's thread. run quits
    // the thread when the download returns, so thread.wait can return.
    void run()
    {
        NetworkManager manager(this);
        QBuffer buffer;
        // Channel mode, the same as the test thread uses, so the shared s_channel decides the
        // scheme.
        ok = manager.download(url, &buffer, true);
        body = buffer.data();
        // In threadQuitDuringWait the thread has already been told to quit, which ends download's
        // wait early; this second quit then ends the thread's loop.
        thread()->quit();
    }
};

} // namespace

class tst_network : public QObject
{
    Q_OBJECT

private:
    // Shared by every case; it is started once and reset before each case in init.
    ContentServer m_server;
    // The requests the server saw for one host, each as scheme, a space and the request line, for
    // example "http GET /desktop/program/version.json HTTP/1.1".
    QStringList lines(const QString &host = QStringLiteral("content")) const
    {
        QStringList result;
        for (const ContentServer::Request &request : m_server.requests(host))
            result.append(request.scheme + QLatin1Char(' ') + request.line);
        return result;
    }

private slots:
    void initTestCase()
    {
        // If the server does not start, the whole run stops here with the server's error text.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_server.useSettings();
        HostSettings::get(); // reads the override and trusts the server's CA, before any test changes TLS
        LogCapture::install();
        // These files serve the cases that follow; those cases rely on them still being there
        // after each reset.
        QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/version.json"),
                                 R"({"version":137})"));
        QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/game/kestrel/game/data.bin"),
                                 pattern(10000)));
        QVERIFY(m_server.putFile(QStringLiteral("saapi"), QStringLiteral("/manager/promo/xpayday-get"), "[1,2]"));
    }

    void cleanupTestCase() { m_server.stop(); }

    void init()
    {
        QVERIFY2(m_server.reset(), qPrintable(m_server.errorString()));
        // s_channel is static and shared by every manager on every thread, so it must go back to
        // main here or a switch made by one case would leak into the next.
        NetworkManager::s_channel = 0;
        // Drains what is left, so each case reads only the log lines of its own calls.
        LogCapture::take();
    }

    // Failures on the channel in use: two attempts there, then the other channel.
    void switchAfterTwoFailures_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("mainRequests"); // -1: the toolkit resends on its own, at least two
        // The status faults fail only the first two requests: both attempts on main, after which
        // the reserve channel is served.
        QTest::newRow("404") << Fault::status(404).times(2).json << 2;
        QTest::newRow("503") << Fault::status(503).times(2).json << 2;
        // on(Scheme::Https) limits the fault to the main channel's scheme, so the reserve request
        // over http is served.
        QTest::newRow("connection closed") << Fault::close().on(Scheme::Https).json << -1;
        QTest::newRow("connection reset") << Fault::reset().on(Scheme::Https).json << -1;
        // A refused connection never reaches the server, so it records no main request.
        QTest::newRow("connection refused") << Fault::refuse().on(Scheme::Https).json << 0;
    }

    // Each failed attempt before a retry emits one rollback: two failures on main and one success
    // give two rollbacks and a channel of 1.
    void switchAfterTwoFailures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(int, mainRequests);
        QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/version.json"),
                                  Fault{fault}));

        NetworkManager manager;
        QBuffer buffer;
        const Run run = fetch(manager, QUrl(QStringLiteral("/desktop/program/version.json")), &buffer, true);

        QVERIFY(run.ok);
        QCOMPARE(buffer.data(), QByteArray(R"({"version":137})"));
        QCOMPARE(run.rollbacks.size(), 2);
        QCOMPARE(int(NetworkManager::s_channel), 1);
        // The toolkit folds the main channel's doubled slash on the wire.
        QStringList seen = lines();
        // takeLast removes the successful reserve request, so what remains are the main channel's
        // attempts.
        QCOMPARE(seen.takeLast(), QStringLiteral("http GET /desktop/program/version.json HTTP/1.1"));
        if (mainRequests >= 0)
            QCOMPARE(seen.size(), mainRequests);
        else
            QVERIFY(seen.size() >= 2);
        for (const QString &line : seen)
            QCOMPARE(line, QStringLiteral("https GET /desktop/program/version.json HTTP/1.1"));
        const QStringList log = LogCapture::take();
        // Exactly one switch is logged, toward the reserve channel.
        QCOMPARE(LogCapture::startingWith(log, QStringLiteral("[tamber]: change")), QStringList{switchToReserve});
        QCOMPARE(LogCapture::startingWith(log, QStringLiteral("[tamber]: request error")).size(), 2);
    }

    // The first download moves s_channel to 1. The worker's download on another thread then goes
    // straight to http with no failed attempt, since the channel is shared by all threads.
    void switchHoldsForEveryThread()
    {
        QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/version.json"),
                                  Fault::status(500).times(2)));
        {
            NetworkManager manager;
            QBuffer buffer;
            QVERIFY(manager.download(QUrl(QStringLiteral("/desktop/program/version.json")), &buffer, true));
        }
        // Only the worker's requests are counted from here on.
        QVERIFY(m_server.clearRequests());

        QThread thread;
        Worker worker;
        worker.url = QUrl(QStringLiteral("/desktop/game/kestrel/game/data.bin"));
        worker.moveToThread(&thread);
        connect(&thread, &QThread::started, &worker, &Worker::run);
        thread.start();
        // If the worker does not finish in time, wait returns false and the case fails.
        QVERIFY(thread.wait(patience::ms()));

        QVERIFY(worker.ok);
        QCOMPARE(worker.body, pattern(10000));
        QCOMPARE(lines(), QStringList{QStringLiteral("http GET /desktop/game/kestrel/game/data.bin HTTP/1.1")});
        QCOMPARE(int(NetworkManager::s_channel), 1);
    }

    void allFourFail_data()
    {
        QTest::addColumn<int>("startChannel");
        QTest::addColumn<QStringList>("schemes");
        QTest::addColumn<QStringList>("switches");
        // Two attempts on the starting channel, then two on the other, then a switch back, so the
        // channel ends where it began.
        QTest::newRow("from main") << 0 << QStringLiteral("https,https,http,http").split(QLatin1Char(','))
                                   << QStringList{switchToReserve, switchToMain};
        QTest::newRow("from reserve") << 1 << QStringLiteral("http,http,https,https").split(QLatin1Char(','))
                                      << QStringList{switchToMain, switchToReserve};
    }

    void allFourFail()
    {
        QFETCH(int, startChannel);
        QFETCH(QStringList, schemes);
        QFETCH(QStringList, switches);
        // Without times the fault applies to every request, so all four attempts fail.
        QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/version.json"),
                                  Fault::status(404)));
        NetworkManager::s_channel = static_cast<quint8>(startChannel);

        NetworkManager manager;
        QBuffer buffer;
        const Run run = fetch(manager, QUrl(QStringLiteral("/desktop/program/version.json")), &buffer, true);

        QVERIFY(!run.ok);
        // One rollback per retry, so four attempts give three.
        QCOMPARE(run.rollbacks.size(), 3);
        QCOMPARE(int(NetworkManager::s_channel), startChannel);
        QStringList seen;
        for (const ContentServer::Request &request : m_server.requests(QStringLiteral("content")))
            seen.append(request.scheme);
        QCOMPARE(seen, schemes);
        const QStringList log = LogCapture::take();
        QCOMPARE(LogCapture::startingWith(log, QStringLiteral("[tamber]: change")), switches);
        const QStringList errors = LogCapture::startingWith(log, QStringLiteral("[tamber]: request error"));
        QCOMPARE(errors.size(), 4);
        // The log ends with the toolkit's error name for a 404.
        QVERIFY2(errors.first().endsWith(QStringLiteral(" ContentNotFoundError")), qPrintable(errors.first()));
    }

    void freshAttemptCountPerCall()
    {
        // Three failures in the first call, two in the second: the second must
        // still get its own four attempts.
        const QString path = QStringLiteral("/desktop/program/version.json");
        NetworkManager manager;
        QBuffer buffer;
        // First call from main: main fails twice, a switch, reserve fails once, and reserve
        // succeeds, so the channel stays at 1.
        QVERIFY(m_server.addFault(QStringLiteral("content"), path, Fault::status(500).times(3)));
        QVERIFY(manager.download(QUrl(path), &buffer, true));
        QCOMPARE(int(NetworkManager::s_channel), 1);

        // Second call from reserve: reserve fails twice, a switch, and main succeeds on the third
        // attempt. If the first call's three failures still counted, this call would run out of
        // attempts.
        QVERIFY(m_server.addFault(QStringLiteral("content"), path, Fault::status(500).times(2)));
        QVERIFY(manager.download(QUrl(path), &buffer, true));
        QCOMPARE(int(NetworkManager::s_channel), 0);
        // The reused buffer holds a single copy, so the second download did not append to the
        // first one's bytes.
        QCOMPARE(buffer.data(), QByteArray(R"({"version":137})"));
    }

    void absoluteModeRetriesTenTimes()
    {
        // The channel is set to reserve to show that absolute mode neither uses it nor changes it.
        NetworkManager::s_channel = 1;
        QVERIFY(m_server.addFault(QStringLiteral("saapi"), QStringLiteral("/manager/promo/xpayday-get"),
                                  Fault::status(502)));
        NetworkManager manager;
        QBuffer buffer;
        const QUrl url = m_server.url(QStringLiteral("saapi"), Scheme::Https,
                                      QStringLiteral("/manager/promo/xpayday-get?game_id=1"));
        // The fault has no count, so every one of the ten attempts fails; nine rollbacks lie
        // between them.
        const Run run = fetch(manager, url, &buffer, false);

        QVERIFY(!run.ok);
        QCOMPARE(run.rollbacks.size(), 9);
        QCOMPARE(int(NetworkManager::s_channel), 1);
        const auto requests = m_server.requests();
        QCOMPARE(requests.size(), 10);
        // Every attempt goes to the given https address with its query kept, never to a channel.
        for (const ContentServer::Request &request : requests) {
            QCOMPARE(request.scheme, QStringLiteral("https"));
            QCOMPARE(request.line, QStringLiteral("GET /manager/promo/xpayday-get?game_id=1 HTTP/1.1"));
        }
        const QStringList log = LogCapture::take();
        QVERIFY(LogCapture::startingWith(log, QStringLiteral("[tamber]: change")).isEmpty());
        // No switch is logged, only one line with the break prefix.
        QCOMPARE(LogCapture::startingWith(log, QStringLiteral("[tamber]: break to downdload")).size(), 1);

        // And without the fault the same address is served.
        QVERIFY(m_server.clearFaults());
        // The same manager works again once the fault is cleared.
        QVERIFY(manager.download(url, &buffer, false));
        QCOMPARE(buffer.data(), QByteArray("[1,2]"));
    }

    // The limit runs from the request and restarts with received data only;
    // a stall is a timeout however the toolkit reports the abort.
    void inactivityLimit_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("timeouts");
        // timeouts is how often the inactivity limit is expected to fire; each firing leads to one
        // more request.
        QTest::newRow("no answer") << Fault::stall(20).times(1).json << 1;
        QTest::newRow("headers, no body") << Fault::stall(20, true).times(1).json << 1;
        QTest::newRow("part of the body, then silence") << Fault::stallAfter(3000, true, 20).times(1).json << 1;
        QTest::newRow("part of a body without a length, then silence")
            << Fault::stallAfter(3000, false, 20).times(1).json << 1;
        // The trickle row expects no timeout although the whole body takes longer than the limit.
        QTest::newRow("slow trickle") << Fault::trickle(500, 250).json << 0;
    }

    void inactivityLimit()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(int, timeouts);
        const QString path = QStringLiteral("/desktop/game/kestrel/game/data.bin");
        QVERIFY(m_server.addFault(QStringLiteral("content"), path, Fault{fault}));

        // The trickle takes about five seconds, five times the limit.
        NetworkManager manager(nullptr, 1000);
        QBuffer buffer;
        const Run run = fetch(manager, QUrl(path), &buffer, true);

        QVERIFY(run.ok);
        QCOMPARE(buffer.data(), pattern(10000));
        QCOMPARE(run.aborted, timeouts);
        QCOMPARE(run.rollbacks.size(), timeouts);
        qlonglong rolledBack = 0;
        for (quint64 value : run.rollbacks)
            rolledBack += qlonglong(value);
        // Every byte of a timed-out attempt is rolled back, so exactly the 10000 bytes of the
        // served body remain.
        QCOMPARE(sum(run.deltas) - rolledBack, qlonglong(10000));
        // One request plus one retry per timeout.
        QCOMPARE(m_server.requests().size(), 1 + timeouts);
        const QStringList log = LogCapture::take();
        QCOMPARE(LogCapture::startingWith(log, QStringLiteral("[tamber]: timer not active")).size(), timeouts);
        // A timeout is logged as a stopped timer, not as a request error.
        QCOMPARE(LogCapture::startingWith(log, QStringLiteral("[tamber]: request error")), QStringList());
        // A single timeout does not switch the channel.
        QCOMPARE(int(NetworkManager::s_channel), 0);
    }

    void abortDuringWait_data()
    {
        QTest::addColumn<bool>("fromProgress");
        // The queued stop calls abort from a timer during a stall. The progress handler calls it
        // from inside the first progress report of a trickle.
        QTest::newRow("queued stop") << false;
        QTest::newRow("progress handler") << true;
    }

    void abortDuringWait()
    {
        QFETCH(bool, fromProgress);
        const QString path = QStringLiteral("/desktop/game/kestrel/game/data.bin");
        QVERIFY(m_server.addFault(QStringLiteral("content"), path,
                                  fromProgress ? Fault::trickle(1000, 200) : Fault::stall(20)));
        NetworkManager manager;
        if (fromProgress)
            connect(&manager, &NetworkManager::downloadProgress, &manager, &NetworkManager::abort);
        else
            QTimer::singleShot(300, &manager, &NetworkManager::abort);
        QBuffer buffer;
        const Run run = fetch(manager, QUrl(path), &buffer, true);

        // An abort ends the call with false, with no retry, no rollback, no switch and one cancel
        // line.
        QVERIFY(!run.ok);
        QVERIFY(run.aborted >= 1); // the handler may see one more report while the reply ends
        QVERIFY(run.rollbacks.isEmpty());
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(int(NetworkManager::s_channel), 0);
        const QStringList log = LogCapture::take();
        QCOMPARE(LogCapture::startingWith(log, QStringLiteral("[tamber]: cancel downdload")).size(), 1);
        QVERIFY(LogCapture::startingWith(log, QStringLiteral("[tamber]: request error")).isEmpty());
    }

    // A thread told to quit ends the nested wait too: that is no finished download.
    void threadQuitDuringWait()
    {
        const QString path = QStringLiteral("/desktop/game/kestrel/game/data.bin");
        QVERIFY(m_server.addFault(QStringLiteral("content"), path, Fault::trickle(1000, 300)));
        QThread thread;
        Worker worker;
        worker.url = QUrl(path);
        worker.moveToThread(&thread);
        thread.start();
        // Queued, so run starts in the worker thread's event loop once that thread is running.
        QMetaObject::invokeMethod(&worker, "run", Qt::QueuedConnection);
        // Waits until the request has reached the server; the qWait after it lets part of the
        // trickle arrive before the quit.
        AWAIT_VERIFY(!m_server.requests().isEmpty());
        QTest::qWait(400);
        thread.quit();
        // If the quit did not end the nested wait, this bounded wait would fail.
        QVERIFY(thread.wait(10000));
        QVERIFY(!worker.ok);
        // Quitting is not retried: one request and one cancel line.
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(LogCapture::startingWith(LogCapture::take(), QStringLiteral("[tamber]: cancel downdload")).size(), 1);
    }

    void abortWhileIdle()
    {
        NetworkManager manager;
        QSignalSpy aborted(&manager, &NetworkManager::aborted);
        // An abort with no download running still emits aborted once.
        manager.abort();
        QCOMPARE(aborted.size(), 1);

        QBuffer buffer;
        // The idle abort does not carry over: the next download succeeds and emits no further
        // aborted.
        QVERIFY(manager.download(QUrl(QStringLiteral("/desktop/program/version.json")), &buffer, true));
        QCOMPARE(buffer.data(), QByteArray(R"({"version":137})"));
        QCOMPARE(aborted.size(), 1);
    }

    // A failed partial attempt: its bytes are taken back and never stay in the device.
    void retryKeepsOnlyNewBytes_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("buffer") << false;
        QTest::newRow("file") << true;
    }

    void retryKeepsOnlyNewBytes()
    {
        QFETCH(bool, toFile);
        const QString path = QStringLiteral("/desktop/game/kestrel/game/data.bin");
        // The first attempt gets 6000 of 10000 bytes, then the connection breaks.
        QVERIFY(m_server.addFault(QStringLiteral("content"), path, Fault::cut(6000, true).times(1)));

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("data.bin")));
        QBuffer buffer;
        QIODevice *device = toFile ? static_cast<QIODevice *>(&file) : &buffer;
        NetworkManager manager;
        const Run run = fetch(manager, QUrl(path), device, true);

        QVERIFY(run.ok);
        QCOMPARE(run.rollbacks.size(), 1);
        // The rollback cannot exceed what the first attempt delivered, which may be less than the
        // 6000 bytes sent before the cut.
        QVERIFY(run.rollbacks.first() <= 6000);
        // For example, a rollback of 6000 with deltas summing to 16000 leaves 10000.
        QCOMPARE(sum(run.deltas) - qlonglong(run.rollbacks.first()), qlonglong(10000));
        // download closes the device it wrote to, whether a buffer or a file.
        QVERIFY(!device->isOpen());
        if (toFile) {
            // Reopened to read. The file holds exactly the 10000 bytes, so the first attempt's
            // bytes were removed from it rather than left in front.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), pattern(10000));
        } else {
            QCOMPARE(buffer.data(), pattern(10000));
        }
    }

    void progressDeltasFromReports()
    {
        // Real reply, reports made by hand: the toolkit never repeats a count.
        NetworkManager manager;
        QNetworkAccessManager access;
        QNetworkReply *reply = access.get(QNetworkRequest(
            m_server.url(QStringLiteral("content"), Scheme::Http, QStringLiteral("/desktop/program/version.json"))));
        // String-based connect, with the slot named by its signature; qint64 and qlonglong name
        // the same type, so the signatures match.
        connect(reply, SIGNAL(downloadProgress(qint64, qint64)), &manager,
                SLOT(onDownloadProgress(qlonglong, qlonglong)));
        QSignalSpy progress(&manager, &NetworkManager::downloadProgress);
        // Reports of 100, 250, 250 and 400 give deltas of 100, 150, 0 and 150: each delta is the
        // report minus the previous one, counting from 0, and a repeated count gives 0.
        for (qint64 report : {100, 250, 250, 400})
            emit reply->downloadProgress(report, 400);
        // The spy has already stored every emission, so the reply can go before the results are
        // read.
        delete reply;

        QList<qlonglong> deltas;
        for (const QList<QVariant> &arguments : progress) {
            deltas.append(arguments.at(0).toLongLong());
            QCOMPARE(arguments.at(1).toLongLong(), qlonglong(400));
        }
        QCOMPARE(deltas, (QList<qlonglong>{100, 150, 0, 150}));
    }

    void progressDeltasFromServer()
    {
        const QString path = QStringLiteral("/desktop/game/kestrel/game/data.bin");
        // The trickle makes the body arrive in several reports.
        QVERIFY(m_server.addFault(QStringLiteral("content"), path, Fault::trickle(2500, 200)));
        NetworkManager manager;
        QBuffer buffer;
        const Run run = fetch(manager, QUrl(path), &buffer, true);

        QVERIFY(run.ok);
        QVERIFY2(run.deltas.size() >= 2, "the body came in chunks");
        QCOMPARE(sum(run.deltas), qlonglong(10000));
        for (qlonglong delta : run.deltas)
            QVERIFY(delta >= 0);
        // Every report carries the announced length of 10000 as the total.
        for (qlonglong total : run.totals)
            QCOMPARE(total, qlonglong(10000));
    }

    // Without a device the request is made and nothing written, whatever the body's size.
    void withoutDevice()
    {
        const QString path = QStringLiteral("/desktop/game/kestrel/game/large-nodevice.bin");
        // The body is three times the read buffer, so it is larger than one read.
        QVERIFY(m_server.putSparseFile(QStringLiteral("content"), path, 3 * NetworkManager::s_readBuffer));
        NetworkManager manager(nullptr, 5000);
        const Run run = fetch(manager, QUrl(path), nullptr, true);
        QVERIFY(run.ok);
        // With no device, no progress is reported at all and the call still succeeds after one
        // request.
        QVERIFY(run.deltas.isEmpty());
        QCOMPARE(m_server.requests().size(), 1);
    }

    void unopenableDevice_data()
    {
        QTest::addColumn<bool>("plainFile");
        QTest::newRow("QFile") << true;
        QTest::newRow("other class") << false;
    }

    void unopenableDevice()
    {
        QFETCH(bool, plainFile);
        QTemporaryDir dir;
        // A path below a file cannot be created, not even by root.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Opening this path fails, because a regular file sits where its parent directory would
        // be.
        const QString target = dir.filePath(QStringLiteral("blocker/data.bin"));
        QFile file(target);
        QSaveFile saveFile(target);
        QIODevice *device = plainFile ? static_cast<QIODevice *>(&file) : &saveFile;

        NetworkManager manager;
        const Run run = fetch(manager, QUrl(QStringLiteral("/desktop/program/version.json")), device, true);

        QVERIFY(!run.ok);
        QVERIFY(run.rollbacks.isEmpty());
        // The device is opened before any request, so the server sees no request and no error.
        QVERIFY2(m_server.requests().isEmpty() && m_server.errorString().isEmpty(), qPrintable(m_server.errorString()));
        // A QFile is logged with its quoted path; other device classes are logged by class name.
        const QString expected = plainFile ? QStringLiteral("[tamber]: file only read \"%1\"").arg(target)
                                           : QStringLiteral("[tamber]: file only read QSaveFile");
        QCOMPARE(LogCapture::startingWith(LogCapture::take(), QStringLiteral("[tamber]:")), QStringList{expected});
    }

    // A device that takes less than it is given ends the call: no retry, no switch.
    void writeFailureEndsAtOnce_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("size");
        // Writes to /dev/full fail as if the disk were full. The two sizes give a small body and
        // one large enough to arrive in many writes.
        QTest::newRow("full disk, buffered") << QStringLiteral("/dev/full") << 2000;
        QTest::newRow("full disk, large") << QStringLiteral("/dev/full") << 2000000;
        QTest::newRow("short write") << QStringLiteral("short") << 10000;
    }

    void writeFailureEndsAtOnce()
    {
        QFETCH(QString, device);
        QFETCH(int, size);
        // Skips only the /dev/full rows on systems without it; the "short" row does not start with
        // '/'.
        if (device.startsWith(QLatin1Char('/')) && !QFileInfo::exists(device))
            QSKIP("no /dev/full here");
        const QString path = QStringLiteral("/desktop/game/kestrel/game/size%1.bin").arg(size);
        QVERIFY(m_server.putFile(QStringLiteral("content"), path, pattern(size)));

        QFile file(device);
        ShortDevice shortDevice(4000);
        // The QFile rows write to /dev/full; the "short" row writes to a ShortDevice that takes
        // 4000 of the 10000 bytes.
        QIODevice *output = device == QLatin1String("short") ? static_cast<QIODevice *>(&shortDevice) : &file;
        NetworkManager manager;
        const Run run = fetch(manager, QUrl(path), output, true);

        // A failed write ends the call after one request: no rollback, no retry, no switch, and a
        // single file write error line.
        QVERIFY(!run.ok);
        QVERIFY(run.rollbacks.isEmpty());
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(int(NetworkManager::s_channel), 0);
        const QStringList errors = LogCapture::startingWith(LogCapture::take(), QStringLiteral("[tamber]:"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("[tamber]: file write error")), qPrintable(errors.first()));
    }

    void redirectIsAFailure()
    {
        const QString path = QStringLiteral("/desktop/program/version.json");
        QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/elsewhere.json"), "moved"));
        QVERIFY(
            m_server.addFault(QStringLiteral("content"), path, Fault::status(302, QStringLiteral("/elsewhere.json"))));
        NetworkManager manager;
        QBuffer buffer;
        const Run run = fetch(manager, QUrl(path), &buffer, true);

        QVERIFY(!run.ok);
        // The redirect is never followed. All four attempts ask for the original path and each is
        // logged as an error with status 302.
        QCOMPARE(m_server.requests().size(), 4);
        for (const ContentServer::Request &request : m_server.requests())
            QCOMPARE(request.path, path);
        const QStringList errors =
            LogCapture::startingWith(LogCapture::take(), QStringLiteral("[tamber]: request error"));
        QCOMPARE(errors.size(), 4);
        QVERIFY2(errors.first().contains(QStringLiteral("HTTP status 302")), qPrintable(errors.first()));
    }

    void absoluteModeOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("qrc") << QStringLiteral("qrc:/font/recource/font/GothamPro.ttf");
        QTest::newRow("data") << QStringLiteral("data:text/plain,hello");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x");
        QTest::newRow("no host") << QStringLiteral("http:///desktop/x");
        QTest::newRow("relative") << QStringLiteral("/desktop/program/version.json");
        QTest::newRow("empty") << QString();
    }

    void absoluteModeOnlyWebAddresses()
    {
        QFETCH(QString, address);
        NetworkManager manager;
        QBuffer buffer;
        // TolerantMode is used to parse each row.
        const Run run = fetch(manager, QUrl(address, QUrl::TolerantMode), &buffer, false);

        // Every row is refused before any request is made: nothing is written, nothing is rolled
        // back and exactly one line is logged.
        QVERIFY(!run.ok);
        QVERIFY(buffer.data().isEmpty());
        QVERIFY(run.rollbacks.isEmpty());
        QVERIFY2(m_server.requests().isEmpty() && m_server.errorString().isEmpty(), qPrintable(m_server.errorString()));
        QCOMPARE(LogCapture::startingWith(LogCapture::take(), QStringLiteral("[tamber]:")).size(), 1);
    }

    void channelPathMustBeAbsolute_data()
    {
        QTest::addColumn<QString>("path");
        // Every row is something other than a path starting with '/': no leading slash, text that
        // would read as a host suffix, user part or port if put after a host, or a full address.
        QTest::newRow("no slash") << QStringLiteral("desktop/program/version.json");
        QTest::newRow("host suffix") << QStringLiteral(".evil.example/desktop/program/version.json");
        QTest::newRow("user part") << QStringLiteral("@127.0.0.2/desktop/program/version.json");
        QTest::newRow("port part") << QStringLiteral(":1/desktop/program/version.json");
        QTest::newRow("full address") << QStringLiteral("http://127.0.0.1/desktop/program/version.json");
    }

    void channelPathMustBeAbsolute()
    {
        QFETCH(QString, path);
        // Set to reserve to show that a refused path leaves the channel as it was.
        NetworkManager::s_channel = 1;
        NetworkManager manager;
        QBuffer buffer;
        const Run run = fetch(manager, QUrl(path, QUrl::TolerantMode), &buffer, true);

        QVERIFY(!run.ok);
        QVERIFY(run.rollbacks.isEmpty());
        QCOMPARE(int(NetworkManager::s_channel), 1);
        QVERIFY2(m_server.requests().isEmpty() && m_server.errorString().isEmpty(), qPrintable(m_server.errorString()));
        QCOMPARE(LogCapture::startingWith(LogCapture::take(), QStringLiteral("[tamber]:")).size(), 1);
    }

    void memoryLimit_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("ok");
        // An in-memory buffer may take exactly s_memoryLimit bytes but not one more; a file is not
        // held to that limit.
        QTest::newRow("buffer at the limit") << false << NetworkManager::s_memoryLimit << true;
        QTest::newRow("buffer above the limit") << false << NetworkManager::s_memoryLimit + 1 << false;
        QTest::newRow("file above the limit") << true << NetworkManager::s_memoryLimit + 1 << true;
    }

    void memoryLimit()
    {
        QFETCH(bool, toFile);
        QFETCH(qint64, size);
        QFETCH(bool, ok);
        const QString path = QStringLiteral("/desktop/game/kestrel/game/big.bin");
        // A sparse file of the row's size.
        QVERIFY(m_server.putSparseFile(QStringLiteral("content"), path, size));
        // Over plain HTTP: four attempts of 64 MiB stay quick.
        NetworkManager::s_channel = 1;

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("big.bin")));
        QBuffer buffer;
        NetworkManager manager;
        const Run run = fetch(manager, QUrl(path), toFile ? static_cast<QIODevice *>(&file) : &buffer, true);

        QCOMPARE(run.ok, ok);
        if (toFile)
            QCOMPARE(file.size(), size);
        else if (ok)
            QCOMPARE(buffer.size(), size);
        else
            QVERIFY(buffer.size() <= NetworkManager::s_memoryLimit);
        // A buffer over the limit fails on every attempt, so four requests are made; a success
        // needs only one.
        QCOMPARE(m_server.requests().size(), ok ? 1 : 4);
        buffer.setData(QByteArray());
    }

    // A file takes no more than the limit it is given (its declared size):
    // a plain body that announces more is refused before any of it is
    // written, any other is cut where it passes the limit. An encoded body
    // is bounded as it is decoded, so its own length does not count.
    void declaredLimit_data()
    {
        QTest::addColumn<QByteArray>("file"); // as served unless a fault says otherwise; what an ok download holds
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("mostWritten"); // the bound on what reached the file

        const QByteArray random = randomBytes(10000);
        const QJsonObject none;
        // The random file is served as is with its length announced. A limit below that length
        // fails before any byte is written, so at most 0 reach the file.
        QTest::newRow("10,000 at a limit of 10,000") << random << none << qint64(10000) << true << qint64(10000);
        QTest::newRow("10,000 announced, limit 9,999") << random << none << qint64(9999) << false << qint64(0);
        QTest::newRow("10,000 announced, limit 0") << random << none << qint64(0) << false << qint64(0);
        // An empty body at a limit of 0 succeeds.
        QTest::newRow("nothing at a limit of 0") << QByteArray() << none << qint64(0) << true << qint64(0);
        // An endless body is cut at the limit and the call fails, with at most the limit in the
        // file.
        QTest::newRow("endless, limit 16")
            << QByteArray() << Fault::endless().json << qint64(16) << false << qint64(16);
        QTest::newRow("endless, limit 100,000")
            << QByteArray() << Fault::endless().json << qint64(100000) << false << qint64(100000);
        // The announced 16 bytes, "endless body end", fit the limit of 16 exactly, so the call
        // succeeds.
        QTest::newRow("endless, 16 announced, limit 16")
            << QByteArray("endless body end") << Fault::endless(16).json << qint64(16) << true << qint64(16);
        QTest::newRow("endless gzip, limit 100,000")
            << QByteArray() << Fault::endless(-1, true).json << qint64(100000) << false << qint64(100000);
        // The gzip rows bound the decoded length: 10000 decoded bytes fit a limit of 10000, and at
        // 9999 the call fails with at most 9999 in the file.
        QTest::newRow("gzip of 10,000 random bytes, limit 10,000")
            << random << Fault::gzip().json << qint64(10000) << true << qint64(10000);
        QTest::newRow("gzip of 10,000 random bytes, limit 9,999")
            << random << Fault::gzip().json << qint64(9999) << false << qint64(9999);
    }

    void declaredLimit()
    {
        QFETCH(QByteArray, file);
        QFETCH(QJsonObject, fault);
        QFETCH(qint64, limit);
        QFETCH(bool, ok);
        QFETCH(qint64, mostWritten);
        const QString path = QStringLiteral("/desktop/game/kestrel/game/limited.bin");
        QVERIFY(m_server.putFile(QStringLiteral("content"), path, file));
        // Rows with an empty fault are served as the plain file.
        if (!fault.isEmpty()) {
            Fault served;
            served.json = fault;
            QVERIFY(m_server.addFault(QStringLiteral("content"), path, served));
        }
        QTemporaryDir dir;
        RecordingFile output(dir.filePath(QStringLiteral("limited.bin")));
        NetworkManager manager;
        // Written out here because fetch has no limit parameter; only rollbacks are recorded.
        const Run run = [&] {
            Run result;
            QObject scope;
            QObject::connect(&manager, &NetworkManager::rollback, &scope,
                             [&result](uint64_t value) { result.rollbacks.append(static_cast<quint64>(value)); });
            // The fourth argument is the limit in bytes that this file may take.
            result.ok = manager.download(QUrl(path), &output, true, limit);
            return result;
        }();

        QCOMPARE(run.ok, ok);
        // Holds for every row: most is the largest count over the openings of all attempts.
        QVERIFY2(output.most() <= mostWritten, qPrintable(QString::number(output.most())));
        const QStringList log = LogCapture::take();
        if (ok) {
            // A successful download reaches the bound exactly.
            QCOMPARE(output.most(), mostWritten);
            QCOMPARE(readFile(output.fileName()), file);
            QCOMPARE(m_server.requests().size(), 1);
        } else {
            // The failure line includes the limit as a number.
            QVERIFY2(log.contains(QStringLiteral("[tamber]: reply larger than declared, limit %1").arg(limit)),
                     qPrintable(log.join(QLatin1Char('\n'))));
            // As any failed attempt: four of them, the channel switched twice.
            QCOMPARE(m_server.requests().size(), 4);
            // A body over the limit fails like any other attempt: four requests and three
            // rollbacks.
            QCOMPARE(run.rollbacks.size(), 3);
        }
    }

    // The toolkit's read buffer fills up and it pauses the socket; no byte may
    // be lost. While the body arrives, no more than the cap waits unread in
    // the reply (64 KiB over HTTPS, 2 MiB over HTTP, as the README says), and
    // when it ends, no more than twice the cap.
    void slowDeviceGetsWholeBody_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("main") << 0 << qint64(64 * 1024);
        QTest::newRow("reserve") << 1 << qint64(2 * 1024 * 1024);
    }

    void slowDeviceGetsWholeBody()
    {
        QFETCH(int, channel);
        QFETCH(qint64, cap);
        const QString path = QStringLiteral("/desktop/game/kestrel/game/large.bin");
        // A 24 MiB body, large enough for the toolkit's read buffer to fill while the consumer
        // sleeps.
        const QByteArray body = pattern(24 * 1024 * 1024);
        QVERIFY(m_server.putFile(QStringLiteral("content"), path, body));
        // The channel picks the scheme: 0 for https, 1 for http.
        NetworkManager::s_channel = static_cast<quint8>(channel);

        NetworkManager manager;
        // The SlowBuffer finds the reply as a child of this manager.
        SlowBuffer buffer(&manager, body.size());
        const Run run = fetch(manager, QUrl(path), &buffer, true);

        QVERIFY(run.ok);
        QVERIFY2(buffer.peakWhileArriving() <= cap, qPrintable(QString::number(buffer.peakWhileArriving())));
        QVERIFY2(buffer.peak() <= 2 * cap, qPrintable(QString::number(buffer.peak())));
        // Every byte arrived in order after the pause, and in one request with no retry.
        QCOMPARE(buffer.size(), qint64(body.size()));
        QVERIFY(buffer.data() == body);
        QCOMPARE(sum(run.deltas), qlonglong(body.size()));
        QCOMPARE(m_server.requests().size(), 1);
    }

    // A body cut short is only detectable when its length was announced.
    void cutBody_data()
    {
        QTest::addColumn<bool>("contentLength");
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("bodySize");
        // With an announced length the short body counts as a failure and is retried once, ending
        // with all 10000 bytes; without one, the first 3000 bytes count as the whole body.
        QTest::newRow("with Content-Length") << true << 1 << 10000;
        QTest::newRow("without Content-Length") << false << 0 << 3000;
    }

    void cutBody()
    {
        QFETCH(bool, contentLength);
        QFETCH(int, retries);
        QFETCH(int, bodySize);
        const QString path = QStringLiteral("/desktop/game/kestrel/game/data.bin");
        // Only the first response is cut.
        QVERIFY(m_server.addFault(QStringLiteral("content"), path, Fault::cut(3000, contentLength).times(1)));
        NetworkManager manager;
        QBuffer buffer;
        const QUrl url = m_server.url(QStringLiteral("content"), Scheme::Http, path);
        // Absolute mode over http, so no channel switch takes part.
        const Run run = fetch(manager, url, &buffer, false);
        QVERIFY(run.ok);
        // Counted as the downloader's own attempts: on a busy machine the toolkit
        // may send a close-delimited request once more by itself and drop the answer.
        QCOMPARE(run.rollbacks.size(), retries);
        // At least one request per attempt, and possibly more, since the toolkit may resend by
        // itself.
        QVERIFY(m_server.requests().size() >= retries + 1);
        QCOMPARE(buffer.data(), pattern(10000).left(bodySize));
    }

    // Verification is never relaxed: without the test CA the main channel fails as TLS.
    void tlsErrorIsAFailedAttempt()
    {
        const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        QSslConfiguration untrusted = trusted;
        // Only the system CAs, so the test server's certificate is no longer trusted for the main
        // channel.
        untrusted.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(untrusted);

        NetworkManager manager;
        QBuffer buffer;
        const bool ok = manager.download(QUrl(QStringLiteral("/desktop/program/version.json")), &buffer, true);
        // Restored right after the call, before any check, so a failing check cannot leave later
        // cases with the untrusted configuration.
        QSslConfiguration::setDefaultConfiguration(trusted);

        QVERIFY(ok);
        // Two handshake failures on main, then the reserve channel over http succeeds.
        QCOMPARE(int(NetworkManager::s_channel), 1);
        // No request got through the main channel; the server sees the refused
        // handshakes once the client has closed those connections.
        const auto served = [this](bool refused) {
            QStringList result;
            for (const ContentServer::Request &request : m_server.requests()) {
                if (request.tlsError.isEmpty() != refused)
                    result.append(request.scheme + QLatin1Char(' ') + request.line);
            }
            return result;
        };
        QCOMPARE(served(false), QStringList{QStringLiteral("http GET /desktop/program/version.json HTTP/1.1")});
        // Refused handshakes show up on the server only later, so this is awaited.
        AWAIT_VERIFY(served(true).size() >= 1);
        const QStringList log = LogCapture::take();
        const QStringList errors = LogCapture::startingWith(log, QStringLiteral("[tamber]: request error"));
        QCOMPARE(errors.size(), 2);
        QVERIFY2(errors.first().endsWith(QStringLiteral(" SslHandshakeFailedError")), qPrintable(errors.first()));
        const QStringList reasons = LogCapture::startingWith(log, QStringLiteral("[tamber]: tls error"));
        QVERIFY(reasons.size() >= 2);
        // The logged reason for the handshake failure names the missing issuer certificate.
        QVERIFY2(reasons.first().contains(QStringLiteral("issuer certificate")), qPrintable(reasons.first()));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include follows because
// Q_OBJECT classes are declared in this .cpp.
QTEST_GUILESS_MAIN(tst_network)
#include "tst_network.moc"
