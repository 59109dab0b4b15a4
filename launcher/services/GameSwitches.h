#pragma once

#include "GameManager.h"
#include "Project.h"

#include <QtGlobal>

#include <iterator>

// The on/off game options of a project, the settings page's switches: one
// row each for everything that knows of them (the store's field, key and
// initial value, the game's command line, the page's caption). A new switch
// is a row here and its field in GameManager::ConfigInfo.
namespace GameSwitches {

struct Switch
{
    GameManager::Bytes GameManager::ConfigInfo::*field;
    const char *key; // in the settings file
    qint8 initial;   // every project's value in a new store
    // Where the switch stands on the game's command line (1 first, 0: the
    // game never sees it) and what it appends there while it is set: its
    // text, else the project's own; only for the projects that have the flag
    // onlyWhen, when one is named.
    int linePlace;
    const char *lineText;
    const char *Project::Services::*projectText;
    bool Project::Services::*onlyWhen;
    // The settings page's caption and tool tip.
    const char *caption;
    const char *toolTip;
};

using Config = GameManager::ConfigInfo;
using Services = Project::Services;

// In the settings page's order: switch k of the page is row k.
inline constexpr Switch table[] = {
    {&Config::widescreen_fix, "widescreen_fix", 0, 6, " -widescreen ", nullptr, nullptr,
     "Широкий экран:", "Исправляет артефакты на широкоформатных мониторах"},
    {&Config::simple_textures, "simple_textures", 0, 5, " -t ", nullptr, &Services::texturesSwitch,
     "Слабый ПК:", "Упрощенные текстуры - максимум FPS"},
    {&Config::preload_objs, "preload_objs", 1, 2, " -ldo", nullptr, nullptr,
     "Предзагрузка:", "Предзагрузка сущностей в пул"},
    {&Config::graphic, "graphic", 0, 7, " -graphics ", nullptr, nullptr, "Графика PLUS:", "Улучшенная графика"},
    {&Config::unsleep_enable, "unsleep_enable", 0, 4, " -unsleep ", nullptr, nullptr,
     "Антисон CPU:", "Отключает тайм-аут между итерациями в процессоре"},
    {&Config::safe_mode, "safe_mode", 0, 0, nullptr, nullptr, nullptr,
     "Автоочистка:", "Удаляем не предусмотренные разработчиками модификации"},
    {&Config::windowed_mode, "windowed_mode", 0, 1, " -window", nullptr, nullptr,
     "Запуск в окне:", "Запускаем не в полноэкранном режиме"},
    {&Config::season, "season", 1, 8, nullptr, &Services::seasonSwitch, nullptr,
     "Времена года:", "В зависимости от сезона - включаются необходимые эффекты"},
};

constexpr int count = int(std::size(table));

// The password's place among the switches of the command line.
constexpr int passwordPlace = 3;

} // namespace GameSwitches
