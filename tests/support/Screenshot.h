#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// Grabs the widget as it would be painted and stores it as
// ${build}/screenshots/<name>.png; returns the file's path, empty on failure.
inline QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(KESTREL_BINARY_DIR "/screenshots");
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}
