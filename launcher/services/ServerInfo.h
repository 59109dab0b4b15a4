#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <array>

// Donation bonus factors and PayDay multipliers of one project, element k
// being element k of the project's document. Element 0 of each array marks
// it loaded when it is not 0.
struct ServerInfo
{
    static constexpr int count = 17;

    std::array<qint8, count> factor{};
    std::array<qint8, count> xpayday{};

    bool factorLoaded() const { return factor[0] != 0; }
    bool paydayLoaded() const { return xpayday[0] != 0; }
};

Q_DECLARE_METATYPE(ServerInfo)
