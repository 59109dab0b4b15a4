#pragma once

#include "FetchingWorker.h"
#include "Project.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <array>

// Fetches the news items of the main page, up to four per project, and keeps
// every delivered item for the rest of the run. Lives in a thread of its own.
class NewsThread : public FetchingWorker
{
    Q_OBJECT

public:
    struct NewsInfo
    {
        QString url;
        QString title; // an entry is cached exactly when this is not empty
        QString text;
        QByteArray image;
    };

    static constexpr int items = 4;
    static constexpr int defaultRetryInterval = 60000;

    // A failed request is repeated after `retryInterval` ms, each failure
    // once, for as long as the worker runs.
    explicit NewsThread(int retryInterval = defaultRetryInterval);

    // Called directly from the GUI thread: the link of a delivered item, or
    // an empty string.
    QString newsUrl(quint8 game, quint8 index) const;

signals:
    // `game` and `index` name the item, so that a late answer for an item
    // that is no longer shown can be dropped.
    void finished(QString title, QString text, QByteArray image, qint8 game, qint8 index);

public slots:
    void toUpdate(qint8 game, qint8 news_index);

private:
    // Logs the failure and schedules its repetition.
    void retry(qint8 game, qint8 index, const char *reason);

    std::array<QString, Project::count> m_urls;
    std::array<std::array<NewsInfo, items>, Project::count> m_news;
    mutable QMutex m_cacheLock;
    int m_retryInterval;
};
