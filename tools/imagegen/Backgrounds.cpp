/*
 * Paints the launcher's page backgrounds, card panels, loader emblem and figure pictures with
 * QPainter, and sends each ImageSpec to its renderer through render. Most renderers follow one
 * sequence. They translate to page coordinates and call beginCard for the shadow, fill and clip.
 * Inside the clip they layer the faded scene, glows, streaks and dark bands, then call endCard,
 * which drops the clip and draws the frame. beginCard and endCard must stay paired, because the
 * first leaves the painter saved and the second restores it. The page pictures all build their
 * card from kPageCard and differ by per-look offsets.
 */
#include "Artwork.h"
#include "Paint.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace imagegen {
namespace {

// Where page coordinates lie in each background picture: the windows place
// the background label at a negative offset, so page (0, 0) is this point.
QPointF mainOffset(Look look)
{
    // Tundra and Gtav have their own offsets; every other look uses (48, 12).
    switch (look) {
    case Look::Tundra:
        return QPointF(13, 24);
    case Look::Gtav:
        return QPointF(48, 24);
    default:
        return QPointF(48, 12);
    }
}

QPointF shopOffset(Look look)
{
    // Kestrel and Shared share (73, 12). Brook breaks out to the return after the switch, so it
    // gets (48, 12), like any value the switch does not name.
    switch (look) {
    case Look::Kestrel:
    case Look::Shared:
        return QPointF(73, 12);
    case Look::Tundra:
        return QPointF(20, 24);
    case Look::Gtav:
        return QPointF(48, 24);
    case Look::Brook:
        break;
    }
    return QPointF(48, 12);
}

// The visible card of the main, shop and settings pages, in page coordinates:
// it holds every widget of those pages.
const QRectF kPageCard(20, 72, 800, 580);
// Every page renderer and renderShadow build the card from kPageCard with this radius, so their
// card shapes are the same.
const qreal kCardRadius = 22;

// Multiplies a layer's alpha by horizontal and vertical fades.
void fadeEdges(QImage &layer, qreal fadeRight, qreal fadeBottom, qreal fadeTop = 0)
{
    // DestinationIn keeps the layer's colour and multiplies its alpha by the source alpha: opaque
    // black keeps a pixel and transparent removes it. Each fade fills the whole layer, and the
    // gradient pads beyond its ends, so alpha is kept before the fade and cleared after it. Where
    // fades overlap, their factors multiply. Example: width 330 and fadeRight 60 keep x < 270
    // fully, then fall linearly to nothing at x = 330.
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const qreal w = layer.width(), h = layer.height();
    if (fadeRight > 0) {
        QLinearGradient g(w - fadeRight, 0, w, 0);
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, Qt::transparent);
        p.fillRect(QRectF(0, 0, w, h), g);
    }
    if (fadeBottom > 0) {
        QLinearGradient g(0, h - fadeBottom, 0, h);
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, Qt::transparent);
        p.fillRect(QRectF(0, 0, w, h), g);
    }
    if (fadeTop > 0) {
        QLinearGradient g(0, 0, 0, fadeTop);
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(1, Qt::black);
        p.fillRect(QRectF(0, 0, w, h), g);
    }
}

// The scene drawn into its own layer, faded at the edges, then laid on the page.
void sceneLayer(QPainter &p, const QRectF &area, Look look, int variant, qreal fadeRight, qreal fadeBottom,
                qreal opacity)
{
    // The scene is painted at the layer's own origin, so paintScene sees a rectangle of the area's
    // size at (0, 0) and the fades act on the layer's edges rather than the page's. toSize rounds
    // to whole pixels.
    QImage layer = blankImage(area.size().toSize());
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        paintScene(lp, QRectF(QPointF(0, 0), area.size()), look, variant);
    }
    // Only the right and bottom fades are passed here; the top stays unfaded.
    fadeEdges(layer, fadeRight, fadeBottom);
    // save and restore keep the opacity from leaking into later painting on p.
    p.save();
    p.setOpacity(opacity);
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

// Drop shadow, base fill and glows of a card; the caller paints inside the clip.
void beginCard(QPainter &p, const QPainterPath &card, const Palette &pal, int shadowRadius, qreal shadowOffset)
{
    // The shadow goes first, so the card fill covers the part of it under the card. The clip set
    // at the end stays active, with the painter state saved, until endCard restores it. Everything
    // painted between the two calls is cut to the card's rounded shape.
    shadow(p, card, QPointF(0, shadowOffset), shadowRadius, QColor(0, 0, 0, 190));
    const QRectF b = card.boundingRect();
    QLinearGradient g(0, b.top(), 0, b.bottom());
    g.setColorAt(0, pal.base);
    g.setColorAt(1, pal.deep);
    p.fillPath(card, g);
    p.save();
    p.setClipPath(card);
}

void endCard(QPainter &p, const QPainterPath &card, const Palette &pal)
{
    // Restoring before the frame removes the card clip, so the whole stroke is drawn and not only
    // its inner half.
    p.restore();
    // A hairline frame, brighter at the top as if lit from above.
    const QRectF b = card.boundingRect();
    QLinearGradient edge(0, b.top(), 0, b.bottom());
    edge.setColorAt(0, alpha(lighter(pal.accent2, 0.5), 150));
    edge.setColorAt(0.3, alpha(pal.accent, 60));
    edge.setColorAt(1, QColor(255, 255, 255, 20));
    p.setPen(QPen(QBrush(edge), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
}

// Draws three bands at 52, 60 and 86 percent of the width, 60, 18 and 110 wide, each leaning left
// by half the area's height. On kPageCard the first band starts at x = 20 + 0.52 × 800 = 436 at
// the top and reaches 436 − 290 = 146 at the bottom. Alpha runs from 16 at the top to 0, so the
// bands only tint.
void diagonalStreaks(QPainter &p, const QRectF &area, const QColor &c)
{
    p.save();
    p.setPen(Qt::NoPen);
    const qreal xs[] = {0.52, 0.6, 0.86};
    const qreal ws[] = {60, 18, 110};
    for (int i = 0; i < 3; ++i) {
        QPolygonF band;
        const qreal x = area.left() + area.width() * xs[i];
        band << QPointF(x, area.top()) << QPointF(x + ws[i], area.top())
             << QPointF(x + ws[i] - area.height() * 0.5, area.bottom())
             << QPointF(x - area.height() * 0.5, area.bottom());
        QLinearGradient g(0, area.top(), 0, area.bottom());
        g.setColorAt(0, alpha(c, 16));
        g.setColorAt(1, alpha(c, 0));
        p.setBrush(g);
        p.drawPolygon(band);
    }
    p.restore();
}

// strength is the alpha of black at the dark edge. fromTop puts that edge at the top of r,
// otherwise at its bottom, and the opposite edge is transparent.
void darkBand(QPainter &p, const QRectF &r, bool fromTop, int strength)
{
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(fromTop ? 0 : 1, QColor(0, 0, 0, strength));
    g.setColorAt(fromTop ? 1 : 0, QColor(0, 0, 0, 0));
    p.fillRect(r, g);
}

// Rounds every corner of a closed polygon. Each vertex becomes a quadratic curve from a point on
// the incoming edge to one on the outgoing edge, with the vertex as control point. The cut is
// radius but at most half the edge, so two corners on one edge meet at most at its middle. An edge
// of 20 with radius 16 is cut 10 from each end. Straight lines join one corner's end to the next
// corner's start.
QPainterPath roundedPolygon(const QPolygonF &pts, qreal radius)
{
    QPainterPath path;
    const int n = pts.size();
    for (int i = 0; i < n; ++i) {
        const QPointF prev = pts[(i + n - 1) % n], cur = pts[i], next = pts[(i + 1) % n];
        auto toward = [&](const QPointF &from, const QPointF &to) {
            const QPointF d = to - from;
            const qreal len = std::hypot(d.x(), d.y());
            return from + d * (std::min(radius, len / 2) / len);
        };
        const QPointF a = toward(cur, prev), b = toward(cur, next);
        if (i == 0)
            path.moveTo(a);
        else
            path.lineTo(a);
        path.quadTo(cur, b);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QImage renderMainBackground(const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on, drawing uses page coordinates, the same system kPageCard is given in.
    p.translate(mainOffset(s.look));
    const QPainterPath card = roundedRect(kPageCard, kCardRadius);
    beginCard(p, card, pal, 20, 10);
    glow(p, QPointF(720, 140), 340, alpha(pal.accent, 55));
    glow(p, QPointF(560, 660), 320, alpha(pal.accent2, 40));
    diagonalStreaks(p, kPageCard, pal.light);
    // Key art in the free left column, fading into the card.
    const QRectF art(kPageCard.left(), kPageCard.top(), 330, 500);
    // s.number picks the scene variant, and only number 0 also gets the wordmark below.
    sceneLayer(p, art, s.look, s.number, 60, 150, 1.0);
    darkBand(p, QRectF(kPageCard.left(), kPageCard.top(), kPageCard.width(), 110), true, 120);
    if (s.number == 0)
        paintWordmark(p, QRectF(34, 428, 296, 86), s.look, 46);
    // The footer under the status line, the nickname and the play button.
    darkBand(p, QRectF(kPageCard.left(), 520, kPageCard.width(), kPageCard.bottom() - 520), false, 170);
    // A one-pixel separator at y 548, brightest at the card's middle and fading out toward both
    // sides.
    QLinearGradient sep(kPageCard.left(), 0, kPageCard.right(), 0);
    sep.setColorAt(0, alpha(pal.accent, 0));
    sep.setColorAt(0.5, alpha(pal.accent, 110));
    sep.setColorAt(1, alpha(pal.accent, 0));
    p.fillRect(QRectF(kPageCard.left(), 548, kPageCard.width(), 1), sep);
    endCard(p, card, pal);
    return image;
}

QImage renderShopBackground(const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(shopOffset(s.look));
    const QPainterPath card = roundedRect(kPageCard, kCardRadius);
    beginCard(p, card, pal, 20, 10);
    glow(p, QPointF(660, 420), 360, alpha(pal.accent, 60));
    glow(p, QPointF(110, 640), 300, alpha(pal.accent2, 40));
    diagonalStreaks(p, kPageCard, pal.light);
    // A wide, faint panorama behind the header.
    sceneLayer(p, QRectF(kPageCard.left(), kPageCard.top(), kPageCard.width(), 240), s.look, 0, 0, 170, 0.5);
    darkBand(p, QRectF(kPageCard.left(), kPageCard.top(), kPageCard.width(), 110), true, 110);
    endCard(p, card, pal);
    return image;
}

QImage renderSettingsBackground(const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Settings uses the shop offsets, so its card sits where the shop's does for the same look.
    p.translate(shopOffset(s.look));
    const QPainterPath card = roundedRect(kPageCard, kCardRadius);
    beginCard(p, card, pal, 20, 10);
    glow(p, QPointF(640, 380), 330, alpha(pal.accent, 80));
    sceneLayer(p, QRectF(kPageCard.left(), kPageCard.top(), kPageCard.width(), 220), s.look, 0, 0, 160, 0.4);
    darkBand(p, QRectF(kPageCard.left(), kPageCard.top(), kPageCard.width(), 110), true, 110);
    // A glass panel behind the fields and switches.
    const QPainterPath panel = roundedRect(QRectF(80, 156, 338, 472), 16);
    p.fillPath(panel, QColor(0, 0, 0, 90));
    p.setPen(QPen(alpha(pal.light, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(panel);
    endCard(p, card, pal);
    return image;
}

QImage renderShadow(const ImageSpec &s)
{
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow always uses Kestrel's offset, whatever s.look is.
    p.translate(shopOffset(Look::Kestrel));
    const QPainterPath card = roundedRect(kPageCard, kCardRadius);
    shadow(p, card, QPointF(0, 10), 20, QColor(0, 0, 0, 200));
    // Clearing the card's own area leaves only the shadow outside the card: a soft frame around a
    // transparent hole shaped like the card.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(card, Qt::black);
    return image;
}

QImage renderMessageBackground(const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset 5 at both sides, 4 at the top and 8 at the bottom, leaving room below for the shadow's
    // offset of 3.
    const QRectF box(5, 4, s.size.width() - 10, s.size.height() - 12);
    const QPainterPath card = roundedRect(box, 18);
    beginCard(p, card, pal, 6, 3);
    sceneLayer(p, QRectF(box.left(), box.top(), box.width(), 150), s.look, 0, 0, 110, 0.45);
    darkBand(p, QRectF(box.left(), box.top(), box.width(), 60), true, 90);
    glow(p, QPointF(box.center().x(), 110), 260, alpha(pal.accent, 45));
    // An accent strip along the top edge.
    QLinearGradient strip(box.left(), 0, box.right(), 0);
    strip.setColorAt(0, alpha(pal.accent, 0));
    strip.setColorAt(0.5, pal.accent);
    strip.setColorAt(1, alpha(pal.accent2, 0));
    p.fillRect(QRectF(box.left(), box.top(), box.width(), 3), strip);
    // A small wordmark in the top-left corner, drawn without its tagline.
    paintWordmark(p, QRectF(24, 14, 110, 28), s.look, 17, false);
    // An alert sign left of the subtitle and the lines.
    const QPointF c(78, 200);
    QPainterPath ring;
    ring.addEllipse(c, 32, 32);
    glow(p, c, 56, alpha(pal.accent, 80));
    QLinearGradient rg(0, c.y() - 32, 0, c.y() + 32);
    rg.setColorAt(0, alpha(pal.accent2, 230));
    rg.setColorAt(1, alpha(pal.accent, 230));
    p.setPen(QPen(QBrush(rg), 3));
    p.setBrush(QColor(0, 0, 0, 80));
    p.drawPath(ring);
    QPainterPath bang;
    // The exclamation mark is a bar from 18 above to 6 below the ring's centre, plus a dot of
    // radius 4 centred 13 below it.
    bang.addRoundedRect(QRectF(c.x() - 3.5, c.y() - 18, 7, 24), 3.5, 3.5);
    bang.addEllipse(QPointF(c.x(), c.y() + 13), 4, 4);
    p.fillPath(bang, lighter(pal.accent2, 0.4));
    // A faint floor for the buttons.
    darkBand(p, QRectF(box.left(), 236, box.width(), box.bottom() - 236), false, 110);
    endCard(p, card, pal);
    return image;
}

QImage renderLoaderBackground(const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset 14 at each side, 24 at the top and 16 at the bottom.
    const QRectF box(14, 24, s.size.width() - 28, s.size.height() - 40);
    const QPainterPath card = roundedRect(box, 26);
    beginCard(p, card, pal, 12, 6);
    sceneLayer(p, QRectF(box.left(), box.top(), box.width(), 300), s.look, 0, 0, 170, 0.7);
    glow(p, QPointF(286, 40), 240, alpha(pal.accent, 90));
    // Darkens from y 150 down to the card bottom, darkest at the bottom, behind the wordmark
    // placed at y 196.
    darkBand(p, QRectF(box.left(), 150, box.width(), box.bottom() - 150), false, 200);
    paintWordmark(p, QRectF(160, 196, 280, 58), s.look, 40);
    endCard(p, card, pal);
    return image;
}

QImage renderLoaderEmblem(const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is given in unit coordinates: at maps (x, y) in 0..1 onto r, so one shape serves
    // both the outer shield and the inset inner one.
    auto shield = [](const QRectF &r) {
        QPainterPath path;
        auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
        path.moveTo(at(0.5, 0));
        path.cubicTo(at(0.68, 0.08), at(0.86, 0.1), at(1, 0.1));
        path.lineTo(at(1, 0.5));
        path.cubicTo(at(1, 0.76), at(0.74, 0.9), at(0.5, 1));
        path.cubicTo(at(0.26, 0.9), at(0, 0.76), at(0, 0.5));
        path.lineTo(at(0, 0.1));
        path.cubicTo(at(0.14, 0.1), at(0.32, 0.08), at(0.5, 0));
        path.closeSubpath();
        return path;
    };
    const QRectF outerBox(16, 10, s.size.width() - 32, s.size.height() - 22);
    const QPainterPath outer = shield(outerBox);
    // The inner shield is inset 14 at the sides, 16 at the top and 18 at the bottom. It is filled
    // over the outer one, so the gap between the two shows as the rim.
    const QPainterPath inner = shield(outerBox.adjusted(14, 16, -14, -18));
    const QRectF letterBox = outerBox.adjusted(20, 20, -20, -40);
    // textPath gives the palette's monogram as a path, so the letter can be shadowed and filled
    // when lit or only outlined when not.
    const QPainterPath letter = textPath(pal.monogram, font(Face::Black, 150), letterBox);
    shadow(p, outer, QPointF(0, 6), 10, QColor(0, 0, 0, 170));
    // Lit gets a warm rim and fill, a diagonal shine clipped to the inner shield, a shadowed white
    // letter and a bright inner outline. Unlit gets a dark rim and fill with a faintly outlined
    // letter.
    if (s.lit) {
        QLinearGradient rim(0, outerBox.top(), 0, outerBox.bottom());
        rim.setColorAt(0, lighter(pal.accent2, 0.6));
        rim.setColorAt(1, darker(pal.accent, 0.2));
        p.fillPath(outer, rim);
        QLinearGradient fill(0, outerBox.top(), 0, outerBox.bottom());
        fill.setColorAt(0, pal.accent2);
        fill.setColorAt(0.6, pal.accent);
        fill.setColorAt(1, darker(pal.accent, 0.35));
        p.fillPath(inner, fill);
        p.save();
        p.setClipPath(inner);
        QLinearGradient shine(outerBox.topLeft(), outerBox.bottomRight());
        shine.setColorAt(0, QColor(255, 255, 255, 90));
        shine.setColorAt(0.45, QColor(255, 255, 255, 20));
        // Stops 0.45 and 0.46 make a hard edge, so the shine covers only the upper-left part of
        // the inner shield.
        shine.setColorAt(0.46, QColor(255, 255, 255, 0));
        p.fillRect(outerBox, shine);
        p.restore();
        shadow(p, letter, QPointF(0, 4), 6, alpha(darker(pal.accent, 0.6), 220));
        QLinearGradient lg(0, letterBox.top(), 0, letterBox.bottom());
        lg.setColorAt(0, Qt::white);
        lg.setColorAt(1, pal.light);
        p.fillPath(letter, lg);
        p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(inner);
    } else {
        QLinearGradient rim(0, outerBox.top(), 0, outerBox.bottom());
        rim.setColorAt(0, QColor(0x4a, 0x40, 0x48));
        rim.setColorAt(1, QColor(0x22, 0x1c, 0x22));
        p.fillPath(outer, rim);
        QLinearGradient fill(0, outerBox.top(), 0, outerBox.bottom());
        fill.setColorAt(0, lighter(pal.base, 0.06));
        fill.setColorAt(1, pal.deep);
        p.fillPath(inner, fill);
        p.setPen(QPen(QColor(255, 255, 255, 50), 1.5));
        p.setBrush(QColor(255, 255, 255, 10));
        p.drawPath(letter);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 40), 1.2));
        p.drawPath(inner);
    }
    // The outer outline is drawn in both states, brighter when lit.
    p.setPen(QPen(s.lit ? QColor(255, 255, 255, 110) : QColor(255, 255, 255, 45), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outer);
    return image;
}

QImage renderCard(const ImageSpec &s)
{
    // The four cards together form one row of slanted panels on the page;
    // each picture holds its own panel at its place in the card's label.
    struct Place
    {
        // rect is where this picture sits in the card label. left and right are the panel's edges
        // at label y 0, and top is the panel's top edge, all in label coordinates.
        QRectF rect;
        qreal left, right, top;
    };
    Place place;
    switch (s.look) {
    case Look::Brook:
        place = {QRectF(459, 18, 385, 744), 584, 836, 44};
        break;
    case Look::Tundra:
        place = {QRectF(212, 33, 373, 714), 340, 576, 58};
        break;
    case Look::Gtav:
        place = {QRectF(711, 6, 324, 774), 844, 1034, 32};
        break;
    // Every look not named takes the leftmost place.
    default:
        place = {QRectF(24, 46, 320, 685), 96, 332, 70};
        break;
    }
    // Both edges move left 0.1 pixel for every pixel down. For the default place, the top at 70
    // gives left 96 − 7 = 89 and right 325. The bottom is 731 + 20 = 751, where left is 20.9 and
    // right 256.9.
    const qreal slope = 0.1, bottom = place.rect.bottom() + 20;
    auto leftAt = [&](qreal y) { return place.left - slope * y; };
    auto rightAt = [&](qreal y) { return place.right - slope * y; };
    QPolygonF outline;
    outline << QPointF(leftAt(place.top), place.top) << QPointF(rightAt(place.top), place.top)
            << QPointF(rightAt(bottom), bottom) << QPointF(leftAt(bottom), bottom);
    const QPainterPath panel = roundedPolygon(outline, 16);
    const Palette &pal = palette(s.look);

    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shifting by the place's top-left lets the panel be built in label coordinates while the
    // picture starts at its own origin.
    p.translate(-place.rect.topLeft());
    // Only lit cards get the outer glow, and below they also get a coloured, thicker frame.
    if (s.lit)
        outerGlow(p, panel, 12, pal.accent, 5);
    shadow(p, panel, QPointF(0, 8), 14, QColor(0, 0, 0, 200));
    // The fill, and the frame gradient below, run to the fixed y 709 rather than to the panel's
    // bottom.
    QLinearGradient base(0, place.top, 0, 709);
    base.setColorAt(0, pal.base);
    base.setColorAt(1, pal.deep);
    p.fillPath(panel, base);
    p.save();
    p.setClipPath(panel);
    const QRectF bounds = panel.boundingRect();
    // The scene spans the panel's full width from its top down 470 pixels, fading over the last
    // 160, and the panel clip cuts it to the slanted shape.
    sceneLayer(p, QRectF(bounds.left(), place.top, bounds.width(), 470), s.look, 0, 0, 160, 1.0);
    const qreal midY = 380;
    // This is the panel's horizontal centre at y 380, and the glow and figure are centred on it.
    // For the default place it is (96 + 332) / 2 − 38 = 176.
    const qreal cx = (place.left + place.right) / 2 - slope * midY;
    glow(p, QPointF(cx, 330), 200, alpha(pal.accent, 60));
    paintFigure(p, QRectF(cx - 100, 206, 200, 344), s.look);
    darkBand(p, QRectF(bounds.left(), 500, bounds.width(), 260), false, 235);
    const qreal wy = 577;
    // The wordmark is centred on the slanted panel at y 577 and is 36 narrower than the panel. For
    // the default place the centre is 214 − 57.7 = 156.3 and the width is 200.
    const qreal wcx = (place.left + place.right) / 2 - slope * wy;
    const qreal ww = place.right - place.left - 36;
    paintWordmark(p, QRectF(wcx - ww / 2, wy - 32, ww, 58), s.look, 40);
    p.restore();
    QLinearGradient edge(0, place.top, 0, 709);
    edge.setColorAt(0, s.lit ? lighter(pal.accent2, 0.4) : QColor(255, 255, 255, 70));
    edge.setColorAt(1, s.lit ? alpha(pal.accent, 200) : QColor(255, 255, 255, 15));
    p.setPen(QPen(QBrush(edge), s.lit ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(panel);
    // The painter is ended before dim works on the image's pixels.
    p.end();
    // Unlit cards are dimmed as a whole after painting, frame included.
    if (!s.lit)
        dim(image, 0.35, 0.62);
    return image;
}

QImage renderFigure(const ImageSpec &s)
{
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The figure box is 93% of the picture's height and half as wide as tall, centred horizontally
    // and 3% from the top. A 200 × 400 picture gives h = 372 and a box of 186 × 372 at (7, 12).
    const qreal h = s.size.height() * 0.93;
    const QRectF box(s.size.width() / 2.0 - h * 0.25, s.size.height() * 0.03, h * 0.5, h);
    paintFigure(p, box, s.look);
    return image;
}

QImage render(const ImageSpec &s)
{
    // Each kind with its own renderer is listed; every other kind goes to renderControl.
    switch (s.kind) {
    case Kind::MainBackground:
        return renderMainBackground(s);
    case Kind::ShopBackground:
        return renderShopBackground(s);
    case Kind::SettingsBackground:
        return renderSettingsBackground(s);
    case Kind::Shadow:
        return renderShadow(s);
    case Kind::MessageBackground:
        return renderMessageBackground(s);
    case Kind::LoaderBackground:
        return renderLoaderBackground(s);
    case Kind::LoaderEmblem:
        return renderLoaderEmblem(s);
    case Kind::Card:
        return renderCard(s);
    case Kind::Figure:
        return renderFigure(s);
    default:
        return renderControl(s);
    }
}

} // namespace imagegen
