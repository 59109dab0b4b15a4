#pragma once

#include "MessageHost.h"
#include "ServerInfo.h"

#include <QJsonArray>
#include <QPoint>
#include <QString>
#include <QWidget>

class GameManager;
class Ui_mainw;

// Page 2: the main page of the selected project.
class mainw : public QWidget, public MessageHost
{
    Q_OBJECT

public:
    explicit mainw(GameManager *gm, QWidget *parent = nullptr);
    ~mainw() override;

    // Restyles the page for project game; outside 0 to 3 nothing changes.
    void setupDesign(qint8 game);
    // After every page change, with the new page number; acts for page 2.
    void onPageOpened(int page);
    // The status worker's server list of the selected project.
    void showServers(const QJsonArray &array);
    // The shop worker's bonus factors and PayDay values of the selected project.
    void showBonusFactor(const ServerInfo &info);

    QWidget *messageAnchor() const override;

signals:
    void openshop();
    void opengselect();
    void usetting();
    void uminimize();
    void uclose();
    void selectserver(QString name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void interactionService();
    void onLogoPressed();
    void onTitleButton(int index);
    void openShop();
    // The page's refusals: one line, one "Закрыть" button, no effect.
    void refuse(const QString &heading, const char *line);

    Ui_mainw *ui;
    GameManager *m_gameManager = nullptr;
    QPoint m_pressPos;
};
