#pragma once

#include <QLatin1String>
#include <QString>

// Where the bundle keeps the windows' pictures and fonts. A picture named in
// one place keeps its whole path there, so that the resource suite's scan of
// the sources checks it.
namespace Resources {

inline const QString mainImages = QStringLiteral(":/mainwindow/recource/mainwindow/img/");
inline const QString shopImages = QStringLiteral(":/donate/recource/donate/img/");
inline const QString shopList = QStringLiteral(":/donate/recource/donate/img/donatelist/");
inline const QString selectionImages = QStringLiteral(":/gameselecter/recource/gameselecter/img/");
inline const QString font = QStringLiteral(":/font/recource/font/GothamPro.ttf");

// The one way to show a picture as a widget's border image: the declaration
// for the picture at `path` (its whole resource path), then `tail`, by default
// the semicolon that ends it. The tail is Latin-1 text, so that a folder and a
// name passed apart do not compile as a path and a tail.
inline QString borderImage(const QString &path, QLatin1String tail = QLatin1String(";"))
{
    return QStringLiteral("border-image: url(") + path + QLatin1Char(')') + tail;
}

} // namespace Resources
