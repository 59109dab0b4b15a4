/*
 * Keeps a record for each watched widget holding its press, hover and drag reactions. The owner
 * fills these records by declaring them, and filter reads them on every event that the owner's
 * event filter passes in. All declarations go through watch, which creates the record. In
 * test-hook builds, watch first sends the widget a private event and fails at once unless the
 * owner's filter reports seeing it. filter runs hover reactions, through the message host when
 * there is one. It then does nothing more while a box is open; otherwise it dispatches a press, a
 * drag or focus on activation.
 */
#include "WatchedWidgets.h"

#include "FormKit.h"
#include "MessageHost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

#ifdef KESTREL_TEST_HOOKS
// Sent to a widget at its first declaration: only the filters it has see it.
QEvent::Type filterQuestion()
{
    // Registers the type once, on the first call, so every question and the check in filter
    // compare against the same value.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
#endif

} // namespace

WatchedWidgets::Watch &WatchedWidgets::watch(QObject *widget)
{
#ifdef KESTREL_TEST_HOOKS
    // Asks only the first time a widget is declared; later declarations for the same widget reuse
    // its entry without asking again.
    if (!m_watched.contains(widget)) {
        m_asked = widget;
        m_filtered = false;
        QEvent question(filterQuestion());
        // sendEvent delivers the event synchronously, so any filter on the widget has run and set
        // m_filtered before it returns.
        QCoreApplication::sendEvent(widget, &question);
        m_asked = nullptr;
        if (!m_filtered)
            qFatal("[windows] %s watches %s \"%s\", which its form did not give the event filter",
                   m_owner->metaObject()->className(), widget->metaObject()->className(),
                   widget->objectName().toUtf8().constData());
    }
#endif
    return m_watched[widget];
}

void WatchedWidgets::press(QObject *widget, Press onPress)
{
    watch(widget).press = std::move(onPress);
}

void WatchedWidgets::hover(QObject *widget, Hover onHover)
{
    watch(widget).hover = std::move(onHover);
}

void WatchedWidgets::drag(QObject *widget)
{
    watch(widget).drag = true;
}

void WatchedWidgets::filter(QObject *watched, QEvent *event, QPoint &pressPos, MessageHost *host)
{
    const QEvent::Type type = event->type();
#ifdef KESTREL_TEST_HOOKS
    if (type == filterQuestion()) {
        // Returns at once, so the question reaches none of the event handling below.
        m_filtered = m_filtered || watched == m_asked;
        return;
    }
#endif
    const auto found = m_watched.constFind(watched);
    const Watch *entry = found == m_watched.cend() ? nullptr : &found.value();

    // Handles hover before the message-box check, so Enter and Leave are not lost while a box is
    // open; with a host, the host decides when the callback runs.
    if (entry && entry->hover && (type == QEvent::Enter || type == QEvent::Leave)) {
        if (host)
            host->hoverChanged(watched, type == QEvent::Enter, entry->hover);
        else
            entry->hover(type == QEvent::Enter);
    }
    if (host && host->messageBoxOpen())
        return;

    // Records a left press into pressPos before its reaction runs, so a later MouseMove drag
    // measures from that point.
    if (FormKit::recordPress(event, pressPos)) {
        if (entry && entry->press)
            entry->press();
    } else if (type == QEvent::MouseMove) {
        if (entry && entry->drag)
            FormKit::dragWindow(watched, event, pressPos);
    } else if (type == QEvent::WindowActivate && m_focusTarget) {
        m_focusTarget->setFocus(Qt::OtherFocusReason);
    }
}
