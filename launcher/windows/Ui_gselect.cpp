#include "Ui_gselect.h"

#include "PageFrame.h"

#include <QFont>
#include <QMetaObject>
#include <QWidget>

Ui_gselect::~Ui_gselect()
{
    delete font;
}

void Ui_gselect::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("kestrel_gselect"));
    font = new QFont(PageFrame::fontFamily());
    QMetaObject::connectSlotsByName(page);
}
