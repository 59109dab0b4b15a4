#pragma once

#include "MessageBoxes.h"
#include "TestText.h"
#include "TextFit.h"
#include "UrlRecorder.h"
#include "WidgetInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// Types text of any script, one key press per character, as a keyboard sends it (QTest's key
// helpers know only ASCII).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const uint codePoint : text.toUcs4()) {
        const QString c = QString::fromUcs4(&codePoint, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, c);
        QApplication::sendEvent(widget, &release);
    }
}
