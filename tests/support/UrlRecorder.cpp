#include "UrlRecorder.h"

#include <QDesktopServices>
#include <QFile>
#include <QString>

namespace {

const char *const schemes[] = {"http", "https", "file", "ftp", "javascript", "mailto", "data"};

} // namespace

UrlRecorder::UrlRecorder() : m_log(m_folder.filePath(QStringLiteral("open-log.txt")))
{
    qputenv("KESTREL_OPEN_LOG", QFile::encodeName(m_log));
    qputenv("KESTREL_DESKTOP_OPENER", QFile::encodeName(QStringLiteral(STANDIN_OPENER_PATH)));
    for (const char *scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const char *scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    qunsetenv("KESTREL_OPEN_LOG");
    qunsetenv("KESTREL_DESKTOP_OPENER");
}

QList<UrlRecorder::Opened> UrlRecorder::takeOpened()
{
    QList<Opened> opened;
    QFile file(m_log);
    if (file.open(QIODevice::ReadOnly)) {
        // "page|folder<TAB>target<TAB>rights", one line an open.
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 3)
                continue;
            const QUrl url = fields[0] == "folder" ? QUrl::fromLocalFile(QFile::decodeName(fields[1]))
                                                   : QUrl::fromEncoded(fields[1], QUrl::StrictMode);
            opened.append({url, QString::fromUtf8(fields[2])});
        }
        file.close();
        file.remove();
    }
    for (const QUrl &url : qAsConst(m_bypassed))
        opened.append({QUrl(QStringLiteral("bypassed:") + url.toString()), QString()});
    m_bypassed.clear();
    return opened;
}

QList<QUrl> UrlRecorder::take()
{
    QList<QUrl> urls;
    for (const Opened &o : takeOpened())
        urls << o.url;
    return urls;
}

QStringList UrlRecorder::takeRights()
{
    QStringList rights;
    for (const Opened &o : takeOpened())
        rights << o.rights;
    return rights;
}

void UrlRecorder::open(const QUrl &url)
{
    m_bypassed << url;
}
