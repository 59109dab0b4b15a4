#pragma once

#include <QMetaType>

#include <array>

// Online and maximum player counts of the four projects.
struct ProjectInfo
{
    std::array<qint32, 4> online{};
    std::array<qint32, 4> maxplayers{};
};

Q_DECLARE_METATYPE(ProjectInfo)
