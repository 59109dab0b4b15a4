#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

// Small drawing helpers shared by the artwork.
namespace imagegen {

enum class Face
{
    Regular,  // the bundle's own font
    Black,    // heavy, for logos and buttons
    Condensed // condensed bold italic, for dynamic titles
};

QImage blankImage(QSize size);
QFont font(Face face, qreal pixelSize, qreal letterSpacing = 0);

QColor alpha(QColor c, int a);
QColor mix(const QColor &a, const QColor &b, qreal t);
QColor lighter(const QColor &c, qreal t); // towards white
QColor darker(const QColor &c, qreal t);  // towards black

QPainterPath roundedRect(const QRectF &r, qreal radius);

// Gaussian-like blur (three box passes) of a premultiplied image.
void blur(QImage &image, int radius);

// A blurred copy of the filled path, drawn below what follows.
void shadow(QPainter &p, const QPainterPath &path, QPointF offset, int radius, const QColor &color);
// A soft radial light.
void glow(QPainter &p, QPointF centre, qreal radius, const QColor &color);
// Outer glow: the path's blurred outline in a colour.
void outerGlow(QPainter &p, const QPainterPath &path, int radius, const QColor &color, qreal width = 2);

// Text as a path, centred in a rectangle, so it can take gradients and outlines.
QPainterPath textPath(const QString &text, const QFont &font, const QRectF &box, Qt::Alignment align = Qt::AlignCenter);

// Desaturate and darken an image (the unlit state of a card).
void dim(QImage &image, qreal saturation, qreal brightness);

} // namespace imagegen
