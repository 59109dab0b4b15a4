/*
 * Runs the project-choice page. Hovering a card lights it, turns every other card off, moves the
 * shared play button, online icon and counter onto it, and records it in m_hovered. Pressing the
 * play button emits selectGame for the recorded card. Online totals are kept in m_info, so each
 * hover can redraw the counter from the last answer. Opening the page moves the cursor onto the
 * current project's card, and that card then lights.
 */
#include "gselect.h"

#include "GameManager.h"
#include "Page.h"
#include "Ui_gselect.h"

#include <QCursor>
#include <QLabel>
#include <QPushButton>

gselect::gselect(GameManager *gm, QWidget *parent) : PageBase(parent), ui(new Ui_gselect), m_gameManager(gm)
{
    ui->setupUi(this);
    // The three shared widgets have no card to sit on until the first hover places and shows them.
    ui->icon_online->hide();
    ui->play_button->hide();
    ui->value_online->hide();
    connect(ui->play_button, &QPushButton::pressed, this, &gselect::selectHoveredGame);
    watchWidgets();
}

gselect::~gselect()
{
    delete ui;
}

void gselect::selectHoveredGame()
{
    if (m_hovered != Project::none)
        emit selectGame(m_hovered);
}

void gselect::onPageOpened(int page)
{
    // The play button's place depends on m_hovered, so nothing is placed before the first hover.
    if (page != Page::Selection || m_hovered == Project::none)
        return;
    ui->play_button->setGeometry(ui->playRect(m_hovered));
    const qint8 game = m_gameManager->game_id;
    if (!Project::isValid(game))
        return;
    // The card then gets Enter from the new cursor position and lights.
    const QLabel *card = ui->cards[game].widget;
    QCursor::setPos(card->mapToGlobal(QPoint(0, 0)) + QPoint(card->width() / 2, card->height() / 2));
}

void gselect::showOnline(const ProjectInfo &info)
{
    m_info = info;
    // While the counter is hidden, which means no card has been hovered yet, the totals are only
    // stored, and the next hoverCard shows them.
    if (ui->value_online->isHidden() || m_hovered == Project::none)
        return;
    showCounter();
}

void gselect::showCounter()
{
    ui->value_online->setText(QStringLiteral("%1/%2").arg(m_info.online[m_hovered]).arg(m_info.maxplayers[m_hovered]));
}

void gselect::hoverCard(int card)
{
    ui->cards[card].widget->setStyleSheet(ui->cards[card].styleOn);
    ui->play_button->setGeometry(ui->playRect(card));
    if (ui->play_button->isHidden())
        ui->play_button->show();
    ui->icon_online->setGeometry(ui->iconRect(card));
    if (ui->icon_online->isHidden())
        ui->icon_online->show();
    // This must be set before showCounter, which indexes the totals with it.
    m_hovered = static_cast<qint8>(card);
    showCounter();
    ui->value_online->setGeometry(ui->counterRect(card));
    if (ui->value_online->isHidden())
        ui->value_online->show();
    for (int other = 0; other < Project::count; ++other) {
        if (other != card)
            ui->cards[other].widget->setStyleSheet(ui->cards[other].styleOff);
    }
}

void gselect::watchWidgets()
{
    for (int i = 0; i < Project::count; ++i) {
        // Only Enter acts; leaving a card keeps it lit until another card is entered.
        watchHover(ui->cards[i].widget, [this, i](bool entered) {
            if (entered)
                hoverCard(i);
        });
        watchDrag(ui->cards[i].widget);
    }
    watchHover(ui->play_button, [this](bool entered) {
        // Hovering the play button swaps it between playRect and playRectHovered of the current
        // card.
        if (m_hovered != Project::none)
            ui->play_button->setGeometry(entered ? ui->playRectHovered(m_hovered) : ui->playRect(m_hovered));
    });
    watchDrag(ui->text_select_game);
    watchDrag(ui->icon_online);
    watchDrag(ui->value_online);
}
