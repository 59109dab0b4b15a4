/*
 * Supplies the low-level drawing helpers for the artwork: premultiplied blank images, font setup,
 * colour arithmetic, and effects such as blur, drop shadow, radial and outer glow, text as a path
 * and dimming. Shadow and outerGlow share one scheme: they paint the path into an off-screen layer
 * sized to its device-space bounds plus a margin, run blur on that layer, then draw it back with
 * the painter's transform reset, so their offsets and radii are in device pixels. Blur copies the
 * pixels into two buffers and alternates horizontal and vertical box passes between them three
 * times.
 */
#include "Paint.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRadialGradient>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace imagegen {

QImage blankImage(QSize size)
{
    // Premultiplied ARGB is the format that blur and the effect layers work in; the transparent
    // fill is needed because a new QImage starts with undefined pixel data.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QFont font(Face face, qreal pixelSize, qreal letterSpacing)
{
    // Each font file is registered only once, on the first call. The array is indexed by the Face
    // value, so its order must stay Regular, Black, Condensed. A file that fails to register
    // leaves an empty family name.
    static const QString families[3] = {
        QFontDatabase::applicationFontFamilies(
            QFontDatabase::addApplicationFont(QStringLiteral(":/imagegen/GothamPro.ttf")))
            .value(0),
        QFontDatabase::applicationFontFamilies(
            QFontDatabase::addApplicationFont(QStringLiteral(":/imagegen/fonts/Roboto-Black.ttf")))
            .value(0),
        QFontDatabase::applicationFontFamilies(
            QFontDatabase::addApplicationFont(QStringLiteral(":/imagegen/fonts/RobotoCondensed-BoldItalic.ttf")))
            .value(0)};
    QFont f(families[static_cast<int>(face)]);
    // Black and Condensed also request the weight, and for Condensed the slant, of the font file
    // they load.
    if (face == Face::Black)
        f.setWeight(QFont::Black);
    if (face == Face::Condensed) {
        f.setWeight(QFont::Bold);
        f.setItalic(true);
    }
    f.setPixelSize(1);
    f.setPointSizeF(pixelSize * 0.75); // fractional sizes, at 96 dpi
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    // The spacing is an absolute number of pixels added between characters; zero keeps the font's
    // own spacing.
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QColor alpha(QColor c, int a)
{
    // Alpha values outside 0..255 are clamped, so 300 becomes 255 and -5 becomes 0.
    c.setAlpha(std::clamp(a, 0, 255));
    return c;
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Each channel, alpha included, is interpolated linearly and rounded: t = 0 gives a, t = 1
    // gives b, and mixing 0 with 255 at 0.5 gives qRound(127.5) = 128.
    auto m = [t](int x, int y) { return qRound(x + (y - x) * t); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()), m(a.alpha(), b.alpha()));
}

QColor lighter(const QColor &c, qreal t)
{
    // The white target carries c's own alpha, so only the colour moves and the transparency stays
    // as it was.
    return mix(c, QColor(255, 255, 255, c.alpha()), t);
}

QColor darker(const QColor &c, qreal t)
{
    return mix(c, QColor(0, 0, 0, c.alpha()), t);
}

QPainterPath roundedRect(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

namespace {

// One horizontal box pass over all four channels, then transposed use for columns.
void boxPass(QVector<quint32> &src, QVector<quint32> &dst, int w, int h, int r, bool horizontal)
{
    // A horizontal pass treats each row as a line of length w; a vertical pass treats each column
    // as a line of length h. Both address pixels through the same row-major index y * w + x.
    const int len = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    const int span = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> quint32 & {
            const int x = horizontal ? i : line;
            const int y = horizontal ? line : i;
            return src[y * w + x];
        };
        auto out = [&](int i) -> quint32 & {
            const int x = horizontal ? i : line;
            const int y = horizontal ? line : i;
            return dst[y * w + x];
        };
        // One running sum for each of the four bytes of a pixel, each byte averaged on its own.
        quint32 sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Positions outside the line add nothing, yet the divisor stays span, so the edges
            // fade as if the image were surrounded by transparent pixels.
            if (i < 0 || i >= len)
                return;
            const quint32 v = at(i);
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * ((v >> (8 * c)) & 0xff);
        };
        // Primes the window with positions -r..r, the neighbourhood of output 0.
        for (int i = -r; i <= r; ++i)
            add(i, 1);
        for (int i = 0; i < len; ++i) {
            quint32 v = 0;
            for (int c = 0; c < 4; ++c)
                v |= ((sum[c] + span / 2) / span & 0xff) << (8 * c);
            out(i) = v;
            // Slides the window one step: the leftmost pixel leaves and the next one on the right
            // enters.
            add(i - r, -1);
            add(i + r + 1, 1);
        }
    }
}

} // namespace

void blur(QImage &image, int radius)
{
    // A radius below 1 leaves the image unchanged.
    if (radius < 1)
        return;
    // Other formats are converted first, because the copies below read and write each pixel as one
    // 32-bit word.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    QVector<quint32> a(w * h), b(w * h);
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const quint32 *>(image.constScanLine(y)), w, a.data() + y * w);
    // Three box passes approximate a gaussian of about the given radius.
    const int r = std::max(1, radius / 2);
    // Each horizontal pass writes into b and the vertical pass writes back into a, so after the
    // loop the result is always in a.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, b, w, h, r, true);
        boxPass(b, a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y)
        std::copy_n(a.constData() + y * w, w, reinterpret_cast<quint32 *>(image.scanLine(y)));
}

void shadow(QPainter &p, const QPainterPath &path, QPointF offset, int radius, const QColor &color)
{
    // The bounds are taken in device coordinates because the layer is later drawn with the
    // painter's transform reset.
    const QRectF bounds = p.transform().map(path).boundingRect();
    // The margin leaves room for the blur to spread: three passes with r = radius / 2 spread about
    // 1.5 × radius per side, so radius 6 spreads 9 pixels inside a margin of 14.
    const int margin = radius * 2 + 2;
    const QRect area = bounds.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    QImage layer = blankImage(area.size());
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(-area.topLeft());
        // Combined with the translation, this places the path in the layer at the same pixels it
        // would cover on p's device.
        lp.setTransform(p.transform(), true);
        lp.fillPath(path, color);
    }
    blur(layer, radius);
    p.save();
    p.resetTransform();
    // The offset is added in device pixels, since the transform has been reset.
    p.drawImage(area.topLeft() + offset, layer);
    p.restore();
}

void glow(QPainter &p, QPointF centre, qreal radius, const QColor &color)
{
    QRadialGradient g(centre, radius);
    // The alpha falls off in steps; for a colour of alpha 200 the stops are 200, 110, 30 and 0.
    g.setColorAt(0, color);
    g.setColorAt(0.35, alpha(color, color.alpha() * 0.55));
    g.setColorAt(0.7, alpha(color, color.alpha() * 0.15));
    g.setColorAt(1, alpha(color, 0));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

void outerGlow(QPainter &p, const QPainterPath &path, int radius, const QColor &color, qreal width)
{
    const QRectF bounds = p.transform().map(path).boundingRect();
    // Same layer scheme as shadow, except that the path's stroked outline, drawn with the given
    // pen width, is blurred, and the result is drawn back without an offset.
    const int margin = radius * 2 + 4;
    const QRect area = bounds.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    QImage layer = blankImage(area.size());
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.translate(-area.topLeft());
        lp.setTransform(p.transform(), true);
        lp.setPen(QPen(color, width));
        lp.setBrush(Qt::NoBrush);
        lp.drawPath(path);
    }
    blur(layer, radius);
    p.save();
    p.resetTransform();
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

QPainterPath textPath(const QString &text, const QFont &f, const QRectF &box, Qt::Alignment align)
{
    QPainterPath path;
    // addText puts the baseline at y = 0, so the ink box b lies mostly above zero; the alignment
    // below positions b rather than the font's line metrics.
    path.addText(0, 0, f, text);
    const QRectF b = path.boundingRect();
    const QFontMetricsF fm(f);
    // Centre on the ink of the capitals rather than the font's line box.
    qreal x = box.left() - b.left();
    // Left alignment is the default; if both AlignHCenter and AlignRight are set, AlignHCenter
    // wins.
    if (align & Qt::AlignHCenter)
        x = box.center().x() - b.center().x();
    else if (align & Qt::AlignRight)
        x = box.right() - b.right();
    // Vertical placement centres unless AlignTop or AlignBottom is set; the default AlignCenter
    // includes both centring flags.
    qreal y = box.center().y() - b.center().y();
    if (align & Qt::AlignTop)
        y = box.top() - b.top();
    else if (align & Qt::AlignBottom)
        y = box.bottom() - b.bottom();
    Q_UNUSED(fm)
    return path.translated(x, y);
}

void dim(QImage &image, qreal saturation, qreal brightness)
{
    // Each scan line is read as QRgb, so the image must be a 32-bit-per-pixel format.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb v = line[x];
            const int r = qRed(v), g = qGreen(v), b = qBlue(v);
            // Each channel is moved towards this grey by the saturation factor, then scaled by
            // brightness and clamped, and alpha is kept. For r=200, g=100, b=0 the grey is 119,
            // and with saturation 0.5 and brightness 0.8, red becomes (119 + 81 × 0.5) × 0.8 =
            // 127.6, which rounds to 128.
            const qreal grey = 0.3 * r + 0.59 * g + 0.11 * b;
            auto f = [&](int c) { return std::clamp(qRound((grey + (c - grey) * saturation) * brightness), 0, 255); };
            line[x] = qRgba(f(r), f(g), f(b), qAlpha(v));
        }
    }
}

} // namespace imagegen
