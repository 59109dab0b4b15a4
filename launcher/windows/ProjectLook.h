#pragma once

#include "Project.h"

#include <QRect>
#include <QSize>

#include <array>

// How each project looks in the windows: images, colours and style choices
// of every page, in one table indexed by project.
struct ProjectLook
{
    // The main page's images (below ":/mainwindow/recource/mainwindow/img/").
    struct MainPage
    {
        QRect box;
        const char *background;
        const char *progressActive;
        const char *listItem;
        const char *listItemSelected;
        const char *listBackground;
        const char *newsSelected;
        const char *newsOther;
        const char *navigationActive;
        const char *navigationMain;
        const char *newsbox;
        const char *nameBox;
        const char *progressMain;
        QRect logo;
        const char *logoImage;
    };

    // The shop page's style choices.
    struct ShopPage
    {
        const char *buyButton;        // below ":/donate/recource/donate/img/donatelist/"
        const char *buyText;          // the colour of the price and buy buttons' texts
        const char *field;            // resource path of the server, nickname and sum fields
        const char *navigationActive; // below ":/mainwindow/recource/mainwindow/img/"
        const char *navigationMain;
        const char *currency; // of the sum button and its price text
    };

    // The game-selection card (below ":/gameselecter/recource/gameselecter/img/").
    struct Card
    {
        const char *name;
        QRect rect;
        const char *off;
        const char *on;
        const char *playButton;
        QRect play; // the play button on the card, in design units
        // Where cards overlap, the one of the higher layer lies above and
        // takes the mouse; every card has a layer of its own.
        int layer;
    };

    // The message box.
    struct Message
    {
        const char *background; // below ":/mainwindow/recource/mainwindow/img/"
        const char *button;     // below ":/donate/recource/donate/img/donatelist/"
        const char *textColour;
    };

    // Brook's panels and fields, which the GTA V edition shares.
    bool brookLook;
    // The main page's window size in design units.
    QSize designSize;
    MainPage mainPage;
    // The shop and settings pages' background (below ":/donate/recource/donate/img/").
    QRect pageBackground;
    const char *pageBackgroundImage;
    // The selected item of the pages' menus.
    const char *menuSelected;
    // The settings page's figure (below ":/mainwindow/recource/mainwindow/img/").
    const char *ped;
    QRect pedRect;
    ShopPage shopPage;
    // The main page opens the shop and the settings page; for the others it refuses.
    bool shopOpen;
    bool settingsOpen;
    // Server icons, "%1" the server's number.
    const char *serverIcons;
    Card card;
    Message message;

    // The look of a valid project.
    static const ProjectLook &of(int project);
    // The projects by their card's layer, the lowest first.
    static std::array<int, Project::count> cardOrder();
};
