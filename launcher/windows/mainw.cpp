#include "mainw.h"

#include "AppSettings.h"
#include "GameManager.h"
#include "NetworkManager.h"
#include "NewsThread.h"
#include "PageFrame.h"
#include "PictureReader.h"
#include "PopupMenu.h"
#include "Ui_mainw.h"
#include "UpdateService.h"
#include "WorkerThreads.h"

#include <QDesktopServices>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextOption>
#include <QToolTip>
#include <QUrl>

namespace {

constexpr qint8 brookProject = 1;
constexpr qint8 gtavProject = 3;
constexpr int newsTextLength = 180;

QString mainImage(const QString &name)
{
    return QStringLiteral("border-image: url(:/mainwindow/recource/mainwindow/img/") + name + QStringLiteral(")");
}

QString mainImage(const char *name)
{
    return mainImage(QString::fromUtf8(name));
}

const std::array<QString, 4> &siteUrls()
{
    static const std::array<QString, 4> urls = [] {
        const AppSettings &settings = AppSettings::get();
        const QString bonus = settings.base(AppSettings::Host::Bonus, AppSettings::Scheme::Http);
        return std::array<QString, 4>{bonus + QStringLiteral("/r"), bonus + QStringLiteral("/r/"),
                                      bonus + QStringLiteral("/r"), bonus + QStringLiteral("/r")};
    }();
    return urls;
}

const std::array<QString, 4> &forumUrls()
{
    static const std::array<QString, 4> urls = [] {
        const AppSettings &settings = AppSettings::get();
        const QString bonus = settings.base(AppSettings::Host::Bonus, AppSettings::Scheme::Http);
        const QString payment = settings.base(AppSettings::Host::Payment, AppSettings::Scheme::Http);
        return std::array<QString, 4>{bonus + QStringLiteral("/rwe.php"), payment + QStringLiteral("/h.php"),
                                      bonus + QStringLiteral("/rwe.php"), bonus + QStringLiteral("/rwe.php")};
    }();
    return urls;
}

// The per-project images of the page.
struct Design
{
    QRect box;
    const char *background;
    const char *progressActive;
    const char *listItem;
    const char *listItemSelected;
    const char *listBackground;
    const char *newsSelected;
    const char *newsOther;
    const char *navigationActive;
    const char *navigationMain;
    const char *newsbox;
    const char *nameBox;
    const char *progressMain;
    QRect logo;
    const char *logoImage;
};

const Design &design(int game)
{
    static const Design designs[4] = {
        {{-48, -12, 961, 721},
         "bg_main_kestrel.png",
         "2.progressbar_active.png",
         "7.server_main.png",
         "7.server_main(active).png",
         "6.news_main.png",
         "6.news_slide(active).png",
         "6.news_slide.png",
         "8.navigation_active.png",
         "8.navigation_main.png",
         "6.news_main.png",
         "7.server_main.png",
         "2.progressbar_main.png",
         {72, 90, 61, 61},
         "kestrel_logo"},
        {{-48, -12, 961, 697},
         "bg_main_brook.png",
         "progress_bar_active_brook",
         "server_main_brook.png",
         "server_active_brook.png",
         "news_main_brook.png",
         "news_slide_brook.png",
         "buttonscrollnews_main_brook.png",
         "scroll_active_brook.png",
         "scroll_main_brook.png",
         "news_main_brook.png",
         "server_main_brook",
         "progress_bar_main_brook.png",
         {84, 96, 61, 61},
         "brook_logo"},
        {{-13, -24, 853, 708},
         "bg_main_tundra.png",
         "2.progressbar_active.png",
         "7.server_main.png",
         "7.server_main(active).png",
         "6.news_main.png",
         "6.news_slide(active).png",
         "6.news_slide.png",
         "8.navigation_active.png",
         "8.navigation_main.png",
         "6.news_main.png",
         "7.server_main.png",
         "2.progressbar_main.png",
         {84, 108, 61, 61},
         "tundra_logo"},
        {{-48, -24, 960, 709},
         "bg_main_kzv.png",
         "progress_bar_active_brook",
         "server_main_brook.png",
         "7.server_main(active).png",
         "news_main_brook.png",
         "6.news_slide(active).png",
         "buttonscrollnews_main_brook.png",
         "2.progressbar_active.png",
         "8.navigation_main.png",
         "news_main_brook.png",
         "server_main_brook",
         "progress_bar_main_brook.png",
         {66, 96, 108, 61},
         "kzv_logo"},
    };
    return designs[game];
}

} // namespace

mainw::mainw(GameManager *gm, QWidget *parent)
    : QWidget(parent),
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
    for (int i = 0; i < 2; ++i) {
        ui->shared_box[i]->hide();
        ui->shared_label[i]->hide();
    }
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
    for (int i = 0; i < 4; ++i)
        connect(ui->newsindex[i], &QRadioButton::clicked, ui->newsindex[i],
                [this, i](bool checked) { requestNews(i, checked); });
}

void mainw::interactionService()
{
    connect(ui->logo, &QPushButton::pressed, this, &mainw::onLogoPressed);
    for (int i = 0; i < 3; ++i)
        connect(ui->context[i], &QPushButton::pressed, this, [this, i] { onTitleButton(i); });
    // The settings store keeps the four nicknames as one comma-separated list.
    ui->name_box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), ui->name_box));
    connect(ui->name_box, &QLineEdit::inputRejected, this, [this] {
        QToolTip::showText(ui->name_box->mapToGlobal(QPoint(0, ui->name_box->height())),
                           QStringLiteral("Никнейм не может содержать запятую"), ui->name_box);
    });
    connect(ui->name_box, &QLineEdit::textChanged, this, &mainw::storeNickname);
    connect(ui->serverlist, &QListWidget::currentRowChanged, this, &mainw::selectServerRow);
}

void mainw::setupDesign(qint8 game)
{
    if (game < 0 || game > 3)
        return;
    const Design &d = design(game);
    ui->box->setGeometry(d.box);
    ui->box->setStyleSheet(mainImage(d.background) + QLatin1Char(';'));
    ui->progress_active->setStyleSheet(mainImage(d.progressActive) + QLatin1Char(';'));
    ui->serverlist->setStyleSheet(QStringLiteral("QListWidget::item {margin: 2px; ") + mainImage(d.listItem) +
                                  QStringLiteral("; color: white;} QListWidget::item:selected {") +
                                  mainImage(d.listItemSelected) + QStringLiteral(";} QListWidget {") +
                                  mainImage(d.listBackground) + QStringLiteral("; padding: 0px;}"));
    for (QRadioButton *selector : ui->newsindex)
        selector->setStyleSheet(QStringLiteral("QRadioButton::indicator:checked {") + mainImage(d.newsSelected) +
                                QStringLiteral(";} QRadioButton::indicator:unchecked {") + mainImage(d.newsOther) +
                                QStringLiteral(";}"));
    ui->navigation_active->setStyleSheet(mainImage(d.navigationActive) + QLatin1Char(';'));
    ui->navigation_main->setStyleSheet(mainImage(d.navigationMain) + QLatin1Char(';'));
    ui->menu->setStyleSheet(PageFrame::menuStyle(game));
    ui->newsbox->setStyleSheet(mainImage(d.newsbox) + QLatin1Char(';'));
    ui->name_box->setStyleSheet(QStringLiteral("QLineEdit {") + mainImage(d.nameBox) +
                                QStringLiteral(";\ncolor: white;\nfont-size: %1px;} QToolTip {border: 0px; color: "
                                               "black;}")
                                    .arg(16));
    ui->progress_main->setStyleSheet(mainImage(d.progressMain) + QLatin1Char(';'));
    const QString logo = QString::fromLatin1(d.logoImage);
    ui->logo->setGeometry(d.logo);
    ui->logo->setStyleSheet(QStringLiteral("QPushButton:hover { ") + mainImage(logo + QStringLiteral("_hover.png")) +
                            QStringLiteral(" } QPushButton { ") + mainImage(logo + QStringLiteral(".png")) +
                            QStringLiteral(" } QToolTip {border: 0px; color: black;}"));
}

void mainw::onPageOpened(int page)
{
    if (page != 2)
        return;
    const qint8 game = m_gameManager->game_id;
    ui->newsindex[0]->click();
    if (game < 0 || game > 3)
        return;
    ui->name_box->setText(m_gameManager->m_config.account_name[game]);
    if (m_gameManager->m_config.checked[game] != 0)
        showVerified();
    else
        showNotVerified();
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
    if (!checked || game < 0 || game > 3)
        return;
    m_gameManager->m_config.news_index[game] = static_cast<qint8>(index);
    QMetaObject::invokeMethod(m_news, "toUpdate", Qt::QueuedConnection, Q_ARG(qint8, game),
                              Q_ARG(qint8, static_cast<qint8>(index)));
}

void mainw::showNews(const QString &title, const QString &text, const QByteArray &image, qint8 game, qint8 index)
{
    // A late answer for an item that is no longer the one asked for.
    if (game != m_gameManager->game_id || game < 0 || game > 3 || index != m_gameManager->m_config.news_index[game])
        return;
    ui->newsurl->setText(title);
    ui->newstext->setPlainText(QStringLiteral("%1...").arg(text.left(newsTextLength)));
    QTextOption option = ui->newstext->document()->defaultTextOption();
    option.setAlignment(Qt::AlignCenter);
    ui->newstext->document()->setDefaultTextOption(option);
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
    if (game < 0 || game > 3)
        return;
    const qint8 index = m_gameManager->m_config.news_index[game];
    if (index < 0)
        return;
    const QString link = m_news->newsUrl(static_cast<quint8>(game), static_cast<quint8>(index));
    const QUrl url(link, QUrl::TolerantMode);
    // Links come from server documents: only web addresses are opened.
    if (NetworkManager::isWebAddress(url))
        QDesktopServices::openUrl(url);
}

void mainw::openLink(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

void mainw::storeNickname(const QString &text)
{
    const qint8 game = m_gameManager->game_id;
    if (game < 0 || game > 3 || text.contains(QLatin1Char(',')))
        return;
    m_gameManager->m_config.account_name[game] = text;
}

void mainw::refuse(const QString &heading, const char *line, const char *second)
{
    showMsg(
        static_cast<quint8>(qBound<qint8>(0, m_gameManager->game_id, 3)), second ? 2 : 1, QStringLiteral("Закрыть"),
        QString(), heading, QStringLiteral("Возможные проблемы:"), [] {}, [] {}, line, second);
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

void mainw::hoverEvent(const QString &name, bool entered)
{
    if (name == ui->play->objectName()) {
        ui->play->setGeometry(entered ? QRect(584, 548, 205, 87) : QRect(576, 540, 228, 97));
        return;
    }
    for (QRadioButton *selector : ui->newsindex) {
        if (name == selector->objectName())
            selector->resize(entered ? QSize(17, 17) : QSize(19, 19));
    }
}

void mainw::pressEvent(const QString &name)
{
    const qint8 game = m_gameManager->game_id;
    if (name == ui->newsurl->objectName()) {
        openNewsLink();
    } else if (name == ui->stop->objectName()) {
        QMetaObject::invokeMethod(m_service, "doStop", Qt::QueuedConnection);
        ui->stop->hide();
    } else if (name == ui->navigation[1]->objectName()) {
        if (game >= 0 && game <= 3)
            openLink(siteUrls()[game]);
    } else if (name == ui->navigation[2]->objectName()) {
        if (game >= 0 && game <= 3)
            openLink(forumUrls()[game]);
    } else if (name == ui->navigation[3]->objectName()) {
        openShop();
    }
}

bool mainw::eventFilter(QObject *watched, QEvent *event)
{
    if (messageBoxOpen())
        return QWidget::eventFilter(watched, event);

    const QString name = watched->objectName();
    switch (event->type()) {
    case QEvent::Enter:
        hoverEvent(name, true);
        break;
    case QEvent::Leave:
        hoverEvent(name, false);
        break;
    case QEvent::MouseButtonPress:
        if (PageFrame::recordPress(event, m_pressPos))
            pressEvent(name);
        break;
    case QEvent::MouseMove:
        if (name == ui->box->objectName())
            PageFrame::dragWindow(watched, event, m_pressPos);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
