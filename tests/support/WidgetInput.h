#pragma once

#include "LogCapture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

// Mouse and hover events sent through the widget's event filters, with the
// held buttons given exactly (QTest's helpers guess them).
inline void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void leftPress(QWidget *widget, const QPoint &pos = QPoint(5, 5))
{
    sendMouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

inline void sendEnter(QWidget *widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(widget->mapToGlobal(QPoint(1, 1))));
    QApplication::sendEvent(widget, &event);
}

inline void sendLeave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// The pointer as the window system reports it: moved with the cursor
// (QTest::mouseMove on a widget), and the left button pressed and released
// in the window where the cursor is, so that the toolkit routes them as the
// player's, to an open menu first.
inline void pressAtCursor(QWindow *window)
{
    QTest::mousePress(window, Qt::LeftButton, {}, window->mapFromGlobal(QCursor::pos()));
}

inline void releaseAtCursor(QWindow *window)
{
    QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(QCursor::pos()));
}

// Lets go of a button that an earlier case pressed on a widget and never
// released: the toolkit counts it as held until then.
inline void releaseButtons(QWindow *window)
{
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        releaseAtCursor(window);
}

// The first visible top-level widget of that class, or null.
template <class T> T *visibleTopLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *match = qobject_cast<T *>(widget); match && match->isVisible())
            return match;
    }
    return nullptr;
}

template <class T> T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

template <class T> T *child(QWidget *parent, const QString &name)
{
    return parent->findChild<T *>(name);
}

// Reads the worker's own refresh timer in the worker's thread, after every
// call queued to it before: -1 when it has none, else whether it runs.
inline int workerTimerState(QObject *worker)
{
    int state = -1;
    QMetaObject::invokeMethod(
        worker,
        [worker, &state] {
            QTimer *timer = worker->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
            state = timer ? int(timer->isActive()) : -1;
        },
        Qt::BlockingQueuedConnection);
    return state;
}
