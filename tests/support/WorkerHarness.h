#pragma once

// Shared by the worker suites: the content server, log capture across
// threads and test documents.

#include "ContentServer.h"
#include "LogCapture.h"
#include "TestText.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

inline QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}
