#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <array>

class QEvent;
class QFont;
class QLabel;
class QObject;
class QPushButton;
class QWidget;

// The kit every form of the launcher is built with: frameless translucent
// windows, the design scale, the window drag and the title buttons.
namespace FormKit {
// Design units to pixels: value × 1.2 (× factor) as the forms' product in
// extended precision gives it, truncated toward zero once at the end. That
// product lies just below 6v/5, so 50 gives 59 and 800 gives 959.
int designScale(double value, double factor = 1.0);

// Window, frameless, minimise and maximise hints, translucent background.
void makeFrameless(QWidget *window);

// The first family of the launcher's font, registered on the first call
// only; empty when the font cannot be loaded.
QString fontFamily();

// A press of the left button records its position (rounded to whole
// pixels) and returns true; other events and buttons change nothing.
bool recordPress(QEvent *event, QPoint &pressPos);

// A move with exactly the left button held moves the window that holds
// `watched` so that the pressed point stays under the cursor.
bool dragWindow(QObject *watched, QEvent *event, const QPoint &pressPos);

// Style of a title button for one of the pictures "setting", "minimize",
// "close": the picture, and its "_hover" twin under the cursor.
QString titleButtonStyle(const QString &picture);

// A widget of a form: child of `parent`, with its object name, place and
// style sheet (none when empty).
template <class W> W *create(QWidget *parent, const QString &name, const QRect &rect, const QString &style = QString())
{
    auto *widget = new W(parent);
    widget->setObjectName(name);
    widget->setGeometry(rect);
    if (!style.isEmpty())
        widget->setStyleSheet(style);
    return widget;
}

// Title button "context_<index>" of the page at x, y, 19 × 19.
QPushButton *createTitleButton(QWidget *page, int index, const QString &picture, int x, int y);

// The background of the shop and settings pages for project game.
void setPageBackground(QWidget *label, int game);
// The pixel size of the drop-down menus' texts, in the launcher's font.
constexpr int menuFontPixels = 14;
// The style sheet of the drop-down menus (Play menu, memory menu) for
// project game, its selected item in the project's colours;
// empty for any other game. The menu has no frame and no margins, its
// entries are 25 pixels high and its texts in the launcher's font at
// menuFontPixels, whatever the widget style and the platform's menu font.
QString menuStyle(int game);

// Sends Leave to every widget below root that the toolkit still counts as
// under the pointer though the pointer is not on it: a widget that was
// under it when a menu opened, as the toolkit leaves it so (see PopupMenu).
void leaveWidgetsOffThePointer(QWidget *root);

// The buttons of a form are pictures: no widget style draws its focus
// frame over them. Set on the form's top widget, which has no style sheet
// of its own.
void dropFocusFrames(QWidget *form);

// The navigation row of the main and shop pages: "navigation_0" to
// "navigation_3", white, light blue under the cursor, `font` at 16 px.
std::array<QLabel *, 4> createNavigation(QWidget *page, QFont font);
// Their texts "ГЛАВНАЯ", "САЙТ", "ФОРУМ", "МАГАЗИН".
const std::array<QString, 4> &navigationTexts();
} // namespace FormKit
