/*
 * Builds the main page: a play button with a two-entry popup menu, a logo, title buttons,
 * navigation, a progress bar, status lines, a news panel with four selectors, the nickname field,
 * a server list with its own scroll bar and two badges. The menu entries come from the constructor
 * so that setupUi can add them as actions. setupUi creates everything, then installEventFilters
 * makes the page watch the widgets and retranslateUi sets the fixed captions; both read members
 * that setupUi made, so they must follow it. One owned QFont is resized for each widget and handed
 * over by copy.
 */
#include "Ui_mainw.h"

#include "FormKit.h"
#include "PopupMenu.h"
#include "Resources.h"

#include <QAbstractItemView>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWidget>

namespace {

// Style sheets for plain labels and for labels that turn light blue under the pointer.
const QString plainLabel = QStringLiteral("color: white;");
const QString hoverLabel = QStringLiteral("QLabel:hover { color: lightblue } QLabel { color: white; }");

// Built once on first call and reused; entry i is the picture name of title button i.
const std::array<QString, 3> &contextPictures()
{
    static const std::array<QString, 3> pictures = {QStringLiteral("setting"), QStringLiteral("minimize"),
                                                    QStringLiteral("close")};
    return pictures;
}

// Style sheet for a 3-pixel-wide vertical scroll bar: a dark red groove, a handle and 2-pixel end
// lines in the red gradient, and arrows and page areas drawn with the progress bar's picture; the
// final borderImage's second argument closes that last rule.
QString scrollBarStyle()
{
    const QString gradient = QStringLiteral("stop:0 #b20000, stop:0.8 #ff0000, stop:1 #b20000");
    return QStringLiteral("QScrollBar:vertical {border: none; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                          "stop:0 #b20000, stop:1 #b20000); margin: 3px 0 5px 0; max-width: 3px;}"
                          "QScrollBar::handle:vertical {background: qlineargradient(x1:0, y1:0, x2:1, y2:0, ") +
           gradient +
           QStringLiteral("); min-height: 3px;}"
                          "QScrollBar::add-line:vertical {border: none; height: 2px; "
                          "background: qlineargradient(x1:1, y1:0, x2:0, y2:0, ") +
           gradient +
           QStringLiteral("); subcontrol-position: bottom; subcontrol-origin: margin;}"
                          "QScrollBar::sub-line:vertical {border: none; height: 2px; "
                          "background: qlineargradient(x1:1, y1:0, x2:0, y2:0, ") +
           gradient +
           QStringLiteral("); subcontrol-position: top; subcontrol-origin: margin;}"
                          "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical, "
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {") +
           Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/2.progressbar_main.png"),
                                  QLatin1String(";}"));
}

} // namespace

// The items are moved in; setupUi turns them into the play menu's actions in array order.
Ui_mainw::Ui_mainw(std::array<MenuItem, 2> items) : menuItems(std::move(items)) {}

// Only the font is freed; copying is deleted in the header, so two objects never delete the same
// font.
Ui_mainw::~Ui_mainw()
{
    delete font;
}

void Ui_mainw::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("program_updater"));
    font = new QFont(FormKit::fontFamily());
    // Resizes the shared font and returns a copy, so each setFont below gets its own size.
    const auto sized = [this](int pixels) {
        font->setPixelSize(pixels);
        return *font;
    };

    box = FormKit::create<QLabel>(page, QStringLiteral("box"), QRect());

    menu = new PopupMenu(page);
    for (const MenuItem &item : menuItems)
        menu->addAction(item.icon, item.text);
    // The menu indicator gets zero width, so only the start picture shows on the button.
    play = FormKit::create<QPushButton>(
        page, QStringLiteral("play"), QRect(576, 540, 228, 97),
        QStringLiteral("QPushButton {") +
            Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/start.png"),
                                   QLatin1String(";}")) +
            QStringLiteral("QPushButton::menu-indicator {width: 0px}"));
    // The menu is tied both ways: the button opens it when pressed, and the menu is given its
    // button.
    play->setMenu(menu);
    menu->setButton(play);

    logo = FormKit::create<QPushButton>(
        page, QStringLiteral("logo"), QRect(72, 90, 61, 61),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/kestrel_logo.png"),
                               QLatin1String()));
    // Title buttons at x 580, 600 and 620 before design scaling, all at y 108.
    for (int i = 0; i < 3; ++i)
        context[i] = FormKit::createTitleButton(page, i, contextPictures()[i], FormKit::designScale(580 + 20 * i), 108);
    navigation = FormKit::createNavigation(page, *font);

    navigation_main = FormKit::create<QLabel>(
        page, QStringLiteral("navigation_main"), QRect(192, 144, 397, 2),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/8.navigation_main.png")));
    // Starts at the rail's left end and covers 84 of its 397 pixels.
    navigation_active = FormKit::create<QLabel>(
        page, QStringLiteral("navigation_active"), QRect(192, 144, 84, 2),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/8.navigation_active.png")));
    progress_main = FormKit::create<QLabel>(
        page, QStringLiteral("progress_main"), QRect(progressX, progressY, progressWidth, progressHeight),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/2.progressbar_main.png")));
    // The fill starts with zero width at the bar's place; a full fill is progressWidth, 300
    // pixels.
    progress_active = FormKit::create<QLabel>(page, QStringLiteral("progress_active"),
                                              QRect(progressX, progressY, 0, progressHeight));
    game_status = FormKit::create<QLabel>(page, QStringLiteral("game_status"), QRect(42, 564, 300, 19), plainLabel);
    game_status->setFont(sized(10));
    // File names come from the server's manifest.
    namefile = FormKit::create<QLabel>(page, QStringLiteral("namefile"), QRect(42, 600, 360, 19), plainLabel);
    namefile->setFont(sized(10));
    namefile->setTextFormat(Qt::PlainText);
    stop = FormKit::create<QLabel>(page, QStringLiteral("stop"), QRect(270, 600, 85, 19), hoverLabel);
    stop->setFont(sized(10));

    newsimage = FormKit::create<QLabel>(
        page, QStringLiteral("newsimage"), QRect(348, 180, 229, 169),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/6.news_image.png")));
    newsbox = FormKit::create<QLabel>(
        page, QStringLiteral("newsbox"), QRect(348, 348, 229, 181),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/6.news_main.png")));
    // Selectors 20 pixels apart from x 350 before scaling, at y 504 inside the news box; NoFocus
    // keeps them out of keyboard focus.
    for (int i = 0; i < 4; ++i) {
        newsindex[i] = FormKit::create<QRadioButton>(page, QStringLiteral("newsindex_%1").arg(i),
                                                     QRect(FormKit::designScale(350 + 20 * i), 504, 19, 19));
        newsindex[i]->setFocusPolicy(Qt::NoFocus);
    }
    // Silver text with no scroll bar, a transparent viewport and no frame, so the news box picture
    // shows behind it.
    newstext = FormKit::create<QTextBrowser>(page, QStringLiteral("newstext"), QRect(360, 378, 216, 126),
                                             QStringLiteral("color: silver"));
    newstext->setFont(sized(13));
    newstext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    newstext->viewport()->setAutoFillBackground(false);
    newstext->setFrameStyle(0);
    // The text has the whole box: the document's own margin (4 px a side)
    // took a line of it under Windows' taller line spacing.
    newstext->document()->setDocumentMargin(0);
    newstext->setAlignment(Qt::AlignCenter);
    // The news comes from a server document: shown as text, never followed.
    newstext->setOpenLinks(false);
    newstext->setOpenExternalLinks(false);
    // The link line lies over the top of newsbox (y 348 to 529), centred and shown as plain text.
    newsurl = FormKit::create<QLabel>(page, QStringLiteral("newsurl"), QRect(348, 354, 229, 24), hoverLabel);
    newsurl->setFont(sized(14));
    newsurl->setAlignment(Qt::AlignCenter);
    newsurl->setTextFormat(Qt::PlainText);

    name_label = FormKit::create<QLabel>(page, QStringLiteral("name_label"), QRect(349, 564, 133, 19), plainLabel);
    name_label->setFont(sized(16));
    // The style sheet gives the field its picture, white 16-pixel text and a borderless tool tip
    // in black; the font set next carries the same 16-pixel size.
    name_box = FormKit::create<QLineEdit>(
        page, QStringLiteral("name_box"), QRect(348, 588, 229, 25),
        QStringLiteral("QLineEdit {") +
            Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/7.server_main.png"),
                                   QLatin1String(";\ncolor: white;\nfont-size: 16px;}")) +
            QStringLiteral(" QToolTip {border: 0px; color: black;}"));
    name_box->setFont(sized(16));
    // PreventContextMenu keeps a right-click menu from the field and does not pass the request on
    // to its parents.
    name_box->setContextMenuPolicy(Qt::PreventContextMenu);
    name_box->setAlignment(Qt::AlignLeft);

    totalonline_text = FormKit::create<QLabel>(page, QStringLiteral("totalonline_text"), QRect(588, 207, 97, 19),
                                               QStringLiteral("color: silver;"));
    totalonline_text->setFont(sized(10));
    totalonline = FormKit::create<QLabel>(page, QStringLiteral("totalonline"), QRect(588, 180, 66, 37), plainLabel);
    totalonline->setFont(sized(16));

    serverlist = FormKit::create<QListWidget>(page, QStringLiteral("serverlist"), QRect(588, 240, 205, 289));
    serverlist->verticalScrollBar()->setStyleSheet(scrollBarStyle());
    serverlist->setFocusPolicy(Qt::NoFocus);
    // The server numbers are drawn as the native style draws list icons: 24
    // pixels at 96 dpi, in proportion to the screen's. A Windows style would
    // take its small-icon size, too small for the number to be read.
    const int icon = iconDesignSize * serverlist->logicalDpiX() / 96;
    // At 144 dpi the icon is 24 * 144 / 96 = 36 pixels square; multiplying before dividing keeps
    // the integer result exact whenever the dpi is a multiple of 4.
    serverlist->setIconSize(QSize(icon, icon));
    // Qt's two-colour QPalette constructor takes the button colour then the window colour:
    // near-black buttons and a red window, with the other roles derived from them.
    serverlist->setPalette(QPalette(QColor(0, 0, 6), QColor(255, 0, 0)));
    // Scrolls by pixels rather than by whole rows.
    serverlist->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    static const char *const badges[2] = {"buy_kz.png", "buy_tundra.png"};
    // Badge boxes 53 pixels apart from x 560 before scaling; their labels below sit 1 pixel lower
    // and are made after, so they lie above the pictures.
    for (int i = 0; i < 2; ++i)
        shared_box[i] = FormKit::create<QLabel>(page, QStringLiteral("shared_box_%1").arg(i),
                                                QRect(FormKit::designScale(560 + 53 * i), 188, 84, 18),
                                                Resources::borderImage(Resources::shopList + QLatin1String(badges[i])));
    for (int i = 0; i < 2; ++i) {
        shared_label[i] = FormKit::create<QLabel>(page, QStringLiteral("shared_label_%1").arg(i),
                                                  QRect(FormKit::designScale(560 + 53 * i), 189, 84, 18),
                                                  QStringLiteral("color: black;"));
        shared_label[i]->setFont(sized(12));
        shared_label[i]->setAlignment(Qt::AlignHCenter);
    }

    // Focus frames are dropped first, then filters and captions follow; the last two read widgets
    // made above.
    FormKit::dropFocusFrames(page);
    installEventFilters(page);
    retranslateUi(page);
}

// Makes the page the event filter of each widget built in setupUi, the popup menu included; every
// member read here must already exist.
void Ui_mainw::installEventFilters(QWidget *page)
{
    QWidget *const first[] = {logo, box, play};
    for (QWidget *widget : first)
        widget->installEventFilter(page);
    for (QPushButton *button : context)
        button->installEventFilter(page);
    for (QLabel *label : navigation)
        label->installEventFilter(page);
    QWidget *const rest[] = {navigation_main, navigation_active, progress_main, progress_active,
                             game_status,     namefile,          newsimage,     newsbox};
    for (QWidget *widget : rest)
        widget->installEventFilter(page);
    for (QRadioButton *selector : newsindex)
        selector->installEventFilter(page);
    QWidget *const last[] = {newstext, totalonline, totalonline_text, newsurl,         stop,          serverlist,
                             name_box, name_label,  shared_box[0],    shared_label[0], shared_box[1], shared_label[1],
                             menu};
    for (QWidget *widget : last)
        widget->installEventFilter(page);
}

// Saves serverlist's sorting flag, turns sorting off while the captions change and puts the flag
// back, so the list's setting comes out as it went in.
void Ui_mainw::retranslateUi(QWidget *)
{
    const bool sorting = serverlist->isSortingEnabled();
    serverlist->setSortingEnabled(false);
    for (int i = 0; i < 4; ++i)
        navigation[i]->setText(FormKit::navigationTexts()[i]);
    game_status->setText(QStringLiteral("Требуется проверка!"));
    totalonline_text->setText(QStringLiteral("Общий онлайн"));
    stop->setText(QStringLiteral("Остановить"));
    name_label->setText(QStringLiteral("Ваш никнейм:"));
    logo->setToolTip(QStringLiteral("Выбрать другую игру"));
    name_box->setToolTip(QStringLiteral("Введите сюда Ваш игровой псевдоним"));
    serverlist->setSortingEnabled(sorting);
}
