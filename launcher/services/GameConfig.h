#pragma once

#include "Project.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <iterator>

// A project's settings values and what knows of them below the store: the
// per-project fields with their initial values, the memory sizes, and the
// game options' table. The store (GameManager) loads and saves them; the game
// start and the pages read them.
namespace GameConfig {

using Bytes = std::array<qint8, Project::count>;
using Strings = std::array<QString, Project::count>;

// The same value for every project.
constexpr Bytes same(qint8 value)
{
    Bytes bytes{};
    for (qint8 &b : bytes)
        b = value;
    return bytes;
}

// That text field of every project's services table.
inline Strings projectTexts(const char *const Project::Services::*field)
{
    Strings texts;
    for (int p = 0; p < Project::count; ++p)
        texts[p] = QString::fromLatin1(Project::services(p).*field);
    return texts;
}

// The memory sizes in MB that game_memory selects, and the index a new store holds.
inline constexpr std::array<qint32, 4> memorySizes{1024, 2048, 3072, 4096};
constexpr qint8 initialMemory = 3;

// A stored game_memory as an index into memorySizes: one out of range is the initial one.
constexpr qint8 memoryIndex(qint8 stored)
{
    return stored >= 0 && stored < qint8(memorySizes.size()) ? stored : initialMemory;
}

// Per-project values, indexed by project; the texts come from the
// services table, the flags and numbers start alike for every project.
// The switches' initial values, keys and uses are in GameSwitches::table.
struct ConfigInfo
{
    ConfigInfo();
    Bytes news_index = same(-1); // run-time only
    Bytes checked = same(0);     // run-time only: folder verified during this run
    Bytes widescreen_fix{};      // the switches
    Bytes simple_textures{};
    Bytes preload_objs{};
    Bytes graphic{};
    Bytes unsleep_enable{};
    Bytes safe_mode{};
    Bytes windowed_mode{};
    Bytes season{};
    Bytes last_serverid = same(0);
    Bytes game_memory = same(initialMemory); // index into memorySizes
    Strings account_password;
    Strings game_path = projectTexts(&Project::Services::gamePath);
    Strings account_name = projectTexts(&Project::Services::accountName);
};

// The values of a new store.
inline const ConfigInfo &initialConfig();

} // namespace GameConfig

// The on/off game options of a project, the settings page's switches: one
// row each for everything that knows of them (the store's field, key and
// initial value, the game's command line, the page's caption). A new switch
// is a row here and its field in GameConfig::ConfigInfo.
namespace GameSwitches {

struct Switch
{
    GameConfig::Bytes GameConfig::ConfigInfo::*field;
    const char *key; // in the settings file
    qint8 initial;   // every project's value in a new store
    // Where the switch stands on the game's command line (1 first, 0: the
    // game never sees it; the places from 1 on are taken one each, the
    // password's among them) and what it appends there while it is set: its
    // text, else the project's own; only for the projects that have the flag
    // onlyWhen, when one is named.
    int linePlace;
    const char *lineText;
    const char *Project::Services::*projectText;
    bool Project::Services::*onlyWhen;
    // The settings page's caption and tool tip; for the projects that have
    // the flag otherTextsWhen, when one is named, the other two.
    const char *caption;
    const char *toolTip;
    bool Project::Services::*otherTextsWhen = nullptr;
    const char *otherCaption = nullptr;
    const char *otherToolTip = nullptr;
};

using Config = GameConfig::ConfigInfo;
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
     "Времена года:", "В зависимости от сезона - включаются необходимые эффекты", &Services::treesSwitch,
     "Деревья:", "Переключает прорисовку деревьев"},
};

constexpr int count = int(std::size(table));

// The password's place among the switches of the command line.
constexpr int passwordPlace = 3;

// The places the command line has: the password's and one per switch the game sees.
constexpr int linePlaces()
{
    int places = 1;
    for (const Switch &s : table)
        places += s.linePlace != 0 ? 1 : 0;
    return places;
}

// Every place from 1 to linePlaces() is taken by exactly one switch or the
// password, so the order of the command line is the order of the places.
constexpr bool placesTakenOnce()
{
    for (int place = 1; place <= linePlaces(); ++place) {
        int taken = place == passwordPlace ? 1 : 0;
        for (const Switch &s : table)
            taken += s.linePlace == place ? 1 : 0;
        if (taken != 1)
            return false;
    }
    return true;
}
static_assert(placesTakenOnce(), "each place of the game's command line is taken by one switch or the password");

// What the settings page shows for switch s of that project.
inline bool otherTexts(const Switch &s, int project)
{
    return s.otherTextsWhen && Project::isValid(project) && Project::services(project).*s.otherTextsWhen;
}
inline const char *caption(const Switch &s, int project)
{
    return otherTexts(s, project) ? s.otherCaption : s.caption;
}
inline const char *toolTip(const Switch &s, int project)
{
    return otherTexts(s, project) ? s.otherToolTip : s.toolTip;
}

} // namespace GameSwitches

inline GameConfig::ConfigInfo::ConfigInfo()
{
    for (const GameSwitches::Switch &s : GameSwitches::table)
        this->*s.field = same(s.initial);
}

inline const GameConfig::ConfigInfo &GameConfig::initialConfig()
{
    static const ConfigInfo initial;
    return initial;
}
