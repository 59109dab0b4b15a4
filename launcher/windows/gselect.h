#pragma once

#include "PageBase.h"
#include "ProjectInfo.h"

#include <cstdint>

class GameManager;
class Ui_gselect;

// Page 1: the choice of one of the projects.
class gselect : public PageBase
{
    Q_OBJECT

public:
    explicit gselect(GameManager *gm, QWidget *parent = nullptr);
    ~gselect() override;

    // After every page change, with the new page number; acts for page 1.
    void onPageOpened(int page) override;
    // The online totals of every project (the status worker's answer).
    void showOnline(const ProjectInfo &info);

signals:
    // The player chose project game_id.
    void selectGame(int8_t game_id);

private:
    void watchWidgets();
    // Lights card i and brings the play button, icon and counter onto it.
    void hoverCard(int card);
    void showCounter();
    void selectHoveredGame();

    Ui_gselect *ui;
    qint8 m_hovered = -1;
    ProjectInfo m_info;
    GameManager *m_gameManager;
};
