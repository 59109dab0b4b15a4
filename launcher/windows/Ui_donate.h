/*
 * Declares the shop page's form: widget pointers that setupUi fills, per-package arrays indexed 0
 * to packages − 1, and constants for the normal spots of the price buttons and the buy button.
 */
#pragma once

#include <array>

class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The shop page's form, built in code.
class Ui_donate
{
public:
    // Six tiles: with four columns the first row holds four and the second row two.
    static constexpr int packages = 6;

    // Deletes only the shared font; the widgets are left alone.
    ~Ui_donate();

    QFont *font = nullptr;
    QLabel *main_box = nullptr;
    std::array<QLabel *, packages> box{};
    std::array<QPushButton *, packages> button{};
    std::array<QLabel *, packages> name{};
    std::array<QLabel *, packages> sum{};
    std::array<QLabel *, packages> format{};
    std::array<QLabel *, packages> gift{};
    std::array<QLabel *, packages> image{};
    QLabel *nick_text = nullptr;
    QLabel *server_text = nullptr;
    QLabel *input_box = nullptr;
    QLabel *sum_result = nullptr;
    QLabel *server = nullptr;
    QPushButton *buy = nullptr;
    QLabel *nick = nullptr;
    QLabel *sum_text = nullptr;
    QLineEdit *sum_input = nullptr;
    std::array<QPushButton *, 3> context{}; // settings, minimise, close
    std::array<QLabel *, 4> navigation{};
    QLabel *navigation_main = nullptr;
    QLabel *navigation_active = nullptr;

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);

    // Normal places of the price buttons and of "buy".
    static int buttonX(int package);
    static int buttonY(int package);
    static constexpr int buyX = 612;
    static constexpr int buyY = 556;
};
