/*
 * Declares the image generator's drawing entry point and the pieces behind it. render turns one
 * ImageSpec into a finished picture, and each render function below returns a whole image for one
 * kind. The paint functions draw onto a caller's QPainter inside a given rectangle, so several
 * kinds can share them.
 */
#pragma once

#include "ImageTable.h"
#include "Palette.h"

#include <QImage>
#include <QPainter>

// Drawing of every kind of picture in the table.
namespace imagegen {

// Picks the renderer by spec.kind; every kind without its own function here goes to renderControl.
QImage render(const ImageSpec &spec);

// Pieces that several kinds share.
void paintScene(QPainter &p, const QRectF &area, Look look, int variant = 0);
void paintFigure(QPainter &p, const QRectF &box, Look look);
void paintWordmark(QPainter &p, const QRectF &box, Look look, qreal size, bool tagline = true);
void paintMonogramBadge(QPainter &p, const QRectF &box, Look look, bool lit, const QString &letter = QString());
void paintButton(QPainter &p, const QRectF &body, const QColor &top, const QColor &bottom, qreal radius,
                 const QString &label, const QColor &textColor, qreal textSize, bool lit);

// Backgrounds and large pictures.
QImage renderMainBackground(const ImageSpec &spec);
QImage renderShopBackground(const ImageSpec &spec);
QImage renderSettingsBackground(const ImageSpec &spec);
QImage renderShadow(const ImageSpec &spec);
QImage renderMessageBackground(const ImageSpec &spec);
QImage renderLoaderBackground(const ImageSpec &spec);
QImage renderLoaderEmblem(const ImageSpec &spec);
QImage renderCard(const ImageSpec &spec);
QImage renderFigure(const ImageSpec &spec);

// Controls and icons.
QImage renderControl(const ImageSpec &spec);

} // namespace imagegen
