#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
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

// Every label and push button shown below root whose text is wider than the
// room it has, as "name: text (needs N px, has M)". Widgets named in
// `skipped` show the server's or the player's texts, not the launcher's.
inline QStringList cutTexts(QWidget *root, const QStringList &skipped = {})
{
    QStringList cut;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : qAsConst(widgets)) {
        QString text;
        Qt::TextFormat format = Qt::PlainText;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            text = label->text();
            format = label->textFormat();
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            text = button->text();
        } else {
            continue;
        }
        if (text.isEmpty() || skipped.contains(widget->objectName()) || (widget != root && !widget->isVisibleTo(root)))
            continue;
        widget->ensurePolished();
        const int needed = neededWidth(text, widget->font(), format);
        const int room = textRoom(widget);
        if (needed > room)
            cut << QStringLiteral("%1: %2 (needs %3 px, has %4)").arg(widget->objectName(), text).arg(needed).arg(room);
    }
    return cut;
}
