/*
 * Holds the services data of every project and turns an address into a full URL. services()
 * returns a reference into one static table indexed by project, so callers share the rows instead
 * of building their own. url() asks HostSettings::get() for the base at every call, so the table
 * stores only hosts, schemes and paths.
 */
#include "Project.h"

namespace Project {

namespace {

using Host = HostSettings::Host;
using Scheme = HostSettings::Scheme;

// Row k belongs to project k in Id order, and each row lists its values in the declaration order
// of Services. A null clientSettings or interfacePlugin means the project has no such file. The
// array is sized by count, so an extra row fails to compile, and a missing one would be
// zero-filled.
const Services table[count] = {
    {true,
     "/bin/Kestrel",
     "Test_Kestrel",
     "-kestrel",
     true,
     " -seasons ",
     false,
     "/desktop/game/kestrel/game.json",
     "/desktop/game/kestrel/game/",
     "kestrel.set",
     nullptr,
     {Host::Content, Scheme::Http, "/desktop/ping/Kes/ping.json"},
     {Host::Content, Scheme::Http, "/desktop/nes/news.json"},
     false,
     {Host::Content, Scheme::Http, "/desktop/shop/kestrel/info.json"},
     {Host::Content, Scheme::Https, "/desk/factor.html"},
     false,
     {Host::SaApi, Scheme::Http, "/manager/promo/xpayday-get?game_id=1"},
     17,
     {Host::Bonus, Scheme::Http, "/r"},
     {Host::Bonus, Scheme::Http, "/rwe.php"},
     {Host::Bonus, Scheme::Http, "/r"},
     {Host::Bonus, Scheme::Http, "/rwe.php"},
     {Host::Payment, Scheme::Https, "/t/launcher_pay.php"},
     {Host::Payment, Scheme::Https, "/t/launcher_bay.php"},
     {1, 2, 3, 7, 8, 9}},
    {true,
     "/bin/Brook",
     "Test_Brook",
     "-brook",
     true,
     " -seasons ",
     false,
     "/desktop/game/brook/game.json",
     "/desktop/game/brook/game/",
     "brook.set",
     nullptr,
     {Host::Content, Scheme::Http, "/desktop/ping/Brk/ping.json"},
     {Host::Content, Scheme::Https, "/deskt/news.json"},
     false,
     {Host::Content, Scheme::Http, "/desktop/shop/brook/info.json"},
     {Host::SaApi, Scheme::Http, "/lowmarsh/donate/factor"},
     false,
     {Host::SaApi, Scheme::Http, "/manager/promo/xpayday-get?game_id=3"},
     2,
     {Host::Bonus, Scheme::Http, "/r/"},
     {Host::Payment, Scheme::Http, "/h.php"},
     {Host::Bonus, Scheme::Http, "/r/"},
     {Host::Payment, Scheme::Http, "/h.php"},
     {Host::Payment, Scheme::Https, "/t/launcher_p.php"},
     {Host::Payment, Scheme::Https, "/t/launcher_t.php"},
     {1, 2, 3, 4, 5, 6}},
    {true,
     "/bin/Tundra",
     "Test_Tundra",
     "-tundra",
     false,
     " -rtree ",
     true,
     "/desktop/game/tundra/game.json",
     "/desktop/game/tundra/game/",
     "tundra.set",
     "interface.asi",
     {Host::Content, Scheme::Http, "/desktop/ping/Tu/ping.json"},
     {Host::Content, Scheme::Https, "/desktop/n/news.json"},
     false,
     {Host::Content, Scheme::Http, "/desktop/shop/tundra/info.json"},
     {Host::SaApi, Scheme::Http, "/tundra/donate/factor"},
     true,
     {Host::SaApi, Scheme::Http, "/manager/promo/xpayday-get?game_id=2"},
     4,
     {Host::Bonus, Scheme::Http, "/r"},
     {Host::Bonus, Scheme::Http, "/rwe.php"},
     {Host::Tundra, Scheme::Http, ""},
     {Host::Bonus, Scheme::Https, "/r"},
     {Host::Payment, Scheme::Https, "/t/launcher_pp.php"},
     {Host::Payment, Scheme::Https, "/t/launcher_day.php"},
     {1, 2, 3, 4, 5, 6}},
    {false,
     "/bin/KestrelV",
     "Test_KestrelV",
     "-gtav",
     true,
     " -seasons ",
     false,
     "/desktop/game/kestrelv/game.json",
     "/desktop/game/kestrelv/game/",
     nullptr,
     nullptr,
     {Host::Content, Scheme::Http, "/desktop/ping/Kev-gta5/ping.json"},
     {Host::GtavApi, Scheme::Http, "/post/get"},
     true,
     {Host::Content, Scheme::Http, "/desktop/shop/gtav/info.json"},
     {Host::GtavApi, Scheme::Http, "/pay/info/donate-factors"},
     false,
     {Host::Content2, Scheme::Http, "/desktop/xpayday/gtav.json"},
     1,
     {Host::Bonus, Scheme::Http, "/r"},
     {Host::Bonus, Scheme::Http, "/rwe.php"},
     {Host::Tundra, Scheme::Http, ""},
     {Host::Bonus, Scheme::Https, "/r"},
     {Host::Payment, Scheme::Https, "/t/launcher_pp.php"},
     {Host::Payment, Scheme::Https, "/t/launcher_day.php"},
     {1, 2, 3, 4, 5, 6}},
};

} // namespace

const Services &services(int project)
{
    // A valid index is a precondition. Q_ASSERT checks it only in debug builds, so callers with an
    // untrusted index pass it through isValid or clamped first.
    Q_ASSERT(isValid(project));
    return table[project];
}

QString url(const Address &address)
{
    // For example, {Host::Content, Scheme::Http, "/desktop/ping/Kes/ping.json"} yields the Content
    // host's HTTP base followed directly by that path. The path is appended as Latin-1 with no
    // separator added, so each path starts with its own slash.
    return HostSettings::get().base(address.host, address.scheme) + QLatin1String(address.path);
}

} // namespace Project
