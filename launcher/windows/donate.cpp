#include "donate.h"

#include "GameManager.h"
#include "PageFrame.h"
#include "Ui_donate.h"

#include <QLabel>
#include <QPushButton>

donate::donate(GameManager *gm, QWidget *parent) : QWidget(parent), ui(new Ui_donate)
{
    ui->setupUi(this);
    m_gameManager = gm;
    buttonService();
}

donate::~donate()
{
    delete ui;
}

QWidget *donate::messageAnchor() const
{
    return ui->main_box;
}

void donate::buttonService()
{
    for (int i = 0; i < 3; ++i)
        connect(ui->context[i], &QPushButton::pressed, this, [this, i] { onTitleButton(i); });
}

void donate::setupDesign(qint8 game)
{
    if (game < 0 || game > 3)
        return;
    PageFrame::setPageBackground(ui->main_box, game);
}

void donate::onPageOpened(int page)
{
    if (page != 0)
        return;
}

void donate::setServerName(const QString &) {}

void donate::showShopInfo(const ShopInfo &) {}

void donate::showBonusFactor(const ServerInfo &) {}

void donate::onTitleButton(int index)
{
    if (index == 0)
        emit usetting();
    else if (index == 2)
        emit uclose();
    else
        emit uminimize();
}

bool donate::eventFilter(QObject *watched, QEvent *event)
{
    if (messageBoxOpen())
        return QWidget::eventFilter(watched, event);

    const QString name = watched->objectName();
    if (PageFrame::recordPress(event, m_pressPos)) {
        if (name == ui->navigation[0]->objectName())
            emit openmain();
    } else if (name == ui->main_box->objectName()) {
        PageFrame::dragWindow(watched, event, m_pressPos);
    }
    return QWidget::eventFilter(watched, event);
}
