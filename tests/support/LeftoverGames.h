#pragma once

// San Andreas games left over from an earlier start, for the leftover step
// to find: copies of the stand-in game under the game's name, each started
// to wait until it is ended.

#include "Patience.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <string>

namespace leftovers {

inline const std::string gameName = "gta_sa.exe";

// Whether the process is listed under that name, as the leftover step looks
// processes up.
inline bool listed(std::uint32_t pid, const std::string &name = gameName)
{
    for (const platform::ProcessEntry &entry : platform::findProcesses(name)) {
        if (entry.pid == pid)
            return true;
    }
    return false;
}

// Copies the stand-in game into `folder` under the game's name and starts it
// `count` times. Each id goes into `started` as soon as its game runs, so the
// suite's clean-up ends it whatever happens next. The ids of this call, all
// of them listed under the game's name; fewer when a game did not start or
// was not listed in time.
inline QList<std::uint32_t> start(const QString &standIn, const QString &folder, int count,
                                  QList<std::uint32_t> &started)
{
    QList<std::uint32_t> games;
    const QString program = folder + QLatin1Char('/') + QString::fromStdString(gameName);
    QFile::remove(program);
    if (!QDir().mkpath(folder) || !QFile::copy(standIn, program))
        return games;
    for (int i = 0; i < count; ++i) {
        platform::StartRequest request;
        request.program = program.toStdString();
        request.commandLine = "--wait";
        const platform::StartResult result = platform::startProcess(request);
        if (!result.ok)
            return games;
        started << result.pid;
        if (!patience::waitUntil([&result] { return listed(result.pid); }))
            return games;
        games << result.pid;
    }
    return games;
}

} // namespace leftovers
