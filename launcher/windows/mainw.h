#pragma once

#include "GamePreparation.h"
#include "MessageHost.h"
#include "PageBase.h"
#include "ServerInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class GameManager;
class NewsThread;
class UpdateService;
class Ui_mainw;

// Page 2: the main page of the selected project.
class mainw : public PageBase, public MessageHost
{
    Q_OBJECT

public:
    // Per-row server data of the server list, keyed by list row. Never
    // cleared: rows that a shorter document no longer has keep their entries.
    struct Lists
    {
        QMap<int, QString> ip;
        QMap<int, quint16> port;
        QMap<int, int> number;
        QMap<int, int> online;
        QMap<int, int> maxplayers;
        QMap<int, QString> name;
        // The project whose status document filled the row.
        QMap<int, qint8> game;
    };

    explicit mainw(GameManager *gm, QWidget *parent = nullptr);
    ~mainw() override;

    // Restyles the page for project game; for an index that is no project nothing changes.
    void setupDesign(qint8 game) override;
    // After every page change, with the new page number; acts for page 2.
    void onPageOpened(int page) override;
    // Byte count as text: "0 B" below 0, else two decimals and B, KB, MB, GB or TB.
    static QString formatSize(double bytes);
    // The clock of the progress text, in whole seconds since 1970 (UTC).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The status worker's server list of the selected project.
    void showServers(const QJsonArray &servers);
    // The shop worker's bonus factors and PayDay values of the selected project.
    void showBonusFactor(const ServerInfo &info);
    // The most frequent of the first n - 1 values, n being the selected
    // project's server count; ties go to the earliest, and element 0 wins
    // when nothing repeats.
    qint8 mostCommonFactor(const qint8 *values) const;

    QWidget *messageAnchor() const override;

signals:
    void openshop();
    void opengselect();
    void usetting();
    void selectserver(QString name);

protected:
    MessageHost *messageHost() override { return this; }

private:
    // Main page: news, nickname, links and refusals.
    void newsService();
    void interactionService();
    void watchWidgets();
    void requestNews(int index, bool checked);
    void showNews(const QString &title, const QString &text, const QByteArray &image, qint8 game, qint8 index);
    void openNewsLink();
    void openLink(const QString &link);
    // The words for a nickname that the store or the game's start cannot take.
    QString nicknameRefusal(const QString &text) const;
    void storeNickname(const QString &text);
    void onLogoPressed();
    void onTitleButton(int index);
    void openShop();
    // The page's refusals for the selected project.
    void refuse(const QString &heading, const QStringList &lines);
    void stopGameFiles();

    // Server list.
    void selectServerRow(int row);

    // Play menu, check, update and repair.
    void updateService();
    void onMenuAction(int index);
    void repairGame(qint8 game, const QString &gamePath);
    void retryCheck(qint8 game, const QString &gamePath);
    void sendCheck(GamePreparation::Check check, qint8 game, const QString &gamePath);
    // The worker's reports name their project: one of a project not shown is
    // not shown, and a check result of one starts nothing.
    void onCheckFinished(bool isUpdateExists, qint8 game);
    void onStopped();
    void showProgress(bool download, qlonglong current, qlonglong total, qint8 game);
    void showFileName(const QString &name, qint8 game);
    void onServiceError(qint8 game);
    void onStateChanged(bool lock);
    void showNotVerified();
    void showVerified();
    // The end of a download step without failure or stop: project game's
    // folder is verified, and the page shows it when it shows that project.
    void showDownloaded(qint8 game);
    void resetSpeed();
    void setProgressWidth(int width);

    // Game-folder preparation and the game start.
    void StartGame();

    // A download step after a check, from its hand-over to its end.
    enum class DownloadStep
    {
        None,
        Scheduled,
        Running
    };

    Lists m_lists;
    qint64 m_lastTime = 0;
    qint64 m_lastBytes = 0;
    double m_speed = 0;
    std::function<qint64()> m_clock = &QDateTime::currentSecsSinceEpoch;
    Ui_mainw *ui = nullptr;
    GameManager *m_gameManager = nullptr;
    NewsThread *m_news = nullptr;
    UpdateService *m_service = nullptr;
    DownloadStep m_downloadStep = DownloadStep::None;
    qint8 m_downloadGame = Project::none;
    // The project the status, progress and file-name lines were last opened for.
    qint8 m_linesGame = Project::none;
};
