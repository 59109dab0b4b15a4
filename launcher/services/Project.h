#pragma once

#include "HostSettings.h"

#include <QString>
#include <QtGlobal>

#include <array>

// The projects, named everywhere by their index, and what each of them
// has in the services: folders, file names, switches and addresses.
namespace Project {

enum Id : qint8
{
    Kestrel = 0,
    Brook = 1,
    Tundra = 2,
    KestrelV = 3 // the GTA V edition, on RAGE Multiplayer
};

constexpr int count = 4;
constexpr qint8 none = -1;

constexpr bool isValid(int project)
{
    return project >= 0 && project < count;
}

// The nearest project: the index itself when valid, else the first or the last.
constexpr int clamped(int project)
{
    return project < 0 ? 0 : project >= count ? count - 1 : project;
}

// A document or page: base(host, scheme) followed by path.
struct Address
{
    HostSettings::Host host;
    HostSettings::Scheme scheme;
    const char *path;
};

struct Services
{
    bool sanAndreas;             // false: the RAGE Multiplayer client
    const char *gamePath;        // default game folder below the working folder
    const char *accountName;     // default nickname
    const char *commandSwitch;   // first switch of the game's command line
    bool texturesSwitch;         // simple textures reach the command line
    const char *seasonSwitch;    // the season option's switch
    bool treesSwitch;            // the season option is about the trees (the settings page says so)
    const char *manifestPath;    // game manifest on the content server
    const char *filesPath;       // game files on the content server
    const char *clientSettings;  // game client settings file dropped by the repair, or null
    const char *interfacePlugin; // plug-in deleted only for this project before a start, or null
    Address status;
    Address news;
    bool newsPosts; // news document: an object with "posts" and "image_url"; else an array with "image"
    Address shop;
    Address factor;
    bool plainFactor; // factor document: one plain number for the first four servers
    Address payday;
    int serverCount; // servers with a bonus badge
    // Pages opened in the browser: the main page's and the shop page's site
    // and forum links, and the two payment pages with the shop's package numbers.
    Address mainSite;
    Address mainForum;
    Address shopSite;
    Address shopForum;
    Address packagePayment;
    Address sumPayment;
    std::array<qint8, 6> packetIds;
};

// The services' data of a valid project.
const Services &services(int project);

// base + path of the address.
QString url(const Address &address);

} // namespace Project
