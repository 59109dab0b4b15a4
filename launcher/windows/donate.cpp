/*
 * Runs the shop page. It builds its form, styles it for the selected project, fills the package
 * cards from shop data and previews what a typed sum buys. The window feeds it a server name, shop
 * info and bonus factors; the stored factor and the sum field meet in refreshPreview. Package and
 * sum purchases build a payment address from the project's services, account name and last server,
 * then open it in the browser. If the nick or server is missing, a refusal is shown instead. The
 * title buttons and navigation emit page signals back to the window.
 */
#include "donate.h"

#include "FactorThread.h"
#include "FormKit.h"
#include "GameManager.h"
#include "MessageTexts.h"
#include "Page.h"
#include "PictureReader.h"
#include "PlayerDesktop.h"
#include "ProjectLook.h"
#include "Resources.h"
#include "Ui_donate.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace {

// The payment pages' query, after the page's address.
const QString packageQuery = QStringLiteral("?username=%1&server_id=%2&packet_id=%3");
// Fills %1 with the account, %2 with the server and %3 with the sum; paymentUrl does all three in
// one arg call.
const QString sumQuery = QStringLiteral("?username=%1&server_id=%2&sum=%3");

} // namespace

donate::donate(GameManager *gm, QWidget *parent) : PageBase(parent), ui(new Ui_donate)
{
    ui->setupUi(this);
    m_gameManager = gm;
    buttonService();
    inputService();
    watchWidgets();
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
    // Turns any game_id that is not a valid project into Project::none, which every handler checks
    // before indexing the per-project config.
    return Project::isValid(g) ? g : Project::none;
}

void donate::buttonService()
{
    // onTitleButton maps index 0 to settings, 2 to close and any other to minimise.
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
    if (!Project::isValid(game))
        return;
    FormKit::setPageBackground(ui->main_box, game);

    const ProjectLook &look = ProjectLook::of(game);
    const QString panel =
        Resources::borderImage(Resources::mainImages + (look.brookLook ? QStringLiteral("news_main_brook.png")
                                                                       : QStringLiteral("6.news_main.png")));
    for (QLabel *box : ui->box)
        box->setStyleSheet(panel);
    ui->input_box->setStyleSheet(panel);

    const QString buyStyle = Resources::borderImage(Resources::shopList + QLatin1String(look.shopPage.buyButton)) +
                             QStringLiteral(" color: %1;").arg(QLatin1String(look.shopPage.buyText));
    for (QPushButton *button : ui->button)
        button->setStyleSheet(buyStyle);
    ui->buy->setStyleSheet(buyStyle);

    const QString fieldStyle =
        Resources::borderImage(QLatin1String(look.shopPage.field)) + QStringLiteral(" color: white;");
    ui->server->setStyleSheet(fieldStyle);
    ui->nick->setStyleSheet(fieldStyle);
    ui->sum_input->setStyleSheet(fieldStyle + QStringLiteral(" font-size: %1px;").arg(16));

    // Names the project's shop currency on the buy button.
    ui->buy->setText(QStringLiteral("Купить ") + QLatin1String(look.shopPage.currency));

    ui->navigation_active->setStyleSheet(
        Resources::borderImage(Resources::mainImages + QLatin1String(look.shopPage.navigationActive)));
    ui->navigation_main->setStyleSheet(
        Resources::borderImage(Resources::mainImages + QLatin1String(look.shopPage.navigationMain)));
}

void donate::onPageOpened(int page)
{
    if (page != Page::Shop || project() == Project::none)
        return;
    // Refreshes the nick from the stored account name every time the shop opens with a valid
    // project.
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
        // Sets an empty pixmap for a null image, so a card whose picture fails shows nothing
        // instead of the previous picture.
        const QImage image = PictureReader::read(info.image[k], "PNG", label->size());
        label->setPixmap(image.isNull() ? QPixmap()
                                        : QPixmap::fromImage(image.scaled(label->size(), Qt::IgnoreAspectRatio,
                                                                          Qt::FastTransformation)));

        // Shows a dollar sum, a cash label and an optional bonus for cash packages; any other type
        // shows "Навсегда" with format and gift cleared.
        if (info.type[k] == QLatin1String("cash")) {
            ui->sum[k]->setStyleSheet(QStringLiteral("color: green;"));
            ui->sum[k]->setText(QStringLiteral("$ %1").arg(info.sum[k]));
            ui->format[k]->setText(QStringLiteral("Наличными"));
            // Hides the bonus bracket when the economy value is the string "0".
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
    const int server = g == Project::none ? 0 : m_gameManager->m_config.last_serverid[g];
    // With last_serverid 3 the factor is info.factor[2]; a server of 0 or above ServerInfo::count
    // gives factor 0, so the preview shows 0.
    m_factor = server >= 1 && server <= ServerInfo::count ? info.factor[server - 1] : 0;
    refreshPreview();
}

void donate::refreshPreview()
{
    bool ok = false;
    int sum = ui->sum_input->text().toInt(&ok, 10);
    // Counts text that is not a decimal number as 0; for example, sum 1500 with factor 2 passes
    // 3000 to groupDigits.
    if (!ok)
        sum = 0;
    const int g = project();
    // Uses KZ as the currency text when no project is selected.
    const QString currency = QLatin1String(g == Project::none ? "KZ" : ProjectLook::of(g).shopPage.currency);
    ui->sum_result->setText(QStringLiteral("*%1 %2").arg(groupDigits(sum * m_factor), currency));
}

void donate::onSumChanged(const QString &text)
{
    // Each of these changes raises the signal again and runs through here.
    if (text.size() > 7) {
        // Cuts text longer than seven characters to its first seven; for example, 12345678 becomes
        // 1234567.
        ui->sum_input->setText(text.left(7));
        ui->sum_input->setAlignment(Qt::AlignCenter);
    } else if (text.isEmpty()) {
        // Replaces an empty field with 0, which buySum refuses as a sum.
        ui->sum_input->setText(QStringLiteral("0"));
        ui->sum_input->setAlignment(Qt::AlignCenter);
    } else if (text.size() >= 2 && text.at(0) == QLatin1Char('0')) {
        // Drops one leading zero per pass, so 05 becomes 5; refreshPreview runs on every pass, the
        // last time with the final text.
        ui->sum_input->setText(text.mid(1));
        ui->sum_input->setAlignment(Qt::AlignCenter);
    }
    refreshPreview();
}

QUrl donate::paymentUrl(const QString &address, int g, const QString &value) const
{
    // Percent-encodes the account name so that its characters cannot break the query.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(m_gameManager->m_config.account_name[g]));
    const QString server = QString::number(m_gameManager->m_config.last_serverid[g]);
    // One pass over the template, so that nothing in a value is taken for a marker.
    return QUrl(address.arg(name, server, value), QUrl::TolerantMode);
}

void donate::buyPackage(int package)
{
    const int g = project();
    if (g == Project::none)
        return;
    // Refuses the purchase when the nick is empty or no server has been chosen (server id 0).
    if (ui->nick->text().isEmpty() || m_gameManager->m_config.last_serverid[g] == 0) {
        showMsg(
            MessageTexts::refusal(g, MessageTexts::purchaseError, {MessageTexts::noUserName, MessageTexts::noServer}));
        return;
    }
    const Project::Services &services = Project::services(g);
    // Uses the card's index to pick its packet id from the project's services.
    PlayerDesktop::openWebPage(paymentUrl(Project::url(services.packagePayment) + packageQuery, g,
                                          QString::number(services.packetIds[package])));
}

void donate::buySum()
{
    const int g = project();
    if (g == Project::none)
        return;
    const QString sum = ui->sum_input->text();
    // Also refuses a sum of 0, the value an emptied field turns into.
    if (sum == QLatin1String("0") || ui->nick->text().isEmpty() || m_gameManager->m_config.last_serverid[g] == 0) {
        showMsg(MessageTexts::refusal(
            g, MessageTexts::purchaseError,
            {MessageTexts::noUserName, QStringLiteral("Указана не корректная сумма;"), MessageTexts::noServer}));
        return;
    }
    PlayerDesktop::openWebPage(paymentUrl(Project::url(Project::services(g).sumPayment) + sumQuery, g, sum));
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

void donate::watchWidgets()
{
    watchHover(ui->buy, [this](bool entered) {
        // Shrinks the button on hover from 120x36 to 108x32 and moves it 8 right, then restores it
        // on leave.
        ui->buy->setGeometry(entered ? QRect(Ui_donate::buyX + 8, Ui_donate::buyY, 108, 32)
                                     : QRect(Ui_donate::buyX, Ui_donate::buyY, 120, 36));
    });
    for (int k = 0; k < Ui_donate::packages; ++k) {
        watchHover(ui->button[k], [this, k](bool entered) {
            const int x = Ui_donate::buttonX(k);
            const int y = Ui_donate::buttonY(k);
            // Computes the same hover change for each package button from that card's own origin.
            ui->button[k]->setGeometry(entered ? QRect(x + 8, y, 108, 32) : QRect(x, y, 120, 36));
        });
    }
    watchPress(ui->navigation[0], [this] { emit openmain(); });
    // Opens the project's shop site and forum only when a project is selected.
    watchPress(ui->navigation[1], [this] {
        if (project() != Project::none)
            PlayerDesktop::openWebPage(QUrl(Project::url(Project::services(project()).shopSite)));
    });
    watchPress(ui->navigation[2], [this] {
        if (project() != Project::none)
            PlayerDesktop::openWebPage(QUrl(Project::url(Project::services(project()).shopForum)));
    });
    // Makes the page's main box a drag surface that moves the window.
    watchDrag(ui->main_box);
}
