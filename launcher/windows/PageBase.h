#pragma once

#include <QWidget>
#include <QtGlobal>

// What the main window asks of each of its pages: the look of the selected
// project, the page change and the title buttons.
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
};
