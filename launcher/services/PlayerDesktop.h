#pragma once

#include <QString>
#include <QUrl>

// What the launcher opens for the player through the desktop: web pages in
// the browser and the game folder in the file manager. Never with the
// launcher's elevated rights: the opener runs as the user who asked for the
// elevation, and when those rights cannot be had nothing opens and the log
// says why.
namespace PlayerDesktop {

// Only web addresses (http, https with a host) are opened; false (and a log
// line) when nothing was opened.
bool openWebPage(const QUrl &url);

// Only an existing folder is opened, never a file put at its name.
bool openFolder(const QString &folder);

} // namespace PlayerDesktop
