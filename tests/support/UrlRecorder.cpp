#include "UrlRecorder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace {

// Each of these schemes is routed to open, so any address handed to QDesktopServices directly
// lands in m_bypassed.
const char *const schemes[] = {"http", "https", "file", "ftp", "javascript", "mailto", "data"};

// A folder that every user reaches, whatever TMPDIR is: elevated, the
// launcher starts the opener as the user who asked for it.
QString sharedTemplate()
{
#ifdef Q_OS_WIN
    return QDir::tempPath() + QStringLiteral("/kestrel-opener-XXXXXX");
#else
    return QStringLiteral("/tmp/kestrel-opener-XXXXXX");
#endif
}

} // namespace

UrlRecorder::UrlRecorder() : m_folder(sharedTemplate()), m_log(m_folder.filePath(QStringLiteral("open-log.txt")))
{
    // Only the owner may write, while group and others may read and enter or run, so another user
    // can execute the copied opener.
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QString opener = m_folder.filePath(QFileInfo(QStringLiteral(STANDIN_OPENER_PATH)).fileName());
    if (!QFile::setPermissions(m_folder.path(), everyone) ||
        !QFile::copy(QStringLiteral(STANDIN_OPENER_PATH), opener) || !QFile::setPermissions(opener, everyone))
        qWarning("UrlRecorder: no opener that every user may run in %s", qPrintable(m_folder.path()));
    qputenv("KESTREL_OPEN_LOG", QFile::encodeName(m_log));
    qputenv("KESTREL_DESKTOP_OPENER", QFile::encodeName(opener));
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
            // A folder line's target is a local path. Any other line is parsed as an encoded
            // address in strict mode, so a malformed one gives an invalid URL.
            const QUrl url = fields[0] == "folder" ? QUrl::fromLocalFile(QFile::decodeName(fields[1]))
                                                   : QUrl::fromEncoded(fields[1], QUrl::StrictMode);
            opened.append({url, QString::fromUtf8(fields[2])});
        }
        file.close();
        // Removing the log means the next call sees only later opens.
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
