/*
 * Tests a worker that runs in its own thread and fetches two things from a local content server: a
 * shop document with package pictures, and a pair of setting arrays. The tests also cover its
 * digit grouping, repeated passes, caching and shutdown. In each case the files go into m_server
 * first. Then start() builds the worker, connects its two result signals to a relay in the test
 * thread, and hands the worker to its thread. After that, call() queues slot invocations on the
 * worker. QSignalSpy objects on the relay wait for the results, and the server's request counts
 * show which fetches were made, repeated or skipped.
 */
#include "Await.h"
#include "FactorThread.h"
#include "WorkerHarness.h"
#include "WorkerThreads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <limits>

namespace {

// Request paths the worker is expected to use; the tests count requests by these paths and put
// their files there.
const QString shop0 = "/desktop/shop/kestrel/info.json"_q;
const QString payday0 = "/manager/promo/xpayday-get?game_id=1"_q;
const QString factor0 = "/desk/factor.html"_q;
const QString tundraFactor = "/tundra/donate/factor"_q;
const QString payday2 = "/manager/promo/xpayday-get?game_id=2"_q;
// The log line the worker is expected to write once when a shutdown cancels a download; it is
// compared by exact text.
const QString cancelled = "[tamber]: cancel downdload"_q;

// Builds an expected setting array: the values fill slots from index 0, each cut to its low eight
// bits by qint8, and every slot after them stays zero.
std::array<qint8, ServerInfo::count> bytes(std::initializer_list<int> values)
{
    std::array<qint8, ServerInfo::count> out{};
    int k = 0;
    for (int v : values)
        out[k++] = qint8(v);
    return out;
}

} // namespace

// Receives the worker's results in the GUI thread, queued, as the main window does.
class FactorRelay : public QObject
{
    Q_OBJECT
signals:
    // The second argument of each signal carries the project the result belongs to, so tests can
    // match late answers to their requests.
    void shop(ShopInfo info, qint8 game);
    void setting(ServerInfo info, qint8 game);
};

class tst_factor : public WorkerSuite<FactorThread>
{
    Q_OBJECT

private:
    // Lives in the test thread, so its signals reach the spies only through the event loop.
    FactorRelay m_relay;

    // Must run after the case's files are in place and before call(); each case builds a fresh
    // worker.
    void start()
    {
        m_worker = new FactorThread;
        // The worker lives in another thread, so these connections are queued and each result
        // arrives as a copy in the test thread.
        connect(m_worker, &FactorThread::finished_shop, &m_relay, &FactorRelay::shop);
        connect(m_worker, &FactorThread::finished, &m_relay, &FactorRelay::setting);
        m_thread = WorkerThreads::start(m_worker);
    }

    // Queues the named slot in the worker's thread; invokeMethod returns false, and the test
    // fails, if no slot of that name takes one qint8.
    void call(const char *slot, qint8 game)
    {
        QVERIFY(QMetaObject::invokeMethod(m_worker, slot, Qt::QueuedConnection, Q_ARG(qint8, game)));
    }

    // Serves a picture under /shop/img/<name>.png whose content defaults to the name's bytes, so
    // for example picture "10" holds the bytes "10" that the shop tests compare. Returns the plain
    // http address that goes in a package.
    QString picture(const QString &name, const QByteArray &bytes = QByteArray())
    {
        const QString path = "/shop/img/"_q + name + ".png"_q;
        m_server.putFile("content"_q, path, bytes.isEmpty() ? name.toUtf8() : bytes);
        return m_server.url("content"_q, ContentServer::Scheme::Http, path).toString();
    }

    // A package with every field valid; tests overwrite or remove single fields to check how each
    // is read.
    QJsonObject package(const QString &name, const QJsonValue &image)
    {
        return QJsonObject{{"image"_q, image}, {"name"_q, QString("Pack "_q + name)},
                           {"sum"_q, 1000},    {"economy"_q, 10},
                           {"price"_q, 500},   {"type"_q, "item"_q}};
    }

    // An empty scheme passes through to the server's count unchanged; the tests that check http or
    // https pass it explicitly.
    int requests(const QString &host, const QString &path, const QString &scheme = QString())
    {
        return m_server.requestCount(host, path, scheme);
    }

    // Waits until a request without a result has made `count` requests of
    // `path`, and then a little longer to see that it has ended.
    void settle(const QString &host, const QString &path, int count)
    {
        // Waits for the count to reach its value, then 300 ms more; the second check fails if a
        // later pass made another request.
        AWAIT_COMPARE(requests(host, path), count);
        QTest::qWait(300);
        QCOMPARE(requests(host, path), count);
    }

private slots:
    void initTestCase() { startServer(); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    // Spaces go between groups of three counted from the right. The minus sign counts as a
    // character: -1234 has five characters and groups as "-1 234", while -123 has four and becomes
    // "- 123".
    void groupDigits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("millions") << 1234567 << "1 234 567"_q;
        QTest::newRow("thousand") << 1000 << "1 000"_q;
        QTest::newRow("three digits") << 999 << "999"_q;
        QTest::newRow("zero") << 0 << "0"_q;
        QTest::newRow("negative thousands") << -1234 << "-1 234"_q;
        QTest::newRow("minus counts as a digit") << -123 << "- 123"_q;
        QTest::newRow("six digits") << 123456 << "123 456"_q;
        // The int limits check that the sign and the full ten digits survive at both ends.
        QTest::newRow("largest") << std::numeric_limits<int>::max() << "2 147 483 647"_q;
        QTest::newRow("smallest") << std::numeric_limits<int>::min() << "-2 147 483 648"_q;
    }

    void groupDigits()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(FactorThread::groupDigits(value), text);
    }

    // Members in character order, six at most; numbers grouped, the
    // complete shop then served without a request.
    void shopOrderAndLimit()
    {
        // The keys are put into the document in a mixed order. The expected order is by
        // characters: "10" < "2" < "3" … < "7", so "7" is the seventh member and is dropped, and
        // its picture is never requested.
        QJsonObject document;
        for (const QString &name : {"10"_q, "2"_q, "3"_q, "4"_q, "5"_q, "6"_q, "7"_q})
            document.insert(name, package(name, picture(name)));
        QJsonObject first = package("10"_q, picture("10"_q));
        first.insert("sum"_q, 1234567);
        // A price given as a string, and an economy with a fraction, are both expected to show as
        // "0".
        first.insert("price"_q, "1500"_q);
        first.insert("economy"_q, 12.5);
        document.insert("10"_q, first);
        QJsonObject second = package("2"_q, picture("2"_q, QByteArray("\x89PNG\r\n\x1a\n")));
        second.insert("sum"_q, -123);
        // 2147483648.0 is one past the int maximum and is expected as "0", while -2147483648.0
        // fits and is grouped as the int minimum.
        second.insert("economy"_q, 2147483648.0);
        second.insert("price"_q, -2147483648.0);
        second.insert("type"_q, "cash"_q);
        // With its name removed, package "2" is expected at slot 1 with an empty name, yet the
        // shop still counts as complete.
        second.remove("name"_q);
        document.insert("2"_q, second);
        m_server.putFile("content"_q, shop0, json(document));
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::shop);

        call("toUpdateShop", 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0).at(1).value<qint8>(), qint8(0));
        const ShopInfo info = spy.at(0).at(0).value<ShopInfo>();
        QVERIFY(info.complete());
        QCOMPARE(info.name[0], "Pack 10"_q);
        QCOMPARE(info.name[1], QString());
        QCOMPARE(info.name[2], "Pack 3"_q);
        QCOMPARE(info.name[5], "Pack 6"_q);
        QCOMPARE(info.sum[0], "1 234 567"_q);
        QCOMPARE(info.price[0], "0"_q);
        QCOMPARE(info.economy[0], "0"_q);
        QCOMPARE(info.sum[1], "- 123"_q);
        QCOMPARE(info.economy[1], "0"_q);
        QCOMPARE(info.price[1], "-2 147 483 648"_q);
        QCOMPARE(info.type[1], "cash"_q);
        QCOMPARE(info.type[2], "item"_q);
        QCOMPARE(info.image[0], QByteArray("10"));
        QCOMPARE(info.image[1], QByteArray("\x89PNG\r\n\x1a\n"));
        QCOMPARE(requests("content"_q, "/shop/img/7.png"_q), 0);

        // A complete shop is served again from the first result: the document and the pictures are
        // each requested only once across both calls.
        call("toUpdateShop", 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(1).at(0).value<ShopInfo>().name, info.name);
        QCOMPARE(requests("content"_q, shop0), 1);
        QCOMPARE(requests("content"_q, "/shop/img/10.png"_q), 1);
    }

    // Four packages fill only the first four of six slots. The shop is emitted anyway with the
    // last two not ready, and it is not cached, so the second call fetches the document and the
    // pictures again.
    void incompleteShopIsFetchedAgain()
    {
        QJsonObject document;
        for (const QString &name : {"a"_q, "b"_q, "c"_q, "d"_q})
            document.insert(name, package(name, picture(name)));
        m_server.putFile("content"_q, shop0, json(document));
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::shop);

        call("toUpdateShop", 0);
        QVERIFY(spy.wait(patience::ms()));
        const ShopInfo info = spy.at(0).at(0).value<ShopInfo>();
        QCOMPARE(info.ready, (std::array<bool, 6>{true, true, true, true, false, false}));
        QCOMPARE(info.name[3], "Pack d"_q);
        QVERIFY(info.name[4].isEmpty() && info.image[4].isEmpty() && info.sum[5].isEmpty());

        call("toUpdateShop", 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(requests("content"_q, shop0), 2);
        QCOMPARE(requests("content"_q, "/shop/img/a.png"_q), 2);
    }

    // Each document yields no ready package: the array root, the truncated object and the empty
    // object all give an empty result that is emitted but not kept.
    void shopWithoutPackages_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("array root") << json(QJsonArray{package("x"_q, "http://127.0.0.1/x.png"_q)});
        QTest::newRow("not JSON") << QByteArray("{\"1\": ");
        QTest::newRow("empty object") << QByteArray("{}");
    }

    void shopWithoutPackages()
    {
        QFETCH(QByteArray, document);
        m_server.putFile("content"_q, shop0, document);
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::shop);

        call("toUpdateShop", 0);
        QVERIFY(spy.wait(patience::ms()));
        const ShopInfo info = spy.at(0).at(0).value<ShopInfo>();
        QCOMPARE(info.ready, (std::array<bool, 6>{}));
        call("toUpdateShop", 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(requests("content"_q, shop0), 2);
    }

    // A package whose picture cannot be had ends every pass in a
    // repetition; the request gives up silently after its passes.
    void brokenPackagePicture_data()
    {
        QTest::addColumn<QJsonValue>("image");
        QTest::addColumn<int>("pictureRequests");

        // Points at a file that is never put on the server, so every request for it fails.
        const QString missing =
            m_server.url("content"_q, ContentServer::Scheme::Http, "/shop/img/gone.png"_q).toString();
        // Only a reachable address is ever requested. A missing, empty, non-string, data or file
        // image makes no picture request at all, while the unreachable address is expected to be
        // tried ten times in each pass.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
        QTest::newRow("empty") << QJsonValue(""_q) << 0;
        QTest::newRow("not a string") << QJsonValue(7) << 0;
        QTest::newRow("data address") << QJsonValue("data:image/png;base64,iVBORw0KGgo="_q) << 0;
        QTest::newRow("local file") << QJsonValue("file:///etc/hostname"_q) << 0;
        QTest::newRow("not found") << QJsonValue(missing) << 10 * FactorThread::passLimit;
    }

    void brokenPackagePicture()
    {
        QFETCH(QJsonValue, image);
        QFETCH(int, pictureRequests);

        QJsonObject broken = package("b"_q, image);
        if (image.isUndefined())
            broken.remove("image"_q);
        m_server.putFile("content"_q, shop0,
                         json(QJsonObject{{"a"_q, package("a"_q, picture("a"_q))}, {"b"_q, broken}}));
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::shop);

        call("toUpdateShop", 0);
        // passLimit passes of ten tries each give 10 × passLimit picture requests before the
        // worker gives up; no shop signal follows.
        AWAIT_COMPARE(requests("content"_q, "/shop/img/gone.png"_q), pictureRequests);
        settle("content"_q, shop0, FactorThread::passLimit);
        QCOMPARE(requests("content"_q, "/shop/img/gone.png"_q), pictureRequests);
        QCOMPARE(spy.count(), 0);

        // The next request starts afresh.
        call("toUpdateShop", 0);
        // The counter is cumulative, so a fresh request adds passLimit more document fetches, 2 ×
        // passLimit in all.
        settle("content"_q, shop0, 2 * FactorThread::passLimit);
        QCOMPARE(spy.count(), 0);
    }

    // The project number picks the shop document's folder; the tests expect each over plain http.
    void shopAddresses_data()
    {
        QTest::addColumn<int>("game");
        QTest::addColumn<QString>("path");
        QTest::newRow("kestrel") << 0 << shop0;
        QTest::newRow("brook") << 1 << "/desktop/shop/brook/info.json"_q;
        QTest::newRow("tundra") << 2 << "/desktop/shop/tundra/info.json"_q;
        QTest::newRow("gtav") << 3 << "/desktop/shop/gtav/info.json"_q;
    }

    void shopAddresses()
    {
        QFETCH(int, game);
        QFETCH(QString, path);
        const QString name = QString::number(game);
        m_server.putFile("content"_q, path, json(QJsonObject{{"1"_q, package(name, picture(name))}}));
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::shop);

        call("toUpdateShop", qint8(game));
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0).at(1).value<qint8>(), qint8(game));
        QCOMPARE(spy.at(0).at(0).value<ShopInfo>().name[0], "Pack "_q + name);
        // Only the http scheme is counted, so this checks both the path and that it is fetched
        // without TLS.
        QCOMPARE(requests("content"_q, path, "http"_q), 1);
    }

    void settingArrays()
    {
        // Element 0 of the payday array must be non-zero for the setting to count as loaded.
        m_server.putFile("saapi"_q, payday0, "[2, 3]");
        QJsonArray factors;
        for (int k = 1; k <= 20; ++k)
            factors.append(k);
        // Traced per slot: 200 becomes -56 (200 − 256), 300 becomes 44 (300 − 256), 1.5 and "7"
        // become 0, -1 stays -1, and 4294967296.0 becomes 0; then 8, 9, … follow unchanged.
        factors[1] = 200;
        factors[2] = 300;
        factors[3] = 1.5;
        factors[4] = "7"_q;
        factors[5] = -1;
        factors[6] = 4294967296.0;
        m_server.putFile("content"_q, factor0, json(factors));
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::setting);

        call("toUpdateXSetting", 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0).at(1).value<qint8>(), qint8(0));
        const ServerInfo info = spy.at(0).at(0).value<ServerInfo>();
        QCOMPARE(info.xpayday, bytes({2, 3}));
        QCOMPARE(info.factor, bytes({1, -56, 44, 0, 0, -1, 0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
        // The factor document for project 0 is expected over https, unlike the per-project
        // addresses below.
        QCOMPARE(requests("content"_q, factor0, "https"_q), 1);

        // A loaded setting is served again without any new request to either host.
        call("toUpdateXSetting", 0);
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(1).at(0).value<ServerInfo>().factor, info.factor);
        QCOMPARE(requests("saapi"_q, payday0), 1);
        QCOMPARE(requests("content"_q, factor0), 1);
    }

    void settingAddresses_data()
    {
        QTest::addColumn<int>("game");
        QTest::addColumn<QString>("paydayHost");
        QTest::addColumn<QString>("paydayPath");
        QTest::addColumn<QString>("factorHost");
        QTest::addColumn<QString>("factorPath");
        QTest::addColumn<QByteArray>("factorBody");

        QTest::newRow("brook") << 1 << "saapi"_q
                               << "/manager/promo/xpayday-get?game_id=3"_q
                               << "saapi"_q
                               << "/lowmarsh/donate/factor"_q << QByteArray("[5]");
        // For project 2 the factor is the bare integer 5, not an array, yet it is still expected
        // in element 0.
        QTest::newRow("tundra") << 2 << "saapi"_q << payday2 << "saapi"_q << tundraFactor << QByteArray("5");
        QTest::newRow("gtav") << 3 << "content2"_q
                              << "/desktop/xpayday/gtav.json"_q
                              << "gtavapi"_q
                              << "/pay/info/donate-factors"_q << QByteArray("[5]");
    }

    void settingAddresses()
    {
        QFETCH(int, game);
        QFETCH(QString, paydayHost);
        QFETCH(QString, paydayPath);
        QFETCH(QString, factorHost);
        QFETCH(QString, factorPath);
        QFETCH(QByteArray, factorBody);

        m_server.putFile(paydayHost, paydayPath, "[4]");
        m_server.putFile(factorHost, factorPath, factorBody);
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::setting);

        call("toUpdateXSetting", qint8(game));
        QVERIFY(spy.wait(patience::ms()));
        QCOMPARE(spy.at(0).at(1).value<qint8>(), qint8(game));
        const ServerInfo info = spy.at(0).at(0).value<ServerInfo>();
        QCOMPARE(info.xpayday[0], qint8(4));
        QCOMPARE(info.factor[0], qint8(5));
        QCOMPARE(requests(paydayHost, paydayPath, "http"_q), 1);
        QCOMPARE(requests(factorHost, factorPath, "http"_q), 1);
    }

    // Project 2's factor is one plain integer stored in its first four elements.
    void tundraPlainInteger_data()
    {
        QTest::addColumn<QByteArray>("body");
        // A value of 0 marks a body that must be rejected, just as a body whose low byte is 0 is
        // rejected.
        QTest::addColumn<int>("stored"); // 0: not loaded

        QTest::newRow("digits") << QByteArray("3") << 3;
        QTest::newRow("line break") << QByteArray("3\n") << 3;
        QTest::newRow("blanks and sign") << QByteArray(" \t-3 \r\n") << -3;
        QTest::newRow("plus sign") << QByteArray("+3") << 3;
        // Kept to its low byte: 259 gives 3, 200 gives -56 (200 − 256), and 2147483647 gives 0xFF,
        // that is -1.
        QTest::newRow("low 8 bits") << QByteArray("259") << 3;
        QTest::newRow("low 8 bits, signed") << QByteArray("200") << -56;
        QTest::newRow("largest") << QByteArray("2147483647") << -1;
        QTest::newRow("JSON array") << QByteArray("[3]") << 0;
        QTest::newRow("leading letter") << QByteArray("x3") << 0;
        QTest::newRow("trailing letter") << QByteArray("3x") << 0;
        QTest::newRow("blank after sign") << QByteArray("- 3") << 0;
        QTest::newRow("fraction") << QByteArray("3.0") << 0;
        QTest::newRow("NUL after the digits") << QByteArray("3\0x", 3) << 0;
        QTest::newRow("empty") << QByteArray("") << 0;
        // One past the int maximum is rejected whole rather than cut to a byte.
        QTest::newRow("beyond 32 bits") << QByteArray("2147483648") << 0;
        QTest::newRow("far beyond 32 bits") << QByteArray("99999999999999999999999") << 0;
        QTest::newRow("low 8 bits zero") << QByteArray("256") << 0;
    }

    void tundraPlainInteger()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, stored);

        m_server.putFile("saapi"_q, payday2, "[1]");
        m_server.putFile("saapi"_q, tundraFactor, body);
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::setting);

        call("toUpdateXSetting", 2);
        // A rejected factor makes the worker repeat for passLimit passes and then give up without
        // a result. The payday array, loaded in the first pass, is requested only once.
        if (stored == 0) {
            settle("saapi"_q, tundraFactor, FactorThread::passLimit);
            QCOMPARE(spy.count(), 0);
            QCOMPARE(requests("saapi"_q, payday2), 1);
            return;
        }
        QVERIFY(spy.wait(patience::ms()));
        const qint8 v = qint8(stored);
        // The single integer is expected in each of the first four slots.
        QCOMPARE(spy.at(0).at(0).value<ServerInfo>().factor, bytes({v, v, v, v}));
    }

    // An array without a usable element 0 counts as not loaded; the factor
    // document, already loaded, is not fetched again by the repetitions.
    void paydayWithoutElementZero_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Element 0 that is 0, missing, not an integer, or cut to zero (512 = 2 × 256) counts as
        // not loaded.
        QTest::newRow("element 0 is 0") << QByteArray("[0, 5]");
        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("object") << QByteArray("{\"0\": 5}");
        QTest::newRow("not JSON") << QByteArray("5");
        QTest::newRow("string element") << QByteArray("[\"5\"]");
        QTest::newRow("fraction") << QByteArray("[5.5]");
        QTest::newRow("low 8 bits zero") << QByteArray("[512]");
    }

    void paydayWithoutElementZero()
    {
        QFETCH(QByteArray, body);
        m_server.putFile("saapi"_q, payday0, body);
        m_server.putFile("content"_q, factor0, "[2]");
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::setting);

        call("toUpdateXSetting", 0);
        settle("saapi"_q, payday0, FactorThread::passLimit);
        // The factor array, loaded in the first pass, is kept across the repeated passes.
        QCOMPARE(requests("content"_q, factor0), 1);
        QCOMPARE(spy.count(), 0);
    }

    void paydayUnreachableThenBack()
    {
        m_server.putFile("saapi"_q, payday0, "[3]");
        m_server.putFile("content"_q, factor0, "[2]");
        // A 404 on every payday request makes each pass fail.
        QVERIFY(m_server.addFault("saapi"_q, payday0, ContentServer::Fault::status(404)));
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::setting);

        call("toUpdateXSetting", 0);
        // Ten payday tries in each of passLimit passes, with the factor fetched only once.
        settle("saapi"_q, payday0, 10 * FactorThread::passLimit);
        QCOMPARE(requests("content"_q, factor0), 1);
        QCOMPARE(spy.count(), 0);

        QVERIFY(m_server.clearFaults());
        call("toUpdateXSetting", 0);
        QVERIFY(spy.wait(patience::ms()));
        const ServerInfo info = spy.at(0).at(0).value<ServerInfo>();
        QCOMPARE(info.xpayday[0], qint8(3));
        QCOMPARE(info.factor[0], qint8(2));
        // The factor array kept from the failed request is reused: the new request fetches only
        // the payday array.
        QCOMPARE(requests("content"_q, factor0), 1);
    }

    // A request made while another waits is answered first; each result
    // names its own project.
    void lateAnswerCarriesItsProject()
    {
        m_server.putFile("saapi"_q, payday0, "[7,       7]");
        m_server.putFile("content"_q, factor0, "[7]");
        m_server.putFile("content2"_q, "/desktop/xpayday/gtav.json"_q, "[9]");
        m_server.putFile("gtavapi"_q, "/pay/info/donate-factors"_q, "[9]");
        // Slows the project-0 payday answer so that the project-3 request, queued after it,
        // finishes first.
        QVERIFY(m_server.addFault("saapi"_q, payday0, ContentServer::Fault::trickle(1, 100)));
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::setting);

        call("toUpdateXSetting", 0);
        // The first request is known to be waiting before the second is queued.
        AWAIT_COMPARE(requests("saapi"_q, payday0), 1);
        call("toUpdateXSetting", 3);
        AWAIT_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(1).value<qint8>(), qint8(3));
        QCOMPARE(spy.at(0).at(0).value<ServerInfo>().factor[0], qint8(9));
        QCOMPARE(spy.at(1).at(1).value<qint8>(), qint8(0));
        QCOMPARE(spy.at(1).at(0).value<ServerInfo>().factor[0], qint8(7));
    }

    // Stopped in its second pass, a request makes no further pass.
    void shutdownEndsRepetitions()
    {
        m_server.putFile("saapi"_q, payday0, "[3]");
        m_server.putFile("content"_q, factor0, "[2]");
        // The first ten payday answers are 404s and the eleventh stalls for 60 seconds.
        QVERIFY(m_server.addFault("saapi"_q, payday0, ContentServer::Fault::status(404).times(10)));
        QVERIFY(m_server.addFault("saapi"_q, payday0, ContentServer::Fault::stall(60)));
        start();
        QSignalSpy spy(&m_relay, &FactorRelay::setting);

        call("toUpdateXSetting", 0);
        // Ten tries make up one failed pass, so request 11 is the first try of the second pass and
        // is left hanging when shutdown is called.
        AWAIT_COMPARE(requests("saapi"_q, payday0), 11);
        m_worker->shutdown();
        AWAIT_COMPARE(m_log->count(cancelled), 1);
        QTest::qWait(300);
        // No further try and no new pass follow the cancellation, and the factor array is still
        // fetched only once.
        QCOMPARE(requests("saapi"_q, payday0), 11);
        QCOMPARE(requests("content"_q, factor0), 1);
        // The thread must end within the harness's limit even though a request was stalled.
        QVERIFY(stop());
        QCOMPARE(spy.count(), 0);
    }

    void shutdownEndsRequest_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("stalled");
        QTest::addColumn<QString>("next");

        // Each row stalls the first fetch of one slot and names the fetch expected next, which
        // must never be made.
        QTest::newRow("setting") << QByteArray("toUpdateXSetting") << "saapi"_q << payday0 << factor0;
        QTest::newRow("shop") << QByteArray("toUpdateShop") << "content"_q
                              << "/shop/img/a.png"_q
                              << "/shop/img/b.png"_q;
    }

    void shutdownEndsRequest()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, host);
        QFETCH(QString, stalled);
        QFETCH(QString, next);

        m_server.putFile("saapi"_q, payday0, "[3]");
        m_server.putFile("content"_q, factor0, "[2]");
        m_server.putFile(
            "content"_q, shop0,
            json(QJsonObject{{"a"_q, package("a"_q, picture("a"_q))}, {"b"_q, package("b"_q, picture("b"_q))}}));
        QVERIFY(m_server.addFault(host, stalled, ContentServer::Fault::stall(60)));
        start();
        QSignalSpy shops(&m_relay, &FactorRelay::shop);
        QSignalSpy settings(&m_relay, &FactorRelay::setting);

        call(slot.constData(), 0);
        AWAIT_COMPARE(requests(host, stalled), 1);
        m_worker->shutdown();
        AWAIT_COMPARE(m_log->count(cancelled), 1);
        QTest::qWait(300);
        QCOMPARE(requests(host, stalled), 1);
        // The stalled request is not followed by the next fetch, so nothing is emitted on either
        // signal.
        QCOMPARE(requests("content"_q, next), 0);
        QVERIFY(stop());
        QCOMPARE(shops.count() + settings.count(), 0);
    }
};

// Runs without a GUI; queued signals still need the event loop that QSignalSpy::wait and the
// awaits spin.
QTEST_GUILESS_MAIN(tst_factor)
#include "tst_factor.moc"
