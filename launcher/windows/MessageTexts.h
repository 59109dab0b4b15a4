#pragma once

#include "msgBox.h"

#include <QString>
#include <QStringList>

// The texts that more than one message box shows, and the kinds of box made
// of them.
namespace MessageTexts {

inline const QString accept = QStringLiteral("Принять");
inline const QString close = QStringLiteral("Закрыть");
inline const QString problems = QStringLiteral("Возможные проблемы:");

inline const QString connectionError = QStringLiteral("Ошибка подключения!");
inline const QString noFileRights = QStringLiteral("Недостаточно прав на файл;");
inline const QString serverWorks = QStringLiteral("Технические работы на оборудовании;");
inline const QString unstableConnection = QStringLiteral("Нестабильное интернет-подключение;");

inline const QString purchaseError = QStringLiteral("Ошибка при покупке!");
inline const QString noUserName = QStringLiteral("Не указано имя пользователя;");
inline const QString noServer = QStringLiteral("Не выбран сервер;");

// A refusal: one "Закрыть" button, the possible problems, no effect.
inline msgBox::Content refusal(quint8 game, const QString &heading, const QStringList &lines)
{
    msgBox::Content content;
    content.game = game;
    content.accept = close;
    content.heading = heading;
    content.subtitle = problems;
    content.lines = lines;
    return content;
}

// A failed connection, its possible problems in the owner's order: accept
// tries again, cancel is the owner's.
inline msgBox::Content connectionFailure(quint8 game, const QStringList &lines, msgBox::Callback onCancel,
                                         msgBox::Callback onAccept)
{
    msgBox::Content content = refusal(game, connectionError, lines);
    content.accept = accept;
    content.cancel = close;
    content.onCancel = std::move(onCancel);
    content.onAccept = std::move(onAccept);
    return content;
}

} // namespace MessageTexts
