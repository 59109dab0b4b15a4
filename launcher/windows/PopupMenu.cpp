#include "PopupMenu.h"

#include "FormKit.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <cmath>

void PopupMenu::setButton(QWidget *button)
{
    m_button = button;
}

void PopupMenu::showEvent(QShowEvent *event)
{
    QMenu::showEvent(event);
    if (!m_button)
        return;
    const QPoint at = pos();
    move(at.x(), static_cast<int>(std::trunc(at.y() - 0.25 * m_button->height())));
}

void PopupMenu::hideEvent(QHideEvent *event)
{
    QMenu::hideEvent(event);
    // Once the toolkit has ended the popup and what closed it has run.
    QTimer::singleShot(0, this, &PopupMenu::settlePointer);
}

// While the menu is open the toolkit hands it every mouse event, so the
// widget that was under the pointer when it opened (its button) still counts
// as under it, and the toolkit's next crossing starts from the menu: that
// widget never gets its Leave. Only a window system that reports a crossing
// when the menu lets the pointer go (X11 does) puts it right; Windows
// reports none after a close by the keyboard. So the crossing is made here:
// a widget the pointer is not on is left, and the widget under the pointer
// becomes the one the toolkit leaves next, by a move where the pointer is.
void PopupMenu::settlePointer()
{
    QWidget *owner = parentWidget();
    if (!owner || isVisible() || QApplication::activePopupWidget())
        return;
    QWidget *window = owner->window();
    FormKit::leaveWidgetsOffThePointer(window);

    // A held button is the toolkit's to follow: its release crosses by itself.
    const QPoint pointer = QCursor::pos();
    QWidget *under = QApplication::widgetAt(pointer);
    QWindow *handle = window->windowHandle();
    if (!handle || !under || under->window() != window || QApplication::mouseButtons() != Qt::NoButton)
        return;
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(pointer), pointer, Qt::NoButton, Qt::NoButton,
                     QApplication::keyboardModifiers());
    QCoreApplication::sendEvent(handle, &move);
}
