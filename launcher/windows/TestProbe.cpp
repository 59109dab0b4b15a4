/*
 * Lets an outside test ask the running launcher what it shows. startIfAsked starts a timer that
 * calls answer every pollInterval ms. answer consumes the folder's "ask" file and writes one JSON
 * report, built by windowReport for each shown top-level window. windowReport collects its pages,
 * widgets (through widgetReport), menu entries and the text checks. place gives every entry its
 * screen position. Without KESTREL_TEST_HOOKS, startIfAsked does nothing.
 */
#include "TestProbe.h"

#ifdef KESTREL_TEST_HOOKS

#include "FormKit.h"
#include "TextFit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int pollInterval = 100;

// The position is converted to screen coordinates and the size is kept. For a widget whose origin
// lies at (100, 50) on the screen, a local rect of (10, 5, 20, 8) gives x 110, y 55, width 20,
// height 8.
QJsonObject place(const QWidget *widget, const QRect &local)
{
    const QPoint origin = widget->mapToGlobal(local.topLeft());
    return {{QStringLiteral("x"), origin.x()},
            {QStringLiteral("y"), origin.y()},
            {QStringLiteral("width"), local.width()},
            {QStringLiteral("height"), local.height()}};
}

QJsonObject widgetReport(QWidget *widget)
{
    QJsonObject entry = place(widget, widget->rect());
    entry.insert(QStringLiteral("name"), widget->objectName());
    entry.insert(QStringLiteral("class"), QLatin1String(widget->metaObject()->className()));
    QString text;
    Qt::TextFormat format;
    // shownText covers labels, push buttons and text boxes; a line edit is handled by the next
    // check.
    if (shownText(widget, &text, &format))
        entry.insert(QStringLiteral("text"), text);
    // A password box keeps its text to itself.
    if (auto *line = qobject_cast<QLineEdit *>(widget); line && line->echoMode() == QLineEdit::Normal)
        entry.insert(QStringLiteral("text"), line->text());
    if (auto *list = qobject_cast<QListWidget *>(widget)) {
        QJsonArray rows;
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem *listed = list->item(row);
            // visualItemRect is in the viewport's coordinates, so the viewport is mapped to the
            // screen, not the list.
            QJsonObject item = place(list->viewport(), list->visualItemRect(listed));
            item.insert(QStringLiteral("text"), listed->text());
            // The height its lines take, laid out one below the other.
            item.insert(QStringLiteral("textHeight"),
                        (listed->text().count(QLatin1Char('\n')) + 1) * QFontMetrics(listed->font()).height());
            rows.append(item);
        }
        entry.insert(QStringLiteral("rows"), rows);
        entry.insert(QStringLiteral("current"), list->currentRow());
        // The size its icons are drawn at: its own, else the style's.
        QSize icon = list->iconSize();
        // An invalid icon size (for example the default (-1, -1)) falls back to the style's
        // list-view metric, as a square.
        if (!icon.isValid()) {
            const int side = list->style()->pixelMetric(QStyle::PM_ListViewIconSize, nullptr, list);
            icon = QSize(side, side);
        }
        entry.insert(QStringLiteral("icon"),
                     QJsonObject{{QStringLiteral("width"), icon.width()}, {QStringLiteral("height"), icon.height()}});
    }
    if (widget->hasFocus())
        entry.insert(QStringLiteral("focus"), true);
    return entry;
}

QJsonObject windowReport(QWidget *window)
{
    QJsonObject report = place(window, window->rect());
    report.insert(QStringLiteral("dpi"), window->logicalDpiX());
    report.insert(QStringLiteral("name"), window->objectName());
    report.insert(QStringLiteral("class"), QLatin1String(window->metaObject()->className()));
    QJsonArray pages;
    // Only stacks that are shown and have a current page are reported, so a hidden stack adds
    // nothing.
    for (QStackedWidget *stack : window->findChildren<QStackedWidget *>()) {
        if (stack->isVisible() && stack->currentWidget())
            pages.append(QLatin1String(stack->currentWidget()->metaObject()->className()));
    }
    report.insert(QStringLiteral("pages"), pages);
    QJsonArray widgets;
    // findChildren searches the whole tree below the window, and unnamed widgets are left out.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // The toolkit's own parts (viewports, scroll bars) are named "qt_...".
        if (widget->isVisible() && !widget->objectName().isEmpty() &&
            !widget->objectName().startsWith(QLatin1String("qt_")))
            widgets.append(widgetReport(widget));
    }
    report.insert(QStringLiteral("widgets"), widgets);
    // A shown popup menu is itself a top-level window, so it gets its own report with its entries.
    if (auto *menu = qobject_cast<QMenu *>(window)) {
        QJsonArray entries;
        for (QAction *action : menu->actions()) {
            QJsonObject entry = place(menu, menu->actionGeometry(action));
            entry.insert(QStringLiteral("text"), action->text());
            entries.append(entry);
        }
        report.insert(QStringLiteral("entries"), entries);
        // The font its entries are drawn in, and the launcher's.
        const QFontInfo font(menu->font());
        report.insert(QStringLiteral("font"), font.family());
        report.insert(QStringLiteral("fontPixels"), font.pixelSize());
        report.insert(QStringLiteral("launcherFont"), FormKit::fontFamily());
    }
    report.insert(QStringLiteral("cut"), QJsonArray::fromStringList(cutTexts(window)));
    report.insert(QStringLiteral("undrawn"), QJsonArray::fromStringList(undrawnTexts(window)));
    return report;
}

// If there is no "ask" file, this poll does nothing. The file is removed before the report is
// written, so the next poll does not answer the same number again. The trimmed content goes into
// the file name as it stands, so an empty ask gives "report-.json".
void answer(const QString &folder)
{
    QFile ask(folder + QStringLiteral("/ask"));
    if (!ask.open(QIODevice::ReadOnly))
        return;
    const QByteArray number = ask.readAll().trimmed();
    ask.close();
    ask.remove();
    QJsonArray windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            windows.append(windowReport(window));
    }
    // QSaveFile writes to a temporary file and only commit puts it in place, so a reader never
    // sees half a report. If opening fails, no report is written, and the ask is already gone.
    QSaveFile report(folder + QStringLiteral("/report-") + QString::fromLatin1(number) + QStringLiteral(".json"));
    if (report.open(QIODevice::WriteOnly)) {
        report.write(QJsonDocument(QJsonObject{{QStringLiteral("windows"), windows}}).toJson());
        report.commit();
    }
}

} // namespace

void TestProbe::startIfAsked()
{
    // An unset or empty variable starts no timer. The timer is a child of the application, so it
    // runs until the application ends.
    const QString folder = QDir::fromNativeSeparators(qEnvironmentVariable("KESTREL_TEST_PROBE"));
    if (folder.isEmpty())
        return;
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [folder] { answer(folder); });
    timer->start(pollInterval);
}

#else

// In builds without the hooks the call does nothing, so callers need no #ifdef.
void TestProbe::startIfAsked() {}

#endif
