#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Every address the launcher hands to the browser or the file manager,
// instead of opening it: for the schemes it may open and for a few it must
// never open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> take();

public slots:
    void open(const QUrl &url);

private:
    QList<QUrl> m_urls;
};
