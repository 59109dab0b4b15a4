#pragma once

class QFont;
class QWidget;

// The game-selection page's form, built in code.
class Ui_gselect
{
public:
    ~Ui_gselect();

    QFont *font = nullptr;

    void setupUi(QWidget *page);
};
