#pragma once

#include "ImageTable.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Writing the drawn pictures: the bundle's files, its .qrc and a contact sheet;
// comparing them with a bundle on disk.
namespace imagegen {

QVector<ImageSpec> selectImages(const QString &filter);

// Draws every picture into the "recource" folder; false, with a message, on the first failure.
bool writeImages(const QVector<ImageSpec> &images, const QString &recourceDir, QString *error);
bool writeQrc(const QString &qrcPath, QString *error);
// Draws every picture and lists those whose file under the "recource" folder
// holds other bytes (and the .qrc, with withQrc); false only when one cannot
// be drawn.
bool checkImages(const QVector<ImageSpec> &images, const QString &recourceDir, bool withQrc, QStringList *differing,
                 QString *error);
bool writeSheet(const QVector<ImageSpec> &images, const QString &path, QString *error);

} // namespace imagegen
