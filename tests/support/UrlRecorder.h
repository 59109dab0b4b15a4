#pragma once

#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

// Every page and folder the launcher hands to the player's desktop, read from
// the platform layer's open log; the opener it starts is a stand-in that
// opens nothing. An address handed to the toolkit's own opener instead, past
// the platform layer, is caught as well and shows up as "bypassed:" followed
// by it, so that no comparison passes.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder();
    ~UrlRecorder() override;
    // What was opened since the last call: web pages as their address,
    // folders as their local-file address.
    QList<QUrl> take();
    // The rights of each open since the last call ("own", "invoking user").
    QStringList takeRights();

public slots:
    void open(const QUrl &url);

private:
    struct Opened
    {
        QUrl url;
        QString rights;
    };
    QList<Opened> takeOpened();

    QTemporaryDir m_folder;
    QString m_log;
    QList<QUrl> m_bypassed;
};
