/*
 * Runs a Python content server as a child process for tests and talks to it over a local control
 * port. start() makes a scratch folder and launches the script with the file root, TLS folder and
 * the ports, settings and log files. It waits for the ports file and keeps its JSON, which later
 * gives every port, URL and certificate path. Faults are JSON objects made by the static factories
 * and adjusted by times() and on(); addFault() posts them with a host and path. Every control call
 * is a one-shot HTTP/1.0 exchange through control(), which records failures in m_error. Under
 * wine, paths passed either way are translated.
 */
#include "ContentServer.h"

#include "FileContent.h"
#include "Patience.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Https maps to "https" and every other value, Any included, to "http", so port() and base() with
// Any use the plain port; on() handles Any itself.
const char *schemeKey(ContentServer::Scheme scheme)
{
    return scheme == ContentServer::Scheme::Https ? "https" : "http";
}

// The server is a native Python program. A Windows build runs under wine,
// whose paths differ from the server's: these translate between the two
// with wine's own functions (identity where they are absent).
#ifdef Q_OS_WIN
using UnixName = char *(CDECL *)(LPCWSTR);
using DosName = WCHAR *(CDECL *)(LPCSTR);

// void (*)() converts to any function pointer type without a warning.
using AnyFunction = void (*)();

// Outside wine the lookup finds nothing and returns null, and the callers then hand paths back
// unchanged.
AnyFunction wineFunction(const char *name)
{
    return reinterpret_cast<AnyFunction>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}
#endif

// A path of this program as the server names it.
QString serverPath(const QString &path)
{
#ifdef Q_OS_WIN
    // Looked up once per process; the absolute native form is converted and the returned buffer is
    // released from the process heap after copying.
    static const auto toUnix = reinterpret_cast<UnixName>(wineFunction("wine_get_unix_file_name"));
    // An empty path, or no wine function, falls through to returning the path as given.
    if (toUnix && !path.isEmpty()) {
        const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        if (char *unix = toUnix(reinterpret_cast<LPCWSTR>(native.utf16()))) {
            const QString result = QString::fromUtf8(unix);
            HeapFree(GetProcessHeap(), 0, unix);
            return result;
        }
    }
#endif
    return path;
}

// A path the server (or the build machine) gave, as this program names it.
QString clientPath(const QString &path)
{
#ifdef Q_OS_WIN
    static const auto toDos = reinterpret_cast<DosName>(wineFunction("wine_get_dos_file_name"));
    // Only paths beginning with '/' are host paths; anything else, such as a drive path, is
    // returned as given, and converted results use '/' separators.
    if (toDos && path.startsWith(QLatin1Char('/'))) {
        if (WCHAR *dos = toDos(path.toUtf8().constData())) {
            const QString result = QDir::fromNativeSeparators(QString::fromWCharArray(dos));
            HeapFree(GetProcessHeap(), 0, dos);
            return result;
        }
    }
#endif
    return path;
}

} // namespace

// ---- faults -------------------------------------------------------------------

ContentServer::Fault ContentServer::Fault::status(int code, const QString &location)
{
    Fault fault;
    // The location key is added only when given, e.g. status(302, "/elsewhere") adds it and
    // status(500) does not.
    fault.json = {{QStringLiteral("kind"), QStringLiteral("status")}, {QStringLiteral("status"), code}};
    if (!location.isEmpty())
        fault.json.insert(QStringLiteral("location"), location);
    return fault;
}

ContentServer::Fault ContentServer::Fault::close()
{
    Fault fault;
    fault.json = {{QStringLiteral("kind"), QStringLiteral("close")}};
    return fault;
}

ContentServer::Fault ContentServer::Fault::reset(qint64 afterBytes)
{
    Fault fault;
    fault.json = {{QStringLiteral("kind"), QStringLiteral("reset")}, {QStringLiteral("after"), afterBytes}};
    return fault;
}

ContentServer::Fault ContentServer::Fault::stall(double seconds, bool sendHeaders)
{
    Fault fault;
    fault.json = {{QStringLiteral("kind"), QStringLiteral("stall")},
                  {QStringLiteral("seconds"), seconds},
                  {QStringLiteral("headers"), sendHeaders}};
    return fault;
}

ContentServer::Fault ContentServer::Fault::stallAfter(qint64 afterBytes, bool contentLength, double seconds)
{
    // Built on a stall that sends headers, then adds the byte offset and whether a Content-Length
    // is announced.
    Fault fault = stall(seconds, true);
    fault.json.insert(QStringLiteral("after"), afterBytes);
    fault.json.insert(QStringLiteral("length"), contentLength);
    return fault;
}

ContentServer::Fault ContentServer::Fault::trickle(int chunkBytes, int intervalMs, const QList<int> &firstSizes)
{
    Fault fault;
    // An empty firstSizes still sends "sizes" as an empty array.
    QJsonArray sizes;
    for (int size : firstSizes)
        sizes.append(size);
    fault.json = {{QStringLiteral("kind"), QStringLiteral("trickle")},
                  {QStringLiteral("chunk"), chunkBytes},
                  {QStringLiteral("interval"), intervalMs},
                  {QStringLiteral("sizes"), sizes}};
    return fault;
}

ContentServer::Fault ContentServer::Fault::cut(qint64 afterBytes, bool contentLength)
{
    Fault fault;
    fault.json = {{QStringLiteral("kind"), QStringLiteral("cut")},
                  {QStringLiteral("after"), afterBytes},
                  {QStringLiteral("length"), contentLength}};
    return fault;
}

ContentServer::Fault ContentServer::Fault::endless(qint64 contentLength, bool gzip)
{
    Fault fault;
    fault.json = {{QStringLiteral("kind"), QStringLiteral("endless")}, {QStringLiteral("gzip"), gzip}};
    // A negative contentLength leaves "length" out entirely rather than sending it.
    if (contentLength >= 0)
        fault.json.insert(QStringLiteral("length"), contentLength);
    return fault;
}

ContentServer::Fault ContentServer::Fault::gzip()
{
    Fault fault;
    fault.json = {{QStringLiteral("kind"), QStringLiteral("gzip")}};
    return fault;
}

ContentServer::Fault ContentServer::Fault::refuse()
{
    Fault fault;
    fault.json = {{QStringLiteral("kind"), QStringLiteral("refuse")}};
    return fault;
}

// Returns the fault itself so calls chain, e.g. Fault::close().times(2).on(Scheme::Https); calling
// again overwrites the key.
ContentServer::Fault &ContentServer::Fault::times(int count)
{
    json.insert(QStringLiteral("count"), count);
    return *this;
}

ContentServer::Fault &ContentServer::Fault::on(Scheme scheme)
{
    json.insert(QStringLiteral("scheme"),
                scheme == Scheme::Any ? QStringLiteral("any") : QString::fromLatin1(schemeKey(scheme)));
    return *this;
}

// ---- the server -----------------------------------------------------------------

QStringList ContentServer::hostNames() const
{
    // Empty before start() succeeds and after stop(), since both read from m_ports.
    return m_ports.value(QStringLiteral("hosts")).toObject().keys();
}

ContentServer::ContentServer() = default;

ContentServer::~ContentServer()
{
    stop();
}

bool ContentServer::start(int timeLimitSeconds)
{
    // A second start() first ends any earlier server and clears its ports; replacing m_dir then
    // drops the earlier scratch folder.
    stop();
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kestrel-content.XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no scratch folder: ") + m_dir->errorString();
        return false;
    }
    const QString state = m_dir->path();
    m_process = std::make_unique<QProcess>();
    // Paths the server opens go through serverPath(), while the CA path is given in this program's
    // own form with native separators.
    m_process->setProgram(clientPath(QStringLiteral(KESTREL_PYTHON3)));
    m_process->setArguments(
        {QStringLiteral(KESTREL_CONTENT_SERVER_DIR "/content_server.py"), QStringLiteral("--root"), serverPath(root()),
         QStringLiteral("--tls-dir"), QStringLiteral(KESTREL_TEST_TLS_DIR), QStringLiteral("--ports-file"),
         serverPath(state + QStringLiteral("/ports.json")), QStringLiteral("--settings-file"),
         serverPath(state + QStringLiteral("/kestrel-settings.ini")), QStringLiteral("--client-ca-path"),
         QDir::toNativeSeparators(clientPath(QStringLiteral(KESTREL_TEST_TLS_DIR "/ca.pem"))), QStringLiteral("--log"),
         serverPath(state + QStringLiteral("/requests.log")), QStringLiteral("--time-limit"),
         QString::number(timeLimitSeconds)});
#ifndef Q_OS_WIN
    // Under wine the native server does not get this end of the pipe as its
    // standard input: there only stop() and the time limit end it.
    m_process->setArguments(m_process->arguments() << QStringLiteral("--exit-with-stdin"));
#endif
    m_process->setStandardOutputFile(state + QStringLiteral("/server.out"));
    m_process->setStandardErrorFile(state + QStringLiteral("/server.err"));
    // Opened write-only: only standard input is piped, since output and errors go to files in the
    // scratch folder.
    m_process->start(QIODevice::WriteOnly);
    if (!m_process->waitForStarted(patience::ms())) {
        m_error = QStringLiteral("server not started: ") + m_process->errorString();
        return false;
    }

    // The ports file appears (renamed into place) once every port is bound.
    const QString portsFile = state + QStringLiteral("/ports.json");
    // Polls every 20 ms; a server that exits or runs past the deadline fails with the contents of
    // server.err as the reason.
    QDeadlineTimer deadline(patience::ms());
    while (!QFileInfo::exists(portsFile)) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired()) {
            m_error = QStringLiteral("server did not come up: ") +
                      QString::fromUtf8(readFile(state + QStringLiteral("/server.err")));
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    m_ports = QJsonDocument::fromJson(readFile(portsFile)).object();
    // Each host named in the ports file gets its folder under the root at once, so files can be
    // served before any are put there.
    for (const QString &host : hostNames())
        QDir().mkpath(folder(host));
    return true;
}

void ContentServer::stop()
{
    if (m_process) {
        if (m_process->state() == QProcess::Running) {
            // The stop request is sent before standard input is closed; if neither ends the server
            // within 5 s it is killed and given 5 s more.
            control("POST", "/stop");
            m_process->closeWriteChannel();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }
    // Cleared even without a process, so control() afterwards reports "server not running"; m_dir
    // stays, so root() remains valid after stop().
    m_ports = QJsonObject();
}

bool ContentServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString ContentServer::root() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/root") : QString();
}

QString ContentServer::folder(const QString &host) const
{
    return root() + QLatin1Char('/') + host;
}

QString ContentServer::filePath(const QString &host, const QString &path) const
{
    // Adds the separator only when missing, e.g. filePath("a", "x/y") and filePath("a", "/x/y")
    // both give root/a/x/y.
    return folder(host) + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

bool ContentServer::putFile(const QString &host, const QString &path, const QByteArray &data) const
{
    const QString target = filePath(host, path);
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    // True only when the file opens, every byte is written and the flush succeeds; an existing
    // file is truncated and overwritten.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

bool ContentServer::putSparseFile(const QString &host, const QString &path, qint64 size) const
{
    const QString target = filePath(host, path);
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    // The file is truncated, then extended to size by resize() without writing any data.
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

quint16 ContentServer::port(const QString &host, Scheme scheme) const
{
    // Any missing host or scheme key reads as 0, which is the result before start().
    return static_cast<quint16>(m_ports.value(QStringLiteral("hosts"))
                                    .toObject()
                                    .value(host)
                                    .toObject()
                                    .value(QLatin1String(schemeKey(scheme)))
                                    .toInt());
}

QString ContentServer::base(const QString &host, Scheme scheme) const
{
    return QLatin1String(schemeKey(scheme)) + QStringLiteral("://127.0.0.1:") + QString::number(port(host, scheme));
}

QUrl ContentServer::url(const QString &host, Scheme scheme, const QString &path) const
{
    // The path is appended as it stands, so it needs its own leading '/'.
    return QUrl(base(host, scheme) + path, QUrl::TolerantMode);
}

QString ContentServer::caCertificate() const
{
    return clientPath(m_ports.value(QStringLiteral("ca_certificate")).toString());
}

QString ContentServer::settingsFile() const
{
    return clientPath(m_ports.value(QStringLiteral("settings_file")).toString());
}

void ContentServer::useSettings() const
{
    // Affects this process and children started afterwards, not ones already running.
    qputenv("KESTREL_SETTINGS", settingsFile().toLocal8Bit());
}

bool ContentServer::addFault(const QString &host, const QString &path, const Fault &fault)
{
    // The fault is copied before host and path are added, so one Fault can be posted for several
    // targets.
    QJsonObject json = fault.json;
    json.insert(QStringLiteral("host"), host);
    json.insert(QStringLiteral("path"), path);
    return post("/faults", QJsonDocument(json).toJson(QJsonDocument::Compact));
}

bool ContentServer::clearFaults()
{
    return post("/faults/clear");
}

bool ContentServer::clearRequests()
{
    return post("/log/clear");
}

bool ContentServer::reset()
{
    return post("/reset");
}

QList<ContentServer::Request> ContentServer::requests(const QString &host) const
{
    bool ok = false;
    // Cleared first so that requestCount() can tell from m_error whether this call failed.
    m_error.clear();
    const QJsonArray entries = QJsonDocument::fromJson(control("GET", "/log", QByteArray(), &ok)).array();
    QList<Request> result;
    if (!ok) {
        // Otherwise a dead server reads as "nothing was requested".
        qWarning("content server: %s", qPrintable(m_error));
        return result;
    }
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        Request request{
            entry.value(QStringLiteral("host")).toString(),  entry.value(QStringLiteral("scheme")).toString(),
            entry.value(QStringLiteral("line")).toString(),  entry.value(QStringLiteral("path")).toString(),
            entry.value(QStringLiteral("fault")).toString(), entry.value(QStringLiteral("tls_error")).toString()};
        // An empty host keeps every entry.
        if (host.isEmpty() || request.host == host)
            result.append(request);
    }
    return result;
}

int ContentServer::requestCount(const QString &host, const QString &path, const QString &scheme) const
{
    const QList<Request> all = requests(host);
    if (!m_error.isEmpty())
        return -1; // so that "none" and "some" checks both fail
    int n = 0;
    for (const Request &request : all) {
        // The second space-separated field of the request line, e.g. "GET /a?b HTTP/1.1" gives
        // "/a?b", so a path matches either the parsed path or the raw target.
        const QString target = request.line.section(QLatin1Char(' '), 1, 1);
        if ((request.path == path || target == path) && (scheme.isEmpty() || request.scheme == scheme))
            ++n;
    }
    return n;
}

bool ContentServer::buildManifest(const QString &folder, const QString &manifestPath, const QStringList &resPatterns,
                                  const QStringList &checkPatterns) const
{
    QStringList arguments = {QStringLiteral(KESTREL_CONTENT_SERVER_DIR "/manifest.py"), serverPath(folder),
                             QStringLiteral("--out"), serverPath(manifestPath)};
    for (const QString &pattern : resPatterns)
        arguments << QStringLiteral("--res") << pattern;
    for (const QString &pattern : checkPatterns)
        arguments << QStringLiteral("--check") << pattern;
    QProcess builder;
#ifdef Q_OS_WIN
    // Under wine the end of a native child is not seen: the manifest is
    // renamed into place when complete, so its appearance is the end.
    QFile::remove(manifestPath);
    builder.start(clientPath(QStringLiteral(KESTREL_PYTHON3)), arguments);
    QDeadlineTimer deadline(patience::ms());
    while (!QFileInfo::exists(manifestPath) && !deadline.hasExpired())
        QThread::msleep(20);
    if (!QFileInfo::exists(manifestPath)) {
        m_error = QStringLiteral("manifest not built: ") + QString::fromUtf8(builder.readAllStandardError());
        // Killed in both outcomes: once the manifest exists the builder is done, even though its
        // exit is not observed.
        builder.kill();
        return false;
    }
    builder.kill();
    builder.waitForFinished(1000);
#else
    builder.start(clientPath(QStringLiteral(KESTREL_PYTHON3)), arguments);
    // Needs a normal exit with code 0 within the suite's patience; otherwise the builder's error
    // output becomes m_error.
    if (!builder.waitForFinished(patience::ms()) || builder.exitStatus() != QProcess::NormalExit ||
        builder.exitCode() != 0) {
        m_error = QStringLiteral("manifest not built: ") + QString::fromUtf8(builder.readAllStandardError());
        return false;
    }
#endif
    return true;
}

bool ContentServer::post(const QByteArray &path, const QByteArray &body)
{
    bool ok = false;
    // Success is exactly a 200 answer; the body is discarded.
    control("POST", path, body, &ok);
    return ok;
}

QByteArray ContentServer::control(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                                  bool *ok) const
{
    if (ok)
        *ok = false;
    // Zero before start() or after stop(), which fails the call without trying to connect.
    const int controlPort = m_ports.value(QStringLiteral("control")).toInt();
    if (controlPort == 0) {
        m_error = QStringLiteral("server not running");
        return QByteArray();
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(controlPort));
    if (!socket.waitForConnected(patience::ms())) {
        m_error = QStringLiteral("control endpoint: ") + socket.errorString();
        return QByteArray();
    }
    // Content-Length is always sent, as 0 for an empty body.
    socket.write(method + ' ' + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket.waitForBytesWritten(patience::ms());
    // HTTP/1.0: the answer ends when the server closes.
    QByteArray answer;
    // Reads until no data arrives within the patience period and nothing is buffered, which
    // normally means the server has closed.
    while (socket.waitForReadyRead(patience::ms()) || socket.bytesAvailable() > 0)
        answer += socket.readAll();
    answer += socket.readAll();

    const int split = answer.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    // Success needs the header/body separator and a status field of "200", e.g. "HTTP/1.0 200 OK"
    // splits into three fields with "200" second.
    const bool good = split >= 0 && statusLine.size() >= 2 && statusLine.at(1) == "200";
    if (!good)
        m_error = QStringLiteral("control endpoint answered: ") + QString::fromUtf8(answer.left(200));
    if (ok)
        *ok = good;
    // The body after the separator is returned even for a non-200 answer; without a separator the
    // result is empty.
    return split >= 0 ? answer.mid(split + 4) : QByteArray();
}
