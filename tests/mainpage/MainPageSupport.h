#pragma once

#include "../windows-frame/TextFit.h"
#include "../windows-frame/WindowTestSupport.h"

#include "GameManager.h"
#include "PopupMenu.h"
#include "mainw.h"
#include "msgBox.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <memory>

inline QLabel *label(QWidget *page, const char *name)
{
    return child<QLabel>(page, name);
}

inline QAction *menuAction(QWidget *page, int index)
{
    return page->findChild<PopupMenu *>()->actions().at(index);
}

// The open message box's heading and lines, and whether each button shows.
struct BoxContent
{
    QString heading;
    QStringList lines;
    bool accept = false;
    bool cancel = false;
};

inline BoxContent boxContent(msgBox *box)
{
    BoxContent content;
    content.heading = box->findChild<QLabel *>(QStringLiteral("heading"))->text();
    for (int i = 0; i < 3; ++i) {
        const QString line = box->findChild<QLabel *>(QStringLiteral("act_%1").arg(i))->text();
        if (!line.isEmpty())
            content.lines << line;
    }
    content.accept = !box->findChild<QPushButton *>(QStringLiteral("accept"))->isHidden();
    content.cancel = !box->findChild<QPushButton *>(QStringLiteral("cancel"))->isHidden();
    return content;
}

// Answers the open box with its accept (true) or cancel (false) button,
// once its texts are seen to fit.
inline void answerBox(msgBox *box, bool accept)
{
    QCOMPARE(cutTexts(box), QStringList());
    leftPress(box->findChild<QPushButton *>(accept ? QStringLiteral("accept") : QStringLiteral("cancel")));
    QCoreApplication::processEvents();
}

// Every address the launcher opens in the browser, for the schemes it may
// open and for a few it must never open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder()
    {
        for (const char *scheme : {"http", "https", "file", "ftp", "javascript", "mailto", "data"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "onUrl");
    }
    QList<QUrl> take()
    {
        QList<QUrl> urls;
        urls.swap(m_urls);
        return urls;
    }

public slots:
    void onUrl(const QUrl &url) { m_urls << url; }

private:
    QList<QUrl> m_urls;
};

// One status element of the server list.
inline QJsonObject server(const QString &name, int online, int maxplayers, int number, int port = 7777,
                          const QString &ip = QStringLiteral("127.0.0.1"))
{
    return QJsonObject{
        {QStringLiteral("name"), name}, {QStringLiteral("online"), online}, {QStringLiteral("maxplayers"), maxplayers},
        {QStringLiteral("ip"), ip},     {QStringLiteral("port"), port},     {QStringLiteral("number"), number}};
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
