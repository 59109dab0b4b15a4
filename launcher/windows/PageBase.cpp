/*
 * Passes each event a page filters to its watched-widget handlers, together with its press point
 * and message host, and never consumes it.
 */
#include "PageBase.h"

#include "FormKit.h"

#include <QEvent>

bool PageBase::eventFilter(QObject *watched, QEvent *event)
{
    m_watched.filter(watched, event, m_pressPos, messageHost());
    return QWidget::eventFilter(watched, event);
}

void PageBase::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    FormKit::leaveWidgetsOffThePointer(this);
}
