// kestrel-demo-pictures JOBS.json
//
// Draws the demo's news pictures (JPEG) and shop package pictures (PNG).
// JOBS.json is an array of objects:
//   {"out": "/abs/path.jpg", "width": 458, "height": 338, "motif": "city",
//    "title": "...", "caption": "...", "colors": ["#1b3a5c", "#e0a030"]}
// The format follows the file extension. Same jobs, same pictures: the only
// randomness is seeded from the title. Pictures and the folders made for
// them are readable by all whatever the umask, for a web server running as
// another user.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

#include <cstdio>

namespace {

struct Job
{
    QString out;
    int width = 0;
    int height = 0;
    QString motif;
    QString title;
    QString caption;
    QColor dark;
    QColor light;
};

// Paints a vertical gradient over the whole picture: a darkened dark at the top, plain dark at 65%
// of the height, and a darkened light at the bottom edge.
void sky(QPainter &p, const Job &job)
{
    QLinearGradient g(0, 0, 0, job.height);
    g.setColorAt(0, job.dark.darker(160));
    g.setColorAt(0.65, job.dark);
    g.setColorAt(1, job.light.darker(130));
    p.fillRect(QRectF(0, 0, job.width, job.height), g);
}

void sun(QPainter &p, const Job &job, qreal x, qreal y, qreal r)
{
    // The glow reaches 2.2 times r and fades to transparent at its rim, so only the inner part
    // reads as a solid disc.
    QRadialGradient g(x, y, r * 2.2);
    g.setColorAt(0, job.light.lighter(140));
    g.setColorAt(0.45, job.light);
    g.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(x, y), r * 2.2, r * 2.2);
}

// Draws two rows of random buildings standing on base. The taller row (×1.15) is drawn first and
// sits behind. The shorter, darker row (×0.8) is drawn over it and gets lit windows.
void skyline(QPainter &p, const Job &job, QRandomGenerator &rnd, qreal base)
{
    const qreal w = job.width;
    for (int layer = 0; layer < 2; ++layer) {
        QColor c = layer == 0 ? job.dark.darker(130) : job.dark.darker(250);
        p.setBrush(c);
        // Starting at -10 pushes the first building past the left edge, so no gap shows there.
        qreal x = -10;
        while (x < w) {
            // bounded(8) returns 0..7, so each building is 5% to 12% of the width. Heights run
            // from 18% to 52% of the picture height before the layer factor is applied.
            const qreal bw = w * (0.05 + rnd.bounded(8) / 100.0);
            const qreal bh = job.height * (0.18 + rnd.bounded(35) / 100.0) * (layer == 0 ? 1.15 : 0.8);
            // The extra 2 pixels reach below base, so no sky seam shows between the buildings and
            // the ground drawn later.
            p.drawRect(QRectF(x, base - bh, bw, bh + 2));
            if (layer == 1) {
                p.setBrush(job.light.lighter(120));
                // Windows sit on a 9 by 10 pixel grid, and each cell is lit with a one-in-three
                // chance. Every call draws from the shared generator, so changing this loop also
                // shifts every building that comes after it.
                for (qreal wy = base - bh + 6; wy < base - 6; wy += 10)
                    for (qreal wx = x + 4; wx < x + bw - 6; wx += 9)
                        if (rnd.bounded(3) == 0)
                            p.drawRect(QRectF(wx, wy, 3, 4));
                // The window colour would otherwise remain the brush for the next building.
                p.setBrush(c);
            }
            x += bw + 2;
        }
    }
}

// Draws a trapezoid from a narrow opening at the horizon (46% to 54% of the width) down to 5% to
// 95% at the bottom, with six centre dashes.
void road(QPainter &p, const Job &job, qreal base)
{
    const qreal w = job.width, h = job.height;
    QPainterPath path;
    path.moveTo(w * 0.46, base);
    path.lineTo(w * 0.54, base);
    path.lineTo(w * 0.95, h);
    path.lineTo(w * 0.05, h);
    path.closeSubpath();
    p.setBrush(QColor(40, 40, 46));
    p.drawPath(path);
    p.setBrush(job.light);
    for (int i = 0; i < 6; ++i) {
        const qreal t0 = i / 6.0 + 0.03, t1 = t0 + 0.08;
        // Squaring t packs the dashes closer together near the horizon. With h 338 and base
        // 243.36, dash 0 spans about 243.4 to 244.5 and is 2.3 wide; dash 5 spans about 313.9 to
        // 327.5 and is 10.6 wide.
        const qreal y0 = base + (h - base) * t0 * t0, y1 = base + (h - base) * t1 * t1;
        p.drawRect(QRectF(w / 2 - (1 + 5 * t0), y0, 2 + 10 * t0, y1 - y0));
    }
}

// Peaks repeat every 16% of the width. Each one rises at mid-step to a random 20% to 44% of the
// height, and the valley drops back to 30% of that peak.
void mountains(QPainter &p, const Job &job, QRandomGenerator &rnd, qreal base)
{
    const qreal w = job.width;
    QPainterPath path;
    path.moveTo(0, base);
    qreal x = 0;
    while (x < w) {
        const qreal peak = job.height * (0.2 + rnd.bounded(25) / 100.0);
        path.lineTo(x + w * 0.08, base - peak);
        x += w * 0.16;
        path.lineTo(x, base - peak * 0.3);
    }
    path.lineTo(w, base);
    path.closeSubpath();
    p.setBrush(job.dark.darker(180));
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.setOpacity(0.85);
    // Ninety flakes land anywhere in the picture; those below base are covered by the snowfield
    // painted afterwards.
    for (int i = 0; i < 90; ++i) {
        const qreal fx = rnd.bounded(job.width), fy = rnd.bounded(job.height);
        const qreal r = 0.8 + rnd.bounded(20) / 10.0;
        p.drawEllipse(QPointF(fx, fy), r, r);
    }
    // Opacity is painter state, so it must be reset before the ground is filled and before later
    // shapes are drawn.
    p.setOpacity(1);
    p.fillRect(QRectF(0, base, w, job.height - base), QColor(235, 242, 250));
}

// Draws without setting a pen, so it relies on the caller having set Qt::NoPen, as scene does.
void car(QPainter &p, const QColor &body, QRectF box)
{
    const qreal w = box.width(), h = box.height();
    QPainterPath shape;
    shape.moveTo(box.left(), box.top() + h * 0.75);
    shape.lineTo(box.left(), box.top() + h * 0.45);
    shape.lineTo(box.left() + w * 0.22, box.top() + h * 0.40);
    shape.lineTo(box.left() + w * 0.35, box.top() + h * 0.12);
    shape.lineTo(box.left() + w * 0.72, box.top() + h * 0.12);
    shape.lineTo(box.left() + w * 0.86, box.top() + h * 0.40);
    shape.lineTo(box.right(), box.top() + h * 0.48);
    shape.lineTo(box.right(), box.top() + h * 0.75);
    shape.closeSubpath();
    p.setBrush(body);
    p.drawPath(shape);
    p.setBrush(QColor(180, 215, 240));
    p.drawRect(QRectF(box.left() + w * 0.38, box.top() + h * 0.18, w * 0.15, h * 0.2));
    p.drawRect(QRectF(box.left() + w * 0.56, box.top() + h * 0.18, w * 0.14, h * 0.2));
    p.setBrush(QColor(25, 25, 25));
    for (qreal cx : {box.left() + w * 0.22, box.left() + w * 0.78}) {
        // The wheels are centred just below the body's bottom edge at 75% of the box, so they
        // overlap it.
        p.drawEllipse(QPointF(cx, box.top() + h * 0.76), h * 0.17, h * 0.17);
    }
    p.setBrush(QColor(170, 170, 170));
    for (qreal cx : {box.left() + w * 0.22, box.left() + w * 0.78})
        p.drawEllipse(QPointF(cx, box.top() + h * 0.76), h * 0.07, h * 0.07);
}

void house(QPainter &p, const Job &job, QRectF box)
{
    QPainterPath roof;
    roof.moveTo(box.left() - box.width() * 0.08, box.top() + box.height() * 0.42);
    roof.lineTo(box.center().x(), box.top());
    roof.lineTo(box.right() + box.width() * 0.08, box.top() + box.height() * 0.42);
    roof.closeSubpath();
    p.setBrush(job.light.darker(140));
    p.drawPath(roof);
    p.setBrush(QColor(230, 225, 210));
    const QRectF walls(box.left(), box.top() + box.height() * 0.42, box.width(), box.height() * 0.58);
    p.drawRect(walls);
    p.setBrush(job.dark);
    p.drawRect(QRectF(walls.center().x() - walls.width() * 0.1, walls.top() + walls.height() * 0.35,
                      walls.width() * 0.2, walls.height() * 0.65));
    p.setBrush(QColor(150, 200, 235));
    p.drawRect(QRectF(walls.left() + walls.width() * 0.1, walls.top() + walls.height() * 0.2, walls.width() * 0.2,
                      walls.height() * 0.3));
    p.drawRect(QRectF(walls.right() - walls.width() * 0.3, walls.top() + walls.height() * 0.2, walls.width() * 0.2,
                      walls.height() * 0.3));
}

// Draws four notes, each shifted right by 5% and up by 10% of the box, and each 10% lighter than
// the one below. A coin with a "$" sits at the lower right.
void cash(QPainter &p, const Job &job, QRectF box)
{
    for (int i = 0; i < 4; ++i) {
        const QRectF note(box.left() + i * box.width() * 0.05, box.top() + box.height() * (0.45 - i * 0.1),
                          box.width() * 0.8, box.height() * 0.42);
        p.setBrush(QColor(70, 150, 80).lighter(100 + i * 10));
        p.setPen(QPen(QColor(30, 80, 40), 1.5));
        p.drawRoundedRect(note, 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 235, 200, 120));
        p.drawEllipse(note.center(), note.height() * 0.32, note.height() * 0.32);
    }
    p.setBrush(job.light);
    p.setPen(QPen(job.light.darker(160), 2));
    const QPointF coin(box.right() - box.width() * 0.12, box.bottom() - box.height() * 0.2);
    p.drawEllipse(coin, box.height() * 0.2, box.height() * 0.2);
    p.setPen(job.light.darker(200));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(qMax(8, int(box.height() * 0.26)));
    p.setFont(f);
    // A fixed 40 by 40 rectangle is centred on the coin, and the glyph is centred within it.
    p.drawText(QRectF(coin.x() - 20, coin.y() - 20, 40, 40), Qt::AlignCenter, QStringLiteral("$"));
    // The pen is reset so that house and car, which draw without setting one, still get no outline
    // after this.
    p.setPen(Qt::NoPen);
}

void crown(QPainter &p, const Job &job, QRectF box)
{
    QPainterPath path;
    const qreal l = box.left(), t = box.top(), w = box.width(), h = box.height();
    path.moveTo(l, t + h * 0.85);
    path.lineTo(l, t + h * 0.25);
    path.lineTo(l + w * 0.25, t + h * 0.55);
    path.lineTo(l + w * 0.5, t);
    path.lineTo(l + w * 0.75, t + h * 0.55);
    path.lineTo(l + w, t + h * 0.25);
    path.lineTo(l + w, t + h * 0.85);
    path.closeSubpath();
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, QColor(255, 225, 120));
    g.setColorAt(1, QColor(200, 140, 30));
    p.setBrush(g);
    p.setPen(QPen(QColor(120, 80, 10), 1.5));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(job.light.lighter(110));
    for (qreal x : {0.2, 0.5, 0.8})
        p.drawEllipse(QPointF(l + w * x, t + h * 0.72), h * 0.07, h * 0.07);
}

// Builds ten points that alternate between r and 0.45r, 36 degrees apart, starting straight up at
// -90 degrees, which gives a five-pointed star.
void star(QPainter &p, const Job &job, QPointF c, qreal r)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal rr = i % 2 ? r * 0.45 : r;
        const QPointF pt(c.x() + rr * qCos(a), c.y() + rr * qSin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    p.setBrush(job.light);
    p.setPen(QPen(job.light.darker(170), 1.5));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
}

// Only the city and snow motifs draw from the generator. Any motif this chain does not name falls
// through to the star.
void scene(QPainter &p, const Job &job)
{
    // The seed mixes the title hash with the size. For 458 by 338 the size part is 458·31+338 =
    // 14536, so the same title at another size gives a different scene.
    QRandomGenerator rnd(qHash(job.title) ^ quint32(job.width * 31 + job.height));
    const qreal w = job.width, h = job.height;
    // base is the horizon at 72% of the height. For 338 that is 243.36, shared by the sun, the
    // buildings, the road and the ground.
    const qreal base = h * 0.72;
    sky(p, job);
    // sky fills with fillRect; from here on every shape is drawn without an outline unless a
    // helper sets its own pen.
    p.setPen(Qt::NoPen);
    if (job.motif == QLatin1String("city")) {
        sun(p, job, w * 0.72, h * 0.3, h * 0.08);
        skyline(p, job, rnd, base);
        p.fillRect(QRectF(0, base, w, h - base), job.dark.darker(300));
    } else if (job.motif == QLatin1String("road")) {
        sun(p, job, w * 0.5, base - h * 0.02, h * 0.1);
        p.fillRect(QRectF(0, base, w, h - base), job.dark.darker(220));
        road(p, job, base);
        car(p, job.light.darker(110), QRectF(w * 0.58, h * 0.72, w * 0.3, h * 0.2));
    } else if (job.motif == QLatin1String("snow")) {
        mountains(p, job, rnd, base);
        house(p, job, QRectF(w * 0.12, base - h * 0.2, w * 0.16, h * 0.24));
    } else if (job.motif == QLatin1String("car")) {
        p.fillRect(QRectF(0, base, w, h - base), job.dark.darker(220));
        car(p, job.light, QRectF(w * 0.12, h * 0.2, w * 0.76, h * 0.6));
    } else if (job.motif == QLatin1String("house")) {
        house(p, job, QRectF(w * 0.25, h * 0.1, w * 0.5, h * 0.75));
    } else if (job.motif == QLatin1String("cash")) {
        cash(p, job, QRectF(w * 0.12, h * 0.1, w * 0.76, h * 0.8));
    } else if (job.motif == QLatin1String("crown")) {
        crown(p, job, QRectF(w * 0.2, h * 0.15, w * 0.6, h * 0.65));
    } else {
        star(p, job, QPointF(w / 2, h * 0.45), h * 0.35);
    }
}

// Shrinks the font until the text fits the width, then elides what still does not.
QString fitted(QPainter &p, QFont f, const QString &text, qreal width, int minPixels)
{
    // Shrinks one pixel at a time until the text fits or minPixels is reached. Whatever is still
    // too wide is then elided with a trailing ellipsis.
    while (f.pixelSize() > minPixels && QFontMetricsF(f).horizontalAdvance(text) > width)
        f.setPixelSize(f.pixelSize() - 1);
    // The shrunken font is left on the painter, so the caller's next drawText uses it.
    p.setFont(f);
    return QFontMetricsF(f).elidedText(text, Qt::ElideRight, width);
}

void label(QPainter &p, const Job &job)
{
    if (job.title.isEmpty() && job.caption.isEmpty())
        return;
    const qreal w = job.width, h = job.height;
    // Pictures at least 200 pixels tall get the news band with a headline and caption. Shorter
    // ones get the package ribbon, which shows the title only.
    const bool banner = h >= 200;
    QFont f = p.font();
    f.setBold(true);
    if (banner) {
        // News pictures: a dark band at the foot with the headline.
        const QRectF band(0, h * 0.78, w, h * 0.22);
        p.fillRect(band, QColor(0, 0, 0, 160));
        // For a 338-pixel picture the headline starts at 25 pixels, may shrink to 16, and sits in
        // a band from y 263.64 that is 74.36 tall.
        f.setPixelSize(int(h * 0.075));
        const QRectF headline = band.adjusted(w * 0.04, 0, -w * 0.04, -h * 0.08);
        const QString title = fitted(p, f, job.title, headline.width(), int(h * 0.05));
        p.setPen(Qt::white);
        p.drawText(headline, Qt::AlignLeft | Qt::AlignVCenter, title);
        f.setBold(false);
        f.setPixelSize(int(h * 0.045));
        p.setFont(f);
        p.setPen(job.light.lighter(130));
        // The caption takes the lower part of the band at 4.5% of the height and is neither shrunk
        // nor elided.
        p.drawText(band.adjusted(w * 0.04, h * 0.1, -w * 0.04, 0), Qt::AlignLeft | Qt::AlignVCenter, job.caption);
    } else {
        // Package pictures: a short word on a ribbon.
        f.setPixelSize(qMax(9, int(h * 0.16)));
        const QRectF ribbon(0, h * 0.76, w, h * 0.22);
        const QString title = fitted(p, f, job.title, w * 0.94, 9);
        p.fillRect(ribbon, QColor(0, 0, 0, 140));
        p.setPen(Qt::white);
        p.drawText(ribbon, Qt::AlignCenter, title);
    }
}

// Read and write for the owner, read for group and others.
constexpr QFile::Permissions fileMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
// Adds execute for everyone, so other users can enter the folders.
constexpr QFile::Permissions folderMode =
    fileMode | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

// The folder and its missing parents, each made with folderMode.
bool makeFolders(const QString &path)
{
    // An existing folder counts as success and its permissions are left unchanged.
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // The recursion stops at the root, where a path is its own absolute parent.
    if (parent != info.absoluteFilePath() && !makeFolders(parent))
        return false;
    // If mkdir fails, success means the folder now exists anyway; in that case its permissions are
    // not set.
    if (!QDir().mkdir(path))
        return QFileInfo(path).isDir();
    return QFile::setPermissions(path, folderMode);
}

bool draw(const Job &job, QString *error)
{
    // RGB32 has no alpha, so the dark fill only shows where the scene leaves gaps; every motif
    // begins by painting the sky over the whole image.
    QImage image(job.width, job.height, QImage::Format_RGB32);
    image.fill(job.dark);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        scene(p, job);
        label(p, job);
    }
    // Makes the output's folder and any missing parents. Folders made here get folderMode; folders
    // that already exist are left as they are.
    if (!makeFolders(QFileInfo(job.out).absolutePath())) {
        *error = QStringLiteral("cannot make the folder");
        return false;
    }
    // Only a "png" suffix, in any letter case, gives PNG. Every other suffix, even none at all, is
    // written as JPEG.
    const QString format =
        QFileInfo(job.out).suffix().toLower() == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpeg");
    // The picture is written beside its target under a ".part" name and renamed only when
    // complete, so the target path never holds a half-written file.
    const QString scratch = job.out + QStringLiteral(".part");
    QImageWriter writer(scratch, format.toLatin1());
    if (format == QLatin1String("jpeg"))
        writer.setQuality(88);
    if (!writer.write(image)) {
        *error = writer.errorString();
        QFile::remove(scratch);
        return false;
    }
    // Permissions are set explicitly on the finished file so that the umask cannot take away group
    // and other read access.
    if (!QFile::setPermissions(scratch, fileMode)) {
        *error = QStringLiteral("cannot make it readable by all");
        QFile::remove(scratch);
        return false;
    }
    // QFile::rename will not overwrite, so any older picture at the target path is removed first.
    QFile::remove(job.out);
    if (!QFile::rename(scratch, job.out)) {
        *error = QStringLiteral("cannot rename into place");
        return false;
    }
    return true;
}

// Missing keys read as empty strings or 0, and a missing or unparsable colour gives an invalid
// QColor. The final check turns all of these into a rejected job.
bool readJob(const QJsonObject &o, Job *job)
{
    job->out = o.value(QStringLiteral("out")).toString();
    job->width = o.value(QStringLiteral("width")).toInt();
    job->height = o.value(QStringLiteral("height")).toInt();
    job->motif = o.value(QStringLiteral("motif")).toString();
    job->title = o.value(QStringLiteral("title")).toString();
    job->caption = o.value(QStringLiteral("caption")).toString();
    const QJsonArray colors = o.value(QStringLiteral("colors")).toArray();
    // The first entry of "colors" becomes dark and the second becomes light; every drawing helper
    // reads its colours from these two.
    job->dark = QColor(colors.at(0).toString());
    job->light = QColor(colors.at(1).toString());
    // Both sides must be between 1 and 4096 pixels, and the path and both colours must be present.
    return !job->out.isEmpty() && job->width > 0 && job->height > 0 && job->width <= 4096 && job->height <= 4096 &&
           job->dark.isValid() && job->light.isValid();
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The QGuiApplication is created before the argument check because any drawing needs it, and
    // the offscreen platform must be chosen before it is constructed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrel-demo-pictures JOBS.json\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kestrel-demo-pictures: cannot read %s\n", argv[1]);
        return 2;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A document that is not a JSON array, whether it failed to parse or is an object, ends the
    // run with exit code 2 before any picture is drawn.
    if (!doc.isArray()) {
        std::fprintf(stderr, "kestrel-demo-pictures: %s is no JSON array (%s)\n", argv[1],
                     qPrintable(parseError.errorString()));
        return 2;
    }
    int failed = 0;
    const QJsonArray jobs = doc.array();
    // A bad job or a failed drawing is reported and counted, and the loop goes on to the next job.
    // A non-object entry becomes an empty object and is reported as a bad job.
    for (const QJsonValue &value : jobs) {
        Job job;
        QString error;
        if (!readJob(value.toObject(), &job)) {
            std::fprintf(stderr, "kestrel-demo-pictures: bad job %s\n",
                         QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).constData());
            ++failed;
        } else if (!draw(job, &error)) {
            std::fprintf(stderr, "kestrel-demo-pictures: %s: %s\n", qPrintable(job.out), qPrintable(error));
            ++failed;
        }
    }
    // Exit code 1 means at least one job failed, and 0 means every job was written.
    return failed ? 1 : 0;
}
