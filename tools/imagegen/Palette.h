#pragma once

#include "ImageTable.h"

#include <QColor>
#include <QString>

namespace imagegen {

// The colours of one project, so that its pictures read as one set.
struct Palette
{
    QColor deep;    // darkest background tone
    QColor base;    // card background
    QColor accent;  // main colour: glows, lines, lit states
    QColor accent2; // second colour of gradients
    QColor light;   // highlights
    QColor ink;     // silhouettes
    QColor buttonTop;
    QColor buttonBottom;
    QColor buttonText; // colour of the text that a picture carries itself
    QString name;      // the project name as its logo spells it
    QString monogram;
    QString tagline;
};

const Palette &palette(Look look);

} // namespace imagegen
