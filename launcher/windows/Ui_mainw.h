/*
 * Declares the main page's form: pointers that setupUi fills, the two menu entries given at
 * construction, and constants for the server icon size and the progress bar's geometry.
 */
#pragma once

#include <QIcon>
#include <QString>

#include <array>

class PopupMenu;
class QFont;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class QWidget;

// The main page's form, built in code.
class Ui_mainw
{
public:
    // One entry of the play button's popup menu: its text and icon.
    struct MenuItem
    {
        QString text;
        QIcon icon;
    };

    explicit Ui_mainw(std::array<MenuItem, 2> items);
    ~Ui_mainw();
    // Copying is off because the object owns font and deletes it in the destructor.
    Ui_mainw(const Ui_mainw &) = delete;
    Ui_mainw &operator=(const Ui_mainw &) = delete;

    QFont *font = nullptr;
    QLabel *box = nullptr;
    // Kept from construction; setupUi reads it to fill the menu.
    std::array<MenuItem, 2> menuItems;
    PopupMenu *menu = nullptr;
    QPushButton *play = nullptr;
    QPushButton *logo = nullptr;
    std::array<QPushButton *, 3> context{}; // settings, minimise, close
    std::array<QLabel *, 4> navigation{};
    QLabel *navigation_main = nullptr;
    QLabel *navigation_active = nullptr;
    QLabel *progress_main = nullptr;
    // Its width is the filled part of the bar, from 0 up to progressWidth.
    QLabel *progress_active = nullptr;
    QLabel *game_status = nullptr;
    QLabel *namefile = nullptr;
    QLabel *newsimage = nullptr;
    QLabel *newsbox = nullptr;
    std::array<QRadioButton *, 4> newsindex{};
    QTextBrowser *newstext = nullptr;
    QLabel *totalonline = nullptr;
    QLabel *totalonline_text = nullptr;
    QLabel *newsurl = nullptr;
    QLabel *stop = nullptr;
    QListWidget *serverlist = nullptr;
    QLineEdit *name_box = nullptr;
    QLabel *name_label = nullptr;
    std::array<QLabel *, 2> shared_box{};   // PayDay, donation
    std::array<QLabel *, 2> shared_label{}; // their texts

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);
    // The page watches these widgets.
    void installEventFilters(QWidget *page);

    // The server icons' size at 96 dpi.
    static constexpr int iconDesignSize = 24;
    // Full width of the progress bar fill, and its place.
    static constexpr int progressX = 36;
    static constexpr int progressY = 588;
    static constexpr int progressWidth = 300;
    static constexpr int progressHeight = 6;
};
