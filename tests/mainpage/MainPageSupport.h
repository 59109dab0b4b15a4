/*
 * Shorthands shared by the main page tests: a label found by name, an entry of the page's popup
 * menu found by position, and one server's status object built the way the page's server list
 * reads it.
 */
#pragma once

#include "FileContent.h"
#include "MessageBoxes.h"
#include "TextFit.h"
#include "UrlRecorder.h"
#include "WidgetInput.h"

#include "GameManager.h"
#include "PopupMenu.h"
#include "mainw.h"
#include "msgBox.h"

#include <QAction>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

inline QLabel *label(QWidget *page, const char *name)
{
    return child<QLabel>(page, name);
}

inline QAction *menuAction(QWidget *page, int index)
{
    // Takes the first PopupMenu under the page; index 0 is its first entry.
    return page->findChild<PopupMenu *>()->actions().at(index);
}

// One status element of the server list.
inline QJsonObject server(const QString &name, int online, int maxplayers, int number, int port = 7777,
                          const QString &ip = QStringLiteral("127.0.0.1"))
{
    // Port and ip default to a local address; number is the server's id, which the page remembers.
    return QJsonObject{
        {QStringLiteral("name"), name}, {QStringLiteral("online"), online}, {QStringLiteral("maxplayers"), maxplayers},
        {QStringLiteral("ip"), ip},     {QStringLiteral("port"), port},     {QStringLiteral("number"), number}};
}
