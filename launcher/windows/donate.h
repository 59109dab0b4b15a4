#pragma once

#include "MessageHost.h"
#include "ServerInfo.h"
#include "ShopInfo.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class GameManager;
class Ui_donate;

// Page 0: the shop of the selected project.
class donate : public QWidget, public MessageHost
{
    Q_OBJECT

public:
    explicit donate(GameManager *gm, QWidget *parent = nullptr);
    ~donate() override;

    // Restyles the page for project game; outside 0 to 3 nothing changes.
    void setupDesign(qint8 game);
    // After every page change, with the new page number; acts for page 0.
    void onPageOpened(int page);
    // The name of the server chosen on the main page.
    void setServerName(const QString &name);
    // The shop worker's packages of the selected project.
    void showShopInfo(const ShopInfo &info);
    // The shop worker's bonus factors of the selected project.
    void showBonusFactor(const ServerInfo &info);

    QWidget *messageAnchor() const override;

signals:
    void openmain();
    void usetting();
    void uminimize();
    void uclose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buttonService();
    void onTitleButton(int index);

    Ui_donate *ui;
    QPoint m_pressPos;
    GameManager *m_gameManager = nullptr;
    qint8 m_factor = 0;
};
