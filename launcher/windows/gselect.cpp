#include "gselect.h"

#include "GameManager.h"
#include "PageFrame.h"
#include "Ui_gselect.h"

gselect::gselect(GameManager *gm, QWidget *parent) : QWidget(parent), ui(new Ui_gselect), m_gameManager(gm)
{
    ui->setupUi(this);
}

gselect::~gselect()
{
    delete ui;
}

void gselect::onPageOpened(int page)
{
    if (page != 1)
        return;
}

void gselect::showOnline(const ProjectInfo &info)
{
    m_info = info;
}

bool gselect::eventFilter(QObject *watched, QEvent *event)
{
    PageFrame::recordPress(event, m_pressPos);
    return QWidget::eventFilter(watched, event);
}
