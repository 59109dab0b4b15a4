/*
 * Builds the game-selection page: one label per project styled from ProjectLook, a single play
 * button, and an online icon and counter. Card data is filled for every project first, then the
 * labels are created in the order ProjectLook::cardOrder gives, which decides their stacking. The
 * rect helpers compute where the play button, online icon and counter go on a given card, scaling
 * ProjectLook's play rect through FormKit::designScale.
 */
#include "Ui_gselect.h"

#include "FormKit.h"
#include "ProjectLook.h"
#include "Resources.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

Ui_gselect::~Ui_gselect()
{
    delete font;
}

void Ui_gselect::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("kestrel_gselect"));
    font = new QFont(FormKit::fontFamily());

    // Every card's name, rect and both styles are copied before any label exists, because the
    // creation loop below reads them.
    for (int i = 0; i < Project::count; ++i) {
        const ProjectLook::Card &look = ProjectLook::of(i).card;
        Card &card = cards[i];
        card.name = QLatin1String(look.name);
        card.rect = look.rect;
        card.styleOff = Resources::borderImage(Resources::selectionImages + QLatin1String(look.off));
        card.styleOn = Resources::borderImage(Resources::selectionImages + QLatin1String(look.on));
    }
    // A widget made later lies above the earlier ones.
    for (int i : ProjectLook::cardOrder())
        cards[i].widget = FormKit::create<QLabel>(page, cards[i].name, cards[i].rect, cards[i].styleOff);

    // One play-button look per project; setupUi applies only index 0.
    for (int i = 0; i < Project::count; ++i)
        playStyles[i] =
            Resources::borderImage(Resources::selectionImages + QLatin1String(ProjectLook::of(i).card.playButton));

    text_select_game = FormKit::create<QLabel>(
        page, QStringLiteral("text_select_game"), QRect(444, 48, 205, 61),
        Resources::borderImage(QStringLiteral(":/gameselecter/recource/gameselecter/img/header_text.png")));
    // The same picture on every card.
    play_button = FormKit::create<QPushButton>(page, QStringLiteral("play_button"), QRect(), playStyles[0]);
    icon_online = FormKit::create<QLabel>(
        page, QStringLiteral("icon_online"), QRect(804, 720, 24, 24),
        Resources::borderImage(QStringLiteral(":/gameselecter/recource/gameselecter/img/icon_online.png")));
    value_online = FormKit::create<QLabel>(page, QStringLiteral("value_online"), QRect(840, 720, 109, 25),
                                           QStringLiteral("color: white;"));
    // A point size, unlike the pixel sizes used on the other pages, so the counter's text follows
    // the screen's dpi.
    font->setPointSize(16);
    value_online->setFont(*font);
    value_online->setAlignment(Qt::AlignHCenter);
    value_online->setTextFormat(Qt::PlainText);

    // Every card's widget is dereferenced here, so cardOrder has to name each project for its
    // label to exist.
    for (const Card &card : cards)
        card.widget->installEventFilter(page);
    for (QWidget *widget : {static_cast<QWidget *>(play_button), static_cast<QWidget *>(text_select_game),
                            static_cast<QWidget *>(icon_online), static_cast<QWidget *>(value_online)})
        widget->installEventFilter(page);

    FormKit::dropFocusFrames(page);
}

// Each of x, y, width and height of the project's play rect goes through designScale on its own.
QRect Ui_gselect::playRect(int card) const
{
    const QRect &r = ProjectLook::of(card).card.play;
    return QRect(FormKit::designScale(r.x()), FormKit::designScale(r.y()), FormKit::designScale(r.width()),
                 FormKit::designScale(r.height()));
}

// The hovered rect keeps the scaled y, moves 8 pixels right and shrinks width and height by the
// 0.9 factor passed to designScale.
QRect Ui_gselect::playRectHovered(int card) const
{
    const QRect &r = ProjectLook::of(card).card.play;
    return QRect(FormKit::designScale(r.x()) + 8, FormKit::designScale(r.y()), FormKit::designScale(r.width(), 0.9),
                 FormKit::designScale(r.height(), 0.9));
}

// Icon and counter sit 60 unscaled pixels below the play rect's top; the counter starts 20 pixels
// right of the icon, 2 pixels past the 18-pixel icon, and has value_online's 109 x 25 size.
QRect Ui_gselect::iconRect(int card) const
{
    const QRect play = playRect(card);
    return QRect(play.x(), play.y() + 60, 18, 18);
}

QRect Ui_gselect::counterRect(int card) const
{
    const QRect play = playRect(card);
    return QRect(play.x() + 20, play.y() + 60, 109, 25);
}
