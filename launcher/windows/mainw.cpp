#include "mainw.h"

#include "GameManager.h"
#include "PageFrame.h"
#include "Ui_mainw.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr qint8 brookProject = 1;
constexpr qint8 gtavProject = 3;

QString mainImage(const QString &name)
{
    return QStringLiteral("border-image: url(:/mainwindow/recource/mainwindow/img/") + name + QStringLiteral(")");
}

} // namespace

mainw::mainw(GameManager *gm, QWidget *parent) : QWidget(parent), ui(new Ui_mainw)
{
    ui->setupUi(this);
    m_gameManager = gm;
    interactionService();
}

mainw::~mainw()
{
    delete ui;
}

QWidget *mainw::messageAnchor() const
{
    return ui->box;
}

void mainw::interactionService()
{
    connect(ui->logo, &QPushButton::pressed, this, &mainw::onLogoPressed);
    for (int i = 0; i < 3; ++i)
        connect(ui->context[i], &QPushButton::pressed, this, [this, i] { onTitleButton(i); });
}

void mainw::setupDesign(qint8 game)
{
    if (game < 0 || game > 3)
        return;
    static const QRect boxRects[4] = {
        {-48, -12, 961, 721}, {-48, -12, 961, 697}, {-13, -24, 853, 708}, {-48, -24, 960, 709}};
    static const char *const boxImages[4] = {"bg_main_kestrel.png", "bg_main_brook.png", "bg_main_tundra.png",
                                             "bg_main_kzv.png"};
    static const QRect logoRects[4] = {{72, 90, 61, 61}, {84, 96, 61, 61}, {84, 108, 61, 61}, {66, 96, 108, 61}};
    static const char *const logos[4] = {"kestrel_logo", "brook_logo", "tundra_logo", "kzv_logo"};

    ui->box->setGeometry(boxRects[game]);
    ui->box->setStyleSheet(mainImage(QString::fromLatin1(boxImages[game])) + QLatin1Char(';'));
    const QString logo = QString::fromLatin1(logos[game]);
    ui->logo->setGeometry(logoRects[game]);
    ui->logo->setStyleSheet(QStringLiteral("QPushButton:hover { ") + mainImage(logo + QStringLiteral("_hover.png")) +
                            QStringLiteral(" } QPushButton { ") + mainImage(logo + QStringLiteral(".png")) +
                            QStringLiteral(" } QToolTip {border: 0px; color: black;}"));
}

void mainw::onPageOpened(int page)
{
    if (page != 2)
        return;
}

void mainw::showServers(const QJsonArray &) {}

void mainw::showBonusFactor(const ServerInfo &) {}

void mainw::refuse(const QString &heading, const char *line)
{
    showMsg(
        static_cast<quint8>(m_gameManager->game_id), 1, QStringLiteral("Закрыть"), QString(), heading,
        QStringLiteral("Возможные проблемы:"), [] {}, [] {}, line);
}

void mainw::onLogoPressed()
{
    if (m_gameManager->m_lock)
        refuse(QStringLiteral("Ошибка смены игры!"), "Запущена проверка файлов;");
    else
        emit opengselect();
}

void mainw::onTitleButton(int index)
{
    if (index == 0) {
        if (m_gameManager->game_id == gtavProject)
            refuse(QStringLiteral("Заблокированный контент!"), "Настройки Вам не доступны;");
        else
            emit usetting();
    } else if (index == 1) {
        emit uminimize();
    } else {
        emit uclose();
    }
}

void mainw::openShop()
{
    const qint8 game = m_gameManager->game_id;
    if (game == brookProject || game == gtavProject)
        refuse(QStringLiteral("Заблокированный контент!"), "Покупка пакетов не доступна Вам;");
    else
        emit openshop();
}

bool mainw::eventFilter(QObject *watched, QEvent *event)
{
    if (messageBoxOpen())
        return QWidget::eventFilter(watched, event);

    const QString name = watched->objectName();
    if (PageFrame::recordPress(event, m_pressPos)) {
        if (name == ui->navigation[3]->objectName())
            openShop();
    } else if (name == ui->box->objectName()) {
        PageFrame::dragWindow(watched, event, m_pressPos);
    }
    return QWidget::eventFilter(watched, event);
}
