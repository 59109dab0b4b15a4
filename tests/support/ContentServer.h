#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// The local content server (tools/content-server) for tests and benchmarks.
//
//   ContentServer server;
//   QVERIFY2(server.start(), qPrintable(server.errorString()));
//   server.useSettings();              // before the first HostSettings::get() of the process
//   server.putFile("content", "/desktop/program/version.json", R"({"version":137})");
//   server.addFault("content", "/desktop/program/version.json", ContentServer::Fault::status(404).times(2));
//   ... download ...
//   server.requests("content")         // every raw request line, in order
//
// Every host setting the server knows (the launcher's host keys) has an HTTP and an HTTPS port on 127.0.0.1, chosen by
// the system, and a folder of its own under root(). The server ends with this object, when the test process dies (its
// standard input closes) or after the time limit.
class ContentServer
{
public:
    enum class Scheme
    {
        Http,
        Https,
        Any
    };

    // What the server does instead of answering a request normally.
    struct Fault
    {
        static Fault status(int code, const QString &location = QString()); // that HTTP status (Location for 3xx)
        static Fault close();                                               // no answer, connection closed
        static Fault reset(qint64 afterBytes = 0); // headers and afterBytes of the body, then RST
        static Fault stall(double seconds = 60, bool sendHeaders = false); // nothing (or headers only) for a while
        // Headers and afterBytes of the body, then nothing for a while on the open connection.
        static Fault stallAfter(qint64 afterBytes, bool contentLength, double seconds = 60);
        static Fault trickle(int chunkBytes, int intervalMs, const QList<int> &firstSizes = {}); // whole body, slowly
        static Fault cut(qint64 afterBytes, bool contentLength); // afterBytes of the body, then closed
        // A body without end (no file needed), announcing that Content-Length
        // unless it is negative; gzip: a gzip stream of zeros. It ends after
        // 64 MiB all the same, so that a client without a bound ends too.
        static Fault endless(qint64 contentLength = -1, bool gzip = false);
        static Fault gzip();   // the file gzip-encoded, with the encoded length
        static Fault refuse(); // the host stops listening (connections refused) until clearFaults(); path ignored

        Fault &times(int count);  // only the first `count` matching requests (default: all)
        Fault &on(Scheme scheme); // only on one scheme (default: both)

        QJsonObject json;
    };

    struct Request
    {
        QString host;
        QString scheme;   // "http" or "https"
        QString line;     // raw request line, e.g. "GET //desktop/x HTTP/1.1"; empty for a failed TLS handshake
        QString path;     // with repeated slashes folded and escapes decoded
        QString fault;    // kind of the fault applied, or empty
        QString tlsError; // handshake failure text, or empty
    };

    QStringList hostNames() const; // the server's hosts, once started

    ContentServer();
    ~ContentServer();
    ContentServer(const ContentServer &) = delete;
    ContentServer &operator=(const ContentServer &) = delete;

    bool start(int timeLimitSeconds = 900);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QString root() const;                      // one folder per host name
    QString folder(const QString &host) const; // root() + "/" + host
    QString filePath(const QString &host, const QString &path) const;
    bool putFile(const QString &host, const QString &path, const QByteArray &data) const;
    // A file of `size` zero bytes that takes no disk space.
    bool putSparseFile(const QString &host, const QString &path, qint64 size) const;

    quint16 port(const QString &host, Scheme scheme) const;
    QString base(const QString &host, Scheme scheme) const; // "https://127.0.0.1:port"
    QUrl url(const QString &host, Scheme scheme, const QString &path) const;
    QString caCertificate() const;
    QString settingsFile() const; // override file pointing every host setting at this server
    void useSettings() const;     // KESTREL_SETTINGS = settingsFile()

    // `path` as the server sees it with slashes folded ("/desktop/x.json"), or "*" for every path.
    bool addFault(const QString &host, const QString &path, const Fault &fault);
    bool clearFaults();
    // errorString() is empty afterwards unless the query failed; a failure is
    // also logged, as the list it gives is empty.
    QList<Request> requests(const QString &host = QString()) const;
    // Requests for one path of one host, on either scheme unless one is given;
    // -1 if the query failed. A `path` with a query is compared with the raw target.
    int requestCount(const QString &host, const QString &path, const QString &scheme = QString()) const;
    bool clearRequests();
    bool reset(); // faults and requests

    // Writes the game manifest of `folder` (lowercase MD5, size, time of every entry).
    bool buildManifest(const QString &folder, const QString &manifestPath, const QStringList &resPatterns = {},
                       const QStringList &checkPatterns = {}) const;

private:
    QByteArray control(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray(),
                       bool *ok = nullptr) const;
    bool post(const QByteArray &path, const QByteArray &body = QByteArray());

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QJsonObject m_ports;
    mutable QString m_error;
};
