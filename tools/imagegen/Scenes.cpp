/*
 * Paints the procedural artwork: a landscape for each Look, a stylised standing figure and the
 * name logo. paintScene clips to the area and calls one scene function, which stacks a sky
 * gradient, lights, silhouettes and props in painter order, each later layer covering the earlier
 * ones. paintFigure builds a Body in unit coordinates with makeBody, scales it to the box height,
 * then layers shading, rim lights and coloured clothing pieces over it. paintWordmark turns the
 * palette's name and optional tagline into paths so they can take gradients, shadows and outlines.
 * Randomness comes from seeded Random instances, so every run draws identical pictures.
 */
#include "Artwork.h"
#include "Paint.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QVector3D>

#include <cmath>

namespace imagegen {
namespace {

// Deterministic pseudo-random numbers, so every run draws the same pictures.
class Random
{
public:
    // The seed is scrambled once, so small neighbouring seeds such as 3, 5 and 7 start from
    // well-separated states.
    explicit Random(quint32 seed) : m_state(seed * 2654435761u + 12345u) {}
    qreal next()
    {
        // A linear congruential step; the arithmetic wraps modulo 2^32 through unsigned overflow.
        m_state = m_state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits of the state and divides by 2^24, so the result lies in [0, 1).
        return (m_state >> 8) / qreal(1 << 24);
    }
    // Uniform in [a, b); for example range(4, 9) gives a bird size from 4 up to, but not
    // including, 9.
    qreal range(qreal a, qreal b) { return a + (b - a) * next(); }

private:
    quint32 m_state;
};

void fillSky(QPainter &p, const QRectF &a, qreal horizon, const QColor &top, const QColor &mid, const QColor &low)
{
    // The gradient runs from the area's top to the horizon; the stops at 0.55 and 1 put the mid
    // colour a little past halfway down.
    QLinearGradient g(0, a.top(), 0, horizon);
    g.setColorAt(0, top);
    g.setColorAt(0.55, mid);
    g.setColorAt(1, low);
    // The fill reaches one pixel below the horizon so that no gap shows between the sky and the
    // layers drawn over it.
    p.fillRect(QRectF(a.left(), a.top(), a.width(), horizon - a.top() + 1), g);
}

void stars(QPainter &p, const QRectF &a, qreal bottom, int count, quint32 seed, const QColor &c)
{
    Random r(seed);
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Every star takes four numbers from the generator in a fixed order (x, y, size, alpha),
        // so changing that order or the count moves every later star.
        const QPointF pt(r.range(a.left(), a.right()), r.range(a.top(), bottom));
        const qreal size = r.range(0.4, 1.4);
        p.setBrush(alpha(c, int(r.range(60, 220))));
        p.drawEllipse(pt, size, size);
    }
    p.restore();
}

// A row of hills or mountains as one silhouette, from a list of (x, height) points.
QPainterPath ridge(const QRectF &a, qreal base, const QVector<QPointF> &points, bool smooth)
{
    QPainterPath path;
    // The outline starts two pixels beyond the left and bottom edges, so antialiasing leaves no
    // lighter seam along the picture's border.
    path.moveTo(a.left() - 2, a.bottom() + 2);
    // The first point's height is carried flat to the left edge, just as the last point's height
    // is carried to the right edge below; points must not be empty, since first() is read.
    path.lineTo(a.left() - 2, base - points.first().y());
    QPointF prev(a.left() - 2, base - points.first().y());
    for (const QPointF &pt : points) {
        // x is a fraction of the area's width and y a height in pixels above base, so the same
        // list keeps its pixel heights at any area size.
        const QPointF cur(a.left() + pt.x() * a.width(), base - pt.y());
        if (smooth) {
            const qreal mx = (prev.x() + cur.x()) / 2;
            // Both control points sit at the mid x, one at each end's height, which makes the
            // curve level at every listed point and gives rounded tops.
            path.cubicTo(QPointF(mx, prev.y()), QPointF(mx, cur.y()), cur);
        } else {
            path.lineTo(cur);
        }
        prev = cur;
    }
    path.lineTo(a.right() + 2, prev.y());
    path.lineTo(a.right() + 2, a.bottom() + 2);
    path.closeSubpath();
    return path;
}

void fillVertical(QPainter &p, const QPainterPath &path, const QColor &top, const QColor &bottom)
{
    // The gradient spans the path's own bounding box, so the top colour lands on its highest point
    // whatever its position.
    const QRectF b = path.boundingRect();
    QLinearGradient g(0, b.top(), 0, b.bottom());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
}

void stripedSun(QPainter &p, QPointF c, qreal r, const QColor &top, const QColor &bottom, int stripes)
{
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    // Cut-away bands in the lower half, thicker towards the bottom.
    QPainterPath cuts;
    for (int i = 0; i < stripes; ++i) {
        // The bands sit at t = (i + 1) / (stripes + 1), which spreads them evenly between 5 % and
        // 95 % of the radius below the centre. For 5 stripes and r = 100, the first band starts at
        // t = 1/6, 20 pixels below the centre, and is 3.5 × (1 + 2.2/6) ≈ 4.8 pixels tall.
        const qreal t = (i + 1.0) / (stripes + 1);
        const qreal y = c.y() + r * (0.05 + 0.9 * t);
        const qreal h = r * 0.035 * (1 + 2.2 * t);
        cuts.addRect(QRectF(c.x() - r, y, 2 * r, h));
    }
    disc = disc.subtracted(cuts);
    // The glow is drawn before the disc, so the disc covers its bright centre and only the halo
    // shows around it.
    glow(p, c, r * 2.1, alpha(bottom, 120));
    QLinearGradient g(0, c.y() - r, 0, c.y() + r);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(disc, g);
}

void palm(QPainter &p, QPointF foot, qreal h, const QColor &c, qreal lean)
{
    p.save();
    QPainterPath trunk;
    // lean moves the crown sideways by lean × h; a negative value leans it to the left.
    const QPointF top(foot.x() + lean * h, foot.y() - h);
    // The trunk tapers from 0.05 h wide at the foot to about 0.022 h at the crown.
    trunk.moveTo(foot + QPointF(-h * 0.025, 0));
    trunk.quadTo(QPointF(foot.x() + lean * h * 0.2, foot.y() - h * 0.5), top + QPointF(-h * 0.01, 0));
    trunk.lineTo(top + QPointF(h * 0.012, 0));
    trunk.quadTo(QPointF(foot.x() + lean * h * 0.2 + h * 0.03, foot.y() - h * 0.5), foot + QPointF(h * 0.025, 0));
    trunk.closeSubpath();
    p.fillPath(trunk, c);
    // Fronds: curved leaves falling from the crown.
    const qreal angles[] = {-170, -140, -105, -70, -35, -8, 20};
    for (qreal a : angles) {
        const qreal rad = a * M_PI / 180;
        const QPointF tip = top + QPointF(std::cos(rad) * h * 0.42, std::sin(rad) * h * 0.25 + h * 0.16);
        const QPointF ctrl = top + QPointF(std::cos(rad) * h * 0.25, std::sin(rad) * h * 0.3 - h * 0.02);
        QPainterPath leaf;
        leaf.moveTo(top);
        // Each leaf is a lens bounded by two quadratic curves whose control points sit 0.04 h
        // above and 0.03 h below a shared point.
        leaf.quadTo(ctrl + QPointF(0, -h * 0.04), tip);
        leaf.quadTo(ctrl + QPointF(0, h * 0.03), top);
        p.fillPath(leaf, c);
    }
    p.restore();
}

void pine(QPainter &p, QPointF foot, qreal h, const QColor &c)
{
    QPainterPath tree;
    const int tiers = 4;
    for (int i = 0; i < tiers; ++i) {
        // t1 reaches 0.4 of a tier past the next tier's start, so the triangles overlap; for i =
        // 0, t1 = 0.35, the tier reaches 0.2975 h down from the tip and is 0.176 h wide on each
        // side.
        const qreal t0 = qreal(i) / tiers, t1 = qreal(i + 1.4) / tiers;
        const qreal yTop = foot.y() - h + h * 0.85 * t0;
        // The clamp stops the lowest tier at 0.85 h below the tip, where the trunk begins.
        const qreal yBot = foot.y() - h + h * 0.85 * std::min<qreal>(t1, 1.0);
        const qreal half = h * 0.12 + h * 0.16 * t1;
        QPolygonF tri;
        tri << QPointF(foot.x(), yTop) << QPointF(foot.x() + half, yBot) << QPointF(foot.x() - half, yBot);
        tree.addPolygon(tri);
    }
    tree.addRect(QRectF(foot.x() - h * 0.03, foot.y() - h * 0.16, h * 0.06, h * 0.16));
    // simplified() merges the overlapping triangles and the trunk into one outline; under the
    // path's default odd-even fill rule the overlaps would otherwise be left as holes.
    p.fillPath(tree.simplified(), c);
}

void birds(QPainter &p, const QRectF &a, int count, quint32 seed, const QColor &c)
{
    Random r(seed);
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < count; ++i) {
        const QPointF pt(r.range(a.left(), a.right()), r.range(a.top(), a.bottom()));
        const qreal s = r.range(4, 9);
        QPainterPath b;
        // Each bird is two curved wings meeting at pt, spanning 2 × s, with the wing tips 0.35 × s
        // above the joint.
        b.moveTo(pt + QPointF(-s, -s * 0.35));
        b.quadTo(pt + QPointF(-s * 0.45, -s * 0.55), pt);
        b.quadTo(pt + QPointF(s * 0.45, -s * 0.55), pt + QPointF(s, -s * 0.35));
        // The pen grows with the bird's size, but never gets thinner than 1.2 pixels.
        p.setPen(QPen(c, std::max<qreal>(1.2, s * 0.22), Qt::SolidLine, Qt::RoundCap));
        p.drawPath(b);
    }
    p.restore();
}

void sceneKestrel(QPainter &p, const QRectF &a, int variant)
{
    const Palette &pal = palette(Look::Kestrel);
    const qreal horizon = a.top() + a.height() * 0.64;
    fillSky(p, a, horizon, QColor(0x2b, 0x0c, 0x22), QColor(0x8a, 0x22, 0x30), QColor(0xff, 0x8a, 0x45));
    // Only variant 1 adds stars, limited to the top 30 % of the area; any other variant draws the
    // scene without them.
    if (variant == 1)
        stars(p, QRectF(a.left(), a.top(), a.width(), a.height() * 0.3), a.top() + a.height() * 0.3, 60, 7,
              QColor(255, 230, 210));
    stripedSun(p, QPointF(a.center().x() + a.width() * 0.06, horizon - a.height() * 0.1), a.width() * 0.24,
               QColor(0xff, 0xf1, 0x9a), QColor(0xff, 0x5a, 0x3c), 5);
    birds(p, QRectF(a.left() + a.width() * 0.1, a.top() + a.height() * 0.12, a.width() * 0.5, a.height() * 0.2), 5, 11,
          alpha(QColor(0x2a, 0x08, 0x14), 200));
    // Desert mesas in two layers, the far one hazy with the sunset light.
    auto mesas = [&](qreal base, const QVector<QVector3D> &rows) {
        QPainterPath path;
        for (const QVector3D &m : rows) {
            const qreal x0 = a.left() + m.x() * a.width(), x1 = a.left() + m.y() * a.width(), h = m.z();
            const qreal slope = h * 0.55;
            QPainterPath one;
            one.moveTo(x0 - slope, base + 1);
            one.cubicTo(QPointF(x0 - slope * 0.4, base - h * 0.2), QPointF(x0 - slope * 0.15, base - h * 0.75),
                        QPointF(x0, base - h));
            one.lineTo(x1, base - h);
            one.cubicTo(QPointF(x1 + slope * 0.15, base - h * 0.75), QPointF(x1 + slope * 0.4, base - h * 0.2),
                        QPointF(x1 + slope, base + 1));
            one.closeSubpath();
            path = path.united(one);
        }
        QPainterPath ground;
        ground.addRect(QRectF(a.left() - 2, base, a.width() + 4, a.bottom() - base + 2));
        return path.united(ground);
    };
    // The far layer is drawn first, at the horizon; the nearer layer and then the foreground ridge
    // are drawn over it, each lower and darker.
    fillVertical(p, mesas(horizon + 2, {{0.02, 0.2, 38}, {0.6, 0.86, 58}, {0.9, 1.05, 30}}), QColor(0xc4, 0x4e, 0x48),
                 QColor(0x8c, 0x2c, 0x36));
    fillVertical(p, mesas(horizon + a.height() * 0.11, {{-0.1, 0.1, 64}, {0.34, 0.5, 44}, {0.82, 1.1, 80}}),
                 QColor(0x62, 0x18, 0x2a), QColor(0x3a, 0x0d, 0x1a));
    fillVertical(p, ridge(a, a.bottom(), {{0.0, 90}, {0.3, 70}, {0.6, 96}, {1.0, 76}}, true), QColor(0x24, 0x09, 0x12),
                 pal.ink);
    // The palm feet are fixed pixel offsets above the bottom, while their heights scale with the
    // area.
    palm(p, QPointF(a.left() + a.width() * 0.12, a.bottom() - 40), a.height() * 0.36, QColor(0x18, 0x06, 0x0c), 0.12);
    palm(p, QPointF(a.left() + a.width() * 0.88, a.bottom() - 34), a.height() * 0.3, QColor(0x18, 0x06, 0x0c), -0.1);
}

// The variant is not used by this scene.
void sceneBrook(QPainter &p, const QRectF &a, int)
{
    const Palette &pal = palette(Look::Brook);
    const qreal horizon = a.top() + a.height() * 0.6;
    fillSky(p, a, horizon, QColor(0x0b, 0x2a, 0x36), QColor(0x2f, 0x6e, 0x62), QColor(0xff, 0xdc, 0x73));
    const QPointF sun(a.center().x() - a.width() * 0.1, horizon - a.height() * 0.06);
    // A wide soft glow behind a small solid disc reads as the sun.
    glow(p, sun, a.width() * 0.55, QColor(0xff, 0xe0, 0x6a, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xf6, 0xc4));
    p.drawEllipse(sun, a.width() * 0.09, a.width() * 0.09);
    // Rolling hills.
    fillVertical(p, ridge(a, horizon + 6, {{0, 30}, {0.25, 52}, {0.5, 26}, {0.75, 58}, {1.0, 34}}, true),
                 QColor(0x3e, 0x8f, 0x78), QColor(0x1f, 0x5a, 0x50));
    fillVertical(p, ridge(a, horizon + a.height() * 0.1, {{0, 50}, {0.3, 24}, {0.62, 60}, {1.0, 30}}, true),
                 QColor(0x1c, 0x57, 0x4b), QColor(0x0f, 0x38, 0x34));
    // The brook: a bright ribbon that widens towards the viewer.
    QPainterPath river;
    const qreal cx = a.center().x();
    // The river's far end is only 6 pixels wide around the sun's x, and its near end spans from
    // 0.05 of the width left of centre to 0.35 right of it, so it widens towards the bottom.
    river.moveTo(sun.x() - 3, horizon + a.height() * 0.1 - 20);
    river.cubicTo(QPointF(cx + a.width() * 0.25, horizon + a.height() * 0.2),
                  QPointF(cx - a.width() * 0.45, a.bottom() - a.height() * 0.18),
                  QPointF(cx - a.width() * 0.05, a.bottom() + 2));
    river.lineTo(cx + a.width() * 0.35, a.bottom() + 2);
    river.cubicTo(QPointF(cx - a.width() * 0.1, a.bottom() - a.height() * 0.2),
                  QPointF(cx + a.width() * 0.35, horizon + a.height() * 0.2),
                  QPointF(sun.x() + 3, horizon + a.height() * 0.1 - 20));
    river.closeSubpath();
    QPainterPath land = ridge(a, a.bottom() - a.height() * 0.02, {{0, 110}, {0.4, 90}, {1.0, 120}}, true);
    fillVertical(p, land, QColor(0x0e, 0x33, 0x2e), pal.ink);
    QLinearGradient rg(0, horizon, 0, a.bottom());
    rg.setColorAt(0, QColor(0xff, 0xf0, 0xa8));
    rg.setColorAt(0.5, QColor(0x8f, 0xe6, 0xcf));
    rg.setColorAt(1, QColor(0x2a, 0x8f, 0x86));
    // Only the part of the river inside the foreground land is painted, and since this comes after
    // the land, the water lies on top of it.
    p.fillPath(river.intersected(land), rg);
    // Pines on the banks.
    const QColor tree(0x05, 0x1c, 0x1b);
    // The pines are drawn last so that they overlap both the land and the river.
    pine(p, QPointF(a.left() + a.width() * 0.08, a.bottom() - a.height() * 0.14), a.height() * 0.3, tree);
    pine(p, QPointF(a.left() + a.width() * 0.2, a.bottom() - a.height() * 0.12), a.height() * 0.22, tree);
    pine(p, QPointF(a.left() + a.width() * 0.86, a.bottom() - a.height() * 0.16), a.height() * 0.34, tree);
    pine(p, QPointF(a.left() + a.width() * 0.96, a.bottom() - a.height() * 0.13), a.height() * 0.24, tree);
}

void aurora(QPainter &p, const QRectF &a, qreal y0, const QColor &c1, const QColor &c2, qreal phase)
{
    // The layer is two pixels larger than the area, so the rounded size cannot cut off the last
    // row or column.
    QImage layer = blankImage(a.size().toSize() + QSize(2, 2));
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(-a.topLeft());
        for (int band = 0; band < 3; ++band) {
            QPainterPath path;
            // Each of the three bands sits a little lower and waves a little more than the one
            // before; band is also added to the phase, so the waves are offset.
            const qreal amp = a.height() * (0.05 + 0.02 * band);
            const qreal base = y0 + band * a.height() * 0.05;
            // 40 steps give 41 points, enough for the sine to look smooth once the layer is
            // blurred.
            const int steps = 40;
            for (int i = 0; i <= steps; ++i) {
                const qreal t = qreal(i) / steps;
                const qreal x = a.left() + t * a.width();
                const qreal y = base + std::sin(t * 5.2 + phase + band) * amp;
                if (i == 0)
                    path.moveTo(x, y);
                else
                    path.lineTo(x, y);
            }
            // The colour fades in and out along the width, so the bands have no hard ends at the
            // edges.
            QLinearGradient g(a.left(), 0, a.right(), 0);
            g.setColorAt(0, alpha(c1, 0));
            g.setColorAt(0.3, alpha(c1, 170));
            g.setColorAt(0.7, alpha(c2, 150));
            g.setColorAt(1, alpha(c2, 0));
            lp.setPen(QPen(QBrush(g), a.height() * 0.045, Qt::SolidLine, Qt::RoundCap));
            lp.drawPath(path);
        }
    }
    // The blur scales with the area's height, with a minimum radius of 2.
    blur(layer, int(a.height() * 0.03) + 2);
    p.save();
    // The Plus mode adds the light to the sky beneath it instead of covering it.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.drawImage(a.topLeft(), layer);
    p.restore();
}

void sceneTundra(QPainter &p, const QRectF &a, int)
{
    const Palette &pal = palette(Look::Tundra);
    const qreal horizon = a.top() + a.height() * 0.66;
    fillSky(p, a, horizon, QColor(0x02, 0x06, 0x14), QColor(0x0a, 0x22, 0x46), QColor(0x2d, 0x78, 0xb8));
    // The star count scales with the area; a 1280 × 720 area gets 921600 / 900 = 1024 stars, all
    // above 10 % of the height over the horizon.
    stars(p, a, horizon - a.height() * 0.1, int(a.width() * a.height() / 900), 3, QColor(220, 240, 255));
    aurora(p, a, a.top() + a.height() * 0.22, QColor(0x5c, 0xff, 0xc8), QColor(0x4c, 0xa8, 0xff), 0.4);
    const QPointF moon(a.left() + a.width() * 0.8, a.top() + a.height() * 0.34);
    glow(p, moon, a.width() * 0.2, QColor(0xcf, 0xee, 0xff, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xee, 0xf8, 0xff));
    p.drawEllipse(moon, a.width() * 0.045, a.width() * 0.045);
    // Mountains with snow caps: the cap is the top of the same ridge.
    auto mountains = [&](qreal base, const QVector<QPointF> &pts, const QColor &rock, const QColor &rockLow,
                         qreal snowDepth) {
        // The ridge is built without smoothing, so the peaks stay sharp.
        const QPainterPath m = ridge(a, base, pts, false);
        fillVertical(p, m, rock, rockLow);
        // Snow caps on the peaks: a jagged patch reaching a third down each slope.
        QPainterPath snow;
        // The end points are skipped; a point counts as a peak when neither neighbour is higher,
        // so equal neighbouring heights still get a cap.
        for (int i = 1; i + 1 < pts.size(); ++i) {
            if (pts[i].y() < pts[i - 1].y() || pts[i].y() < pts[i + 1].y())
                continue;
            auto at = [&](int k) { return QPointF(a.left() + pts[k].x() * a.width(), base - pts[k].y()); };
            // l and r lie 34 % of the way from the peak down towards each neighbour, which fixes
            // how far the snow reaches.
            const QPointF top = at(i), l = top + (at(i - 1) - top) * 0.34, r = top + (at(i + 1) - top) * 0.34;
            // Half of snowDepth sets how far the jagged lower edge of the cap dips up and down.
            const qreal dip = snowDepth * 0.5;
            QPolygonF cap;
            // The tip is raised two pixels, so antialiasing shows no rock above the snow.
            cap << top + QPointF(0, -2) << r << QPointF(top.x() + (r.x() - top.x()) * 0.55, r.y() - dip)
                << QPointF(top.x() + (r.x() - top.x()) * 0.2, (top.y() + r.y()) / 2 + dip)
                << QPointF(top.x() + (l.x() - top.x()) * 0.3, l.y() - dip * 0.6) << l;
            snow.addPolygon(cap);
        }
        // Clipping to the mountain keeps any part of a cap that falls outside the rock's outline
        // from being painted.
        snow = snow.intersected(m);
        // The snow gradient spans a fixed 140 pixels above base, not the size of each cap.
        QLinearGradient g(0, base - 140, 0, base);
        g.setColorAt(0, QColor(0xf4, 0xfb, 0xff));
        g.setColorAt(1, QColor(0x9c, 0xc8, 0xea));
        p.fillPath(snow, g);
    };
    mountains(horizon + 4,
              {{0, 50}, {0.12, 96}, {0.22, 70}, {0.36, 134}, {0.5, 80}, {0.62, 112}, {0.78, 64}, {0.9, 100}, {1.0, 62}},
              QColor(0x3c, 0x6e, 0xa0), QColor(0x1a, 0x3d, 0x66), 18);
    mountains(horizon + a.height() * 0.1,
              {{0, 80}, {0.18, 54}, {0.3, 98}, {0.46, 42}, {0.66, 88}, {0.84, 40}, {1.0, 76}}, QColor(0x1e, 0x46, 0x74),
              QColor(0x0c, 0x24, 0x44), 14);
    // The snow field is drawn after both mountain rows, so it covers their feet.
    const QPainterPath field = ridge(a, a.bottom(), {{0, 70}, {0.4, 90}, {0.7, 60}, {1.0, 84}}, true);
    fillVertical(p, field, QColor(0xc6, 0xe6, 0xfb), QColor(0x5d, 0x8f, 0xc0));
    const QColor tree = darker(pal.ink, 0.1);
    pine(p, QPointF(a.left() + a.width() * 0.1, a.bottom() - 50), a.height() * 0.24, tree);
    pine(p, QPointF(a.left() + a.width() * 0.9, a.bottom() - 56), a.height() * 0.28, tree);
}

void sceneGtav(QPainter &p, const QRectF &a, int)
{
    const qreal horizon = a.top() + a.height() * 0.62;
    fillSky(p, a, horizon, QColor(0x10, 0x03, 0x26), QColor(0x4a, 0x0c, 0x63), QColor(0xff, 0x5e, 0x9e));
    stars(p, QRectF(a.left(), a.top(), a.width(), a.height() * 0.3), a.top() + a.height() * 0.3, 40, 5,
          QColor(255, 220, 255));
    stripedSun(p, QPointF(a.center().x(), horizon - a.height() * 0.12), a.width() * 0.26, QColor(0xff, 0xe4, 0x7a),
               QColor(0xff, 0x3d, 0x9a), 6);
    // Skyline of towers with lit windows.
    Random r(21);
    // The skyline starts four pixels left of the area; the last tower may run past the right edge,
    // and paintScene's clip cuts it off.
    qreal x = a.left() - 4;
    const QColor tower(0x1a, 0x06, 0x2e);
    while (x < a.right()) {
        const qreal w = r.range(a.width() * 0.05, a.width() * 0.11);
        // Towers within 20 % of the width from the centre are 1.35 times taller, so the middle of
        // the skyline rises behind the sun.
        const qreal h = r.range(a.height() * 0.08, a.height() * 0.3) *
                        (std::abs(x - a.center().x()) < a.width() * 0.2 ? 1.35 : 1.0);
        const QRectF b(x, horizon - h, w, h + 2);
        p.fillRect(b, tower);
        // About 40 % of the towers get a thin mast on top, 15 % of their height.
        if (r.next() < 0.4)
            p.fillRect(QRectF(b.center().x() - 0.8, b.top() - h * 0.15, 1.6, h * 0.15), tower);
        for (qreal wy = b.top() + 5; wy < horizon - 4; wy += 6) {
            for (qreal wx = b.left() + 3; wx < b.right() - 3; wx += 5) {
                // Each window slot on the 5 × 6 grid is lit with a chance of 22 %, warm or cool
                // with equal odds. The number of generator calls depends on each tower's size, so
                // changing the grid changes every tower drawn after it.
                if (r.next() < 0.22)
                    p.fillRect(QRectF(wx, wy, 2, 2.5),
                               r.next() < 0.5 ? QColor(0xff, 0xc8, 0x6e, 200) : QColor(0x7c, 0xe8, 0xff, 190));
            }
        }
        x += w + r.range(0, 3);
    }
    // A neon grid floor in perspective.
    const QRectF floor(a.left(), horizon, a.width(), a.bottom() - horizon);
    QLinearGradient fg(0, floor.top(), 0, floor.bottom());
    fg.setColorAt(0, QColor(0x2a, 0x05, 0x3c));
    fg.setColorAt(1, QColor(0x0a, 0x02, 0x14));
    p.fillRect(floor, fg);
    p.save();
    p.setClipRect(floor);
    // The vanishing point lies 5 % of the height above the horizon, so the lines meet above the
    // floor, where the clip to the floor hides the meeting point.
    const QPointF vanish(a.center().x(), horizon - a.height() * 0.05);
    for (int i = -12; i <= 12; ++i) {
        // 25 lines fan out towards points 0.14 of the width apart, just below the bottom edge.
        const QPointF bottom(a.center().x() + i * a.width() * 0.14, a.bottom() + 10);
        p.setPen(QPen(QColor(0xff, 0x4f, 0xc8, 150), 1.2));
        p.drawLine(vanish, bottom);
    }
    for (int i = 1; i < 12; ++i) {
        // Squaring-like spacing packs the lines near the horizon; for i = 6, t = 0.5^1.9 ≈ 0.27,
        // so the line sits 27 % of the way down and its alpha is about 60 + 37 = 97.
        const qreal t = std::pow(i / 12.0, 1.9);
        const qreal y = horizon + (floor.height() + 10) * t;
        p.setPen(QPen(QColor(0xb4, 0x5c, 0xff, int(60 + 140 * t)), 1.2));
        p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
    }
    p.restore();
    // Drawn after restore, so this horizon line is not limited by the floor clip.
    p.fillRect(QRectF(a.left(), horizon - 1, a.width(), 2), QColor(0xff, 0x9c, 0xe0, 200));
    palm(p, QPointF(a.left() + a.width() * 0.1, a.bottom() + 6), a.height() * 0.48, QColor(0x0a, 0x02, 0x14), 0.1);
    palm(p, QPointF(a.left() + a.width() * 0.9, a.bottom() + 6), a.height() * 0.42, QColor(0x0a, 0x02, 0x14), -0.12);
}

// The body as one silhouette in units of its height (top of the head at 0,
// the soles at 1), centred on x = 0; accessories come separately.
struct Body
{
    // The head, neck, torso, arms, hand, legs and shoes united in one outline, plus a hood or fur
    // collar where the look adds one; the clothing pieces below are drawn over it.
    QPainterPath silhouette;
    // The legs alone, used to darken the lower body.
    QPainterPath legs;
    QPainterPath accent;  // a coloured piece of clothing
    QPainterPath accent2; // a second, smaller one (glasses, strings, soles)
    QPainterPath details; // seams, drawn as thin light lines
};

// Strokes the polyline with round caps and joins and returns the outline of the stroke, a limb of
// the given width; points must not be empty.
QPainterPath capsule(const QVector<QPointF> &points, qreal width)
{
    QPainterPath line;
    line.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(line);
}

Body makeBody(Look look)
{
    Body b;
    // Only Tundra gets the bulky build, with wider shoulders here and thicker arms below.
    const bool bulky = look == Look::Tundra;
    const qreal sw = bulky ? 0.15 : 0.125; // half shoulder width
    QPainterPath head;
    // The head ellipse reaches from y = 0.012 to 0.132 in height units.
    head.addEllipse(QPointF(0, 0.072), 0.048, 0.06);
    QPainterPath neck;
    neck.addRect(QRectF(-0.02, 0.115, 0.04, 0.06));
    QPainterPath torso;
    torso.moveTo(-0.045, 0.162);
    torso.cubicTo(QPointF(-0.09, 0.166), QPointF(-sw, 0.175), QPointF(-sw - 0.01, 0.228));
    torso.lineTo(-sw + 0.032, 0.49);
    torso.lineTo(sw - 0.032, 0.49);
    torso.lineTo(sw + 0.01, 0.228);
    torso.cubicTo(QPointF(sw, 0.175), QPointF(0.09, 0.166), QPointF(0.045, 0.162));
    torso.closeSubpath();
    const qreal armW = bulky ? 0.068 : 0.054;
    // A relaxed stance: one arm hangs, the other bends with the hand in the pocket.
    QPainterPath arms = capsule({{-sw + 0.008, 0.215}, {-sw - 0.02, 0.35}, {-sw - 0.01, 0.485}}, armW);
    arms = arms.united(capsule({{sw - 0.008, 0.215}, {sw + 0.05, 0.34}, {sw - 0.02, 0.46}}, armW));
    QPainterPath hands;
    hands.addEllipse(QPointF(-sw - 0.01, 0.505), 0.026, 0.032);
    QPainterPath legs;
    // Both legs are one outline; the gap between them opens below the crotch at y = 0.575.
    legs.moveTo(-0.095, 0.46);
    legs.lineTo(0.095, 0.46);
    legs.cubicTo(QPointF(0.1, 0.6), QPointF(0.09, 0.8), QPointF(0.086, 0.95));
    legs.lineTo(0.03, 0.95);
    legs.cubicTo(QPointF(0.026, 0.8), QPointF(0.014, 0.65), QPointF(0.005, 0.575));
    legs.lineTo(-0.005, 0.575);
    legs.cubicTo(QPointF(-0.014, 0.65), QPointF(-0.026, 0.8), QPointF(-0.03, 0.95));
    legs.lineTo(-0.086, 0.95);
    legs.cubicTo(QPointF(-0.09, 0.8), QPointF(-0.1, 0.6), QPointF(-0.095, 0.46));
    legs.closeSubpath();
    QPainterPath shoes;
    shoes.addRoundedRect(QRectF(-0.11, 0.935, 0.09, 0.055), 0.024, 0.024);
    shoes.addRoundedRect(QRectF(0.02, 0.935, 0.09, 0.055), 0.024, 0.024);
    // The soles lie inside the shoes and are kept out of the silhouette; they are used only as a
    // coloured piece.
    QPainterPath soles;
    soles.addRect(QRectF(-0.11, 0.978, 0.09, 0.012));
    soles.addRect(QRectF(0.02, 0.978, 0.09, 0.012));

    b.silhouette = head.united(neck).united(torso).united(arms).united(hands).united(legs).united(shoes);
    b.legs = legs;
    // A centre line down the torso, from 0.2 to 0.47; the suited looks replace it below.
    b.details.moveTo(0, 0.2);
    b.details.lineTo(0, 0.47);

    switch (look) {
    case Look::Kestrel: {
        // Cap with a brim, bomber jacket with a collar band.
        QPainterPath cap;
        cap.moveTo(-0.058, 0.06);
        cap.cubicTo(QPointF(-0.06, -0.005), QPointF(0.06, -0.005), QPointF(0.058, 0.06));
        cap.closeSubpath();
        QPainterPath brim;
        brim.addEllipse(QPointF(0.012, 0.058), 0.07, 0.012);
        b.accent = cap.united(brim);
        // For Kestrel the cap takes the main colour and the soles the second one; Brook swaps the
        // two roles.
        b.accent2 = soles;
        QPainterPath hem;
        hem.addRect(QRectF(-sw + 0.03, 0.465, 2 * (sw - 0.03), 0.03));
        b.details.addPath(hem);
        b.details.moveTo(-0.05, 0.17);
        b.details.lineTo(0, 0.215);
        b.details.lineTo(0.05, 0.17);
        break;
    }
    case Look::Brook: {
        // Hoodie: the hood around the head, drawstrings in colour.
        QPainterPath hood;
        hood.addEllipse(QPointF(0, 0.085), 0.074, 0.088);
        // The hood is united into the silhouette, and the face oval is drawn only as a thin detail
        // line.
        b.silhouette = b.silhouette.united(hood);
        QPainterPath face;
        face.addEllipse(QPointF(0, 0.094), 0.042, 0.055);
        b.details.addPath(face);
        b.accent2 =
            capsule({{-0.022, 0.17}, {-0.026, 0.27}}, 0.01).united(capsule({{0.022, 0.17}, {0.026, 0.27}}, 0.01));
        QPainterPath pocket;
        pocket.addRoundedRect(QRectF(-0.07, 0.36, 0.14, 0.08), 0.02, 0.02);
        b.details.addPath(pocket);
        b.accent = soles;
        break;
    }
    case Look::Tundra: {
        // Parka with a fur-trimmed hood and a scarf.
        QPainterPath fur;
        const int spikes = 26;
        // 27 points, where the last repeats the first angle. Radii alternate between 0.086 and
        // 0.097, which gives 13 outward points, and the outline is stretched 8 % vertically around
        // the head.
        for (int i = 0; i <= spikes; ++i) {
            const qreal ang = 2 * M_PI * i / spikes;
            const qreal r = (i % 2 ? 0.086 : 0.097);
            const QPointF pt(std::cos(ang) * r, 0.082 + std::sin(ang) * r * 1.08);
            if (i == 0)
                fur.moveTo(pt);
            else
                fur.lineTo(pt);
        }
        fur.closeSubpath();
        b.silhouette = b.silhouette.united(fur);
        QPainterPath scarf;
        scarf.addRoundedRect(QRectF(-0.07, 0.155, 0.14, 0.045), 0.02, 0.02);
        scarf.addRoundedRect(QRectF(0.02, 0.18, 0.04, 0.12), 0.015, 0.015);
        b.accent = scarf;
        QPainterPath face;
        face.addEllipse(QPointF(0, 0.086), 0.045, 0.056);
        b.details.addPath(face);
        b.accent2 = soles;
        break;
    }
    case Look::Gtav:
    // Shared gets the same suited body as Gtav; only paintFigure's outer glow is reserved for
    // Gtav.
    case Look::Shared: {
        // Suit with lapels, slicked hair and neon shades.
        QPainterPath glasses;
        glasses.addRoundedRect(QRectF(-0.048, 0.064, 0.042, 0.02), 0.008, 0.008);
        glasses.addRoundedRect(QRectF(0.006, 0.064, 0.042, 0.02), 0.008, 0.008);
        glasses.addRect(QRectF(-0.01, 0.068, 0.02, 0.006));
        b.accent = glasses;
        QPainterPath tie;
        tie.moveTo(-0.012, 0.175);
        tie.lineTo(0.012, 0.175);
        tie.lineTo(0.018, 0.33);
        tie.lineTo(0, 0.355);
        tie.lineTo(-0.018, 0.33);
        tie.closeSubpath();
        b.accent2 = tie;
        // The details are reset, which removes the centre line, and are replaced by two lapel
        // lines and a shorter line below the tie.
        b.details = QPainterPath();
        b.details.moveTo(-0.05, 0.17);
        b.details.lineTo(-0.02, 0.36);
        b.details.moveTo(0.05, 0.17);
        b.details.lineTo(0.02, 0.36);
        b.details.moveTo(0, 0.36);
        b.details.lineTo(0, 0.47);
        break;
    }
    }
    return b;
}

} // namespace

void paintScene(QPainter &p, const QRectF &area, Look look, int variant)
{
    p.save();
    // The clip is intersected with any clip the caller already set, so the scene never paints
    // outside area; save and restore give the caller back its clip and render hints.
    p.setClipRect(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing);
    switch (look) {
    case Look::Kestrel:
    // Shared has no scene of its own and draws the Kestrel one.
    case Look::Shared:
        sceneKestrel(p, area, variant);
        break;
    case Look::Brook:
        sceneBrook(p, area, variant);
        break;
    case Look::Tundra:
        sceneTundra(p, area, variant);
        break;
    case Look::Gtav:
        sceneGtav(p, area, variant);
        break;
    }
    p.restore();
}

void paintFigure(QPainter &p, const QRectF &box, Look look)
{
    const Palette &pal = palette(look);
    const Body body = makeBody(look);
    const qreal h = box.height();
    QTransform t;
    // Unit x = 0 maps to the box's centre and y = 0 to its top, and both axes scale by the height.
    // The box's width is not used; the body is roughly 0.3 of the height wide.
    t.translate(box.center().x(), box.top());
    t.scale(h, h);
    const QPainterPath sil = t.map(body.silhouette);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Ground shadow and a halo behind the figure.
    glow(p, QPointF(box.center().x(), box.top() + h * 0.32), h * 0.48, alpha(pal.accent, 70));
    QPainterPath ground;
    ground.addEllipse(QPointF(box.center().x(), box.top() + h * 0.985), h * 0.2, h * 0.025);
    shadow(p, ground, QPointF(0, 0), int(h * 0.02) + 2, QColor(0, 0, 0, 170));
    // The body's own shadow is offset down and to the right by about 1 % of the height.
    shadow(p, sil, QPointF(h * 0.012, h * 0.01), int(h * 0.02) + 2, QColor(0, 0, 0, 120));

    // Lit from the left in the main colour, from the right in the second one.
    const QRectF sb = sil.boundingRect();
    // The horizontal gradient spans the silhouette's bounds: the left side is tinted 32 % towards
    // accent, the right edge 22 % towards accent2, and the middle stays close to ink.
    QLinearGradient side(sb.left(), 0, sb.right(), 0);
    side.setColorAt(0, mix(pal.ink, pal.accent, 0.32));
    side.setColorAt(0.45, mix(pal.ink, pal.accent, 0.08));
    side.setColorAt(0.8, pal.ink);
    side.setColorAt(1, mix(pal.ink, pal.accent2, 0.22));
    p.fillPath(sil, side);
    // A light veil at the top that turns into a darker one towards the feet.
    QLinearGradient fade(0, box.top(), 0, box.bottom());
    fade.setColorAt(0, QColor(255, 255, 255, 14));
    fade.setColorAt(0.5, QColor(0, 0, 0, 0));
    fade.setColorAt(1, QColor(0, 0, 0, 90));
    p.fillPath(sil, fade);
    // Darkens the legs only where they lie inside the silhouette.
    p.fillPath(t.map(body.legs).intersected(sil), QColor(0, 0, 0, 60));

    // Rim lights: the edge that a shifted copy does not cover.
    const qreal k = h * 0.011;
    // Subtracting a copy shifted right and down leaves a thin sliver along the left and upper
    // edges; the second copy, shifted left, leaves one on the right. For h = 400, k = 4.4 pixels.
    const QPainterPath rimLeft = sil.subtracted(sil.translated(k, k * 0.4));
    const QPainterPath rimRight = sil.subtracted(sil.translated(-k * 0.7, k * 0.3));
    QLinearGradient rl(0, box.top(), 0, box.bottom());
    rl.setColorAt(0, lighter(pal.accent, 0.35));
    rl.setColorAt(1, alpha(pal.accent, 90));
    p.fillPath(rimLeft, rl);
    QLinearGradient rr(0, box.top(), 0, box.bottom());
    rr.setColorAt(0, alpha(pal.accent2, 230));
    rr.setColorAt(1, alpha(pal.accent2, 40));
    p.fillPath(rimRight, rr);

    p.setPen(QPen(alpha(pal.light, 45), std::max<qreal>(1, h * 0.003)));
    p.setBrush(Qt::NoBrush);
    p.save();
    // The seams are clipped to the silhouette, so lines such as Brook's face oval show only over
    // the body.
    p.setClipPath(sil);
    p.drawPath(t.map(body.details));
    p.restore();

    auto piece = [&](const QPainterPath &unit, const QColor &c) {
        // Empty pieces are skipped, for instance when a look leaves accent or accent2 unset.
        if (unit.isEmpty())
            return;
        const QPainterPath path = t.map(unit);
        QLinearGradient g(0, path.boundingRect().top(), 0, path.boundingRect().bottom());
        // Each piece gets a vertical gradient from lighter to darker and a light outline, the
        // outline at least 0.8 pixels wide.
        g.setColorAt(0, lighter(c, 0.25));
        g.setColorAt(1, darker(c, 0.25));
        p.fillPath(path, g);
        p.setPen(QPen(alpha(lighter(c, 0.6), 160), std::max<qreal>(0.8, h * 0.002)));
        p.drawPath(path);
    };
    // Gtav's glasses get an outer glow in the second colour, and its two pieces swap colours
    // compared with the other looks.
    if (look == Look::Gtav) {
        outerGlow(p, t.map(body.accent), int(h * 0.012) + 1, pal.accent2, h * 0.01);
        piece(body.accent, pal.accent2);
        piece(body.accent2, pal.accent);
    } else {
        piece(body.accent, pal.accent);
        piece(body.accent2, pal.accent2);
    }
    p.restore();
}

void paintWordmark(QPainter &p, const QRectF &box, Look look, qreal size, bool tagline)
{
    const Palette &pal = palette(look);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The letter spacing scales with the size, at 4 % of it.
    const QFont nameFont = font(Face::Black, size, size * 0.04);
    // With a tagline, the name takes the top 72 % of the box and the tagline the rest.
    const QRectF nameBox(box.left(), box.top(), box.width(), tagline ? box.height() * 0.72 : box.height());
    QPainterPath name = textPath(pal.name, nameFont, nameBox);
    // Keep the name inside the box.
    const QRectF nb = name.boundingRect();
    // The name is only ever shrunk, never enlarged, scaling uniformly about the name box's centre.
    // A 360-pixel-wide name in a 300-pixel box is scaled by 0.833.
    if (nb.width() > box.width()) {
        const qreal s = box.width() / nb.width();
        QTransform fit;
        fit.translate(nameBox.center().x(), nameBox.center().y());
        fit.scale(s, s);
        fit.translate(-nameBox.center().x(), -nameBox.center().y());
        name = fit.map(name);
    }
    // The shadow offset and blur scale with the size, at 6 % and 12 % of it.
    shadow(p, name, QPointF(0, size * 0.06), int(size * 0.12) + 1, QColor(0, 0, 0, 170));
    const QRectF b = name.boundingRect();
    QLinearGradient g(0, b.top(), 0, b.bottom());
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(0.45, lighter(pal.accent2, 0.5));
    g.setColorAt(1, pal.accent);
    // The gradient runs from white at the top of the letters to the main colour at the bottom.
    p.fillPath(name, g);
    p.setPen(QPen(alpha(darker(pal.accent, 0.5), 200), std::max<qreal>(0.8, size * 0.02)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(name);
    if (tagline) {
        // The tagline is set at 26 % of the name's size, with wide letter spacing of 12 % of it.
        const QFont tagFont = font(Face::Black, size * 0.26, size * 0.12);
        const QRectF tagBox(box.left(), nameBox.bottom(), box.width(), box.height() - nameBox.height());
        const QPainterPath tag = textPath(pal.tagline, tagFont, tagBox);
        const QRectF tb = tag.boundingRect();
        p.fillPath(tag, alpha(pal.light, 230));
        // Two thin lines at the tagline's height run from the name's outer edges to six pixels
        // short of the tagline, fading out towards the outside.
        const qreal y = tb.center().y();
        QLinearGradient lg(b.left(), 0, tb.left() - 6, 0);
        lg.setColorAt(0, alpha(pal.accent, 0));
        lg.setColorAt(1, alpha(pal.accent, 230));
        p.fillRect(QRectF(b.left(), y - 0.75, tb.left() - 6 - b.left(), 1.5), lg);
        QLinearGradient rg(tb.right() + 6, 0, b.right(), 0);
        rg.setColorAt(0, alpha(pal.accent, 230));
        rg.setColorAt(1, alpha(pal.accent, 0));
        p.fillRect(QRectF(tb.right() + 6, y - 0.75, b.right() - tb.right() - 6, 1.5), rg);
    }
    p.restore();
}

} // namespace imagegen
