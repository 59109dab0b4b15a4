#include "Ui_setting.h"

#include "PageFrame.h"

#include <QFont>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

Ui_setting::~Ui_setting()
{
    delete font;
}

void Ui_setting::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("kestrel_setting"));
    font = new QFont(PageFrame::fontFamily());

    box = PageFrame::create<QLabel>(page, QStringLiteral("box"), QRect());
    static const std::array<QString, 2> pictures = {QStringLiteral("minimize"), QStringLiteral("close")};
    for (int i = 0; i < 2; ++i)
        context[i] = PageFrame::createTitleButton(page, i, pictures[i], PageFrame::designScale(600 + 20 * i), 108);
    back = PageFrame::create<QLabel>(page, QStringLiteral("back"), QRect(96, 114, 72, 24),
                                     QStringLiteral("QLabel:hover { color: lightblue } QLabel { color: white; }"));
    font->setPixelSize(16);
    back->setFont(*font);
    back->setAlignment(Qt::AlignHCenter);

    for (QWidget *widget : {static_cast<QWidget *>(box), static_cast<QWidget *>(back),
                            static_cast<QWidget *>(context[0]), static_cast<QWidget *>(context[1])})
        widget->installEventFilter(page);

    retranslateUi(page);
    QMetaObject::connectSlotsByName(page);
}

void Ui_setting::retranslateUi(QWidget *)
{
    back->setText(QStringLiteral("← Назад"));
}
