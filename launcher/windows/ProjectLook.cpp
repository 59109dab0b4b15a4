/*
 * Holds the look of each project in a constant table and answers two questions about it: the look
 * of one project, and the order of the projects' selection cards by layer. The table is read-only
 * and indexed directly by project number. Only cardOrder looks at more than one entry: it compares
 * their layers.
 */
#include "ProjectLook.h"

#include <algorithm>
#include <numeric>

namespace {

// Style-sheet rules for a menu's selected item; an entry's menuSelected points at one of these
// three, and two entries share blueMenu.
const char *const blueMenu =
    "QMenu::item:selected {border-color: darkblue;background: rgba(53, 120, 191, 150);color:white;}";
const char *const yellowMenu = "QMenu::item:selected {border-color: darkyellow;background: yellow;color:black;}";
const char *const lightBlueMenu = "QMenu::item:selected {border-color: darkblue;background: lightblue;color:black;}";

// Entry i is the look of project i, so the entries must stay in the order of the project numbers,
// and each entry's values must follow the order of ProjectLook's members: brookLook, designSize,
// mainPage, pageBackground, pageBackgroundImage, menuSelected, ped, pedRect, shopPage, shopOpen,
// settingsOpen, serverIcons, card, message. The card layers are 2, 0, 1 and 3, one for each entry;
// a new entry needs a layer no other entry has.
const ProjectLook looks[Project::count] = {
    {false,
     {801, 601},
     {{-48, -12, 961, 721},
      "bg_main_kestrel.png",
      "2.progressbar_active.png",
      "7.server_main.png",
      "7.server_main(active).png",
      "6.news_main.png",
      "6.news_slide(active).png",
      "6.news_slide.png",
      "8.navigation_active.png",
      "8.navigation_main.png",
      "6.news_main.png",
      "7.server_main.png",
      "2.progressbar_main.png",
      {72, 90, 61, 61},
      "kestrel_logo"},
     {-73, -12, 986, 721},
     "bg.png",
     blueMenu,
     "ped_kestrel.png",
     {464, 145, 360, 480},
     {"buy_kz.png", "black", ":/mainwindow/recource/mainwindow/img/7.server_main(active).png",
      "8.navigation_active.png", "8.navigation_main.png", "KZ"},
     true,
     true,
     ":/mainwindow/recource/mainwindow/img/servers_icon/%1.png",
     {"background.kestrel", QRect(24, 46, 320, 685), "bg_kz_off.png", "bg_kz_on.png", "button_play_nobrook.png",
      QRect(50, 510, 125, 40), 2},
     {"msg_kst.png", "buy_kz.png", "rgb(255, 255, 255)"}},
    {true,
     {801, 581},
     {{-48, -12, 961, 697},
      "bg_main_brook.png",
      "progress_bar_active_brook",
      "server_main_brook.png",
      "server_active_brook.png",
      "news_main_brook.png",
      "news_slide_brook.png",
      "buttonscrollnews_main_brook.png",
      "scroll_active_brook.png",
      "scroll_main_brook.png",
      "news_main_brook.png",
      "server_main_brook",
      "progress_bar_main_brook.png",
      {84, 96, 61, 61},
      "brook_logo"},
     {-48, -12, 961, 697},
     "bg_brook.png",
     yellowMenu,
     "ped_brook.png",
     {476, 145, 324, 468},
     {"buy_brook.png", "black", ":/mainwindow/recource/mainwindow/img/server_active_brook.png",
      "scroll_active_brook.png", "scroll_main_brook.png", "BQ"},
     false,
     true,
     ":/mainwindow/recource/mainwindow/img/servers_icon/%1_brook.png",
     {"background.brook", QRect(459, 18, 385, 744), "bg_brook_off.png", "bg_brook_on.png", "button_play_brook.png",
      QRect(460, 510, 125, 40), 0},
     {"msg_brook.png", "buy_brook.png", "rgb(0, 0, 0)"}},
    {false,
     {782, 601},
     {{-13, -24, 853, 708},
      "bg_main_tundra.png",
      "2.progressbar_active.png",
      "7.server_main.png",
      "7.server_main(active).png",
      "6.news_main.png",
      "6.news_slide(active).png",
      "6.news_slide.png",
      "8.navigation_active.png",
      "8.navigation_main.png",
      "6.news_main.png",
      "7.server_main.png",
      "2.progressbar_main.png",
      {84, 108, 61, 61},
      "tundra_logo"},
     {-20, -24, 938, 721},
     "bg_tundra.png",
     blueMenu,
     "ped_tundra.png",
     {464, 157, 390, 456},
     {"buy_tundra.png", "white", ":/mainwindow/recource/mainwindow/img/7.server_main(active).png",
      "8.navigation_active.png", "8.navigation_main.png", "KZ"},
     true,
     true,
     ":/mainwindow/recource/mainwindow/img/servers_icon/%1_tundra.png",
     {"background.tundra", QRect(212, 33, 373, 714), "bg_tundra_off.png", "bg_tundra_on.png", "button_play_nobrook.png",
      QRect(240, 510, 125, 40), 1},
     {"msg_tundra.png", "buy_tundra.png", "rgb(255, 255, 255)"}},
    {true,
     {800, 591},
     {{-48, -24, 960, 709},
      "bg_main_kzv.png",
      "progress_bar_active_brook",
      "server_main_brook.png",
      "7.server_main(active).png",
      "news_main_brook.png",
      "6.news_slide(active).png",
      "buttonscrollnews_main_brook.png",
      "2.progressbar_active.png",
      "8.navigation_main.png",
      "news_main_brook.png",
      "server_main_brook",
      "progress_bar_main_brook.png",
      {66, 96, 108, 61},
      "kzv_logo"},
     {-48, -24, 960, 709},
     "bg_kzv.png",
     lightBlueMenu,
     "ped_kzv.png",
     {464, 145, 360, 480},
     {"buy_tundra.png", "white", ":/mainwindow/recource/mainwindow/img/7.server_main(active).png",
      "2.progressbar_active.png", "scroll_main_brook.png", "KZ"},
     false,
     false,
     ":/mainwindow/recource/mainwindow/img/servers_icon/%1_gtav.png",
     {"background.kzv", QRect(711, 6, 324, 774), "bg_kzv_off.png", "bg_kzv_on.png", "button_play_nobrook.png",
      QRect(675, 510, 125, 40), 3},
     {"msg_gtav.png", "buy_tundra.png", "rgb(255, 255, 255)"}},
};

} // namespace

// Returns a reference into the static table, so it stays valid for the whole run; the project
// number must lie in 0 to Project::count - 1.
const ProjectLook &ProjectLook::of(int project)
{
    // Q_ASSERT checks the range only in debug builds.
    Q_ASSERT(Project::isValid(project));
    return looks[project];
}

// Builds the project numbers 0 to count - 1, then sorts them by their card's layer. With the
// table's layers 2, 0, 1 and 3, the result is {1, 2, 0, 3}.
std::array<int, Project::count> ProjectLook::cardOrder()
{
    std::array<int, Project::count> order;
    std::iota(order.begin(), order.end(), 0);
    // std::sort is not stable, but no two cards share a layer, so the result is the same on every
    // run.
    std::sort(order.begin(), order.end(), [](int a, int b) { return looks[a].card.layer < looks[b].card.layer; });
    return order;
}
