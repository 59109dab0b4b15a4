#pragma once

class QFont;
class QLabel;
class QMainWindow;
class QPushButton;
class QStringList;
class QWidget;

// The start-up window's form, built in code.
class Ui_ProgramUpdater
{
public:
    ~Ui_ProgramUpdater();

    QWidget *wigget = nullptr;
    QFont *font = nullptr;
    QLabel *box = nullptr;
    QLabel *pb_active = nullptr;
    QPushButton *key_update = nullptr;
    QLabel *text = nullptr;
    QPushButton *key_close = nullptr;
    QPushButton *key_minimize = nullptr;
    QLabel *pb_unactive = nullptr;

    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
    // Gives `text` the form's font at the largest pixel size, at most the
    // label's height, at which each of `texts` fits the label's width.
    void fitStatusFont(const QStringList &texts);
};
