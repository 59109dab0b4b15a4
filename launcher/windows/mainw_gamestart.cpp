// The game start: the chosen server and what the page tells of a refusal.
#include "mainw.h"

#include "GameManager.h"
#include "GameStart.h"
#include "Project.h"
#include "Ui_mainw.h"

#include <QLineEdit>
#include <QListWidget>

void mainw::StartGame()
{
    const qint8 game = m_gameManager->game_id;
    if (!Project::isValid(game))
        return;
    const int row = ui->serverlist->currentRow();
    // Rows left from another project's status document name no server of this one.
    const quint16 port = m_lists.game.value(row, -1) == game ? m_lists.port.value(row) : 0;
    const QString startError = QStringLiteral("Ошибка при запуске игры!");
    switch (GameStart::start(m_gameManager->m_config, game, ui->name_box->text(), m_lists.ip.value(row), port)) {
    case GameStart::Outcome::Started:
        break;
    case GameStart::Outcome::NameOrServerMissing:
        refuse(startError,
               {QStringLiteral("Вы не указали имя пользователя;"), QStringLiteral("Вы не выбрали сервер;")});
        break;
    case GameStart::Outcome::NameRefused:
        refuse(startError, {QStringLiteral("Недопустимые символы в никнейме;")});
        break;
    case GameStart::Outcome::PasswordRefused:
        refuse(startError, {QStringLiteral("Недопустимые символы в пароле;")});
        break;
    case GameStart::Outcome::Failed:
        // The log has the reason; the page stays ready for another try.
        refuse(startError, {QStringLiteral("Не удалось запустить игру;")});
        break;
    }
}
