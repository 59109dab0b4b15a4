#pragma once

#include <array>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

// The shop page's form, built in code.
class Ui_donate
{
public:
    ~Ui_donate();

    QFont *font = nullptr;
    QLabel *main_box = nullptr;
    std::array<QPushButton *, 3> context{}; // settings, minimise, close
    std::array<QLabel *, 4> navigation{};

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);
};
