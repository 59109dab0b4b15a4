/*
 * Shared building pieces of the launcher's forms. designScale turns design units into the pixels
 * used for scaled places, and createNavigation places its labels through it. recordPress and
 * dragWindow work as a pair in an owner's event filter: the press stores the point inside the
 * widget, and each later move with the left button shifts the whole window by the cursor's offset
 * from that point. fontFamily registers the launcher's font once, with an arrow font as its
 * substitute, and menuStyle names that family in the menus' style sheet. leaveWidgetsOffThePointer
 * sends the Leave that the toolkit withholds from widgets once a popup has taken the pointer.
 */
#include "FormKit.h"

#include "ProjectLook.h"
#include "Resources.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QHoverEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <cmath>

int FormKit::designScale(double value, double factor)
{
    // Negative values are mirrored, so rounding goes toward zero on both sides: -50 gives -59.
    if (value < 0)
        return -designScale(-value, factor);
    // The double product and its exact rounding error: together they are the
    // exact product of the doubles, which a 64-bit-mantissa product keeps.
    const double scale = 1.2;
    double product = value * scale;
    double error = std::fma(value, scale, -product);
    if (factor != 1.0) {
        const double scaled = product * factor;
        // The new rounding error plus the old one scaled by factor, so that the sum still tracks
        // the product before any rounding.
        error = std::fma(product, factor, -scaled) + error * factor;
        product = scaled;
    }
    // rest corrects the truncation by at most one, when the rounding error carries the exact value
    // across a whole number. For 50, the double product rounds up to exactly 60 while the error is
    // about -2e-15, so rest is negative and 59 results.
    double whole = std::trunc(product);
    const double rest = (product - whole) + error;
    if (rest < 0)
        whole -= 1;
    else if (rest >= 1)
        whole += 1;
    return static_cast<int>(whole);
}

void FormKit::makeFrameless(QWidget *window)
{
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowMaximizeButtonHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
}

QString FormKit::fontFamily()
{
    // Each registration adds a font id and flushes the font cache, and this
    // runs for every message box: register once.
    static const QString family = [] {
        const auto load = [](const QString &file) {
            const QStringList families =
                QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(file));
            // A font that fails to load gives no families, and so an empty name.
            return families.isEmpty() ? QString() : families.first();
        };
        const QString main = load(Resources::font);
        // The font has no arrows ("← Назад"). For a character a family lacks
        // the toolkit tries the family's substitutes, before the system's
        // fallbacks, which on Windows need not have it.
        const QString arrows = load(QStringLiteral(":/font/recource/font/Arrows.ttf"));
        // The substitution is made only when both fonts loaded.
        if (!main.isEmpty() && !arrows.isEmpty())
            QFont::insertSubstitution(main, arrows);
        return main;
    }();
    return family;
}

bool FormKit::recordPress(QEvent *event, QPoint &pressPos)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Kept in the watched widget's coordinates, which dragWindow later compares against.
    pressPos = mouse->pos();
    return true;
}

bool FormKit::dragWindow(QObject *watched, QEvent *event, const QPoint &pressPos)
{
    if (event->type() != QEvent::MouseMove || !watched->isWidgetType())
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Exactly the left button: a move with another button also held does not drag.
    if (mouse->buttons() != Qt::LeftButton)
        return false;
    QWidget *window = static_cast<QWidget *>(watched)->window();
    // Pressed at (10, 5) and now at (14, 8) in the widget, the window moves by (4, 3), which puts
    // the pressed point back under the cursor.
    window->move(window->pos() + mouse->pos() - pressPos);
    return true;
}

QString FormKit::titleButtonStyle(const QString &picture)
{
    return QStringLiteral("QPushButton:hover {") +
           Resources::borderImage(Resources::mainImages + picture + QStringLiteral("_hover.png"), QLatin1String(";}")) +
           QStringLiteral(" QPushButton {") +
           Resources::borderImage(Resources::mainImages + picture + QStringLiteral(".png"), QLatin1String(";}"));
}

QPushButton *FormKit::createTitleButton(QWidget *page, int index, const QString &picture, int x, int y)
{
    return create<QPushButton>(page, QStringLiteral("context_%1").arg(index), QRect(x, y, 19, 19),
                               titleButtonStyle(picture));
}

std::array<QLabel *, 4> FormKit::createNavigation(QWidget *page, QFont font)
{
    // Only x is scaled; y, width and height are pixels as they stand. For example, 160 gives 191.
    static const int designX[4] = {160, 260, 335, 420};
    // The font arrives by value, so the caller's font keeps its size.
    font.setPixelSize(16);
    std::array<QLabel *, 4> labels{};
    for (int i = 0; i < 4; ++i) {
        labels[i] =
            create<QLabel>(page, QStringLiteral("navigation_%1").arg(i), QRect(designScale(designX[i]), 108, 97, 25),
                           QStringLiteral("QLabel:hover { color: lightblue } QLabel { color: white; }"));
        labels[i]->setFont(font);
    }
    return labels;
}

const std::array<QString, 4> &FormKit::navigationTexts()
{
    static const std::array<QString, 4> texts = {QStringLiteral("ГЛАВНАЯ"), QStringLiteral("САЙТ"),
                                                 QStringLiteral("ФОРУМ"), QStringLiteral("МАГАЗИН")};
    return texts;
}

void FormKit::leaveWidgetsOffThePointer(QWidget *root)
{
    const QPoint pointer = QCursor::pos();
    QWidget *under = QApplication::widgetAt(pointer);
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // The deepest first, as the toolkit leaves them.
    for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
        QWidget *widget = *it;
        // Skipped: widgets the toolkit no longer counts as under the pointer, widgets of another
        // window such as an open menu, and the widget really under the pointer together with its
        // ancestors.
        if (!widget->underMouse() || widget->window() != root->window() ||
            (under && (widget == under || widget->isAncestorOf(under))))
            continue;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
        if (widget->testAttribute(Qt::WA_Hover)) {
            // Built like the toolkit's own HoverLeave: no new position, and the old position is
            // where the pointer is now.
            QHoverEvent hover(QEvent::HoverLeave, QPointF(-1, -1), widget->mapFromGlobal(pointer));
            QCoreApplication::sendEvent(widget, &hover);
        }
    }
}

void FormKit::dropFocusFrames(QWidget *form)
{
    // Replaces any style sheet the form already had.
    form->setStyleSheet(QStringLiteral("QAbstractButton {outline: none;}"));
}

void FormKit::setPageBackground(QWidget *label, int game)
{
    // For an invalid game the label keeps its look and place.
    if (!Project::isValid(game))
        return;
    const ProjectLook &look = ProjectLook::of(game);
    label->setStyleSheet(
        Resources::borderImage(Resources::shopImages + QLatin1String(look.pageBackgroundImage), QLatin1String()));
    label->setGeometry(look.pageBackground);
}

QString FormKit::menuStyle(int game)
{
    if (!Project::isValid(game))
        return QString();
    // The launcher's font, not the platform's menu font (Windows gives menus
    // the system's). An entry: 19 pixels of content with its padding and
    // border, 25 in all, whatever the font and the style would make of it (a
    // Windows style adds a frame and margins).
    const QString family = fontFamily();
    // Without a loaded family the menu keeps its default family but still gets the pixel size.
    const QString font = (family.isEmpty() ? QString() : QStringLiteral("font-family: \"%1\";").arg(family)) +
                         QStringLiteral("font-size: %1px;").arg(menuFontPixels);
    // An item is 19 + 2 + 2 padding + 1 + 1 border = 25 pixels high.
    return QStringLiteral("QMenu {background: black;color: white;border: 0px;padding: 0px;") + font +
           QStringLiteral("}QMenu::item {padding: 2px 10px 2px 10px;border: 1px solid transparent; /* reserve space "
                          "for selection border */spacing: 10px;height: 19px;}") +
           QLatin1String(ProjectLook::of(game).menuSelected) +
           QStringLiteral("QMenu::separator {height: 2px;margin: 2px 5px 2px 4px;}QMenu::indicator {width: "
                          "10px;height: 13px;}");
}
