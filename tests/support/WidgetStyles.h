#pragma once

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QtTest>

// The look checks of the windows and pages run under the style this platform
// gives the launcher and under the toolkit's "windows" style, whose sizes,
// margins and focus frames are the Windows build's: nothing a page shows may
// come from either style's defaults.
namespace WidgetStyles {

// The style the application started with ("fusion" here). Ask before the
// first `use`.
inline QString native()
{
    static const QString name = QApplication::style()->objectName();
    return name;
}

// The rows of a look check: the native style and "windows".
inline QStringList names()
{
    return {native(), QStringLiteral("windows")};
}

// The data of a check run once a style: a row each, its name in column "style".
inline void addRows()
{
    QTest::addColumn<QString>("style");
    for (const QString &style : names())
        QTest::newRow(qPrintable(style)) << style;
}

// Makes `name` the application's style; false when the toolkit has no such style.
inline bool use(const QString &name)
{
    QStyle *style = QStyleFactory::create(name);
    if (!style)
        return false;
    QApplication::setStyle(style);
    return true;
}

// A menu font of the platform's own for the object's life, as the Windows
// platform gives menus the system's menu font: one no form uses.
class PlatformMenuFont
{
public:
    PlatformMenuFont() : m_before(QApplication::font("QMenu"))
    {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(23);
        QApplication::setFont(font, "QMenu");
    }
    ~PlatformMenuFont() { QApplication::setFont(m_before, "QMenu"); }
    PlatformMenuFont(const PlatformMenuFont &) = delete;
    PlatformMenuFont &operator=(const PlatformMenuFont &) = delete;

private:
    QFont m_before;
};

// The focusable widgets below `root` whose picture changes when they take
// the keyboard focus: a focus frame that the look does not have. Text
// boxes are left out, as they show their cursor. The window of `root` must
// be shown.
inline QStringList focusFrames(QWidget *root)
{
    QWidget *window = root->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("(the window did not become active)")};
    // As after a Tab: every style draws its focus frame then.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    QStringList framed;
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->isWindow() || widget->focusPolicy() == Qt::NoFocus ||
            qobject_cast<QLineEdit *>(widget))
            continue;
        widget->clearFocus();
        const QImage plain = widget->grab().toImage();
        widget->setFocus(Qt::TabFocusReason);
        if (!widget->hasFocus())
            continue;
        const QImage withFocus = widget->grab().toImage();
        widget->clearFocus();
        if (plain != withFocus)
            framed << widget->objectName();
    }
    return framed;
}

} // namespace WidgetStyles
