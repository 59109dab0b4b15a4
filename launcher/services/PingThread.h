#pragma once

#include "FetchingWorker.h"
#include "Project.h"
#include "ProjectInfo.h"

#include <QJsonArray>
#include <QString>

#include <array>

class QTimer;

// Server-status worker: the server list of one project for the main page and
// the online totals of all projects for the game selection.
class PingThread : public FetchingWorker
{
    Q_OBJECT

public:
    // `interval`: refresh period of the server list in milliseconds.
    explicit PingThread(int interval = 60000);

    // Consecutive failed passes after which a request gives up.
    static constexpr int s_passes = 3;

signals:
    // `game` is the project the array belongs to.
    void finished(QJsonArray array, qint8 game);
    void finishedall(ProjectInfo info);

public slots:
    void toUpdate(qint8 game);
    void toAllOnline();
    void toDelete();
    void toStop();

private:
    void refreshOnTimer();
    void startRefresh();

    QTimer *m_timer;
    std::array<QString, Project::count> m_urls;
    qint8 m_game = Project::none;
    // Between a toUpdate and the next toStop: the server list is shown.
    bool m_refresh = false;
};
