#include "setting.h"

#include "GameManager.h"
#include "PageFrame.h"
#include "Ui_setting.h"

#include <QLabel>
#include <QPushButton>

setting::setting(GameManager *gm, QWidget *parent) : QWidget(parent), ui(new Ui_setting)
{
    ui->setupUi(this);
    m_gameManager = gm;
    buttonService();
}

setting::~setting()
{
    delete ui;
}

QWidget *setting::messageAnchor() const
{
    return ui->box;
}

void setting::buttonService()
{
    for (int i = 0; i < 2; ++i)
        connect(ui->context[i], &QPushButton::pressed, this, [this, i] { onTitleButton(i); });
}

void setting::setupDesign(qint8 game)
{
    if (game < 0 || game > 3)
        return;
    PageFrame::setPageBackground(ui->box, game);
}

void setting::onPageOpened(int page)
{
    if (page != 3)
        return;
}

void setting::onTitleButton(int index)
{
    if (index == 1)
        emit uclose();
    else
        emit uminimize();
}

bool setting::eventFilter(QObject *watched, QEvent *event)
{
    if (messageBoxOpen())
        return QWidget::eventFilter(watched, event);

    const QString name = watched->objectName();
    if (PageFrame::recordPress(event, m_pressPos)) {
        if (name == ui->back->objectName())
            emit openback();
    } else if (name == ui->box->objectName()) {
        PageFrame::dragWindow(watched, event, m_pressPos);
    }
    return QWidget::eventFilter(watched, event);
}
