#include "Ui_donate.h"

#include "PageFrame.h"

#include <QFont>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

Ui_donate::~Ui_donate()
{
    delete font;
}

void Ui_donate::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("kestrel_donate"));
    font = new QFont(PageFrame::fontFamily());

    main_box = PageFrame::create<QLabel>(page, QStringLiteral("main_box"), QRect());
    navigation = PageFrame::createNavigation(page, *font);
    static const std::array<QString, 3> pictures = {QStringLiteral("setting"), QStringLiteral("minimize"),
                                                    QStringLiteral("close")};
    for (int i = 0; i < 3; ++i)
        context[i] = PageFrame::createTitleButton(page, i, pictures[i], PageFrame::designScale(580 + 20 * i), 108);

    // The title buttons work through their own signals and are not watched.
    main_box->installEventFilter(page);
    for (QLabel *label : navigation)
        label->installEventFilter(page);

    retranslateUi(page);
    QMetaObject::connectSlotsByName(page);
}

void Ui_donate::retranslateUi(QWidget *)
{
    for (int i = 0; i < 4; ++i)
        navigation[i]->setText(PageFrame::navigationTexts()[i]);
}
