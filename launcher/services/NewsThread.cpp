/*
 * Fetches news items for each project and caches the delivered ones for the whole run. toUpdate
 * serves a cached item at once; otherwise it fetches the project's news document, then the image
 * of the entry at the index, stores the item under m_cacheLock and emits finished. A failed fetch
 * goes to retry, which calls toUpdate again later. newsUrl reads the same cache from the GUI
 * thread, so each read and write of m_news holds the lock.
 */
#include "NewsThread.h"

#include "HostSettings.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// Projects with newsPosts serve an object whose "posts" key holds the list; the others serve a
// bare array. A document that does not parse gives an empty array.
QJsonArray newsItems(qint8 game, const QByteArray &document)
{
    const QJsonDocument json = QJsonDocument::fromJson(document);
    if (Project::services(game).newsPosts)
        return json.object().value(QLatin1String("posts")).toArray();
    return json.array();
}

} // namespace

NewsThread::NewsThread(int retryInterval) : m_retryInterval(retryInterval)
{
    for (int project = 0; project < Project::count; ++project)
        m_urls[project] = Project::url(Project::services(project).news);
}

QString NewsThread::newsUrl(quint8 game, quint8 index) const
{
    if (!Project::isValid(game) || index >= items)
        return {};
    QMutexLocker locker(&m_cacheLock);
    return m_news[game][index].url;
}

void NewsThread::toUpdate(qint8 game, qint8 news_index)
{
    if (!Project::isValid(game) || news_index < 0 || news_index >= items)
        return;

    NewsInfo item;
    {
        QMutexLocker locker(&m_cacheLock);
        item = m_news[game][news_index];
    }
    // A non-empty title marks a cached item, which is sent again without any network request.
    if (!item.title.isEmpty()) {
        emit finished(item.title, item.text, item.image, game, news_index);
        return;
    }

    QByteArray document;
    if (!fetch(QUrl(m_urls[game], QUrl::TolerantMode), document)) {
        retry(game, news_index, "[news] json read error or connection fell off");
        return;
    }

    // An index past the end of the list gives an empty object, so every field below reads as an
    // empty string.
    const QJsonObject entry = newsItems(game, document).at(news_index).toObject();
    const QString imageKey = Project::services(game).newsPosts ? QStringLiteral("image_url") : QStringLiteral("image");
    QByteArray image;
    if (!fetch(QUrl(entry.value(imageKey).toString(), QUrl::TolerantMode), image)) {
        retry(game, news_index, "[news] connection fell off");
        return;
    }

    // The lock is not held during either fetch, so newsUrl never waits on the network. The item is
    // stored only after both fetches succeed.
    item.url = entry.value(QLatin1String("url")).toString();
    item.title = entry.value(QLatin1String("title")).toString();
    item.text = entry.value(QLatin1String("clear_text")).toString();
    item.image = image;
    {
        QMutexLocker locker(&m_cacheLock);
        m_news[game][news_index] = item;
    }
    emit finished(item.title, item.text, item.image, game, news_index);
}

void NewsThread::retry(qint8 game, qint8 index, const char *reason)
{
    if (isShuttingDown())
        return;
    qDebug() << reason;
    // A child of the worker, and deleted in the worker's thread when that
    // ends, so that a pending repetition neither fires nor outlives it.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(QThread::currentThread(), &QThread::finished, timer, &QObject::deleteLater);
    // The timer deletes itself after firing. Shut-down is checked again because the worker may
    // have begun stopping after the repeat was scheduled.
    connect(timer, &QTimer::timeout, this, [this, timer, game, index] {
        timer->deleteLater();
        if (!isShuttingDown())
            toUpdate(game, index);
    });
    timer->start(m_retryInterval);
}
