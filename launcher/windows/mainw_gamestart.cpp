// The game start: the command line, the GTA V client and the launch itself.
#include "mainw.h"

#include "GameManager.h"
#include "GamePreparation.h"
#include "Project.h"
#include "Ui_mainw.h"
#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QLineEdit>
#include <QListWidget>

void mainw::StartGame()
{
    const QString startError = QStringLiteral("Ошибка при запуске игры!");
    const qint8 game = m_gameManager->game_id;
    if (!Project::isValid(game))
        return;
    const QString nickname = ui->name_box->text();
    const int row = ui->serverlist->currentRow();
    // Rows left from another project's status document name no server of this one.
    const quint16 port = m_lists.game.value(row, -1) == game ? m_lists.port.value(row) : 0;
    if (nickname.isEmpty() || port == 0) {
        refuse(startError, "Вы не указали имя пользователя;", "Вы не выбрали сервер;");
        return;
    }
    const QString address = m_lists.ip.value(row);
    const QString &gamePath = m_gameManager->m_config.game_path[game];
    const QString gameFolder = QDir::currentPath() + gamePath;

    // The log has the reason; the page stays ready for another try.
    const auto toldFailure = [this, &startError] { refuse(startError, "Не удалось запустить игру;"); };
    if (!Project::services(game).sanAndreas) {
        if (!startRageMultiplayer(gameFolder, address, port))
            toldFailure();
        return;
    }

    const QString &password = m_gameManager->m_config.account_password[game];
    if (GameManager::breaksCommandLine(nickname)) {
        refuse(startError, "Недопустимые символы в никнейме;");
        return;
    }
    if (GameManager::passwordOnCommandLine(password) && GameManager::breaksCommandLine(password)) {
        refuse(startError, "Недопустимые символы в пароле;");
        return;
    }

    GamePreparation::endLeftovers();
    GameManager::fixGameUx();
    if (GameManager::isGameFolderValid(gamePath))
        GamePreparation::prepareGameFolder(gameFolder, game, m_gameManager->m_config.simple_textures[game] != 0);
    else
        qDebug() << "[mainw] game folder refused:" << gamePath;
    if (!m_gameManager->launch(QHostAddress(address), port, nickname, password))
        toldFailure();
}

bool mainw::startRageMultiplayer(const QString &gameFolder, const QString &address, quint16 port)
{
    const std::string key = "Software\\RAGE-MP";
    const std::string ip = address.toStdString();
    const std::string portText = std::to_string(port);
    const auto hive = platform::Hive::CurrentUser;
    platform::registrySetString(hive, key, "launch.ip", ip);
    platform::registrySetString(hive, key, "launch.port", portText);
    platform::registrySetString(hive, key, "launch2.ip", ip);
    platform::registrySetString(hive, key, "launch2.port", portText);
    platform::registrySetString(hive, key, "player_name",
                                m_gameManager->m_config.account_name[Project::KestrelV].toStdString());

    if (!GameManager::isGameFolderValid(m_gameManager->m_config.game_path[Project::KestrelV])) {
        qDebug() << "[mainw] game folder refused:" << m_gameManager->m_config.game_path[Project::KestrelV];
        return false;
    }
    platform::StartRequest request;
    request.program = QDir::toNativeSeparators(gameFolder + QStringLiteral("/updater.exe")).toStdString();
    request.workDir = QDir::toNativeSeparators(gameFolder).toStdString();
    request.suspended = true;
    const platform::StartResult result = GameManager::startFromGameFolder(request);
    if (!result.ok)
        qDebug() << "[mainw] game start failed:" << QString::fromStdString(request.program) << "error" << result.error;
    return result.ok;
}
