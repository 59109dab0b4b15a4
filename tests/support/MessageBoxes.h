#pragma once

#include "TextFit.h"
#include "WidgetInput.h"

#include "msgBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QtTest>

// The message box's heading, subtitle and lines, and whether each button shows.
struct BoxContent
{
    QString heading;
    QString subtitle;
    QStringList lines;
    bool accept = false;
    bool cancel = false;
};

inline BoxContent boxContent(msgBox *box)
{
    BoxContent content;
    content.heading = box->findChild<QLabel *>(QStringLiteral("heading"))->text();
    content.subtitle = box->findChild<QLabel *>(QStringLiteral("subtitle"))->text();
    for (int i = 0; i < 3; ++i) {
        const QString line = box->findChild<QLabel *>(QStringLiteral("act_%1").arg(i))->text();
        if (!line.isEmpty())
            content.lines << line;
    }
    content.accept = !box->findChild<QPushButton *>(QStringLiteral("accept"))->isHidden();
    content.cancel = !box->findChild<QPushButton *>(QStringLiteral("cancel"))->isHidden();
    return content;
}

// Clicks the box's accept (true) or cancel (false) button, once its texts
// are seen to fit, and lets the answer run.
inline void answerBox(msgBox *box, bool accept)
{
    const QStringList cut = cutTexts(box);
    QTest::qVerify(cut.isEmpty(), "cutTexts(box).isEmpty()", qPrintable(cut.join(QLatin1Char('\n'))), __FILE__,
                   __LINE__);
    leftPress(box->findChild<QPushButton *>(accept ? QStringLiteral("accept") : QStringLiteral("cancel")));
    QCoreApplication::processEvents();
    QTest::qWait(20);
}

// The open box's heading, subtitle and lines, after which it is accepted;
// empty when none is open.
inline QStringList answerBox()
{
    msgBox *box = visibleTopLevel<msgBox>();
    if (!box)
        return {};
    const BoxContent content = boxContent(box);
    QStringList lines{content.heading, content.subtitle};
    lines << content.lines;
    answerBox(box, true);
    return lines;
}
