#pragma once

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

// The style sheet of a widget that shows picture `name` of `folder`.
inline QString borderImage(const QString &folder, const QString &name)
{
    return QStringLiteral("border-image: url(") + folder + name + QStringLiteral(");");
}

} // namespace Resources
