/*
 * Draws the interface control pictures. renderControl starts from blankImage at the spec's size,
 * turns on antialiasing and dispatches on s.kind to a paint routine, which reads the spec's size,
 * look, lit state, number, label or glyph. Icon shapes come from glyphPath as filled paths in a
 * 0..1 unit box, and scaled stretches them onto a pixel rectangle. paintButton and
 * paintMonogramBadge are also called from other pictures, and signAndCaption centres a sign and
 * its caption together on a button body. Shadows, glows, text paths, colour helpers and palettes
 * come from the Paint and Artwork helpers.
 */
#include "Artwork.h"
#include "Paint.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>
#include <functional>

namespace imagegen {
namespace {

// The green pair fills play signs, online status, lit radios and default play buttons.
const QColor kPlayTop(0x5c, 0xf0, 0x8c), kPlayBottom(0x12, 0x9a, 0x48);
// The orange pair is used by the play button with number 1 and by TextButton.
const QColor kUpdateTop(0xff, 0xb2, 0x4a), kUpdateBottom(0xe8, 0x4e, 0x1c);
// The light grey is used for unlit icon glyphs and for the wrench.
const QColor kGlyph(0xd6, 0xdd, 0xe8);

// Turns a line path into its outline as a fillable shape with round caps and joins, so line glyphs
// can take part in boolean path operations. The width is in the path's own units: 0.11 in the unit
// box becomes 11% of the icon's width after scaling.
QPainterPath strokePath(const QPainterPath &path, qreal width)
{
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(path);
}

// A glyph drawn in a unit box of 0..1, as a filled path.
QPainterPath glyphPath(Glyph glyph)
{
    QPainterPath p;
    switch (glyph) {
    case Glyph::Close: {
        QPainterPath l;
        l.moveTo(0.3, 0.3);
        l.lineTo(0.7, 0.7);
        l.moveTo(0.7, 0.3);
        l.lineTo(0.3, 0.7);
        // The two diagonals from 0.3 to 0.7 form the X.
        return strokePath(l, 0.11);
    }
    case Glyph::Minimize: {
        QPainterPath l;
        l.moveTo(0.3, 0.62);
        l.lineTo(0.7, 0.62);
        // The minimize bar sits at y 0.62, below the centre.
        return strokePath(l, 0.11);
    }
    case Glyph::Gear: {
        const int teeth = 8;
        // Sixteen arcs alternate between radius 0.34 (even i, the teeth) and 0.26 (odd i, the
        // gaps). Each spans a sixteenth of a turn centred on its index, so i = 0 covers -11.25° to
        // 11.25°.
        for (int i = 0; i < teeth * 2; ++i) {
            const qreal a0 = M_PI * 2 * (i - 0.5) / (teeth * 2), a1 = M_PI * 2 * (i + 0.5) / (teeth * 2);
            const qreal r = i % 2 ? 0.26 : 0.34;
            const QPointF p0(0.5 + std::cos(a0) * r, 0.5 + std::sin(a0) * r);
            const QPointF p1(0.5 + std::cos(a1) * r, 0.5 + std::sin(a1) * r);
            // Only the first point starts the subpath. Later lineTo(p0) calls draw the radial
            // steps between the two radii, which give the teeth square sides.
            if (i == 0)
                p.moveTo(p0);
            else
                p.lineTo(p0);
            p.lineTo(p1);
        }
        p.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(0.5, 0.5), 0.11, 0.11);
        // Subtracting the centre circle of radius 0.11 leaves a real hole in the filled shape.
        return p.subtracted(hole);
    }
    case Glyph::Folder: {
        p.moveTo(0.12, 0.26);
        p.lineTo(0.4, 0.26);
        p.lineTo(0.48, 0.34);
        p.lineTo(0.88, 0.34);
        p.lineTo(0.88, 0.78);
        p.lineTo(0.12, 0.78);
        p.closeSubpath();
        QPainterPath flap;
        // A strip 0.05 tall is cut across at y 0.42 to separate the flap from the body.
        flap.addRect(QRectF(0.12, 0.42, 0.76, 0.05));
        return p.subtracted(flap);
    }
    case Glyph::Lock: {
        p.addRoundedRect(QRectF(0.2, 0.44, 0.6, 0.44), 0.08, 0.08);
        QPainterPath shackle;
        shackle.moveTo(0.32, 0.46);
        shackle.lineTo(0.32, 0.34);
        // The sweep starts at 180° (the left end, matching the preceding point at y 0.34) and runs
        // clockwise through the top to the right end at x 0.68. The result is the shackle's arch.
        shackle.arcTo(QRectF(0.32, 0.14, 0.36, 0.4), 180, -180);
        shackle.lineTo(0.68, 0.46);
        // The shackle is stroked and united with the body, so the two fill as one shape.
        p = p.united(strokePath(shackle, 0.1));
        QPainterPath key;
        key.addEllipse(QPointF(0.5, 0.62), 0.06, 0.06);
        key.addRect(QRectF(0.475, 0.62, 0.05, 0.14));
        // A circle and a slot below it are cut out as the keyhole.
        return p.subtracted(key);
    }
    case Glyph::Memory: {
        p.addRoundedRect(QRectF(0.24, 0.24, 0.52, 0.52), 0.06, 0.06);
        QPainterPath pins;
        // Three pins sit on each side, at 0.33, 0.50 and 0.67. Each pin is 0.07 wide and reaches
        // from the outer margin (0.1 or 0.9) to the chip edge (0.24 or 0.76).
        for (int i = 0; i < 3; ++i) {
            const qreal o = 0.33 + i * 0.17;
            pins.addRect(QRectF(o - 0.035, 0.1, 0.07, 0.14));
            pins.addRect(QRectF(o - 0.035, 0.76, 0.07, 0.14));
            pins.addRect(QRectF(0.1, o - 0.035, 0.14, 0.07));
            pins.addRect(QRectF(0.76, o - 0.035, 0.14, 0.07));
        }
        QPainterPath core;
        core.addRect(QRectF(0.38, 0.38, 0.24, 0.24));
        // The core square is cut before the pins are added, leaving a hollow chip with pins around
        // it.
        return p.subtracted(core).united(pins);
    }
    case Glyph::Pencil: {
        QPainterPath body;
        body.moveTo(0.62, 0.2);
        body.lineTo(0.8, 0.38);
        body.lineTo(0.4, 0.78);
        body.lineTo(0.2, 0.8);
        body.lineTo(0.22, 0.6);
        body.closeSubpath();
        QPainterPath cut;
        cut.moveTo(0.55, 0.27);
        cut.lineTo(0.73, 0.45);
        // A thin stroke parallel to the upper edge is cut out, marking off a band near the
        // pencil's top.
        return body.subtracted(strokePath(cut, 0.05));
    }
    case Glyph::Chevron: {
        QPainterPath l;
        l.moveTo(0.3, 0.42);
        l.lineTo(0.5, 0.62);
        l.lineTo(0.7, 0.42);
        // The V opens upward, so the chevron points down.
        return strokePath(l, 0.12);
    }
    case Glyph::Play: {
        p.moveTo(0.3, 0.18);
        p.lineTo(0.84, 0.5);
        p.lineTo(0.3, 0.82);
        p.closeSubpath();
        // Play is the only glyph returned as a plain filled triangle.
        return p;
    }
    case Glyph::Wrench: {
        QPainterPath handle;
        handle.moveTo(0.24, 0.76);
        handle.lineTo(0.58, 0.42);
        // The handle is a thick stroke running from the lower left toward the head.
        p = strokePath(handle, 0.16);
        QPainterPath head;
        head.addEllipse(QPointF(0.64, 0.36), 0.22, 0.22);
        QPainterPath jaw;
        jaw.addRect(QRectF(0.66, 0.1, 0.14, 0.22));
        // Translate, rotate, translate back rotates the jaw rectangle 45° about the head's centre
        // at (0.64, 0.36) before it is cut from the head.
        QTransform rot;
        rot.translate(0.64, 0.36);
        rot.rotate(45);
        rot.translate(-0.64, -0.36);
        return p.united(head).subtracted(rot.map(jaw));
    }
    case Glyph::Radio: {
        p.addEllipse(QPointF(0.5, 0.5), 0.36, 0.36);
        QPainterPath in;
        in.addEllipse(QPointF(0.5, 0.5), 0.26, 0.26);
        // The outer radius 0.36 minus the inner 0.26 leaves a ring 0.1 thick.
        return p.subtracted(in);
    }
    case Glyph::Online: {
        p.addEllipse(QPointF(0.5, 0.36), 0.15, 0.15);
        QPainterPath shoulders;
        shoulders.moveTo(0.22, 0.8);
        // Control points at y 0.55 round the top of the shoulders. closeSubpath then joins the
        // ends along the baseline at 0.8.
        shoulders.cubicTo(QPointF(0.22, 0.55), QPointF(0.78, 0.55), QPointF(0.78, 0.8));
        shoulders.closeSubpath();
        return p.united(shoulders);
    }
    // None yields an empty path, and paintIcon draws nothing for it.
    case Glyph::None:
        break;
    }
    return p;
}

// The mapping is x' = left + x·width and y' = top + y·height, so 0.5 in a 24 px box at the origin
// lands on 12. A box that is not square stretches the glyph.
QPainterPath scaled(const QPainterPath &unit, const QRectF &box)
{
    QTransform t;
    t.translate(box.left(), box.top());
    t.scale(box.width(), box.height());
    return t.map(unit);
}

void paintIcon(QPainter &p, const ImageSpec &s)
{
    const QRectF box(0, 0, s.size.width(), s.size.height());
    // This full-box glyph is used by most cases. Pencil, Chevron and Online instead rebuild their
    // glyph inside an inset box.
    const QPainterPath glyph = scaled(glyphPath(s.glyph), box);
    switch (s.glyph) {
    case Glyph::Close:
    case Glyph::Minimize:
    case Glyph::Gear: {
        // Title buttons: a quiet ring that fills on hover, red for close.
        const QRectF ring = box.adjusted(0.5, 0.5, -0.5, -0.5);
        if (s.lit) {
            // Close glows red; minimize and gear get a translucent white fill.
            const QColor fill = s.glyph == Glyph::Close ? QColor(0xe8, 0x3f, 0x4a) : QColor(255, 255, 255, 70);
            QLinearGradient g(0, 0, 0, box.height());
            g.setColorAt(0, lighter(fill, 0.2));
            g.setColorAt(1, fill);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(ring);
            p.fillPath(glyph, Qt::white);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 60), 1));
            p.setBrush(QColor(255, 255, 255, 18));
            p.drawEllipse(ring.adjusted(0.5, 0.5, -0.5, -0.5));
            p.fillPath(glyph, alpha(kGlyph, 230));
        }
        break;
    }
    case Glyph::Pencil:
    case Glyph::Chevron: {
        const QRectF plate = box.adjusted(1, 1, -1, -1);
        QLinearGradient g(0, 0, 0, box.height());
        // Lit plates use higher alpha values for both the fill and the border.
        g.setColorAt(0, s.lit ? QColor(255, 255, 255, 90) : QColor(255, 255, 255, 34));
        g.setColorAt(1, s.lit ? QColor(255, 255, 255, 50) : QColor(255, 255, 255, 14));
        p.setPen(QPen(s.lit ? QColor(255, 255, 255, 170) : QColor(255, 255, 255, 60), 1));
        p.setBrush(g);
        p.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // The glyph is inset 2 px on every side so it clears the plate's border.
        p.fillPath(scaled(glyphPath(s.glyph), box.adjusted(2, 2, -2, -2)), s.lit ? Qt::white : alpha(kGlyph, 230));
        break;
    }
    case Glyph::Folder:
    case Glyph::Lock:
    case Glyph::Memory: {
        QLinearGradient g(0, 0, 0, box.height());
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(0xb8, 0xc4, 0xd4));
        p.fillPath(glyph, g);
        break;
    }
    case Glyph::Play: {
        QLinearGradient g(0, 0, 0, box.height());
        g.setColorAt(0, kPlayTop);
        g.setColorAt(1, kPlayBottom);
        p.fillPath(glyph, g);
        break;
    }
    case Glyph::Wrench:
        p.fillPath(glyph, kGlyph);
        break;
    case Glyph::Radio:
        // A lit radio turns green and gains a centre dot of 0.16 box width, inside the ring's
        // inner radius of 0.26.
        p.fillPath(glyph, s.lit ? kPlayTop : QColor(0x9a, 0xa4, 0xb2));
        if (s.lit) {
            p.setPen(Qt::NoPen);
            p.setBrush(kPlayTop);
            p.drawEllipse(box.center(), box.width() * 0.16, box.height() * 0.16);
        }
        break;
    case Glyph::Online: {
        // The glow extends 0.55 of the width around the centre. The green disc is inset 2.5 px and
        // the person glyph 4 px.
        glow(p, box.center(), box.width() * 0.55, QColor(0x4a, 0xe0, 0x7a, 120));
        QLinearGradient g(0, 0, 0, box.height());
        g.setColorAt(0, kPlayTop);
        g.setColorAt(1, kPlayBottom);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1));
        p.setBrush(g);
        p.drawEllipse(box.adjusted(2.5, 2.5, -2.5, -2.5));
        p.fillPath(scaled(glyphPath(Glyph::Online), box.adjusted(4, 4, -4, -4)), Qt::white);
        break;
    }
    case Glyph::None:
        break;
    }
}

void paintSwitch(QPainter &p, const ImageSpec &s)
{
    const QRectF box(0, 0, s.size.width(), s.size.height());
    // The track is inset 1.5 px horizontally and 3 px vertically, and r is half its height, which
    // makes capsule ends. For example, a 40x24 box gives a 37x18 track, r = 9 and a knob radius of
    // 6.5.
    const QRectF track = box.adjusted(1.5, 3, -1.5, -3);
    const qreal r = track.height() / 2;
    QLinearGradient g(0, track.top(), 0, track.bottom());
    if (s.lit) {
        shadow(p, roundedRect(track, r), QPointF(0, 0), 3, QColor(0x4a, 0xe0, 0x7a, 150));
        g.setColorAt(0, QColor(0x3a, 0xd0, 0x72));
        g.setColorAt(1, QColor(0x18, 0x9c, 0x4e));
    } else {
        g.setColorAt(0, QColor(0x24, 0x28, 0x31));
        g.setColorAt(1, QColor(0x3a, 0x40, 0x4c));
    }
    p.setPen(QPen(s.lit ? QColor(0x8d, 0xf5, 0xb4, 200) : QColor(255, 255, 255, 50), 1));
    p.setBrush(g);
    p.drawRoundedRect(track, r, r);
    const qreal kr = r - 2.5;
    // When lit, the knob centre sits at the right end, otherwise at the left. In both cases it is
    // r from the track edge, so it rests in a rounded cap.
    const QPointF knob(s.lit ? track.right() - r : track.left() + r, track.center().y());
    QPainterPath k;
    k.addEllipse(knob, kr, kr);
    // The shadow is painted before the knob fill so the knob covers its own shadow.
    shadow(p, k, QPointF(0, 1), 2, QColor(0, 0, 0, 140));
    QLinearGradient kg(0, knob.y() - kr, 0, knob.y() + kr);
    kg.setColorAt(0, Qt::white);
    kg.setColorAt(1, s.lit ? QColor(0xe6, 0xff, 0xee) : QColor(0xa8, 0xb0, 0xbc));
    p.fillPath(k, kg);
}

void paintDot(QPainter &p, const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    const QRectF box(0, 0, s.size.width(), s.size.height());
    const QPointF c = box.center();
    // The radius comes from the width alone; the height only moves the centre.
    const qreal r = box.width() / 2;
    // A lit dot is a glowing disc of 0.42 r with its highlight offset up and left. An unlit dot is
    // a hollow ring of 0.38 r, tinted with the accent only for Brook.
    if (s.lit) {
        glow(p, c, r, alpha(pal.accent, 150));
        QRadialGradient g(c - QPointF(r * 0.2, r * 0.25), r * 0.55);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, pal.accent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r * 0.42, r * 0.42);
    } else {
        p.setPen(QPen(alpha(s.look == Look::Brook ? pal.accent : QColor(255, 255, 255), 150), 1.4));
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawEllipse(c, r * 0.38, r * 0.38);
    }
}

void paintLine(QPainter &p, const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    const QRectF box(0, 0, s.size.width(), s.size.height());
    // The gradient runs across the width. A lit line peaks at the middle. An unlit one fades to
    // transparent at both ends and holds alpha 60 between 15% and 85%.
    QLinearGradient g(0, 0, box.width(), 0);
    if (s.lit) {
        // The Shared look uses white in place of the palette accent, in both states.
        const QColor c = s.look == Look::Shared ? QColor(255, 255, 255) : pal.accent;
        g.setColorAt(0, alpha(c, 120));
        g.setColorAt(0.5, c);
        g.setColorAt(1, alpha(c, 120));
    } else {
        const QColor c = s.look == Look::Shared ? QColor(255, 255, 255) : pal.accent;
        g.setColorAt(0, alpha(c, 0));
        g.setColorAt(0.15, alpha(c, 60));
        g.setColorAt(0.85, alpha(c, 60));
        g.setColorAt(1, alpha(c, 0));
    }
    p.fillRect(box, g);
}

void paintProgress(QPainter &p, const ImageSpec &s, bool fill)
{
    const Palette &pal = palette(s.look);
    const QRectF box(0, 0, s.size.width(), s.size.height());
    // A radius of half the height makes both the track and the fill pill-shaped.
    const qreal r = box.height() / 2;
    // The track is a dark base with a faint tint drawn half a pixel inside it; Brook tints with
    // its accent, other looks with white.
    if (!fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawRoundedRect(box, r, r);
        p.setBrush(s.look == Look::Brook ? alpha(pal.accent, 40) : QColor(255, 255, 255, 34));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        return;
    }
    QLinearGradient g(0, 0, box.width(), 0);
    if (s.look == Look::Brook) {
        g.setColorAt(0, QColor(0xff, 0xa9, 0x1f));
        g.setColorAt(1, QColor(0xff, 0xf0, 0x7a));
    } else {
        g.setColorAt(0, QColor(0x1e, 0xb4, 0xff));
        g.setColorAt(1, QColor(0x5c, 0xf0, 0x8c));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, r, r);
    // The shine covers the fill and fades out by the middle of its height.
    QLinearGradient shine(0, 0, 0, box.height());
    shine.setColorAt(0, QColor(255, 255, 255, 150));
    shine.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawRoundedRect(box, r, r);
}

void paintField(QPainter &p, const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    const QRectF box = QRectF(0, 0, s.size.width(), s.size.height()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The corner radius is capped at 6 and shrinks for short fields: a 12 px field, 11 px after
    // the inset, gets 11/3 ≈ 3.67.
    const qreal r = std::min<qreal>(6, box.height() / 3);
    const QColor edge = s.look == Look::Brook ? pal.accent : QColor(255, 255, 255);
    QLinearGradient g(0, 0, 0, box.height());
    if (s.lit) {
        // The lit fill mixes more of the edge colour in (0.22 and 0.12 against 0.08) at alpha 200.
        // Its border alpha rises to 190.
        g.setColorAt(0, alpha(mix(QColor(0, 0, 0), edge, 0.22), 200));
        g.setColorAt(1, alpha(mix(QColor(0, 0, 0), edge, 0.12), 200));
    } else {
        g.setColorAt(0, QColor(0, 0, 0, 110));
        g.setColorAt(1, alpha(mix(QColor(0, 0, 0), edge, 0.08), 120));
    }
    p.setPen(QPen(alpha(edge, s.lit ? 190 : 60), 1));
    p.setBrush(g);
    p.drawRoundedRect(box, r, r);
}

void paintPanel(QPainter &p, const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    const QRectF box = QRectF(0, 0, s.size.width(), s.size.height()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = 12;
    const QColor edge = s.look == Look::Brook ? pal.accent : QColor(255, 255, 255);
    QLinearGradient g(0, 0, 0, box.height());
    // The Shared look mixes its base colour in with weight 0.5; other looks use 0.8.
    g.setColorAt(0, alpha(mix(QColor(6, 8, 12), pal.base, s.look == Look::Shared ? 0.5 : 0.8), 190));
    g.setColorAt(1, alpha(mix(QColor(4, 5, 8), pal.deep, 0.6), 215));
    p.setPen(QPen(alpha(edge, s.look == Look::Brook ? 70 : 40), 1));
    p.setBrush(g);
    p.drawRoundedRect(box, r, r);
    // Glassy top edge.
    QLinearGradient top(0, 0, 0, 40);
    top.setColorAt(0, alpha(edge, 26));
    top.setColorAt(1, alpha(edge, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(top);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r - 1, r - 1);
    if (s.lit) {
        // The package card carries a lit strip at its head.
        QLinearGradient band(0, 0, box.width(), 0);
        band.setColorAt(0, alpha(edge, 0));
        band.setColorAt(0.5, alpha(edge, 120));
        band.setColorAt(1, alpha(edge, 0));
        // The strip is 2 px high, inset 10 px from each side and brightest in the middle.
        p.fillRect(QRectF(box.left() + 10, box.top() + 1, box.width() - 20, 2), band);
    }
}

void paintSlider(QPainter &p, const ImageSpec &s)
{
    const QRectF box(0, 0, s.size.width(), s.size.height());
    QLinearGradient g(0, 0, box.width(), 0);
    g.setColorAt(0, s.lit ? QColor(255, 255, 255, 230) : QColor(255, 255, 255, 50));
    g.setColorAt(1, s.lit ? QColor(0xc8, 0xd2, 0xe0, 230) : QColor(255, 255, 255, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The corner radius is half the width, so a tall slider becomes a vertical capsule.
    p.drawRoundedRect(box, box.width() / 2, box.width() / 2);
}

void paintNewsImage(QPainter &p, const ImageSpec &s)
{
    const QRectF box = QRectF(0, 0, s.size.width(), s.size.height());
    QLinearGradient g(0, 0, box.width(), box.height());
    g.setColorAt(0, QColor(0x22, 0x27, 0x33));
    g.setColorAt(1, QColor(0x0f, 0x12, 0x19));
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    p.setBrush(g);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // A picture sign while the news picture loads.
    const QRectF sign(box.center().x() - 26, box.center().y() - 20, 52, 40);
    p.setPen(QPen(QColor(255, 255, 255, 60), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(sign, 6, 6);
    QPainterPath hills;
    // The hills are a filled polygon inside the frame, and a small sun sits at its upper right.
    hills.moveTo(sign.left() + 4, sign.bottom() - 5);
    hills.lineTo(sign.left() + 18, sign.top() + 18);
    hills.lineTo(sign.left() + 28, sign.top() + 28);
    hills.lineTo(sign.left() + 36, sign.top() + 21);
    hills.lineTo(sign.right() - 4, sign.bottom() - 5);
    hills.closeSubpath();
    p.fillPath(hills, QColor(255, 255, 255, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(sign.right() - 13, sign.top() + 11), 4, 4);
}

void paintCursor(QPainter &p, const ImageSpec &)
{
    // The arrow uses fixed pixel coordinates, from the tip at (3, 2) to about (19.5, 27.5),
    // whatever the spec's size.
    QPainterPath arrow;
    arrow.moveTo(3, 2);
    arrow.lineTo(3, 24);
    arrow.lineTo(8.5, 18.5);
    arrow.lineTo(12.5, 27.5);
    arrow.lineTo(16, 26);
    arrow.lineTo(12, 17.5);
    arrow.lineTo(19.5, 17.5);
    arrow.closeSubpath();
    // The shadow goes first; the filled, outlined arrow is painted over it.
    shadow(p, arrow, QPointF(1, 1.5), 3, QColor(0, 0, 0, 150));
    QLinearGradient g(0, 2, 0, 28);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(0xdd, 0xe3, 0xec));
    p.setPen(QPen(QColor(0x12, 0x14, 0x1a), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(arrow);
}

void paintServerIcon(QPainter &p, const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    const QRectF box(0, 0, s.size.width(), s.size.height());
    const QPointF c = box.center();
    QPainterPath shape;
    // The shape depends on the look. Brook gets a rounded square inset 3 px. Tundra gets a hexagon
    // of radius 14 whose vertices start at 30°, giving points at the top and bottom. Gtav gets a
    // 21 px square turned 45° into a diamond. Every other look gets a circle of radius 13.
    switch (s.look) {
    case Look::Brook:
        shape.addRoundedRect(box.adjusted(3, 3, -3, -3), 7, 7);
        break;
    case Look::Tundra:
        for (int i = 0; i < 6; ++i) {
            const qreal a = M_PI / 3 * i + M_PI / 6;
            const QPointF pt(c.x() + std::cos(a) * 14, c.y() + std::sin(a) * 14);
            if (i == 0)
                shape.moveTo(pt);
            else
                shape.lineTo(pt);
        }
        shape.closeSubpath();
        break;
    case Look::Gtav: {
        QPainterPath sq;
        sq.addRoundedRect(QRectF(c.x() - 10.5, c.y() - 10.5, 21, 21), 4, 4);
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(45);
        t.translate(-c.x(), -c.y());
        shape = t.map(sq);
        break;
    }
    default:
        shape.addEllipse(c, 13, 13);
        break;
    }
    shadow(p, shape, QPointF(0, 1.5), 3, QColor(0, 0, 0, 160));
    QLinearGradient g(0, 2, 0, box.height() - 2);
    g.setColorAt(0, lighter(pal.accent2, 0.15));
    g.setColorAt(1, s.look == Look::Brook ? pal.accent : darker(pal.accent, 0.1));
    p.fillPath(shape, g);
    QLinearGradient shine(0, 2, 0, c.y());
    shine.setColorAt(0, QColor(255, 255, 255, 110));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    // The clip keeps the shine inside the shape, and restore drops the clip before the outline is
    // drawn.
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, box.width(), c.y()), shine);
    p.restore();
    p.setPen(QPen(alpha(lighter(pal.accent2, 0.6), 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    const QString text = QString::number(s.number);
    // Numbers of two or more characters, such as "12" or "-1", use size 13; single digits use 15.
    const qreal size = text.size() > 1 ? 13 : 15;
    // The text box is moved half a pixel down from the full box.
    const QPainterPath digits = textPath(text, font(Face::Black, size), box.adjusted(0, 0.5, 0, 0.5));
    // Brook draws dark digits without a shadow; other looks draw white digits over a shadow.
    if (s.look == Look::Brook) {
        p.fillPath(digits, QColor(0x14, 0x14, 0x14));
    } else {
        shadow(p, digits, QPointF(0, 1), 1, QColor(0, 0, 0, 160));
        p.fillPath(digits, Qt::white);
    }
}

void paintCash(QPainter &p, const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    const QRectF box(0, 0, s.size.width(), s.size.height());
    // Two banknotes fanned out behind a coin.
    for (int i = 0; i < 2; ++i) {
        p.save();
        p.translate(box.center().x() - 8, box.center().y() + 2);
        p.rotate(i == 0 ? -14 : 6);
        const QRectF note(-30, -15, 60, 30);
        QPainterPath n = roundedRect(note, 4);
        shadow(p, n, QPointF(0, 2), 3, QColor(0, 0, 0, 150));
        QLinearGradient g(note.topLeft(), note.bottomRight());
        g.setColorAt(0, QColor(0x7c, 0xe0, 0x9a));
        g.setColorAt(1, QColor(0x1f, 0x8a, 0x4c));
        p.fillPath(n, g);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(note.adjusted(3, 3, -3, -3), 3, 3);
        p.drawEllipse(QPointF(0, 0), 7, 7);
        p.restore();
    }
    // The coin's centre sits 22 px from the right edge with radius 17, so it overlaps the notes.
    // It carries the palette's monogram.
    const QPointF c(box.right() - 22, box.center().y() + 6);
    QPainterPath coin;
    coin.addEllipse(c, 17, 17);
    shadow(p, coin, QPointF(0, 2), 3, QColor(0, 0, 0, 170));
    QRadialGradient cg(c - QPointF(5, 6), 22);
    cg.setColorAt(0, QColor(0xff, 0xf0, 0xa0));
    cg.setColorAt(1, pal.accent2);
    p.fillPath(coin, cg);
    p.setPen(QPen(darker(pal.accent2, 0.35), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 13, 13);
    p.fillPath(textPath(pal.monogram, font(Face::Black, 17), QRectF(c.x() - 17, c.y() - 17, 34, 34)),
               darker(pal.accent2, 0.45));
}

void paintAppIcon(QPainter &p, const ImageSpec &s)
{
    const Palette &pal = palette(s.look);
    // The plate is inset 3 px on every side, and its shadow is drawn under it first.
    const QRectF box = QRectF(0, 0, s.size.width(), s.size.height()).adjusted(3, 3, -3, -3);
    const QPainterPath plate = roundedRect(box, 14);
    shadow(p, plate, QPointF(0, 2), 3, QColor(0, 0, 0, 150));
    QLinearGradient g(0, box.top(), 0, box.bottom());
    g.setColorAt(0, pal.base);
    g.setColorAt(1, pal.deep);
    p.fillPath(plate, g);
    p.save();
    p.setClipPath(plate);
    // The scene is clipped to the plate and darkened with 60-alpha black before the badge goes on
    // top.
    paintScene(p, box, s.look);
    p.fillRect(box, QColor(0, 0, 0, 60));
    p.restore();
    // The badge is inset 8 px further and is always drawn lit.
    paintMonogramBadge(p, box.adjusted(8, 8, -8, -8), s.look, true);
    p.setPen(QPen(alpha(pal.accent2, 200), 1.5));
    p.setBrush(Qt::NoBrush);
    // The border is drawn last so it sits above the scene and the badge.
    p.drawPath(plate);
}

void paintHeader(QPainter &p, const ImageSpec &s)
{
    const QRectF box(0, 0, s.size.width(), s.size.height());
    // The bottom inset of 12 px, larger than the 8 px top inset, leaves room for the dots at
    // pill.bottom() + 6.5.
    const QRectF pill = box.adjusted(4, 8, -4, -12);
    const QPainterPath body = roundedRect(pill, pill.height() / 2);
    shadow(p, body, QPointF(0, 4), 6, QColor(0, 0, 0, 170));
    QLinearGradient g(0, pill.top(), 0, pill.bottom());
    g.setColorAt(0, QColor(0x2a, 0x2f, 0x3c, 235));
    g.setColorAt(1, QColor(0x0e, 0x10, 0x16, 235));
    p.fillPath(body, g);
    QLinearGradient edge(pill.left(), 0, pill.right(), 0);
    edge.setColorAt(0, QColor(0xff, 0x5a, 0x2e));
    edge.setColorAt(0.33, QColor(0xff, 0xd4, 0x3b));
    edge.setColorAt(0.66, QColor(0x45, 0xc0, 0xff));
    edge.setColorAt(1, QColor(0xb4, 0x5c, 0xff));
    p.setPen(QPen(QBrush(edge), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    QPainterPath text = textPath(s.label, font(Face::Black, 17, 1.2), pill);
    const qreal maxW = pill.width() - 24;
    // A label wider than the pill minus 24 px is scaled uniformly about the pill's centre. For
    // example, 300 px of text for 276 px of room gives k = 0.92.
    if (text.boundingRect().width() > maxW) {
        const qreal k = maxW / text.boundingRect().width();
        QTransform t;
        t.translate(pill.center().x(), pill.center().y());
        t.scale(k, k);
        t.translate(-pill.center().x(), -pill.center().y());
        text = t.map(text);
    }
    shadow(p, text, QPointF(0, 1), 2, QColor(0, 0, 0, 200));
    p.fillPath(text, Qt::white);
    // Four project dots under the pill.
    const QColor dots[] = {QColor(0xff, 0x5a, 0x2e), QColor(0xff, 0xd4, 0x3b), QColor(0x45, 0xc0, 0xff),
                           QColor(0xb4, 0x5c, 0xff)};
    for (int i = 0; i < 4; ++i) {
        // The dots are spaced 11 px apart and centred: offsets of -16.5, -5.5, 5.5 and 16.5.
        const QPointF c(box.center().x() + (i - 1.5) * 11, pill.bottom() + 6.5);
        glow(p, c, 6, alpha(dots[i], 120));
        p.setPen(Qt::NoPen);
        p.setBrush(dots[i]);
        p.drawEllipse(c, 2.2, 2.2);
    }
}

// Lays a sign and a caption side by side, centred in the body as one group.
void signAndCaption(QPainter &p, const QRectF &body, const QString &label, qreal textSize, qreal signSize,
                    const std::function<void(QPointF)> &drawSign, const QColor &text, const QColor &shade)
{
    // The caption is first laid out in the body and then moved sideways only; the vertical
    // placement from textPath is kept.
    QPainterPath caption = textPath(label, font(Face::Black, textSize, textSize * 0.05), body);
    const qreal gap = signSize * 0.35;
    qreal tw = caption.boundingRect().width();
    // Room is the body width minus a 28 px margin, the sign and the gap. For example, a body 200
    // px wide with a 34 px sign (gap 11.9) leaves 126.1.
    const qreal room = body.width() - 28 - signSize - gap;
    // A caption that is too wide is shrunk about its own centre to exactly the room's width.
    if (tw > room) {
        const QPointF c = caption.boundingRect().center();
        QTransform t;
        t.translate(c.x(), c.y());
        t.scale(room / tw, room / tw);
        t.translate(-c.x(), -c.y());
        caption = t.map(caption);
        tw = room;
    }
    // Sign, gap and text are centred as one group, and `left` is the group's left edge.
    const qreal left = body.center().x() - (signSize + gap + tw) / 2;
    // The caption is shifted so its left edge starts after the sign and the gap.
    caption.translate(left + signSize + gap - caption.boundingRect().left(), 0);
    // Only light text gets a shadow, the same lightness rule paintButton uses.
    if (text.lightness() > 128)
        shadow(p, caption, QPointF(0, 1.2), 2, shade);
    p.fillPath(caption, text);
    // The sign is drawn last, centred in its slot at the body's vertical middle.
    drawSign(QPointF(left + signSize / 2, body.center().y()));
}

} // namespace

void paintButton(QPainter &p, const QRectF &body, const QColor &top, const QColor &bottom, qreal radius,
                 const QString &label, const QColor &textColor, qreal textSize, bool lit)
{
    const QPainterPath shape = roundedRect(body, radius);
    // Shadow offset and blur grow with the body height: a 50 px body gives an offset of 4 and a
    // blur of int(7) + 1 = 8.
    shadow(p, shape, QPointF(0, body.height() * 0.08), int(body.height() * 0.14) + 1, QColor(0, 0, 0, 170));
    // A lit button adds an outer glow of int(0.18·height) + 2 px and brightens both gradient
    // stops.
    if (lit)
        outerGlow(p, shape, int(body.height() * 0.18) + 2, lighter(top, 0.2), 3);
    QLinearGradient g(0, body.top(), 0, body.bottom());
    g.setColorAt(0, lit ? lighter(top, 0.15) : top);
    g.setColorAt(1, lit ? lighter(bottom, 0.1) : bottom);
    p.fillPath(shape, g);
    // Gloss on the upper half and a darker lip at the bottom.
    p.save();
    p.setClipPath(shape);
    QLinearGradient gloss(0, body.top(), 0, body.center().y());
    gloss.setColorAt(0, QColor(255, 255, 255, 120));
    gloss.setColorAt(1, QColor(255, 255, 255, 10));
    // The gloss covers the upper half, inset 2 px at the sides and 1.5 px at the top, with 0.8 of
    // the corner radius.
    p.fillPath(roundedRect(body.adjusted(2, 1.5, -2, -body.height() / 2), radius * 0.8), gloss);
    QLinearGradient lip(0, body.bottom() - body.height() * 0.2, 0, body.bottom());
    lip.setColorAt(0, QColor(0, 0, 0, 0));
    lip.setColorAt(1, QColor(0, 0, 0, 60));
    p.fillRect(body, lip);
    p.restore();
    // Two outlines are drawn: a light one half a pixel inside and a dark one on the shape's edge.
    p.setPen(QPen(alpha(lighter(top, 0.5), 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    p.setPen(QPen(alpha(darker(bottom, 0.45), 220), 1));
    p.drawPath(shape);
    // An empty label leaves only the body. PlayButton, BuyButton and TextButton pass one, and the
    // first and last draw their text with signAndCaption.
    if (label.isEmpty())
        return;
    const QPainterPath text = textPath(label, font(Face::Black, textSize, textSize * 0.06), body);
    if (textColor.lightness() > 128)
        shadow(p, text, QPointF(0, 1.2), 2, alpha(darker(bottom, 0.6), 220));
    p.fillPath(text, textColor);
}

void paintMonogramBadge(QPainter &p, const QRectF &box, Look look, bool lit, const QString &letterText)
{
    const Palette &pal = palette(look);
    const QPointF c = box.center();
    // Taking the smaller side keeps the disc inside a box that is not square.
    const qreal r = std::min(box.width(), box.height()) / 2;
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    // The glow (1.25 r) is painted before the disc and its shadow so it shows only around them.
    if (lit)
        glow(p, c, r * 1.25, alpha(pal.accent, 190));
    shadow(p, disc, QPointF(0, r * 0.06), int(r * 0.15) + 1, QColor(0, 0, 0, 180));
    QLinearGradient ring(0, c.y() - r, 0, c.y() + r);
    ring.setColorAt(0, lit ? lighter(pal.accent2, 0.45) : pal.accent2);
    ring.setColorAt(1, lit ? lighter(pal.accent, 0.2) : pal.accent);
    p.fillPath(disc, ring);
    QPainterPath inner;
    inner.addEllipse(c, r * 0.8, r * 0.8);
    QRadialGradient ig(c - QPointF(0, r * 0.4), r * 1.1);
    ig.setColorAt(0, lighter(pal.base, lit ? 0.22 : 0.12));
    ig.setColorAt(1, pal.deep);
    p.fillPath(inner, ig);
    // An empty letterText falls back to the palette's monogram. The letter is sized r·1.05 and
    // laid out in the disc's bounding square.
    const QPainterPath letter = textPath(letterText.isEmpty() ? pal.monogram : letterText, font(Face::Black, r * 1.05),
                                         QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    QLinearGradient lg(0, c.y() - r * 0.5, 0, c.y() + r * 0.5);
    lg.setColorAt(0, Qt::white);
    lg.setColorAt(1, lit ? lighter(pal.accent2, 0.4) : lighter(pal.accent2, 0.1));
    p.fillPath(letter, lg);
    p.setPen(QPen(alpha(Qt::white, lit ? 200 : 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.8, r * 0.8);
}

QImage renderControl(const ImageSpec &s)
{
    QImage image = blankImage(s.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, s.size.width(), s.size.height());
    // The palette is read only by the Logo and button cases below.
    const Palette &pal = palette(s.look);
    switch (s.kind) {
    case Kind::Icon:
        paintIcon(p, s);
        break;
    case Kind::Switch:
        paintSwitch(p, s);
        break;
    case Kind::Dot:
        paintDot(p, s);
        break;
    case Kind::Line:
        paintLine(p, s);
        break;
    case Kind::ProgressFill:
        paintProgress(p, s, true);
        break;
    case Kind::ProgressTrack:
        paintProgress(p, s, false);
        break;
    case Kind::Field:
        paintField(p, s);
        break;
    case Kind::Panel:
        paintPanel(p, s);
        break;
    case Kind::Slider:
        paintSlider(p, s);
        break;
    case Kind::NewsImage:
        paintNewsImage(p, s);
        break;
    case Kind::Cursor:
        paintCursor(p, s);
        break;
    case Kind::ServerIcon:
        paintServerIcon(p, s);
        break;
    case Kind::Cash:
        paintCash(p, s);
        break;
    case Kind::AppIcon:
        paintAppIcon(p, s);
        break;
    case Kind::Header:
        paintHeader(p, s);
        break;
    case Kind::Logo:
        // A logo more than 1.4 times as wide as it is tall gets a badge beside a V; any other logo
        // is just a badge inset 4 px.
        if (s.size.width() > s.size.height() * 1.4) {
            // The GTA V edition: the kestrel badge beside a large V.
            const QRectF badge(3, 3, box.height() - 6, box.height() - 6);
            const QRectF vBox(badge.right() - 4, 0, box.width() - badge.right() + 2, box.height());
            QPainterPath v = textPath(QStringLiteral("V"), font(Face::Condensed, box.height() * 0.95), vBox);
            // When lit, the glow is painted before the shadow and the gradient fill.
            if (s.lit)
                outerGlow(p, v, 6, pal.accent2, 4);
            shadow(p, v, QPointF(0, 2), 3, QColor(0, 0, 0, 180));
            QLinearGradient g(0, 4, 0, box.height() - 4);
            g.setColorAt(0, s.lit ? Qt::white : lighter(pal.accent2, 0.5));
            g.setColorAt(0.5, pal.accent2);
            g.setColorAt(1, pal.accent);
            p.fillPath(v, g);
            p.setPen(QPen(alpha(Qt::white, s.lit ? 220 : 120), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(v);
            // The badge is drawn after the V so it sits on top. It takes Gtav colours but the
            // Kestrel monogram.
            paintMonogramBadge(p, badge, Look::Gtav, s.lit, palette(Look::Kestrel).monogram);
        } else {
            paintMonogramBadge(p, box.adjusted(4, 4, -4, -4), s.look, s.lit);
        }
        break;
    case Kind::PlayButton: {
        // Number 1 selects the orange update colours, and Brook then overrides either choice with
        // its palette's button colours.
        QColor top = kPlayTop, bottom = kPlayBottom, text = Qt::white;
        if (s.number == 1) {
            top = kUpdateTop;
            bottom = kUpdateBottom;
        }
        if (s.look == Look::Brook) {
            top = pal.buttonTop;
            bottom = pal.buttonBottom;
            text = pal.buttonText;
        }
        // The larger bottom inset leaves room for the shadow under the button.
        const QRectF body = box.adjusted(10, 8, -10, -14);
        // No label is passed, so paintButton draws only the body; signAndCaption adds a 30 pt
        // caption and a 34 px sign.
        paintButton(p, body, top, bottom, 18, QString(), text, 30, s.lit);
        const QColor shade = alpha(darker(bottom, 0.6), 220);
        signAndCaption(
            p, body, s.label, 30, 34,
            [&](QPointF c) {
                p.setPen(QPen(alpha(text, 220), 2.2));
                p.setBrush(alpha(text, 30));
                p.drawEllipse(c, 16, 16);
                // Number 1 shows the down chevron and anything else the play triangle, inside a
                // 19x18 box around the sign's centre.
                const QPainterPath sign = scaled(glyphPath(s.number == 1 ? Glyph::Chevron : Glyph::Play),
                                                 QRectF(c.x() - 8, c.y() - 9, 19, 18));
                p.fillPath(sign, text);
            },
            text, shade);
        break;
    }
    case Kind::SmallButton: {
        // Brook's palette wins over the number. Otherwise number 1 is grey, number 2 dark slate
        // and every other number green.
        QColor top = kPlayTop, bottom = kPlayBottom, text = Qt::white;
        if (s.look == Look::Brook) {
            top = pal.buttonTop;
            bottom = pal.buttonBottom;
            text = pal.buttonText;
        } else if (s.number == 1) {
            top = QColor(0x6b, 0x72, 0x80);
            bottom = QColor(0x3a, 0x3f, 0x4a);
            text = QColor(0xe2, 0xe6, 0xee);
        } else if (s.number == 2) {
            top = QColor(0x3a, 0x42, 0x54);
            bottom = QColor(0x1a, 0x1e, 0x28);
        }
        // Labels longer than 8 characters use 14 pt text instead of 18.
        paintButton(p, box.adjusted(4, 3, -4, -6), top, bottom, 12, s.label, text, s.label.size() > 8 ? 14 : 18, false);
        break;
    }
    case Kind::BuyButton:
        // BuyButton draws a bare body, so its text size of 0 is never used.
        paintButton(p, box.adjusted(3, 2, -3, -5), pal.buttonTop, pal.buttonBottom, 10, QString(), pal.buttonText, 0,
                    false);
        break;
    case Kind::TextButton: {
        const QRectF body = box.adjusted(6, 5, -6, -9);
        paintButton(p, body, kUpdateTop, kUpdateBottom, 14, QString(), Qt::white, 20, false);
        signAndCaption(
            p, body, s.label, 19, 16,
            [&](QPointF c) {
                // A shaft, a V-shaped head and a base bar are stroked at 2.6 px and filled as one
                // shape.
                QPainterPath arrow;
                arrow.moveTo(c + QPointF(0, -9));
                arrow.lineTo(c + QPointF(0, 4));
                arrow.moveTo(c + QPointF(-6, -2));
                arrow.lineTo(c + QPointF(0, 4));
                arrow.lineTo(c + QPointF(6, -2));
                arrow.moveTo(c + QPointF(-7, 9));
                arrow.lineTo(c + QPointF(7, 9));
                p.fillPath(strokePath(arrow, 2.6), Qt::white);
            },
            Qt::white, alpha(darker(kUpdateBottom, 0.6), 220));
        break;
    }
    // Kinds without a case return the image as blankImage produced it.
    default:
        break;
    }
    return image;
}

} // namespace imagegen
