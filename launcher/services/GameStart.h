#pragma once

#include <QString>
#include <QtGlobal>

class GameManager;

// A game start as the main page asks for it: the checks of the nickname,
// the server and the password, then for a San Andreas project the folder's
// preparation and the game itself, for the GTA V edition the client's
// registry values and its updater.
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

// Starts project game (a valid one) on the server at address:port with the
// store's folder, password and switches of that project.
Outcome start(GameManager &store, qint8 game, const QString &nickname, const QString &address, quint16 port);

} // namespace GameStart
