/*
 * Tests the ContentServer test tool through one shared server that is started in initTestCase and
 * used by every test except the last. The tests cover building a JSON manifest from a folder,
 * keeping each requested path inside the files put for that host, faults that count down, and a
 * time-limited server that stops and then reports itself as gone. The get helper writes the
 * request line over a raw TCP socket, so doubled slashes and percent escapes reach the server
 * exactly as typed. The server's request log is then compared against that same line.
 */
#include "ContentServer.h"
#include "Patience.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The test tooling itself: what other suites rely on when they use the server.
class tst_contentserver : public QObject
{
    Q_OBJECT

    ContentServer m_server;

    // Sent by hand, so that the request line is exactly `rawPath`.
    QPair<int, QByteArray> get(const QString &host, const QString &rawPath)
    {
        // The port is the HTTP one for the named host. If no connection is made within the
        // patience, the helper returns status 0 with an empty body, which fails any status
        // comparison.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port(host, ContentServer::Scheme::Http));
        if (!socket.waitForConnected(patience::ms()))
            return {0, QByteArray()};
        socket.write("GET " + rawPath.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        // Because the request sends Connection: close, this loop reads until the server closes or
        // a wait passes with no data. The readAll after the loop picks up bytes that arrived after
        // the last wait.
        while (socket.waitForReadyRead(patience::ms()))
            answer += socket.readAll();
        answer += socket.readAll();
        const int split = answer.indexOf("\r\n\r\n");
        // The status is taken from bytes 9 to 11, the digits after "HTTP/1.1 ". For example,
        // "HTTP/1.1 404 Not Found" gives 404, and a too-short answer gives 0. The body is
        // everything after the first blank line, or empty if there is none.
        return {answer.mid(9, 3).toInt(), split < 0 ? QByteArray() : answer.mid(split + 4)};
    }

private slots:
    // If the server fails to start, the whole suite stops and shows the server's own error text.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    void manifestOfAFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("models/cars")));
        // There are four files: an executable at the root, a 5000-byte file one folder down, an
        // empty hidden file two folders down, and a .set file. The empty file checks that size 0
        // and the hash of no bytes are still listed.
        const QMap<QString, QByteArray> files = {{QStringLiteral("gta_sa.exe"), QByteArray("exe")},
                                                 {QStringLiteral("models/a.img"), QByteArray(5000, 'x')},
                                                 {QStringLiteral("models/cars/.hidden"), QByteArray()},
                                                 {QStringLiteral("kestrel.set"), QByteArray("set")}};
        // One fixed modification time is used for every file, so date_change can be compared
        // exactly.
        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(dir.filePath(it.key()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is flushed before its time is set. Otherwise buffered data written on close
            // could move the modification time again.
            QVERIFY(file.write(it.value()) == it.value().size() && file.flush());
            QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        const QString manifestPath = dir.filePath(QStringLiteral("out/game.json"));
        // Going by the types expected below, files matching the first pattern list come out as
        // "res" and files matching the second as "check". Every other file is "file". The manifest
        // is written into a subfolder that does not exist yet.
        QVERIFY2(m_server.buildManifest(dir.path() + QStringLiteral("/"), manifestPath, {QStringLiteral("*.set")},
                                        {QStringLiteral("*.exe")}),
                 qPrintable(m_server.errorString()));

        QFile manifest(manifestPath);
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QJsonDocument document = QJsonDocument::fromJson(manifest.readAll());
        QVERIFY(document.isObject());

        // Flattened to relative path -> item.
        QMap<QString, QJsonObject> items;
        // The walker is a std::function so the lambda can call itself. Names are joined with '/',
        // so "models", then "cars", then ".hidden" gives "models/cars/.hidden".
        std::function<void(const QJsonArray &, const QString &)> walk = [&](const QJsonArray &list,
                                                                            const QString &parent) {
            for (const QJsonValue &value : list) {
                const QJsonObject item = value.toObject();
                const QString path = parent + item.value(QStringLiteral("name")).toString();
                items.insert(path, item);
                if (item.value(QStringLiteral("type")) == QLatin1String("dir"))
                    walk(item.value(QStringLiteral("data")).toArray(), path + QLatin1Char('/'));
            }
        };
        walk(document.object().value(QStringLiteral("data")).toArray(), QString());

        for (const QString &folder : {QStringLiteral("models"), QStringLiteral("models/cars")})
            QCOMPARE(items.value(folder).value(QStringLiteral("type")).toString(), QStringLiteral("dir"));
        const QMap<QString, QString> types = {{QStringLiteral("gta_sa.exe"), QStringLiteral("check")},
                                              {QStringLiteral("models/a.img"), QStringLiteral("file")},
                                              {QStringLiteral("models/cars/.hidden"), QStringLiteral("file")},
                                              {QStringLiteral("kestrel.set"), QStringLiteral("res")}};
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QJsonObject item = items.value(it.key());
            QCOMPARE(item.value(QStringLiteral("type")).toString(), types.value(it.key()));
            // Each file's hash is the lowercase hex MD5 of its bytes.
            QCOMPARE(item.value(QStringLiteral("hash")).toString(),
                     QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex()));
            // The numbers go through toVariant so that a JSON number stored as a double still
            // compares as an integer.
            QCOMPARE(item.value(QStringLiteral("size")).toVariant().toLongLong(), qint64(it.value().size()));
            QCOMPARE(item.value(QStringLiteral("date_change")).toVariant().toLongLong(), stamp.toSecsSinceEpoch());
        }
    }

    // The first four rows must be served. The escaped dot-dot path must not reach the saapi file,
    // and a path that was only put for saapi gives 404 when asked of content.
    void pathsStayInsideTheHostFolder_data()
    {
        QTest::addColumn<QString>("rawPath");
        QTest::addColumn<int>("status");
        QTest::newRow("plain") << QStringLiteral("/a/doc.json") << 200;
        QTest::newRow("doubled slashes") << QStringLiteral("//a//doc.json") << 200;
        // %64 is the escape for 'd', so this row must be served as /a/doc.json.
        QTest::newRow("escaped") << QStringLiteral("/a/%64oc.json") << 200;
        // The query is part of the stored name, so this whole path is served as one file.
        QTest::newRow("query file") << QStringLiteral("/promo/get?game_id=3") << 200;
        QTest::newRow("parent") << QStringLiteral("/a/%2e%2e/%2e%2e/saapi/secret.txt") << 404;
        QTest::newRow("other host") << QStringLiteral("/secret.txt") << 404;
    }

    void pathsStayInsideTheHostFolder()
    {
        QFETCH(QString, rawPath);
        QFETCH(int, status);
        // These files are put again on every data row, so putFile must accept a path that already
        // holds the same content.
        QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/a/doc.json"), "doc"));
        QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/promo/get?game_id=3"), "three"));
        QVERIFY(m_server.putFile(QStringLiteral("saapi"), QStringLiteral("/secret.txt"), "secret"));
        const auto answer = get(QStringLiteral("content"), rawPath);
        QCOMPARE(answer.first, status);
        if (status == 200)
            QVERIFY(answer.second == "doc" || answer.second == "three");
        // The log keeps the request line as sent, not the normalised path.
        QCOMPARE(m_server.requests().constLast().line, QStringLiteral("GET ") + rawPath + QStringLiteral(" HTTP/1.1"));
    }

    void faultsCountDown()
    {
        // The reset clears anything left by earlier tests, so the log for tundra holds exactly the
        // three requests made below.
        QVERIFY(m_server.reset());
        QVERIFY(m_server.putFile(QStringLiteral("tundra"), QStringLiteral("/x"), "x"));
        // With times(2), the first two matching requests get 503 and the third is served normally.
        QVERIFY(m_server.addFault(QStringLiteral("tundra"), QStringLiteral("/x"),
                                  ContentServer::Fault::status(503).times(2)));
        QList<int> statuses;
        for (int i = 0; i < 3; ++i)
            statuses.append(get(QStringLiteral("tundra"), QStringLiteral("/x")).first);
        QCOMPARE(statuses, (QList<int>{503, 503, 200}));
        const auto requests = m_server.requests(QStringLiteral("tundra"));
        QCOMPARE(requests.size(), 3);
        // Each request record names the fault applied to it. A request with no fault has an empty
        // name.
        QCOMPARE(requests.at(0).fault, QStringLiteral("status"));
        QCOMPARE(requests.at(2).fault, QString());
    }

    void stopsAtItsTimeLimit()
    {
        // This is a separate local server started with a time limit of 2; the shared m_server
        // keeps running.
        ContentServer shortLived;
        QVERIFY2(shortLived.start(2), qPrintable(shortLived.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return !shortLived.isRunning(); }, patience::ms()));

        // A server that is gone must not read as one that saw no requests.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^content server: control endpoint")));
        QVERIFY(shortLived.requests().isEmpty());
        // The failed query leaves an error text, so the empty list above can be told apart from a
        // log with no requests.
        QVERIFY(!shortLived.errorString().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^content server: control endpoint")));
        // A count of -1 marks a failed query, as distinct from 0 requests.
        QCOMPARE(shortLived.requestCount(QStringLiteral("content"), QStringLiteral("/x")), -1);
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(tst_contentserver)
#include "tst_contentserver.moc"
