#include "GameStart.h"

#include "GameManager.h"
#include "GamePreparation.h"
#include "Project.h"
#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QHostAddress>

namespace {

// The GTA V client reads the server and the player's name from the registry;
// updater.exe in gameFolder starts the game. False (and a log line) when the
// updater was not started.
bool startRageMultiplayer(const GameManager &store, qint8 game, const QString &gameFolder, const QString &address,
                          quint16 port)
{
    const std::string key = "Software\\RAGE-MP";
    const std::string ip = address.toStdString();
    const std::string portText = std::to_string(port);
    const auto hive = platform::Hive::CurrentUser;
    platform::registrySetString(hive, key, "launch.ip", ip);
    platform::registrySetString(hive, key, "launch.port", portText);
    platform::registrySetString(hive, key, "launch2.ip", ip);
    platform::registrySetString(hive, key, "launch2.port", portText);
    platform::registrySetString(hive, key, "player_name", store.m_config.account_name[game].toStdString());

    if (!GameManager::isGameFolderValid(store.m_config.game_path[game])) {
        qDebug() << "[gamestart] game folder refused:" << store.m_config.game_path[game];
        return false;
    }
    platform::StartRequest request;
    request.program = QDir::toNativeSeparators(gameFolder + QStringLiteral("/updater.exe")).toStdString();
    request.workDir = QDir::toNativeSeparators(gameFolder).toStdString();
    request.suspended = true;
    const platform::StartResult result = GameManager::startFromGameFolder(request);
    if (!result.ok)
        qDebug() << "[gamestart] game start failed:" << QString::fromStdString(request.program) << "error"
                 << result.error;
    return result.ok;
}

} // namespace

namespace GameStart {

bool nicknameRefused(qint8 game, const QString &nickname)
{
    return Project::isValid(game) && Project::services(game).sanAndreas && GameManager::breaksCommandLine(nickname);
}

bool passwordRefused(const QString &password)
{
    return GameManager::passwordOnCommandLine(password) && GameManager::breaksCommandLine(password);
}

Outcome start(GameManager &store, qint8 game, const QString &nickname, const QString &address, quint16 port)
{
    Q_ASSERT(Project::isValid(game));
    if (nickname.isEmpty() || port == 0)
        return Outcome::NameOrServerMissing;
    const QString &gamePath = store.m_config.game_path[game];
    const QString gameFolder = QDir::currentPath() + gamePath;

    if (!Project::services(game).sanAndreas)
        return startRageMultiplayer(store, game, gameFolder, address, port) ? Outcome::Started : Outcome::Failed;

    const QString &password = store.m_config.account_password[game];
    if (nicknameRefused(game, nickname))
        return Outcome::NameRefused;
    if (passwordRefused(password))
        return Outcome::PasswordRefused;

    GamePreparation::endLeftovers();
    GameManager::fixGameUx();
    if (GameManager::isGameFolderValid(gamePath))
        GamePreparation::prepareGameFolder(gameFolder, game, store.m_config.simple_textures[game] != 0);
    else
        qDebug() << "[gamestart] game folder refused:" << gamePath;
    return store.launch(game, QHostAddress(address), port, nickname, password) ? Outcome::Started : Outcome::Failed;
}

} // namespace GameStart
