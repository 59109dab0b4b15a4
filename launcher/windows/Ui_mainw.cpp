#include "Ui_mainw.h"

#include "PageFrame.h"

#include <QFont>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

namespace {

const std::array<QString, 3> &contextPictures()
{
    static const std::array<QString, 3> pictures = {QStringLiteral("setting"), QStringLiteral("minimize"),
                                                    QStringLiteral("close")};
    return pictures;
}

} // namespace

Ui_mainw::~Ui_mainw()
{
    delete font;
}

void Ui_mainw::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("program_updater"));
    font = new QFont(PageFrame::fontFamily());

    box = PageFrame::create<QLabel>(page, QStringLiteral("box"), QRect());
    logo = PageFrame::create<QPushButton>(
        page, QStringLiteral("logo"), QRect(72, 90, 61, 61),
        QStringLiteral("border-image: url(:/mainwindow/recource/mainwindow/img/kestrel_logo.png)"));
    for (int i = 0; i < 3; ++i)
        context[i] =
            PageFrame::createTitleButton(page, i, contextPictures()[i], PageFrame::designScale(580 + 20 * i), 108);
    navigation = PageFrame::createNavigation(page, *font);

    installEventFilters(page);
    retranslateUi(page);
    QMetaObject::connectSlotsByName(page);
}

void Ui_mainw::installEventFilters(QWidget *page)
{
    logo->installEventFilter(page);
    box->installEventFilter(page);
    for (QPushButton *button : context)
        button->installEventFilter(page);
    for (QLabel *label : navigation)
        label->installEventFilter(page);
}

void Ui_mainw::retranslateUi(QWidget *)
{
    for (int i = 0; i < 4; ++i)
        navigation[i]->setText(PageFrame::navigationTexts()[i]);
    logo->setToolTip(QStringLiteral("Выбрать другую игру"));
}
