#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <array>

// The shop packages of one project, in the order of the shop document's
// member names; package k is loaded once its picture arrived.
struct ShopInfo
{
    static constexpr int count = 6;

    std::array<bool, count> ready{};
    std::array<QString, count> name;
    std::array<QString, count> sum;
    std::array<QString, count> economy;
    std::array<QString, count> price;
    std::array<QByteArray, count> image;
    std::array<QString, count> type;

    bool complete() const
    {
        for (bool loaded : ready)
            if (!loaded)
                return false;
        return true;
    }
};

Q_DECLARE_METATYPE(ShopInfo)
