/*
 * Declares the message dialog's form: plain widget pointers that setupUi sets, with no destructor
 * since it owns nothing.
 */
#pragma once

#include <array>

class QLabel;
class QPushButton;
class QWidget;

// The message dialog's form, built in code.
class Ui_msgBox
{
public:
    QLabel *box = nullptr;
    QLabel *heading = nullptr;
    QLabel *subtitle = nullptr;
    std::array<QLabel *, 3> act{};
    std::array<QLabel *, 3> icon{};
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *close = nullptr;

    void setupUi(QWidget *msgBox);
    void retranslateUi(QWidget *msgBox);
};
