#pragma once

#include "MessageHost.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class GameManager;
class Ui_setting;

// Page 3: the settings of the selected project.
class setting : public QWidget, public MessageHost
{
    Q_OBJECT

public:
    explicit setting(GameManager *gm, QWidget *parent = nullptr);
    ~setting() override;

    // Restyles the page for project game; outside 0 to 3 nothing changes.
    void setupDesign(qint8 game);
    // After every page change, with the new page number; acts for page 3.
    void onPageOpened(int page);

    QWidget *messageAnchor() const override;

signals:
    void uminimize();
    void uclose();
    void openback();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buttonService();
    void onTitleButton(int index);

    Ui_setting *ui;
    QPoint m_pressPos;
    GameManager *m_gameManager = nullptr;
    QString m_gamePath;
};
