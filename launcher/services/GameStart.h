#pragma once

#include "GameConfig.h"
#include "platform.h"

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include <optional>

// A game start as the main page asks for it: the checks of the nickname,
// the server and the password, then for a San Andreas project the folder's
// preparation and the game itself, for the GTA V edition the client's
// registry values and its updater. It works on a project's values
// (GameConfig::ConfigInfo holds every project's) and the project.
namespace GameStart {

enum class Outcome
{
    Started,
    // No nickname, or no server of this project chosen (port 0).
    NameOrServerMissing,
    // The nickname or the password would split the game's command line.
    NameRefused,
    PasswordRefused,
    // The program did not start; the log says why.
    Failed
};

// What start() refuses, for the fields that take the values first: a
// nickname only a San Andreas game would take on its command line, a
// password only when it goes there.
bool nicknameRefused(qint8 game, const QString &nickname);
bool passwordRefused(const QString &password);

// Starts project game (a valid one) on the server at address:port with
// that project's folder, password and switches in config.
Outcome start(GameConfig::ConfigInfo &config, qint8 game, const QString &nickname, const QString &address,
              quint16 port);

// A San Andreas game start worked out once: the game folder's full path
// and the game's command line.
struct Launch
{
    QString gameFolder;
    QString commandLine;
};

// The San Andreas start of the project with its folder, memory size and
// switches in config; on a machine with little memory a smaller size is
// stored there for the next start. Nothing (and one log line) when the
// project or its stored folder is refused.
std::optional<Launch> launchFor(GameConfig::ConfigInfo &config, int project, const QHostAddress &address, quint16 port,
                                const QString &nickname, const QString &password);
// Extracts "frontend.zip" over the game folder and starts the game; false
// (and a log line) when nothing was started.
bool launch(const Launch &planned);

// Only a password longer than 5 characters goes on the command line.
bool passwordOnCommandLine(const QString &password);
// The nickname and the password go on the command line unquoted: a
// blank, a quote or a control character would add arguments of its own.
bool breaksCommandLine(const QString &text);
// The game's command line, without the executable.
QString commandLine(int project, const GameConfig::ConfigInfo &config, const QHostAddress &address, quint16 port,
                    qint32 memoryMb, const QString &nickname, const QString &password);
// The executable that launch starts from that folder.
QString gameExecutable(const QString &gameFolder);
// Starts a program from a game folder, never with the launcher's elevated
// rights: when the rights of the user who asked for the elevation cannot
// be had, nothing starts and the reason is logged.
platform::StartResult startFromGameFolder(platform::StartRequest request);
// Empties the GameUX "Games" value when its key exists.
bool fixGameUx();
// Extracts folder + "/" + fileName over folder, skipping every entry that
// would leave it, every link and every file entry where a folder stands;
// an archive over the bounds of ArchiveReader is not unpacked at all.
void unzip(const QString &folder, const QString &fileName);

} // namespace GameStart
