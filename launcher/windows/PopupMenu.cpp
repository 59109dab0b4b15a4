#include "PopupMenu.h"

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
