#pragma once

#include "MessageHost.h"
#include "PageBase.h"
#include "ServerInfo.h"
#include "ShopInfo.h"

#include <QString>

#include <array>

class GameManager;
class Ui_donate;

// Page 0: the shop of the selected project. Purchases open payment pages in
// the web browser; the launcher itself pays nothing.
class donate : public PageBase, public MessageHost
{
    Q_OBJECT

public:
    explicit donate(GameManager *gm, QWidget *parent = nullptr);
    ~donate() override;

    // Restyles the page for project game; for an index that is no project nothing changes.
    void setupDesign(qint8 game) override;
    // After every page change, with the new page number; acts for page 0.
    void onPageOpened(int page) override;
    // The name of the server chosen on the main page.
    void setServerName(const QString &name);
    // The shop worker's packages of the selected project.
    void showShopInfo(const ShopInfo &info);
    // The shop worker's bonus factors of the selected project.
    void showBonusFactor(const ServerInfo &info);

    QWidget *messageAnchor() const override;

    // 1234567 gives "1 234 567".
    static QString groupDigits(int value);

signals:
    void openmain();
    void usetting();

protected:
    MessageHost *messageHost() override { return this; }

private:
    void buttonService();
    void inputService();
    void watchWidgets();
    void onTitleButton(int index);
    void buyPackage(int package);
    void buySum();
    void onSumChanged(const QString &text);
    void refreshPreview();
    // The selected project, or -1 when none is.
    int project() const;
    // A payment address of project g: the template's three values filled in,
    // the nickname encoded so that it stays one query value.
    QUrl paymentUrl(const QString &address, int g, const QString &value) const;

    Ui_donate *ui;
    GameManager *m_gameManager = nullptr;
    qint8 m_factor = 0;
};
