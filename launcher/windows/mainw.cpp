/*
 * Runs the main page of the selected project. News items come from a worker thread and are shown
 * for the chosen selector. The nickname field is checked as the player types and stored per
 * project. The file also handles the title buttons, the navigation links, the logo that goes back
 * to project choice, and the per-project styling. Most handlers read GameManager::game_id when
 * they run and do nothing, or fall back to a default, when it names no project. Refusals are shown
 * through showMsg.
 */
#include "mainw.h"

#include "FieldValidator.h"
#include "FormKit.h"
#include "GameManager.h"
#include "GameStart.h"
#include "MessageTexts.h"
#include "NewsThread.h"
#include "Page.h"
#include "PictureReader.h"
#include "PlayerDesktop.h"
#include "PopupMenu.h"
#include "ProjectLook.h"
#include "QueuedCall.h"
#include "Resources.h"
#include "Ui_mainw.h"
#include "UpdateService.h"
#include "WorkerThreads.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextOption>
#include <QToolTip>
#include <QUrl>

namespace {

// The news text is cut to this many characters and "..." is added, so 300 characters show as the
// first 180 plus "...".
constexpr int newsTextLength = 180;

} // namespace

// The two Play menu entries are in the order onMenuAction expects: index 0 is the check, index 1
// is the repair.
mainw::mainw(GameManager *gm, QWidget *parent)
    : PageBase(parent),
      ui(new Ui_mainw(
          {Ui_mainw::MenuItem{QStringLiteral("Проверить игру"),
                              QIcon(QStringLiteral(":/mainwindow/recource/mainwindow/img/game_menu_play.png"))},
           Ui_mainw::MenuItem{QStringLiteral("Починить игру"),
                              QIcon(QStringLiteral(":/mainwindow/recource/mainwindow/img/repair_game.png"))}}))
{
    ui->setupUi(this);
    m_gameManager = gm;
    newsService();
    interactionService();
    watchWidgets();
    for (int i = 0; i < 2; ++i) {
        ui->shared_box[i]->hide();
        ui->shared_label[i]->hide();
    }
    // This comes last because updateService hides ui->stop and connects the menu's actions, which
    // setupUi creates.
    updateService();
}

mainw::~mainw()
{
    delete ui;
}

QWidget *mainw::messageAnchor() const
{
    return ui->box;
}

void mainw::newsService()
{
    m_news = WorkerThreads::instance<NewsThread>();
    connect(m_news, &NewsThread::finished, this, &mainw::showNews);
    // The connection's context is the radio button itself, so it ends when that button is
    // destroyed.
    for (int i = 0; i < 4; ++i)
        connect(ui->newsindex[i], &QRadioButton::clicked, ui->newsindex[i],
                [this, i](bool checked) { requestNews(i, checked); });
}

void mainw::interactionService()
{
    connect(ui->logo, &QPushButton::pressed, this, &mainw::onLogoPressed);
    for (int i = 0; i < 3; ++i)
        connect(ui->context[i], &QPushButton::pressed, this, [this, i] { onTitleButton(i); });
    // The validator is parented to name_box and is deleted with it. It asks nicknameRefusal about
    // each text. On rejected input, the lambda shows its lastRefusal as a tooltip just below the
    // field.
    auto *nicknameRules =
        new FieldValidator([this](const QString &text) { return nicknameRefusal(text); }, ui->name_box);
    ui->name_box->setValidator(nicknameRules);
    connect(ui->name_box, &QLineEdit::inputRejected, this, [this, nicknameRules] {
        QToolTip::showText(ui->name_box->mapToGlobal(QPoint(0, ui->name_box->height())), nicknameRules->lastRefusal(),
                           ui->name_box);
    });
    // Every accepted edit is written to the selected project's stored name; storeNickname has its
    // own guard.
    connect(ui->name_box, &QLineEdit::textChanged, this, &mainw::storeNickname);
    connect(ui->serverlist, &QListWidget::currentRowChanged, this, &mainw::selectServerRow);
}

void mainw::setupDesign(qint8 game)
{
    if (!Project::isValid(game))
        return;
    const ProjectLook::MainPage &d = ProjectLook::of(game).mainPage;
    ui->box->setGeometry(d.box);
    ui->box->setStyleSheet(Resources::borderImage(Resources::mainImages + QLatin1String(d.background)));
    ui->progress_active->setStyleSheet(Resources::borderImage(Resources::mainImages + QLatin1String(d.progressActive)));
    // A row is 40 pixels high, its margin included, whatever the style and the
    // font's line spacing make of its two lines.
    ui->serverlist->setStyleSheet(
        QStringLiteral("QListWidget::item {margin: 2px; height: 36px; ") +
        Resources::borderImage(Resources::mainImages + QLatin1String(d.listItem), QLatin1String("; color: white;}")) +
        QStringLiteral(" QListWidget::item:selected {") +
        Resources::borderImage(Resources::mainImages + QLatin1String(d.listItemSelected), QLatin1String(";}")) +
        QStringLiteral(" QListWidget {") +
        Resources::borderImage(Resources::mainImages + QLatin1String(d.listBackground),
                               QLatin1String("; padding: 0px;}")));
    // Each of the four selectors gets the project's images for the checked and unchecked states.
    for (QRadioButton *selector : ui->newsindex)
        selector->setStyleSheet(
            QStringLiteral("QRadioButton::indicator:checked {") +
            Resources::borderImage(Resources::mainImages + QLatin1String(d.newsSelected), QLatin1String(";}")) +
            QStringLiteral(" QRadioButton::indicator:unchecked {") +
            Resources::borderImage(Resources::mainImages + QLatin1String(d.newsOther), QLatin1String(";}")));
    ui->navigation_active->setStyleSheet(
        Resources::borderImage(Resources::mainImages + QLatin1String(d.navigationActive)));
    ui->navigation_main->setStyleSheet(Resources::borderImage(Resources::mainImages + QLatin1String(d.navigationMain)));
    ui->menu->setStyleSheet(FormKit::menuStyle(game));
    ui->newsbox->setStyleSheet(Resources::borderImage(Resources::mainImages + QLatin1String(d.newsbox)));
    ui->name_box->setStyleSheet(QStringLiteral("QLineEdit {") +
                                Resources::borderImage(Resources::mainImages + QLatin1String(d.nameBox),
                                                       QLatin1String(";\ncolor: white;\nfont-size: 16px;}")) +
                                QStringLiteral(" QToolTip {border: 0px; color: black;}"));
    ui->progress_main->setStyleSheet(Resources::borderImage(Resources::mainImages + QLatin1String(d.progressMain)));
    // This is the logo image's base path: "_hover.png" gives the hovered state and ".png" the
    // normal one.
    const QString logo = Resources::mainImages + QLatin1String(d.logoImage);
    ui->logo->setGeometry(d.logo);
    ui->logo->setStyleSheet(QStringLiteral("QPushButton:hover { ") +
                            Resources::borderImage(logo + QStringLiteral("_hover.png"), QLatin1String(" }")) +
                            QStringLiteral(" QPushButton { ") +
                            Resources::borderImage(logo + QStringLiteral(".png"), QLatin1String(" }")) +
                            QStringLiteral(" QToolTip {border: 0px; color: black;}"));
}

void mainw::onPageOpened(int page)
{
    if (page != Page::Main)
        return;
    const qint8 game = m_gameManager->game_id;
    // click() emits clicked(true) even for a selector that is already checked, so opening the page
    // always asks for news item 0. requestNews makes its own project check.
    ui->newsindex[0]->click();
    if (!Project::isValid(game))
        return;
    // setText fires textChanged, so storeNickname writes the same name back.
    ui->name_box->setText(m_gameManager->m_config.account_name[game]);
    // The stored checked flag picks the menu text, the status text and whether the progress bar is
    // full or empty.
    if (m_gameManager->m_config.checked[game] != 0)
        showVerified();
    else
        showNotVerified();
    // The file line and the stop label of another project's check or download go.
    if (game != m_linesGame)
        ui->namefile->clear();
    m_linesGame = game;
    // The stop label shows only while a download step is scheduled or running for the project now
    // shown.
    ui->stop->setVisible(m_downloadStep != DownloadStep::None && m_downloadGame == game);
}

QString mainw::formatSize(double bytes)
{
    if (bytes < 0)
        return QStringLiteral("0 B");
    static const struct
    {
        double unit;
        const char *format;
    } units[] = {{1099511627776.0, "%1 TB"}, {1073741824.0, "%1 GB"}, {1048576.0, "%1 MB"}, {1024.0, "%1 KB"}};
    for (const auto &u : units) {
        if (bytes >= u.unit)
            return QString::fromLatin1(u.format).arg(static_cast<float>(bytes) / u.unit, 0, 'f', 2);
    }
    return QStringLiteral("%1 B").arg(bytes, 0, 'f', 2);
}

void mainw::requestNews(int index, bool checked)
{
    const qint8 game = m_gameManager->game_id;
    if (!checked || !Project::isValid(game))
        return;
    // The index is stored per project; showNews compares against it to drop answers that arrive
    // late.
    m_gameManager->m_config.news_index[game] = static_cast<qint8>(index);
    const auto item = static_cast<qint8>(index);
    // The request runs on the news worker's thread, so this handler never waits for the network.
    queued(m_news, &NewsThread::toUpdate, game, item);
}

void mainw::showNews(const QString &title, const QString &text, const QByteArray &image, qint8 game, qint8 index)
{
    // A late answer for an item that is no longer the one asked for.
    if (game != m_gameManager->game_id || !Project::isValid(game) || index != m_gameManager->m_config.news_index[game])
        return;
    ui->newsurl->setText(title);
    ui->newstext->setPlainText(QStringLiteral("%1...").arg(text.left(newsTextLength)));
    // Center alignment is set again on each answer, on the document the text was just placed in.
    QTextOption option = ui->newstext->document()->defaultTextOption();
    option.setAlignment(Qt::AlignCenter);
    ui->newstext->document()->setDefaultTextOption(option);
    // The image is decoded as JPG at the label's size. If decoding fails, the label is cleared;
    // otherwise the image is stretched to the label, ignoring its aspect ratio.
    const QImage picture = PictureReader::read(image, "JPG", ui->newsimage->size());
    if (picture.isNull())
        ui->newsimage->setPixmap(QPixmap());
    else
        ui->newsimage->setPixmap(
            QPixmap::fromImage(picture.scaled(ui->newsimage->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

void mainw::openNewsLink()
{
    const qint8 game = m_gameManager->game_id;
    if (!Project::isValid(game))
        return;
    const qint8 index = m_gameManager->m_config.news_index[game];
    // A negative index means no news item has been chosen for this project.
    if (index < 0)
        return;
    const QString link = m_news->newsUrl(static_cast<quint8>(game), static_cast<quint8>(index));
    // An empty link from the worker opens nothing.
    if (!link.isEmpty())
        PlayerDesktop::openWebPage(QUrl(link, QUrl::TolerantMode));
}

void mainw::openLink(const QString &link)
{
    PlayerDesktop::openWebPage(QUrl(link, QUrl::TolerantMode));
}

QString mainw::nicknameRefusal(const QString &text) const
{
    // The store check runs first, so a text failing both checks gets the store's message. An empty
    // result means the text is accepted.
    if (!GameManager::fitsStoredList(text))
        return QStringLiteral("Никнейм не может содержать запятую");
    if (GameStart::nicknameRefused(m_gameManager->game_id, text))
        return QStringLiteral("Недопустимые символы в никнейме;");
    return QString();
}

void mainw::storeNickname(const QString &text)
{
    const qint8 game = m_gameManager->game_id;
    // This guards the stored list even if text reaches it without passing the validator.
    if (!Project::isValid(game) || !GameManager::fitsStoredList(text))
        return;
    m_gameManager->m_config.account_name[game] = text;
}

void mainw::refuse(const QString &heading, const QStringList &lines)
{
    // clamped gives the message a project look even when none is selected.
    showMsg(MessageTexts::refusal(static_cast<quint8>(Project::clamped(m_gameManager->game_id)), heading, lines));
}

void mainw::onLogoPressed()
{
    // m_lock mirrors the worker's busy state, as set by onStateChanged, so the project cannot
    // change mid-check.
    if (m_gameManager->m_lock)
        refuse(QStringLiteral("Ошибка смены игры!"), {QStringLiteral("Запущена проверка файлов;")});
    else
        emit opengselect();
}

void mainw::onTitleButton(int index)
{
    // Index 0 opens settings, 1 minimizes, and any other index closes. With no valid project,
    // settings open unchecked.
    if (index == 0) {
        const qint8 game = m_gameManager->game_id;
        if (Project::isValid(game) && !ProjectLook::of(game).settingsOpen)
            refuse(QStringLiteral("Заблокированный контент!"), {QStringLiteral("Настройки Вам не доступны;")});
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
    // As for settings, the shop is refused only for a valid project whose look closes it.
    if (Project::isValid(game) && !ProjectLook::of(game).shopOpen)
        refuse(QStringLiteral("Заблокированный контент!"), {QStringLiteral("Покупка пакетов не доступна Вам;")});
    else
        emit openshop();
}

void mainw::stopGameFiles()
{
    // The stop request is queued to the worker. The label goes at once, and onStopped resets the
    // page once the worker reports the stop.
    queued(m_service, &UpdateService::doStop);
    ui->stop->hide();
}

void mainw::watchWidgets()
{
    watchHover(ui->play, [this](bool entered) {
        // On hover the play button shrinks from 228x97 to 205x87 and shifts 8 pixels right and
        // down, which keeps it roughly centered.
        ui->play->setGeometry(entered ? QRect(584, 548, 205, 87) : QRect(576, 540, 228, 97));
    });
    for (QRadioButton *selector : ui->newsindex)
        watchHover(selector, [selector](bool entered) { selector->resize(entered ? QSize(17, 17) : QSize(19, 19)); });
    watchPress(ui->newsurl, [this] { openNewsLink(); });
    watchPress(ui->stop, [this] { stopGameFiles(); });
    watchPress(ui->navigation[1], [this] {
        const qint8 game = m_gameManager->game_id;
        if (Project::isValid(game))
            openLink(Project::url(Project::services(game).mainSite));
    });
    watchPress(ui->navigation[2], [this] {
        const qint8 game = m_gameManager->game_id;
        if (Project::isValid(game))
            openLink(Project::url(Project::services(game).mainForum));
    });
    watchPress(ui->navigation[3], [this] { openShop(); });
    watchDrag(ui->box);
}
