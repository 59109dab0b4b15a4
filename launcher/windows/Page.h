#pragma once

#include <QtGlobal>

// The main window's pages, by their index in its page stack; the settings
// store keeps the shown one (none before the first change).
namespace Page {

enum Id : qint8
{
    Shop = 0,
    Selection = 1,
    Main = 2,
    Settings = 3
};

constexpr int count = 4;
constexpr qint8 none = -1;

constexpr bool isValid(int page)
{
    return page >= 0 && page < count;
}

} // namespace Page
