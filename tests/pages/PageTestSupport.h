#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>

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

inline QString operator""_q(const char *text, size_t size)
{
    return QString::fromUtf8(text, int(size));
}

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

template <class T> T *child(QWidget *parent, const QString &name)
{
    return parent->findChild<T *>(name);
}
