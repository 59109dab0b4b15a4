#pragma once

#include "Page.h"

#include <QMainWindow>
#include <QSize>

#include <array>

class FactorThread;
class GameManager;
class PageBase;
class PingThread;
class QStackedWidget;
class donate;
class gselect;
class mainw;
class setting;

// The main window: owns the settings store, holds the four pages in a
// stack (0 shop, 1 game selection, 2 main page, 3 settings) and is the only
// place where pages change.
class currentwindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit currentwindow(QWidget *parent = nullptr);

    // The settings store shared with the pages; null once the window closed.
    GameManager *gameManager() const { return m_gameManager; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectPages();
    void connectWorkers();
    void selectPage(int page);
    void onPageChanged(int page);
    // The main page's window size of project game, from its design size.
    QSize mainPageSize(qint8 game) const;
    // The game selection's window size in pixels, the same for every
    // project and not scaled.
    static constexpr QSize selectionPageSize{1200, 709};

    donate *m_donate;
    gselect *m_gselect;
    mainw *m_mainw;
    setting *m_setting;
    // The same pages by their place in the stack.
    std::array<PageBase *, Page::count> m_pages{};
    QStackedWidget *m_stack = nullptr;
    GameManager *m_gameManager;
    PingThread *m_ping = nullptr;
    FactorThread *m_factor = nullptr;
    qint8 m_lastPage = -1;  // Page::none
    qint8 m_shownGame = -1; // the project of the last page change
};
