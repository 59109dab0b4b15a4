/*
 * Runs a NewsThread worker on its own thread against a ContentServer and checks what it delivers
 * and what it downloads. Each case puts a news document and its pictures on the server, may add
 * faults, starts the worker with a retry interval, and asks for one item by invoking toUpdate
 * across threads. Deliveries reach NewsRelay::finished and are recorded by a QSignalSpy. Server
 * request counts and captured log lines show how many downloads and repetitions took place. The
 * suite base supplies m_server, m_worker, m_thread and m_log; initTestCase starts the server once,
 * and init and cleanup wrap every case.
 */
#include "Await.h"
#include "NewsThread.h"
#include "WorkerHarness.h"
#include "WorkerThreads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Where project 0 keeps its document on the "content" host; documentRequests counts this path
// unless told otherwise.
const QString newsPath = QStringLiteral("/desktop/nes/news.json");
// Log lines the worker writes, counted through m_log; they are compared character for character,
// so they must match the worker's text exactly.
const QString fellOff = QStringLiteral("[news] connection fell off");
const QString documentFailed = QStringLiteral("[news] json read error or connection fell off");
const QString cancelled = QStringLiteral("[tamber]: cancel downdload");

} // namespace

// Receives the worker's results in the GUI thread, queued, as the main page does.
class NewsRelay : public QObject
{
    Q_OBJECT
signals:
    // Argument order matters to the cases: spy.at(n).at(0) is the title, at(3) the project and
    // at(4) the index.
    void finished(QString title, QString text, QByteArray image, qint8 game, qint8 index);
};

class tst_news : public WorkerSuite<NewsThread>
{
    Q_OBJECT

private:
    // The relay lives in the test thread while the worker emits from its own, so the default
    // connection is queued and deliveries arrive only while the test spins an event loop, as
    // spy.wait and qWait do.
    NewsRelay m_relay;

    // Stores the bytes on the "content" host and returns their http address, ready to put into an
    // item's picture field.
    QString picture(const QString &path, const QByteArray &bytes)
    {
        m_server.putFile(QStringLiteral("content"), path, bytes);
        return m_server.url(QStringLiteral("content"), ContentServer::Scheme::Http, path).toString();
    }

    static QJsonObject item(const QString &title, const QString &image, const QString &imageKey = "image"_q)
    {
        return QJsonObject{{"url"_q, QString("https://site.example/news/"_q + title)},
                           {"title"_q, title},
                           {"clear_text"_q, QString("Text of "_q + title)},
                           {imageKey, image}};
    }

    void start(int retryInterval)
    {
        // The worker has no parent, so it can be handed to another thread.
        m_worker = new NewsThread(retryInterval);
        // Connected before the thread starts, so no delivery can come before the relay is wired.
        connect(m_worker, &NewsThread::finished, &m_relay, &NewsRelay::finished);
        m_thread = WorkerThreads::start(m_worker);
    }

    void request(qint8 game, qint8 index)
    {
        // The call is queued, so toUpdate runs in the worker's thread. QVERIFY fails the case when
        // no invokable toUpdate takes two qint8 arguments.
        QVERIFY(QMetaObject::invokeMethod(m_worker, "toUpdate", Qt::QueuedConnection, Q_ARG(qint8, game),
                                          Q_ARG(qint8, index)));
    }

    int documentRequests(const QString &host = QStringLiteral("content"), const QString &path = newsPath)
    {
        return m_server.requestCount(host, path);
    }

private slots:
    void initTestCase() { startServer(); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    // Delivered items are kept for each (project, index) pair, but the document is read again on
    // every miss.
    void itemsAreCachedDocumentIsNot()
    {
        const QByteArray jpeg0("\xff\xd8\xff\xe0 first picture");
        const QByteArray jpeg1("\xff\xd8\xff\xe0 second picture");
        const QString pic0 = picture("/news/first.jpg"_q, jpeg0);
        const QString pic1 = picture("/news/second.jpg"_q, jpeg1);
        m_server.putFile("content"_q, newsPath, json(QJsonArray{item("First"_q, pic0), item("Second"_q, pic1)}));
        start(NewsThread::defaultRetryInterval);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        // No address is known before any delivery.
        QCOMPARE(m_worker->newsUrl(0, 0), QString());
        request(0, 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0), (QVariantList{"First"_q, "Text of First"_q, jpeg0, QVariant::fromValue<qint8>(0),
                                          QVariant::fromValue<qint8>(0)}));
        QCOMPARE(m_worker->newsUrl(0, 0), QStringLiteral("https://site.example/news/First"));
        // The document also held a second item, but only the delivered index gets an address.
        QCOMPARE(m_worker->newsUrl(0, 1), QString());
        QCOMPARE(documentRequests(), 1);

        // Every miss reads a fresh document; a hit reads nothing.
        m_server.putFile("content"_q, newsPath,
                         json(QJsonArray{item("First, changed"_q, pic0), item("Second, changed"_q, pic1)}));
        // Index 1 was never delivered, so the changed document is read and its changed title
        // arrives.
        request(0, 1);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("Second, changed"));
        QCOMPARE(spy.at(1).at(4).value<qint8>(), qint8(1));
        QCOMPARE(documentRequests(), 2);

        // Index 0 is a hit: the first delivery comes back unchanged, with its old title, and
        // neither the document nor its picture is downloaded again.
        request(0, 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(2), spy.at(0));
        QCOMPARE(documentRequests(), 2);
        QCOMPARE(m_server.requestCount("content"_q, "/news/first.jpg"_q), 1);

        QCOMPARE(m_worker->newsUrl(0, 1), QStringLiteral("https://site.example/news/Second, changed"));
        QCOMPARE(m_worker->newsUrl(0, 4), QString());
        QCOMPARE(m_worker->newsUrl(4, 0), QString());
        // quint8(-1) is 255, far past the two items.
        QCOMPARE(m_worker->newsUrl(0, quint8(-1)), QString());
    }

    void documentAddresses_data()
    {
        // Each row gives one project's document host, scheme and path. The row names are just
        // labels.
        QTest::addColumn<int>("game");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("path");

        QTest::newRow("kestrel") << 0 << "content"_q
                                 << "http"_q
                                 << "/desktop/nes/news.json"_q;
        QTest::newRow("brook") << 1 << "content"_q
                               << "https"_q
                               << "/deskt/news.json"_q;
        QTest::newRow("tundra") << 2 << "content"_q
                                << "https"_q
                                << "/desktop/n/news.json"_q;
        QTest::newRow("gtav") << 3 << "gtavapi"_q
                              << "http"_q
                              << "/post/get"_q;
    }

    void documentAddresses()
    {
        QFETCH(int, game);
        QFETCH(QString, host);
        QFETCH(QString, scheme);
        QFETCH(QString, path);

        const QString pic = picture("/news/project.jpg"_q, "picture");
        const QString title = QStringLiteral("Project %1").arg(game);
        // Project 3 expects an object whose "posts" array holds items with image_url; the other
        // projects expect a bare array with image.
        if (game == 3)
            m_server.putFile(host, path, json(QJsonObject{{"posts"_q, QJsonArray{item(title, pic, "image_url"_q)}}}));
        else
            m_server.putFile(host, path, json(QJsonArray{item(title, pic)}));
        start(NewsThread::defaultRetryInterval);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        request(qint8(game), 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0).at(0).toString(), title);
        QCOMPARE(spy.at(0).at(3).value<qint8>(), qint8(game));
        // The scheme narrows the count, so the document must have come over that scheme exactly
        // once.
        QCOMPARE(m_server.requestCount(host, path, scheme), 1);
    }

    // Items that cannot be delivered fail at the picture step, without a
    // request for the picture, and are repeated with a fresh document.
    void undeliverableItems_data()
    {
        QTest::addColumn<int>("game");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("document");

        // Only the address is made here. undeliverableItems stores the file, so a request for it
        // would succeed, and a count of zero proves the item was refused before any fetch.
        const QString pic = m_server.url("content"_q, ContentServer::Scheme::Http, "/news/never.jpg"_q).toString();
        const QByteArray one = json(QJsonArray{item("Only"_q, pic)});
        QTest::newRow("not JSON") << 0 << 0 << QByteArray("<html>maintenance</html>");
        QTest::newRow("object root, project 0")
            << 0 << 0 << json(QJsonObject{{"posts"_q, QJsonArray{item("A"_q, pic)}}});
        QTest::newRow("array root, project 3") << 3 << 0 << json(QJsonArray{item("A"_q, pic, "image_url"_q)});
        QTest::newRow("no posts, project 3") << 3 << 0 << json(QJsonObject{{"news"_q, QJsonArray{item("A"_q, pic)}}});
        // One item exists, so index 2 has nothing to deliver.
        QTest::newRow("index beyond the items") << 0 << 2 << one;
        QTest::newRow("project 3 reads image_url only")
            << 3 << 0 << json(QJsonObject{{"posts"_q, QJsonArray{item("A"_q, pic)}}});
        QTest::newRow("project 0 ignores image_url") << 0 << 0 << json(QJsonArray{item("A"_q, pic, "image_url"_q)});
        QTest::newRow("empty picture address") << 0 << 0 << json(QJsonArray{item("A"_q, ""_q)});
        QTest::newRow("picture address not a string") << 0 << 0 << json(QJsonArray{QJsonObject{{"image"_q, 5}}});
        QTest::newRow("data picture address")
            << 0 << 0 << json(QJsonArray{item("A"_q, "data:image/png;base64,iVBORw0K"_q)});
    }

    void undeliverableItems()
    {
        QFETCH(int, game);
        QFETCH(int, index);
        QFETCH(QByteArray, document);

        const QString host = game == 3 ? QStringLiteral("gtavapi") : QStringLiteral("content");
        const QString path = game == 3 ? QStringLiteral("/post/get") : newsPath;
        m_server.putFile("content"_q, "/news/never.jpg"_q, "picture");
        m_server.putFile(host, path, document);
        // A short retry interval makes the failure repeat quickly.
        start(50);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        request(qint8(game), qint8(index));
        // Two "fell off" lines show the refused item is tried again rather than dropped.
        AWAIT_VERIFY(m_log->count(fellOff) >= 2);
        QVERIFY(stop());
        // Each repetition starts with a fresh document, so there are at least as many document
        // requests as failures.
        QVERIFY(documentRequests(host, path) >= m_log->count(fellOff));
        QCOMPARE(m_server.requestCount("content"_q, "/news/never.jpg"_q), 0);
        QCOMPARE(spy.count(), 0);
        // A failed item leaves no address behind.
        QCOMPARE(m_worker->newsUrl(quint8(game), quint8(index)), QString());
    }

    // A picture address naming a local file must not be read.
    void localPictureIsNotRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("secret.jpg"_q));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("local file");
        file.close();
        m_server.putFile("content"_q, newsPath,
                         json(QJsonArray{item("Local"_q, QUrl::fromLocalFile(file.fileName()).toString())}));
        // A long retry interval allows only one failure inside the wait. The extra 200 afterwards
        // makes sure no late delivery appears.
        start(60000);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        request(0, 0);
        AWAIT_COMPARE(m_log->count(fellOff), 1);
        QTest::qWait(200);
        QCOMPARE(spy.count(), 0);
    }

    void failedDocumentIsRetried()
    {
        m_server.putFile("content"_q, newsPath, json(QJsonArray{item("Late"_q, picture("/news/late.jpg"_q, "late"))}));
        // Every attempt of the first download fails.
        QVERIFY(m_server.addFault("content"_q, newsPath, ContentServer::Fault::status(503).times(10)));
        start(100);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        request(0, 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Late"));
        QCOMPARE(m_log->count(documentFailed), 1);
        // 11 is the ten failed attempts of the first round plus one successful request after the
        // repetition.
        QCOMPARE(documentRequests(), 11);
    }

    // Repetitions are never counted: an item whose document fails 32 times in
    // a row (every one of the downloader's ten attempts), past any limit of
    // 31, or whose picture fails, still arrives once the server answers, one
    // repetition per failure.
    void retriesGoOnWithoutLimit_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("failures");
        QTest::newRow("document") << newsPath << documentFailed << 32;
        // Failures count whole rounds: the picture row makes 3 × 10 = 30 faulty answers, expects 3
        // log lines and 31 requests.
        QTest::newRow("picture") << QStringLiteral("/news/stubborn.jpg") << fellOff << 3;
    }

    void retriesGoOnWithoutLimit()
    {
        QFETCH(QString, failing);
        QFETCH(QString, line);
        QFETCH(int, failures);
        const QString pic = picture("/news/stubborn.jpg"_q, "stubborn");
        m_server.putFile("content"_q, newsPath, json(QJsonArray{item("Stubborn"_q, pic)}));
        // times(failures * 10) makes every attempt of the first `failures` rounds fail, so the
        // next request succeeds.
        QVERIFY(m_server.addFault("content"_q, failing, ContentServer::Fault::status(503).times(failures * 10)));
        start(10);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        request(0, 0);
        AWAIT_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Stubborn"));
        QCOMPARE(m_log->count(line), failures);
        QCOMPARE(m_server.requestCount("content"_q, failing), failures * 10 + 1);
        // The chain ends with its delivery.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 1);
        // No request follows the delivery.
        QCOMPARE(m_server.requestCount("content"_q, failing), failures * 10 + 1);
    }

    // An item without a title is not kept. Both requests read the document and the picture, and
    // both deliveries carry an empty title.
    void itemWithoutTitleIsFetchedAgain()
    {
        QJsonObject untitled = item(""_q, picture("/news/untitled.jpg"_q, "untitled"));
        untitled.remove("title"_q);
        m_server.putFile("content"_q, newsPath, json(QJsonArray{untitled}));
        start(60000);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        request(0, 0);
        QVERIFY(spy.wait(patience::ms()));
        request(0, 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0).at(0).toString(), QString());
        QCOMPARE(spy.at(1), spy.at(0));
        QCOMPARE(documentRequests(), 2);
        QCOMPARE(m_server.requestCount("content"_q, "/news/untitled.jpg"_q), 2);
    }

    void shutdownAbortsWaitingRequest()
    {
        m_server.putFile("content"_q, newsPath, json(QJsonArray{item("Stalled"_q, picture("/news/s.jpg"_q, "s"))}));
        // The document request hangs, so the worker is still waiting when shutdown is called.
        QVERIFY(m_server.addFault("content"_q, newsPath, ContentServer::Fault::stall(60)));
        start(100);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        request(0, 0);
        // Waits until the stalled request has reached the server, so shutdown meets a request in
        // flight.
        AWAIT_COMPARE(documentRequests(), 1);
        m_worker->shutdown();
        // The cancelled line shows the waiting download was aborted.
        AWAIT_COMPARE(m_log->count(cancelled), 1);
        // No repetition follows the aborted request, and nothing new is asked.
        request(0, 1);
        QTest::qWait(400);
        QCOMPARE(documentRequests(), 1);
        QCOMPARE(m_log->count(documentFailed), 0);
        QVERIFY(stop());
        QCOMPARE(spy.count(), 0);
    }

    void shutdownEndsPendingRetry()
    {
        m_server.putFile("content"_q, newsPath, json(QJsonArray{item("Missing"_q, picture("/news/m.jpg"_q, "m"))}));
        // With a 300 retry interval, a second round would begin inside the 700 wait. The count
        // stays at the first round's 10 only because shutdown ended the pending retry.
        QVERIFY(m_server.addFault("content"_q, newsPath, ContentServer::Fault::status(404)));
        start(300);

        request(0, 0);
        AWAIT_COMPARE(m_log->count(documentFailed), 1);
        m_worker->shutdown();
        QTest::qWait(700);
        QCOMPARE(documentRequests(), 10);
        QVERIFY(stop());
    }

    void shutdownWithLongRetryPending()
    {
        QVERIFY(m_server.addFault("content"_q, newsPath, ContentServer::Fault::status(404)));
        // stop must return while a long retry interval is still pending.
        start(NewsThread::defaultRetryInterval);

        request(0, 0);
        AWAIT_COMPARE(m_log->count(documentFailed), 1);
        QVERIFY(stop());
    }

    // A pick made while another item waits for its picture is answered inside
    // that wait; a shut-down still reaches the outer request afterwards.
    void nestedPickAndShutdown()
    {
        const QString slow = picture("/news/slow.jpg"_q, "slow");
        const QString quick = picture("/news/quick.jpg"_q, "quick");
        m_server.putFile("content"_q, newsPath, json(QJsonArray{item("Slow"_q, slow), item("Quick"_q, quick)}));
        // The slow picture hangs, so item 0 stays inside its picture wait.
        QVERIFY(m_server.addFault("content"_q, "/news/slow.jpg"_q, ContentServer::Fault::stall(60)));
        start(100);
        QSignalSpy spy(&m_relay, &NewsRelay::finished);

        request(0, 0);
        AWAIT_COMPARE(m_server.requestCount("content"_q, "/news/slow.jpg"_q), 1);
        // This request is handled inside that wait and is delivered first, with index 1.
        request(0, 1);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Quick"));
        QCOMPARE(spy.at(0).at(4).value<qint8>(), qint8(1));

        m_worker->shutdown();
        AWAIT_COMPARE(m_log->count(cancelled), 1);
        QVERIFY(stop());
        QCOMPARE(spy.count(), 1);
        // The outer request is cancelled, so item 0 is never delivered and has no address.
        QCOMPARE(m_worker->newsUrl(0, 0), QString());
    }
};

// Runs with a core application only, since the suite needs no widgets.
QTEST_GUILESS_MAIN(tst_news)
#include "tst_news.moc"
