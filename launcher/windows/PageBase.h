#pragma once

#include "WatchedWidgets.h"

#include <QPoint>
#include <QWidget>
#include <QtGlobal>

#include <utility>

class MessageHost;

// What the main window asks of each of its pages: the look of the selected
// project, the page change and the title buttons; and the one event filter
// of every page, through which the page reacts to the widgets it watches.
class PageBase : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Restyles the page for project game; outside the projects nothing
    // changes. A page that looks alike for every project keeps this one.
    virtual void setupDesign(qint8) {}
    // After every page change, with the new page number; a page acts only
    // for its own.
    virtual void onPageOpened(int page) = 0;

signals:
    void uminimize();
    void uclose();

protected:
    using Press = WatchedWidgets::Press;
    using Hover = WatchedWidgets::Hover;

    // What the page does with a widget its form set it to watch, declared
    // once in its constructor (WatchedWidgets says how each is handled).
    void watchPress(QObject *widget, Press onPress) { m_watched.press(widget, std::move(onPress)); }
    void watchHover(QObject *widget, Hover onHover) { m_watched.hover(widget, std::move(onHover)); }
    void watchDrag(QObject *widget) { m_watched.drag(widget); }
    // The page takes the focus when its window is activated.
    void focusOnActivation() { m_watched.focusOnActivation(this); }

    // The page's message boxes, none by default. While one is open, the
    // page reacts to nothing it watches but brings the box to the front;
    // hover effects wait for the box to close.
    virtual MessageHost *messageHost() { return nullptr; }

    // Never consumes an event: the watched widget still receives it.
    bool eventFilter(QObject *watched, QEvent *event) final;
    // The pointer came onto the page from elsewhere (a closed menu, or the
    // window's Enter after the window system had it leave): a widget that
    // still counts as under it but is not is left now.
    void enterEvent(QEvent *event) override;

    QPoint m_pressPos;

private:
    WatchedWidgets m_watched{this};
};
