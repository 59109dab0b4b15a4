#pragma once

// Shared by the worker suites: log capture across threads and the request
// log of one address.

#include "ContentServer.h"
#include "LogCapture.h"

#include <QStringList>

// Test texts are QStrings: "text"_q.
inline QString operator""_q(const char *text, size_t size)
{
    return QString::fromUtf8(text, int(size));
}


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
