#pragma once

// Shared by the worker suites: log capture across threads and the request
// log of one address.

#include "ContentServer.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// Test texts are QStrings: "text"_q.
inline QString operator""_q(const char *text, size_t size)
{
    return QString::fromUtf8(text, int(size));
}

// Every log message of every thread while it exists; messages still reach
// the previous handler.
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker locker(&mutex());
        instance() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker locker(&mutex());
        instance() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    int count(const QString &line) const
    {
        QMutexLocker locker(&mutex());
        return m_lines.count(line);
    }
    void clear()
    {
        QMutexLocker locker(&mutex());
        m_lines.clear();
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static LogCapture *&instance()
    {
        static LogCapture *p = nullptr;
        return p;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker locker(&mutex());
            if (LogCapture *self = instance()) {
                self->m_lines << message;
                previous = self->m_previous;
            }
        }
        if (previous)
            previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// Requests the server received for one path of one host, on either scheme
// unless one is given. A `path` with a query is compared with the raw target.
inline int requestCount(const ContentServer &server, const QString &host, const QString &path,
                        const QString &scheme = QString())
{
    int n = 0;
    for (const ContentServer::Request &request : server.requests(host)) {
        const QString target = request.line.section(QLatin1Char(' '), 1, 1);
        if ((request.path == path || target == path) && (scheme.isEmpty() || request.scheme == scheme))
            ++n;
    }
    return n;
}
