#include "donate.h"

#include "AppSettings.h"
#include "FactorThread.h"
#include "GameManager.h"
#include "PageFrame.h"
#include "PictureReader.h"
#include "Ui_donate.h"

#include <QDesktopServices>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace {

using Host = AppSettings::Host;
using Scheme = AppSettings::Scheme;

const std::array<std::array<qint8, 6>, 4> packetIds = {
    {{1, 2, 3, 7, 8, 9}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}};

QString address(Host host, Scheme scheme, const char *path)
{
    return AppSettings::get().base(host, scheme) + QLatin1String(path);
}

const std::array<QString, 4> &packageUrls()
{
    static const QString query = QStringLiteral("?username=%1&server_id=%2&packet_id=%3");
    static const std::array<QString, 4> s_packageUrls = {
        address(Host::Payment, Scheme::Https, "/t/launcher_pay.php") + query,
        address(Host::Payment, Scheme::Https, "/t/launcher_p.php") + query,
        address(Host::Payment, Scheme::Https, "/t/launcher_pp.php") + query,
        address(Host::Payment, Scheme::Https, "/t/launcher_pp.php") + query};
    return s_packageUrls;
}

const std::array<QString, 4> &sumUrls()
{
    static const QString query = QStringLiteral("?username=%1&server_id=%2&sum=%3");
    static const std::array<QString, 4> s_sumUrls = {
        address(Host::Payment, Scheme::Https, "/t/launcher_bay.php") + query,
        address(Host::Payment, Scheme::Https, "/t/launcher_t.php") + query,
        address(Host::Payment, Scheme::Https, "/t/launcher_day.php") + query,
        address(Host::Payment, Scheme::Https, "/t/launcher_day.php") + query};
    return s_sumUrls;
}

const std::array<QString, 4> &siteUrls()
{
    static const std::array<QString, 4> s_siteUrls = {
        address(Host::Bonus, Scheme::Http, "/r"), address(Host::Bonus, Scheme::Http, "/r/"),
        address(Host::Tundra, Scheme::Http, ""), address(Host::Tundra, Scheme::Http, "")};
    return s_siteUrls;
}

const std::array<QString, 4> &forumUrls()
{
    static const std::array<QString, 4> s_forumUrls = {
        address(Host::Bonus, Scheme::Http, "/rwe.php"), address(Host::Payment, Scheme::Http, "/h.php"),
        address(Host::Bonus, Scheme::Https, "/r"), address(Host::Bonus, Scheme::Https, "/r")};
    return s_forumUrls;
}

QString picture(const char *path, const char *tail = ";")
{
    return QStringLiteral("border-image: url(:/") + QLatin1String(path) + QStringLiteral(")") + QLatin1String(tail);
}

} // namespace

donate::donate(GameManager *gm, QWidget *parent) : QWidget(parent), ui(new Ui_donate)
{
    ui->setupUi(this);
    m_gameManager = gm;
    buttonService();
    inputService();
}

donate::~donate()
{
    delete ui;
}

QWidget *donate::messageAnchor() const
{
    return ui->main_box;
}

QString donate::groupDigits(int value)
{
    return FactorThread::groupDigits(value);
}

int donate::project() const
{
    const int g = m_gameManager->game_id;
    return g >= 0 && g <= 3 ? g : -1;
}

void donate::buttonService()
{
    for (int i = 0; i < 3; ++i)
        connect(ui->context[i], &QPushButton::pressed, this, [this, i] { onTitleButton(i); });
    for (int k = 0; k < Ui_donate::packages; ++k)
        connect(ui->button[k], &QPushButton::pressed, this, [this, k] { buyPackage(k); });
    connect(ui->buy, &QPushButton::pressed, this, &donate::buySum);
}

void donate::inputService()
{
    connect(ui->sum_input, &QLineEdit::textChanged, this, &donate::onSumChanged);
}

void donate::setupDesign(qint8 game)
{
    if (game < 0 || game > 3)
        return;
    PageFrame::setPageBackground(ui->main_box, game);

    const bool brookPanels = game == 1 || game == 3;
    const QString panel = brookPanels ? picture("mainwindow/recource/mainwindow/img/news_main_brook.png")
                                      : picture("mainwindow/recource/mainwindow/img/6.news_main.png");
    for (QLabel *box : ui->box)
        box->setStyleSheet(panel);
    ui->input_box->setStyleSheet(panel);

    static const char *const buyPictures[4] = {"buy_kz.png); color: black;", "buy_brook.png); color: black;",
                                               "buy_tundra.png); color: white;", "buy_tundra.png); color: white;"};
    const QString buyStyle =
        QStringLiteral("border-image: url(:/donate/recource/donate/img/donatelist/") + QLatin1String(buyPictures[game]);
    for (QPushButton *button : ui->button)
        button->setStyleSheet(buyStyle);
    ui->buy->setStyleSheet(buyStyle);

    const QString field = game == 1 ? QStringLiteral(":/mainwindow/recource/mainwindow/img/server_active_brook.png")
                                    : QStringLiteral(":/mainwindow/recource/mainwindow/img/7.server_main(active).png");
    const QString fieldStyle = QStringLiteral("border-image: url(") + field + QStringLiteral("); color: white;");
    ui->server->setStyleSheet(fieldStyle);
    ui->nick->setStyleSheet(fieldStyle);
    ui->sum_input->setStyleSheet(fieldStyle + QStringLiteral(" font-size: %1px;").arg(16));

    ui->buy->setText(game == 1 ? QStringLiteral("Купить BQ") : QStringLiteral("Купить KZ"));

    static const char *const active[4] = {"8.navigation_active.png", "scroll_active_brook.png",
                                          "8.navigation_active.png", "2.progressbar_active.png"};
    static const char *const line[4] = {"8.navigation_main.png", "scroll_main_brook.png", "8.navigation_main.png",
                                        "scroll_main_brook.png"};
    const QString folder = QStringLiteral("border-image: url(:/mainwindow/recource/mainwindow/img/");
    ui->navigation_active->setStyleSheet(folder + QLatin1String(active[game]) + QStringLiteral(");"));
    ui->navigation_main->setStyleSheet(folder + QLatin1String(line[game]) + QStringLiteral(");"));
}

void donate::onPageOpened(int page)
{
    if (page != 0 || project() == -1)
        return;
    ui->nick->setText(m_gameManager->m_config.account_name[project()]);
}

void donate::setServerName(const QString &name)
{
    ui->server->setText(name);
}

void donate::showShopInfo(const ShopInfo &info)
{
    for (int k = 0; k < Ui_donate::packages; ++k) {
        ui->button[k]->setText(QStringLiteral("%1 руб.").arg(info.price[k]));
        ui->name[k]->setText(info.name[k]);

        QLabel *label = ui->image[k];
        const QImage image = PictureReader::read(info.image[k], "PNG", label->size());
        label->setPixmap(image.isNull() ? QPixmap()
                                        : QPixmap::fromImage(image.scaled(label->size(), Qt::IgnoreAspectRatio,
                                                                          Qt::FastTransformation)));

        if (info.type[k] == QLatin1String("cash")) {
            ui->sum[k]->setStyleSheet(QStringLiteral("color: green;"));
            ui->sum[k]->setText(QStringLiteral("$ %1").arg(info.sum[k]));
            ui->format[k]->setText(QStringLiteral("Наличными"));
            ui->gift[k]->setText(info.economy[k] == QLatin1String("0") ? QString()
                                                                       : QStringLiteral("[$ %1]").arg(info.economy[k]));
        } else {
            ui->sum[k]->setStyleSheet(QStringLiteral("color: gold;"));
            ui->sum[k]->setText(QStringLiteral("Навсегда"));
            ui->format[k]->setText(QString());
            ui->gift[k]->setText(QString());
        }
    }
}

void donate::showBonusFactor(const ServerInfo &info)
{
    // Servers are numbered from 1 and element k of the record is element k
    // of the project's document, which lists the servers in order.
    const int g = project();
    const int server = g == -1 ? 0 : m_gameManager->m_config.last_serverid[g];
    m_factor = server >= 1 && server <= ServerInfo::count ? info.factor[server - 1] : 0;
    refreshPreview();
}

void donate::refreshPreview()
{
    bool ok = false;
    int sum = ui->sum_input->text().toInt(&ok, 10);
    if (!ok)
        sum = 0;
    const QString currency = project() == 1 ? QStringLiteral("BQ") : QStringLiteral("KZ");
    ui->sum_result->setText(QStringLiteral("*%1 %2").arg(groupDigits(sum * m_factor), currency));
}

void donate::onSumChanged(const QString &text)
{
    // Each of these changes raises the signal again and runs through here.
    if (text.size() > 7) {
        ui->sum_input->setText(text.left(7));
        ui->sum_input->setAlignment(Qt::AlignCenter);
    } else if (text.isEmpty()) {
        ui->sum_input->setText(QStringLiteral("0"));
        ui->sum_input->setAlignment(Qt::AlignCenter);
    } else if (text.size() >= 2 && text.at(0) == QLatin1Char('0')) {
        ui->sum_input->setText(text.mid(1));
        ui->sum_input->setAlignment(Qt::AlignCenter);
    }
    refreshPreview();
}

QUrl donate::paymentUrl(const QString &address, int g, const QString &value) const
{
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(m_gameManager->m_config.account_name[g]));
    const QString server = QString::number(m_gameManager->m_config.last_serverid[g]);
    // One pass over the template, so that nothing in a value is taken for a marker.
    return QUrl(address.arg(name, server, value), QUrl::TolerantMode);
}

void donate::buyPackage(int package)
{
    const int g = project();
    if (g == -1)
        return;
    if (ui->nick->text().isEmpty() || m_gameManager->m_config.last_serverid[g] == 0) {
        showMsg(
            g, 2, QStringLiteral("Закрыть"), QString(), QStringLiteral("Ошибка при покупке!"),
            QStringLiteral("Возможные проблемы:"), [] {}, [] {}, "Не указано имя пользователя;", "Не выбран сервер;");
        return;
    }
    QDesktopServices::openUrl(paymentUrl(packageUrls()[g], g, QString::number(packetIds[g][package])));
}

void donate::buySum()
{
    const int g = project();
    if (g == -1)
        return;
    const QString sum = ui->sum_input->text();
    if (sum == QLatin1String("0") || ui->nick->text().isEmpty() || m_gameManager->m_config.last_serverid[g] == 0) {
        showMsg(
            g, 3, QStringLiteral("Закрыть"), QString(), QStringLiteral("Ошибка при покупке!"),
            QStringLiteral("Возможные проблемы:"), [] {}, [] {}, "Не указано имя пользователя;",
            "Указана не корректная сумма;", "Не выбран сервер;");
        return;
    }
    QDesktopServices::openUrl(paymentUrl(sumUrls()[g], g, sum));
}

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
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave) {
        const bool enter = type == QEvent::Enter;
        if (name == ui->buy->objectName()) {
            ui->buy->setGeometry(enter ? QRect(Ui_donate::buyX + 8, Ui_donate::buyY, 108, 32)
                                       : QRect(Ui_donate::buyX, Ui_donate::buyY, 120, 36));
        }
        for (int k = 0; k < Ui_donate::packages; ++k) {
            if (name == ui->button[k]->objectName()) {
                const int x = Ui_donate::buttonX(k);
                const int y = Ui_donate::buttonY(k);
                ui->button[k]->setGeometry(enter ? QRect(x + 8, y, 108, 32) : QRect(x, y, 120, 36));
            }
        }
    } else if (PageFrame::recordPress(event, m_pressPos)) {
        const int g = project();
        if (name == ui->navigation[0]->objectName())
            emit openmain();
        else if (name == ui->navigation[1]->objectName() && g != -1)
            QDesktopServices::openUrl(QUrl(siteUrls()[g]));
        else if (name == ui->navigation[2]->objectName() && g != -1)
            QDesktopServices::openUrl(QUrl(forumUrls()[g]));
    } else if (name == ui->main_box->objectName()) {
        PageFrame::dragWindow(watched, event, m_pressPos);
    }
    return QWidget::eventFilter(watched, event);
}
