#include "UrlRecorder.h"

#include <QDesktopServices>
#include <QString>

namespace {

const char *const schemes[] = {"http", "https", "file", "ftp", "javascript", "mailto", "data"};

} // namespace

UrlRecorder::UrlRecorder()
{
    for (const char *scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const char *scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

QList<QUrl> UrlRecorder::take()
{
    QList<QUrl> urls;
    urls.swap(m_urls);
    return urls;
}

void UrlRecorder::open(const QUrl &url)
{
    m_urls << url;
}
