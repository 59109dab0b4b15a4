#pragma once

#include <array>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

// The main page's form, built in code.
class Ui_mainw
{
public:
    ~Ui_mainw();

    QFont *font = nullptr;
    QLabel *box = nullptr;
    QPushButton *logo = nullptr;
    std::array<QPushButton *, 3> context{}; // settings, minimise, close
    std::array<QLabel *, 4> navigation{};

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);
    // The page watches these widgets.
    void installEventFilters(QWidget *page);
};
