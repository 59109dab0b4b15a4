/*
 * Centres a window on the available area of the screen under its top-centre point, falls back to
 * the primary screen, and does nothing when there is no screen.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

void centerOnScreen(QWidget *window)
{
    const QPoint topCentre = window->mapToGlobal(QPoint(window->width() / 2, 0));
    QScreen *screen = QGuiApplication::screenAt(topCentre);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), screen->availableGeometry()));
}
