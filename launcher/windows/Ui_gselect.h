#pragma once

#include "Project.h"

#include <QRect>
#include <QString>

#include <array>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

// The game-selection page's form, built in code.
class Ui_gselect
{
public:
    // One project's card: its label, object name, place in pixels and the
    // unlit and lit looks.
    struct Card
    {
        QLabel *widget = nullptr;
        QString name;
        QRect rect;
        QString styleOff;
        QString styleOn;
    };

    ~Ui_gselect();

    QFont *font = nullptr;
    std::array<Card, Project::count> cards; // indexed by project
    QPushButton *play_button = nullptr;
    std::array<QString, Project::count> playStyles;
    QLabel *icon_online = nullptr;
    QLabel *text_select_game = nullptr;
    QLabel *value_online = nullptr;

    void setupUi(QWidget *page);

    // Places on card i, in pixels.
    QRect playRect(int card) const;
    QRect playRectHovered(int card) const;
    QRect iconRect(int card) const;
    QRect counterRect(int card) const;
};
