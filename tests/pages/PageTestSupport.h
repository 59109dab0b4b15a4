#pragma once

#include "TestText.h"
#include "TextFit.h"
#include "WindowTestSupport.h"
#include "msgBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <QtTest>

// Every address that the launcher hands to the browser or the file manager,
// instead of opening it.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder()
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~UrlRecorder() override
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> take()
    {
        QList<QUrl> urls;
        urls.swap(m_urls);
        return urls;
    }

public slots:
    void open(const QUrl &url) { m_urls << url; }

private:
    QList<QUrl> m_urls;
};

// Types text of any script, one key press per character, as a keyboard sends it (QTest's key
// helpers know only ASCII).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const uint codePoint : text.toUcs4()) {
        const QString c = QString::fromUcs4(&codePoint, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, c);
        QApplication::sendEvent(widget, &release);
    }
}

// The open message box's heading, subtitle and lines, after which it is
// accepted; empty when none is open. Its texts must fit.
inline QStringList answerBox()
{
    msgBox *box = visibleTopLevel<msgBox>();
    if (!box)
        return {};
    const QStringList cut = cutTexts(box);
    QTest::qVerify(cut.isEmpty(), "cutTexts(box).isEmpty()", qPrintable(cut.join(QLatin1Char('\n'))), __FILE__,
                   __LINE__);
    QStringList lines{box->findChild<QLabel *>(QStringLiteral("heading"))->text(),
                      box->findChild<QLabel *>(QStringLiteral("subtitle"))->text()};
    for (int i = 0; i < 3; ++i) {
        const QString line = box->findChild<QLabel *>(QStringLiteral("act_%1").arg(i))->text();
        if (!line.isEmpty())
            lines << line;
    }
    QTest::mousePress(box->findChild<QPushButton *>(QStringLiteral("accept")), Qt::LeftButton);
    QTest::qWait(20);
    return lines;
}
