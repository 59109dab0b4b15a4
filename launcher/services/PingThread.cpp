/*
 * Polls the status documents of the projects. toUpdate fetches one project's status up to s_passes
 * times, emits its "query" array, and starts a repeating timer that calls toUpdate again for the
 * last requested project. toStop and toDelete end that cycle. toAllOnline sums online and
 * maxplayers over the servers of every project and emits only when all projects were fetched in
 * the same pass. m_refresh and m_timer are shared by these slots: toStop clears m_refresh so that
 * a fetch in progress does not restart the timer, and toDelete nulls m_timer so that later calls
 * skip it.
 */
#include "PingThread.h"

#include "HostSettings.h"
#include "JsonInt.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// A body that does not parse, or has no "query" key, yields an empty array.
QJsonArray queryOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(QLatin1String("query")).toArray();
}

// Server numbers are outside input: the totals saturate instead of wrapping.
qint32 addClamped(qint32 sum, qint32 value)
{
    // The sum is taken in 64 bits and then clamped. For example, 2,147,483,000 plus 1,000 is
    // 2,147,484,000, which becomes 2,147,483,647 rather than a negative number.
    return static_cast<qint32>(std::clamp<qint64>(qint64(sum) + value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

} // namespace

PingThread::PingThread(int interval) : m_timer(new QTimer(this))
{
    // Both types travel in signals to other threads, so they must be registered for queued
    // connections.
    qRegisterMetaType<ProjectInfo>("ProjectInfo");
    qRegisterMetaType<qint8>("qint8");

    for (int project = 0; project < Project::count; ++project)
        m_urls[project] = Project::url(Project::services(project).status);

    m_timer->setInterval(interval);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &PingThread::refreshOnTimer);
}

void PingThread::startRefresh()
{
    if (m_timer && m_refresh && !isShuttingDown())
        m_timer->start();
}

void PingThread::toUpdate(qint8 game)
{
    if (!Project::isValid(game)) {
        qDebug() << "[ping] unknown project" << game;
        return;
    }
    // m_game is kept for the timer's repeats. m_refresh lets startRefresh arm the timer unless
    // toStop runs in the meantime.
    m_game = game;
    m_refresh = true;
    for (int pass = 0; pass < s_passes; ++pass) {
        QByteArray body;
        const bool ok = fetch(QUrl(m_urls[game], QUrl::TolerantMode), body);
        // A wait ended by the shut-down says nothing about the document.
        if (isShuttingDown())
            return;
        if (!ok) {
            qDebug() << "[ping] json read error or connection fell off";
            continue;
        }
        startRefresh();
        emit finished(queryOf(body), game);
        return;
    }
    // When every pass fails, nothing is emitted, but the timer is still started so the next
    // interval tries again.
    startRefresh();
}

void PingThread::toAllOnline()
{
    for (int pass = 0; pass < s_passes; ++pass) {
        // A fresh total for each pass, so that sums from a failed pass are never carried into the
        // next one.
        ProjectInfo info;
        bool complete = true;
        for (int project = 0; project < Project::count; ++project) {
            QByteArray body;
            const bool ok = fetch(QUrl(m_urls[project], QUrl::TolerantMode), body);
            if (isShuttingDown())
                return;
            if (!ok) {
                qDebug() << "[ping all] failed to process the request. Trying again ";
                complete = false;
                // One failed project abandons the whole pass, and every project is fetched again.
                break;
            }
            for (const QJsonValue &server : queryOf(body)) {
                const QJsonObject object = server.toObject();
                info.online[project] =
                    addClamped(info.online[project], jsonInt32(object.value(QLatin1String("online"))));
                info.maxplayers[project] =
                    addClamped(info.maxplayers[project], jsonInt32(object.value(QLatin1String("maxplayers"))));
            }
        }
        if (complete) {
            emit finishedall(info);
            return;
        }
    }
}

void PingThread::toStop()
{
    // Also for a request that is waiting in its download now: when it ends,
    // it must not start the timer again.
    m_refresh = false;
    if (m_timer)
        m_timer->stop();
}

void PingThread::toDelete()
{
    if (!m_timer)
        return;
    // May run inside a refresh that this timer's timeout started.
    m_timer->stop();
    m_timer->deleteLater();
    // Nulled so that startRefresh and toStop skip a timer that is about to be deleted.
    m_timer = nullptr;
}

void PingThread::refreshOnTimer()
{
    if (!isShuttingDown())
        toUpdate(m_game);
}
