/*
 * Declares the settings page's form as pointer fields that start null; setupUi fills them on a
 * page and retranslateUi sets their texts. The per-switch labels and buttons are sized by the
 * switch count. The static accessors return shared tables of context-button styles, memory items
 * and switch texts.
 */
#pragma once

#include "GameConfig.h"

#include <QString>

#include <array>

class QFont;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

// The settings page's form, built in code.
class Ui_setting
{
public:
    // Sizes text, button and both switch text tables from GameSwitches::count, so adding a switch
    // resizes all of them together.
    static constexpr int switches = GameSwitches::count;

    ~Ui_setting();

    QFont *font = nullptr;
    QLabel *box = nullptr;
    QLabel *ped = nullptr;
    QLabel *back = nullptr;
    std::array<QPushButton *, 2> context{}; // minimise, close
    QLabel *path_text = nullptr;
    QLabel *path_icon = nullptr;
    QPushButton *path_box = nullptr;
    QPushButton *path_edit = nullptr;
    QLabel *passwd_text = nullptr;
    QLabel *passwd_icon = nullptr;
    QLineEdit *passwd_box = nullptr;
    QLabel *memory_text = nullptr;
    QLabel *memory_icon = nullptr;
    QLabel *memory_box = nullptr;
    QPushButton *memory_edit = nullptr;
    std::array<QLabel *, switches> text{};
    std::array<QPushButton *, switches> button{};
    QLabel *report = nullptr;
    QMenu *memory_menu = nullptr;
    // Why the last character typed into the password was refused.
    QLabel *passwd_error = nullptr;

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);

    static const std::array<QString, 2> &s_contextStyles();
    // Holds one entry per GameConfig::memorySizes value, so the memory items stay in step with the
    // configured sizes.
    static const std::array<QString, GameConfig::memorySizes.size()> &s_memoryItems();
    static const std::array<QString, switches> &s_switchCaptions();
    static const std::array<QString, switches> &s_switchToolTips();
    // Switch k's texts for that project (GameSwitches::caption, toolTip).
    static QString switchCaption(int k, int game);
    static QString switchToolTip(int k, int game);
};
