#pragma once

// Text checks shared by the test probe (TestProbe) and the window and page suites.

#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopedPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>

// The width a text needs in a font: its widest line, rich text as laid out.
inline int neededWidth(const QString &text, const QFont &font, Qt::TextFormat format)
{
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setHtml(text);
        return qCeil(document.idealWidth());
    }
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The width that a label or a push button gives its text, style sheet
// borders and padding taken off.
inline int textRoom(QWidget *widget)
{
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    auto *label = static_cast<QLabel *>(widget);
    return label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
}

// The text a label, push button or text box shows; false for other widgets.
inline bool shownText(QWidget *widget, QString *text, Qt::TextFormat *format)
{
    *format = Qt::PlainText;
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        *text = label->text();
        *format = label->textFormat();
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        *text = button->text();
    } else if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        *text = edit->toPlainText();
    } else {
        return false;
    }
    return true;
}

struct ShownText
{
    QWidget *widget;
    QString text;
    Qt::TextFormat format;
};

// The texts of the widgets below root (root included) shown with root and
// not named in `skipped`.
inline QList<ShownText> shownTexts(QWidget *root, const QStringList &skipped)
{
    QList<ShownText> found;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : qAsConst(widgets)) {
        ShownText shown{widget, QString(), Qt::PlainText};
        if (!shownText(widget, &shown.text, &shown.format) || shown.text.isEmpty() ||
            skipped.contains(widget->objectName()) || (widget != root && !widget->isVisibleTo(root)))
            continue;
        widget->ensurePolished();
        found << shown;
    }
    return found;
}

// Every label and push button shown below root whose text is wider than the
// room it has, and every text box (its scroll bars off) whose text is taller
// than its room, as "name: text (needs N px, has M)". Widgets named in
// `skipped` show the server's or the player's texts, not the launcher's.
inline QStringList cutTexts(QWidget *root, const QStringList &skipped = {})
{
    QStringList cut;
    for (const ShownText &shown : shownTexts(root, skipped)) {
        int needed;
        int room;
        if (auto *edit = qobject_cast<QTextEdit *>(shown.widget)) {
            // Laid out at the width inside the frame: what lies below the
            // bottom is never seen. A copy, as the widget may not have laid
            // itself out yet.
            const QTextDocument *document = edit->document();
            QScopedPointer<QTextDocument> copy(document->clone());
            copy->setDefaultFont(document->defaultFont());
            copy->setDocumentMargin(document->documentMargin());
            copy->setDefaultTextOption(document->defaultTextOption());
            copy->setTextWidth(edit->contentsRect().width());
            needed = qCeil(copy->size().height());
            room = edit->contentsRect().height();
        } else {
            needed = neededWidth(shown.text, shown.widget->font(), shown.format);
            room = textRoom(shown.widget);
        }
        if (needed > room)
            cut << QStringLiteral("%1: %2 (needs %3 px, has %4)")
                       .arg(shown.widget->objectName(), shown.text)
                       .arg(needed)
                       .arg(room);
    }
    return cut;
}

// The characters of a text that the toolkit draws as an empty box in a font:
// neither the font nor any fallback the toolkit finds on this system has them.
inline QString undrawnCharacters(const QString &text, const QFont &font)
{
    QString missing;
    const QVector<uint> points = text.toUcs4();
    for (const uint point : points) {
        const QString one = QString::fromUcs4(&point, 1);
        if (QChar::isSpace(point) || QChar::category(point) == QChar::Other_Control || missing.contains(one))
            continue;
        QTextLayout layout(one, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Glyph 0 is the empty box.
        bool drawn = false;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QVector<quint32> glyphs = run.glyphIndexes();
            if (glyphs.contains(0u)) {
                drawn = false;
                break;
            }
            drawn = drawn || !glyphs.isEmpty();
        }
        if (!drawn)
            missing += one;
    }
    return missing;
}

// Whether a label's or push button's text leaves any mark: its picture
// with the text and with none differ. A fallback font may lay a character
// out and then draw nothing of the whole text (under wine, for "←").
inline bool textLeavesMark(QWidget *widget)
{
    auto *label = qobject_cast<QLabel *>(widget);
    auto *button = qobject_cast<QPushButton *>(widget);
    if (!label && !button)
        return true;
    const auto setText = [&](const QString &text) { label ? label->setText(text) : button->setText(text); };
    const QString text = label ? label->text() : button->text();
    const QImage with = widget->grab().toImage();
    setText(QString());
    const QImage without = widget->grab().toImage();
    setText(text);
    return with != without;
}

// Every text shown below root (labels, push buttons, text boxes) that has a
// character drawn as an empty box, as "name: text (not drawn: C)", and every
// label and push button whose text leaves no mark at all, as "name: text
// (nothing drawn)".
inline QStringList undrawnTexts(QWidget *root, const QStringList &skipped = {})
{
    QStringList undrawn;
    for (const ShownText &shown : shownTexts(root, skipped)) {
        QString text = shown.text;
        if (shown.format == Qt::RichText || (shown.format == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
        const QString missing = undrawnCharacters(text, shown.widget->font());
        if (!missing.isEmpty())
            undrawn << QStringLiteral("%1: %2 (not drawn: %3)").arg(shown.widget->objectName(), text, missing);
        else if (!textLeavesMark(shown.widget))
            undrawn << QStringLiteral("%1: %2 (nothing drawn)").arg(shown.widget->objectName(), text);
    }
    return undrawn;
}
