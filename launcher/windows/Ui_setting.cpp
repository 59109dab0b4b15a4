/*
 * Builds the settings page: minimise and close buttons, a back link, a path button, a password
 * field with an error line, a memory display with a popup of sizes, a two-column grid of switch
 * captions and buttons, and a report link. Static helpers build caption, tool tip, style and
 * memory-size texts once and cache them, while switchCaption and switchToolTip give a game's own
 * wording afresh on each call. setupUi creates the widgets and calls retranslateUi last, which
 * fills the default captions.
 */
#include "Ui_setting.h"

#include "FormKit.h"
#include "PopupMenu.h"
#include "Resources.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

namespace {

// Reads one text column, picked by a pointer to member, from the first switches rows of
// GameSwitches::table and decodes each as UTF-8.
std::array<QString, Ui_setting::switches> switchTexts(const char *GameSwitches::Switch::*column)
{
    std::array<QString, Ui_setting::switches> texts;
    for (int k = 0; k < Ui_setting::switches; ++k)
        texts[k] = QString::fromUtf8(GameSwitches::table[k].*column);
    return texts;
}

} // namespace

// Only the shared font is freed.
Ui_setting::~Ui_setting()
{
    delete font;
}

// Styles for the two title buttons this page has, minimise and close, built on first use.
const std::array<QString, 2> &Ui_setting::s_contextStyles()
{
    static const std::array<QString, 2> styles = {FormKit::titleButtonStyle(QStringLiteral("minimize")),
                                                  FormKit::titleButtonStyle(QStringLiteral("close"))};
    return styles;
}

// Each memory size as decimal text, in the order of GameConfig::memorySizes, built once by the
// lambda.
const std::array<QString, GameConfig::memorySizes.size()> &Ui_setting::s_memoryItems()
{
    static const std::array<QString, GameConfig::memorySizes.size()> items = [] {
        std::array<QString, GameConfig::memorySizes.size()> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = QString::number(GameConfig::memorySizes[i]);
        return texts;
    }();
    return items;
}

// Default captions, cached; a game's own wording comes from switchCaption.
const std::array<QString, Ui_setting::switches> &Ui_setting::s_switchCaptions()
{
    static const std::array<QString, switches> captions = switchTexts(&GameSwitches::Switch::caption);
    return captions;
}

const std::array<QString, Ui_setting::switches> &Ui_setting::s_switchToolTips()
{
    static const std::array<QString, switches> tips = switchTexts(&GameSwitches::Switch::toolTip);
    return tips;
}

// Not cached: each call asks GameSwitches for row k's wording for the given game and converts it.
QString Ui_setting::switchCaption(int k, int game)
{
    return QString::fromUtf8(GameSwitches::caption(GameSwitches::table[k], game));
}

QString Ui_setting::switchToolTip(int k, int game)
{
    return QString::fromUtf8(GameSwitches::toolTip(GameSwitches::table[k], game));
}

void Ui_setting::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("kestrel_setting"));
    font = new QFont(FormKit::fontFamily());
    // Resizes the shared font and gives the widget a copy.
    const auto sized = [this](QWidget *widget, int pixels) {
        font->setPixelSize(pixels);
        widget->setFont(*font);
    };
    const auto label = [&](const char *name, const QRect &rect, int pixels, const QString &style,
                           Qt::Alignment alignment) {
        auto *widget = FormKit::create<QLabel>(page, QLatin1String(name), rect, style);
        sized(widget, pixels);
        widget->setAlignment(alignment);
        return widget;
    };
    const QString white = QStringLiteral("color: white;");
    const QString hoverBlue = QStringLiteral("QLabel:hover { color: lightblue } QLabel { color: white; }");

    box = FormKit::create<QLabel>(page, QStringLiteral("box"), QRect());
    ped = FormKit::create<QLabel>(page, QStringLiteral("ped"), QRect());
    for (int i = 0; i < 2; ++i) {
        // x 600 and 620 before scaling, the places minimise and close have on the other pages (580
        // plus 20 per step).
        context[i] =
            FormKit::create<QPushButton>(page, QStringLiteral("context_%1").arg(i),
                                         QRect(FormKit::designScale(600 + 20 * i), 108, 19, 19), s_contextStyles()[i]);
    }
    back = label("back", QRect(96, 114, 72, 24), 16, hoverBlue, Qt::AlignHCenter);

    path_text = label("path_text", QRect(132, 168, 145, 19), 13, white, Qt::AlignLeft);
    path_icon = FormKit::create<QLabel>(
        page, QStringLiteral("path_icon"), QRect(102, 168, 19, 19),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/icon_folder.png")));
    // The path shows on a button; the edit icon at x 362 lies inside its right end (96 + 301 =
    // 397).
    path_box = FormKit::create<QPushButton>(page, QStringLiteral("path_box"), QRect(96, 204, 301, 49));
    sized(path_box, 16);
    path_edit = FormKit::create<QPushButton>(
        page, QStringLiteral("path_edit"), QRect(362, 216, 24, 24),
        QStringLiteral("QPushButton:hover { ") +
            Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/edit_route_hover.png"),
                                   QLatin1String("; }")) +
            QStringLiteral(" QPushButton { ") +
            Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/edit_route.png"),
                                   QLatin1String("; }")));

    passwd_text = label("passwd_text", QRect(132, 276, 61, 19), 13, white, Qt::AlignLeft);
    passwd_icon = FormKit::create<QLabel>(
        page, QStringLiteral("passwd_icon"), QRect(102, 276, 19, 19),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/icon_lock.png")));
    passwd_box = FormKit::create<QLineEdit>(page, QStringLiteral("passwd_box"), QRect(96, 312, 145, 49));
    passwd_box->setAlignment(Qt::AlignCenter);
    // Typed characters are masked.
    passwd_box->setEchoMode(QLineEdit::Password);

    memory_text = label("memory_text", QRect(288, 276, 61, 19), 13, white, Qt::AlignLeft);
    memory_icon = FormKit::create<QLabel>(
        page, QStringLiteral("memory_icon"), QRect(258, 276, 19, 19),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/icon_memory.png")));
    // A label styled like a field shows the chosen memory; its edit button sits inside it at x
    // 362.
    memory_box = label("memory_box", QRect(252, 312, 145, 49), 16,
                       Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/7.server_main.png"),
                                              QLatin1String(";color: white;")),
                       Qt::AlignCenter);
    memory_edit = FormKit::create<QPushButton>(
        page, QStringLiteral("memory_edit"), QRect(362, 324, 25, 25),
        QStringLiteral("QPushButton:hover { ") +
            Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/edit_memory_hover.png"),
                                   QLatin1String("; }")) +
            QStringLiteral(" QPushButton { ") +
            Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/edit_memory.png"),
                                   QLatin1String("; }")) +
            QStringLiteral(" QPushButton::menu-indicator { width: 0px }"));

    // Two columns, the left one filled first.
    constexpr int rows = (switches + 1) / 2;
    // rows rounds up, so the left column takes the odd one: with 5 switches rows is 3, k 0 to 2 go
    // left on rows 0 to 2 and k 3 and 4 go right on rows 0 and 1.
    for (int k = 0; k < switches; ++k) {
        const int r = k % rows;
        const bool left = k < rows;
        text[k] = FormKit::create<QLabel>(
            page, QStringLiteral("text_%1").arg(k), QRect(left ? 96 : 270, FormKit::designScale(340 + 40 * r), 121, 19),
            QStringLiteral("QToolTip {border: 0px;color: black;} QLabel {color: white};"));
        sized(text[k], 13);
        text[k]->setAlignment(Qt::AlignLeft);
        // Buttons sit 5 pixels above their captions (335 against 340) and are 25 pixels tall to
        // the caption's 19.
        button[k] = FormKit::create<QPushButton>(page, QStringLiteral("button_%1").arg(k),
                                                 QRect(left ? 216 : 370, FormKit::designScale(335 + 40 * r), 37, 25));
    }
    report = label("report", QRect(204, 600, 169, 19), 13, hoverBlue, Qt::AlignHCenter);
    // A red line under the password field that starts hidden.
    passwd_error = label("passwd_error", QRect(96, 364, 301, 16), 12, QStringLiteral("color: rgb(255, 120, 120);"),
                         Qt::AlignLeft | Qt::AlignVCenter);
    passwd_error->hide();

    // The sizes menu opens from memory_edit, whose menu indicator the style sheet hides.
    memory_menu = new PopupMenu(page);
    for (const QString &item : s_memoryItems())
        memory_menu->addAction(item);
    memory_edit->setMenu(memory_menu);

    // Only these widgets, the switches and the report link get the page as event filter; the path,
    // password and memory widgets do not.
    for (QWidget *widget : {static_cast<QWidget *>(box), static_cast<QWidget *>(ped), static_cast<QWidget *>(back),
                            static_cast<QWidget *>(context[0]), static_cast<QWidget *>(context[1])})
        widget->installEventFilter(page);
    for (int k = 0; k < switches; ++k) {
        text[k]->installEventFilter(page);
        button[k]->installEventFilter(page);
    }
    report->installEventFilter(page);

    FormKit::dropFocusFrames(page);
    retranslateUi(page);
}

void Ui_setting::retranslateUi(QWidget *)
{
    back->setText(QStringLiteral("← Назад"));
    path_text->setText(QStringLiteral("Путь установки игры"));
    passwd_text->setText(QStringLiteral("Пароль"));
    memory_text->setText(QStringLiteral("Память"));
    report->setText(QStringLiteral("Сообщить об ошибке!"));
    // Cleared so only the edit pictures show.
    memory_edit->setText(QString());
    // Default captions and tips; a game's own wording needs switchCaption and switchToolTip.
    for (int k = 0; k < switches; ++k) {
        text[k]->setText(s_switchCaptions()[k]);
        text[k]->setToolTip(s_switchToolTips()[k]);
    }
    // Never stored: the page's connections come later and opening the page replaces it.
    passwd_box->setText(QStringLiteral("482913"));
}
