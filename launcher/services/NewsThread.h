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
    static constexpr int defaultRetryLimit = 30;

    // A failed request is repeated after `retryInterval` ms, at most
    // `retryLimit` times in a row.
    explicit NewsThread(int retryInterval = defaultRetryInterval, int retryLimit = defaultRetryLimit);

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
    void request(qint8 game, qint8 index, int retriesLeft);
    // Logs the failure and schedules the next repetition unless the chain is used up.
    void retry(qint8 game, qint8 index, int retriesLeft, const char *reason);

    std::array<QString, Project::count> m_urls;
    std::array<std::array<NewsInfo, items>, Project::count> m_news;
    mutable QMutex m_cacheLock;
    int m_retryInterval;
    int m_retryLimit;
};
