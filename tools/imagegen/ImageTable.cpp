/*
 * Builds the list of picture specifications that the image generator works from, and names the
 * font files that go with them. A fixed array of rows gives each picture's resource prefix,
 * relative file path, pixel size, kind, look, lit flag, glyph, number and optional text label.
 * build() turns each row into an ImageSpec and then adds server icons generated in a loop.
 * imageTable() builds that list once and hands out the same instance on every later call.
 * fontPrefix() and fontFiles() describe the fonts separately from the image table.
 */
#include "ImageTable.h"

namespace imagegen {
namespace {

// One compile-time entry per picture. It holds plain C strings so the whole array can be a static
// aggregate, and build() converts each entry into Qt types.
struct Row
{
    // Resource group the picture belongs to. It does not always match the directory in file: the
    // cursor file sits at the root of recource yet uses "mainwindow", and the "settings" rows live
    // under recource/setting.
    const char *prefix;
    // Path relative to the project resources, copied unchanged into ImageSpec::file.
    const char *file;
    // Pixel width and height, which build() combines into one QSize, e.g. 601 and 481 become
    // QSize(601, 481).
    int w, h;
    Kind kind;
    Look look;
    // True mainly on the active, hover, enable or on variant of a picture whose plain variant
    // appears beside it with false, such as close_hover.png next to close.png.
    bool lit;
    // Every Icon row names a glyph, and every other row uses G0.
    Glyph glyph;
    // Tells apart rows that would otherwise share kind and look. For example,
    // 4.button_play(update).png has 1 while 4.button_play.png has 0, and bg_kst_move.png has 1
    // while bg_main_kestrel.png has 0.
    int number;
    // Text drawn on the picture, or nullptr when the picture carries no text. The literals are
    // UTF-8, which is why build() decodes them with fromUtf8.
    const char *label;
};

// Short aliases so that each row fits on one or two lines.
constexpr Glyph G0 = Glyph::None;
constexpr Look SH = Look::Shared, KS = Look::Kestrel, BR = Look::Brook, TU = Look::Tundra, GV = Look::Gtav;

// Sizes follow the widgets that show each picture: a background the size of
// its page, a button the size of its button, an icon its icon size. Pictures
// shown at several sizes take the size of their first use in the forms.
const Row rows[] = {
    // start-up window
    {"loader", "recource/loader/img/background.bg.png", 601, 481, Kind::LoaderBackground, KS, false, G0, 0, nullptr},
    {"loader", "recource/loader/img/progressbar_active.png", 261, 309, Kind::LoaderEmblem, KS, true, G0, 0, nullptr},
    {"loader", "recource/loader/img/progressbar_load.png", 261, 309, Kind::LoaderEmblem, KS, false, G0, 0, nullptr},
    {"loader", "recource/loader/img/update.png", 157, 61, Kind::TextButton, KS, false, G0, 0, "ОБНОВИТЬ"},

    {"mainwindow", "recource/cursor_PNG51.png", 32, 32, Kind::Cursor, SH, false, G0, 0, nullptr},

    // main page and shared controls
    {"mainwindow", "recource/mainwindow/img/2.progressbar_active.png", 300, 6, Kind::ProgressFill, SH, true, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/2.progressbar_main.png", 300, 6, Kind::ProgressTrack, SH, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/3.nickname_main.png", 229, 25, Kind::Field, SH, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/4.button_play(update).png", 228, 97, Kind::PlayButton, SH, false, G0, 1,
     "ОБНОВИТЬ"},
    {"mainwindow", "recource/mainwindow/img/4.button_play.png", 228, 97, Kind::PlayButton, SH, false, G0, 0, "ИГРАТЬ"},
    {"mainwindow", "recource/mainwindow/img/6.news_image.png", 229, 169, Kind::NewsImage, SH, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/6.news_main.png", 229, 181, Kind::Panel, SH, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/6.news_slide(active).png", 19, 19, Kind::Dot, SH, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/6.news_slide.png", 19, 19, Kind::Dot, SH, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/7.server_main(active).png", 229, 25, Kind::Field, SH, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/7.server_main.png", 229, 25, Kind::Field, SH, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/7.server_slide_active.png", 6, 100, Kind::Slider, SH, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/7.server_slide_main.png", 6, 100, Kind::Slider, SH, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/8.navigation_active.png", 84, 2, Kind::Line, SH, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/8.navigation_main.png", 397, 2, Kind::Line, SH, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/bg_kst_move.png", 961, 721, Kind::MainBackground, KS, false, G0, 1,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/bg_main_brook.png", 961, 697, Kind::MainBackground, BR, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/bg_main_kestrel.png", 961, 721, Kind::MainBackground, KS, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/bg_main_kzv.png", 960, 709, Kind::MainBackground, GV, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/bg_main_tundra.png", 853, 708, Kind::MainBackground, TU, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/brook_logo.png", 61, 61, Kind::Logo, BR, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/brook_logo_hover.png", 61, 61, Kind::Logo, BR, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/button_play_active_brook.png", 228, 97, Kind::PlayButton, BR, true, G0, 0,
     "ИГРАТЬ"},
    {"mainwindow", "recource/mainwindow/img/button_play_brook.png", 228, 97, Kind::PlayButton, BR, false, G0, 0,
     "ИГРАТЬ"},
    {"mainwindow", "recource/mainwindow/img/buttonscrollnews_main_brook.png", 19, 19, Kind::Dot, BR, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/close.png", 19, 19, Kind::Icon, SH, false, Glyph::Close, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/close_hover.png", 19, 19, Kind::Icon, SH, true, Glyph::Close, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/edit_memory.png", 25, 25, Kind::Icon, SH, false, Glyph::Chevron, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/edit_memory_hover.png", 25, 25, Kind::Icon, SH, true, Glyph::Chevron, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/edit_route.png", 24, 24, Kind::Icon, SH, false, Glyph::Pencil, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/edit_route_hover.png", 24, 24, Kind::Icon, SH, true, Glyph::Pencil, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/game_menu_play.png", 16, 16, Kind::Icon, SH, false, Glyph::Play, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/icon_disable.png", 37, 25, Kind::Switch, SH, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/icon_enable.png", 37, 25, Kind::Switch, SH, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/icon_folder.png", 19, 19, Kind::Icon, SH, false, Glyph::Folder, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/icon_launcher.png", 64, 64, Kind::AppIcon, KS, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/icon_lock.png", 19, 19, Kind::Icon, SH, false, Glyph::Lock, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/icon_memory.png", 19, 19, Kind::Icon, SH, false, Glyph::Memory, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/kestrel_logo.png", 61, 61, Kind::Logo, KS, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/kestrel_logo_hover.png", 61, 61, Kind::Logo, KS, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/kzv_logo.png", 108, 61, Kind::Logo, GV, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/kzv_logo_hover.png", 108, 61, Kind::Logo, GV, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/menu_disable.png", 16, 16, Kind::Icon, SH, false, Glyph::Radio, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/menu_enable.png", 16, 16, Kind::Icon, SH, true, Glyph::Radio, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/minimize.png", 19, 19, Kind::Icon, SH, false, Glyph::Minimize, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/minimize_hover.png", 19, 19, Kind::Icon, SH, true, Glyph::Minimize, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/msg_brook.png", 531, 321, Kind::MessageBackground, BR, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/msg_gtav.png", 531, 321, Kind::MessageBackground, GV, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/msg_kst.png", 531, 321, Kind::MessageBackground, KS, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/msg_tundra.png", 531, 321, Kind::MessageBackground, TU, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/news_main_brook.png", 229, 181, Kind::Panel, BR, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/news_slide_brook.png", 19, 19, Kind::Dot, BR, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/ped_brook.png", 324, 468, Kind::Figure, BR, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/ped_kestrel.png", 360, 480, Kind::Figure, KS, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/ped_kzv.png", 360, 480, Kind::Figure, GV, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/ped_tundra.png", 390, 456, Kind::Figure, TU, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/progress_bar_active_brook.png", 300, 6, Kind::ProgressFill, BR, true, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/progress_bar_main_brook.png", 300, 6, Kind::ProgressTrack, BR, false, G0, 0,
     nullptr},
    {"mainwindow", "recource/mainwindow/img/repair_game.png", 16, 16, Kind::Icon, SH, false, Glyph::Wrench, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/scroll_active_brook.png", 84, 2, Kind::Line, BR, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/scroll_main_brook.png", 397, 2, Kind::Line, BR, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/server_active_brook.png", 229, 25, Kind::Field, BR, true, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/server_main_brook.png", 229, 25, Kind::Field, BR, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/setting.png", 19, 19, Kind::Icon, SH, false, Glyph::Gear, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/setting_hover.png", 19, 19, Kind::Icon, SH, true, Glyph::Gear, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/start.png", 228, 97, Kind::PlayButton, SH, false, G0, 0, "ИГРАТЬ"},
    {"mainwindow", "recource/mainwindow/img/tundra_logo.png", 61, 61, Kind::Logo, TU, false, G0, 0, nullptr},
    {"mainwindow", "recource/mainwindow/img/tundra_logo_hover.png", 61, 61, Kind::Logo, TU, true, G0, 0, nullptr},

    // shop page (its backgrounds also serve the settings page)
    {"donate", "recource/donate/img/bg.png", 986, 721, Kind::ShopBackground, KS, false, G0, 0, nullptr},
    {"donate", "recource/donate/img/bg_brook.png", 961, 697, Kind::ShopBackground, BR, false, G0, 0, nullptr},
    {"donate", "recource/donate/img/bg_kzv.png", 960, 709, Kind::ShopBackground, GV, false, G0, 0, nullptr},
    {"donate", "recource/donate/img/bg_tundra.png", 938, 721, Kind::ShopBackground, TU, false, G0, 0, nullptr},
    {"donate", "recource/donate/img/donatelist/bg_shop.png", 145, 205, Kind::Panel, SH, true, G0, 0, nullptr},
    {"donate", "recource/donate/img/donatelist/buy_brook.png", 120, 36, Kind::BuyButton, BR, false, G0, 0, nullptr},
    {"donate", "recource/donate/img/donatelist/buy_kz.png", 120, 36, Kind::BuyButton, KS, false, G0, 0, nullptr},
    {"donate", "recource/donate/img/donatelist/buy_tundra.png", 120, 36, Kind::BuyButton, TU, false, G0, 0, nullptr},
    {"donate", "recource/donate/img/donatelist/kestrel-cash-1.png", 85, 60, Kind::Cash, KS, false, G0, 0, nullptr},

    // game selection
    {"gameselecter", "recource/gameselecter/img/bg_brook_off.png", 385, 744, Kind::Card, BR, false, G0, 0, nullptr},
    {"gameselecter", "recource/gameselecter/img/bg_brook_on.png", 385, 744, Kind::Card, BR, true, G0, 0, nullptr},
    {"gameselecter", "recource/gameselecter/img/bg_kz_off.png", 320, 685, Kind::Card, KS, false, G0, 0, nullptr},
    {"gameselecter", "recource/gameselecter/img/bg_kz_on.png", 320, 685, Kind::Card, KS, true, G0, 0, nullptr},
    {"gameselecter", "recource/gameselecter/img/bg_kzv_off.png", 324, 774, Kind::Card, GV, false, G0, 0, nullptr},
    {"gameselecter", "recource/gameselecter/img/bg_kzv_on.png", 324, 774, Kind::Card, GV, true, G0, 0, nullptr},
    {"gameselecter", "recource/gameselecter/img/bg_tundra_off.png", 373, 714, Kind::Card, TU, false, G0, 0, nullptr},
    {"gameselecter", "recource/gameselecter/img/bg_tundra_on.png", 373, 714, Kind::Card, TU, true, G0, 0, nullptr},
    {"gameselecter", "recource/gameselecter/img/button_coming.png", 149, 47, Kind::SmallButton, SH, false, G0, 1,
     "СКОРО"},
    {"gameselecter", "recource/gameselecter/img/button_play_brook.png", 149, 47, Kind::SmallButton, BR, false, G0, 0,
     "ИГРАТЬ"},
    {"gameselecter", "recource/gameselecter/img/button_play_nobrook.png", 149, 47, Kind::SmallButton, SH, false, G0, 0,
     "ИГРАТЬ"},
    {"gameselecter", "recource/gameselecter/img/header_text.png", 205, 61, Kind::Header, SH, false, G0, 0,
     "ВЫБЕРИТЕ ИГРУ"},
    {"gameselecter", "recource/gameselecter/img/icon_online.png", 24, 24, Kind::Icon, SH, true, Glyph::Online, 0,
     nullptr},

    // settings
    {"settings", "recource/setting/img/BG_setting_kestrel.png", 986, 721, Kind::SettingsBackground, KS, false, G0, 0,
     nullptr},
    {"settings", "recource/setting/img/BG_shadow.png", 986, 721, Kind::Shadow, SH, false, G0, 0, nullptr},
    {"settings", "recource/setting/img/bg_setting_brook.png", 961, 697, Kind::SettingsBackground, BR, false, G0, 0,
     nullptr},
    {"settings", "recource/setting/img/bg_setting_tundra.png", 938, 721, Kind::SettingsBackground, TU, false, G0, 0,
     nullptr},
    {"settings", "recource/setting/img/button_off.png", 37, 25, Kind::Switch, SH, false, G0, 0, nullptr},
    {"settings", "recource/setting/img/button_on.png", 37, 25, Kind::Switch, SH, true, G0, 0, nullptr},
    {"settings", "recource/setting/img/button_switchgame.png", 149, 47, Kind::SmallButton, SH, false, G0, 2,
     "СМЕНИТЬ ИГРУ"},
    {"settings", "recource/setting/img/close_button.png", 19, 19, Kind::Icon, SH, false, Glyph::Close, 0, nullptr},
    {"settings", "recource/setting/img/place_install.png", 301, 49, Kind::Field, SH, false, G0, 0, nullptr},
    {"settings", "recource/setting/img/place_rcon.png", 145, 49, Kind::Field, SH, false, G0, 0, nullptr},
    {"settings", "recource/setting/img/place_server.png", 145, 49, Kind::Field, SH, false, G0, 0, nullptr},
};

// Converts every row in the array order, then appends the generated server icons, so the server
// icons always come after all rows. The result holds 25 more entries than the rows array: 17 + 2 +
// 4 + 2.
QVector<ImageSpec> build()
{
    QVector<ImageSpec> table;
    for (const Row &r : rows) {
        ImageSpec s;
        // Prefixes and paths are plain ASCII, so Latin-1 decoding is enough for them.
        s.prefix = QString::fromLatin1(r.prefix);
        s.file = QString::fromLatin1(r.file);
        s.size = QSize(r.w, r.h);
        s.kind = r.kind;
        s.look = r.look;
        s.lit = r.lit;
        s.glyph = r.glyph;
        s.number = r.number;
        // A null pointer becomes a null QString instead of being passed to fromUtf8.
        s.label = r.label ? QString::fromUtf8(r.label) : QString();
        table.append(s);
    }
    // Server icons, numbered as the server list names them.
    const struct
    {
        // Text placed after the number in the file name. It is empty for the first set, whose
        // files are plain numbers.
        const char *suffix;
        // How many icons the set has. Numbering runs from 1 to this value inclusive.
        int count;
        Look look;
    } servers[] = {{"", 17, KS}, {"_brook", 2, BR}, {"_tundra", 4, TU}, {"_gtav", 2, GV}};
    // Server icons follow a regular naming pattern, so they are generated here rather than listed
    // as rows.
    for (const auto &set : servers) {
        // Starting at 1 keeps the number stored in the spec equal to the number in the file name,
        // e.g. the "_brook" set yields 1_brook.png and 2_brook.png with numbers 1 and 2.
        for (int n = 1; n <= set.count; ++n) {
            ImageSpec s;
            s.prefix = QStringLiteral("mainwindow");
            // The chained arg calls fill the lowest marker first: arg(n) replaces %1, and the
            // second call then replaces %2 with the suffix. For n = 3 in the "_tundra" set this
            // gives recource/mainwindow/img/servers_icon/3_tundra.png.
            s.file =
                QStringLiteral("recource/mainwindow/img/servers_icon/%1%2.png").arg(n).arg(QLatin1String(set.suffix));
            // All server icons share one 32×32 size. Fields not assigned here, such as lit, glyph
            // and label, keep whatever a default-constructed ImageSpec holds.
            s.size = QSize(32, 32);
            s.kind = Kind::ServerIcon;
            s.look = set.look;
            s.number = n;
            table.append(s);
        }
    }
    return table;
}

} // namespace

// Returns a reference to a single table that lives for the rest of the program, so callers may
// keep the reference without copying.
const QVector<ImageSpec> &imageTable()
{
    // A function-local static runs build() only on the first call. C++11 and later make that first
    // initialization safe when several threads call this at once.
    static const QVector<ImageSpec> table = build();
    return table;
}

// Resource prefix under which the font files are grouped. It is kept apart from the prefixes used
// by the image table.
QString fontPrefix()
{
    return QStringLiteral("font");
}

// Font paths relative to the resources, in the same form as the image file paths. A new list is
// built on each call.
QStringList fontFiles()
{
    return {QStringLiteral("recource/font/GothamPro.ttf"), QStringLiteral("recource/font/Arrows.ttf")};
}

} // namespace imagegen
