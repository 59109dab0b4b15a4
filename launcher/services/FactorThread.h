#pragma once

#include "FetchingWorker.h"
#include "Project.h"
#include "ServerInfo.h"
#include "ShopInfo.h"

#include <QString>

#include <array>

// Fetches the shop packages and the bonus factors and PayDay multipliers of a
// project and keeps them for the rest of the run. Lives in a thread of its own.
class FactorThread : public FetchingWorker
{
    Q_OBJECT

public:
    // Consecutive passes of one request before it gives up silently.
    static constexpr int passLimit = 3;

    FactorThread();

    // 1234567 gives "1 234 567", -123 gives "- 123".
    static QString groupDigits(int value);

signals:
    // `game` is the project the record belongs to, so that a late answer for
    // a project that is no longer selected can be dropped.
    void finished_shop(ShopInfo info, qint8 game);
    void finished(ServerInfo info, qint8 game);

public slots:
    void toUpdateShop(qint8 game);
    void toUpdateXSetting(qint8 game);

private:
    // One pass of each request; false asks for a repetition.
    bool shopPass(qint8 game);
    bool settingPass(qint8 game);

    std::array<QString, Project::count> m_factorUrls;
    std::array<QString, Project::count> m_shopUrls;
    std::array<QString, Project::count> m_paydayUrls;
    std::array<ServerInfo, Project::count> m_servers;
    std::array<ShopInfo, Project::count> m_shops;
};
