#pragma once

#include "ImageTable.h"

#include <QString>
#include <QVector>

// Writing the drawn pictures: the bundle's files, its .qrc and a contact sheet.
namespace imagegen {

QVector<ImageSpec> selectImages(const QString &filter);

// Draws every picture into the "recource" folder; false, with a message, on the first failure.
bool writeImages(const QVector<ImageSpec> &images, const QString &recourceDir, QString *error);
bool writeQrc(const QString &qrcPath, QString *error);
bool writeSheet(const QVector<ImageSpec> &images, const QString &path, QString *error);

} // namespace imagegen
