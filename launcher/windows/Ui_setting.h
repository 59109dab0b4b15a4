#pragma once

#include <array>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

// The settings page's form, built in code.
class Ui_setting
{
public:
    ~Ui_setting();

    QFont *font = nullptr;
    QLabel *box = nullptr;
    QLabel *back = nullptr;
    std::array<QPushButton *, 2> context{}; // minimise, close

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);
};
