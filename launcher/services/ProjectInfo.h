#pragma once

#include "Project.h"

#include <QMetaType>

#include <array>

// Online and maximum player counts of every project.
struct ProjectInfo
{
    std::array<qint32, Project::count> online{};
    std::array<qint32, Project::count> maxplayers{};
};

Q_DECLARE_METATYPE(ProjectInfo)
