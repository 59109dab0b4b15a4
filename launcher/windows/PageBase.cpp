#include "PageBase.h"

#include "FormKit.h"
#include "MessageHost.h"

#include <QEvent>

void PageBase::watchPress(QObject *widget, Press onPress)
{
    m_watched[widget].press = std::move(onPress);
}

void PageBase::watchHover(QObject *widget, Hover onHover)
{
    m_watched[widget].hover = std::move(onHover);
}

void PageBase::watchDrag(QObject *widget)
{
    m_watched[widget].drag = true;
}

bool PageBase::eventFilter(QObject *watched, QEvent *event)
{
    const auto found = m_watched.constFind(watched);
    const Watch *watch = found == m_watched.cend() ? nullptr : &found.value();
    MessageHost *host = messageHost();
    const QEvent::Type type = event->type();

    if (watch && watch->hover && (type == QEvent::Enter || type == QEvent::Leave)) {
        if (host)
            host->hoverChanged(watched, type == QEvent::Enter, watch->hover);
        else
            watch->hover(type == QEvent::Enter);
    }
    if (host && host->messageBoxOpen())
        return QWidget::eventFilter(watched, event);

    if (FormKit::recordPress(event, m_pressPos)) {
        if (watch && watch->press)
            watch->press();
    } else if (type == QEvent::MouseMove) {
        if (watch && watch->drag)
            FormKit::dragWindow(watched, event, m_pressPos);
    } else if (type == QEvent::WindowActivate && m_focusOnActivation) {
        setFocus(Qt::OtherFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void PageBase::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    FormKit::leaveWidgetsOffThePointer(this);
}
