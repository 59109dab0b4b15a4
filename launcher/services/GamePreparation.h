#pragma once

#include <QString>
#include <QStringList>

// What a San Andreas start does to the machine and the game folder before
// the game runs: leftover game processes are ended, the mod loader's two
// configuration files are brought into the state the launcher needs, and a
// fixed list of plug-ins, files and folders is deleted. Best effort: every
// step runs whatever the one before it managed.
namespace GamePreparation {

// The executables ended before a start, in this order.
const QStringList &processNames();
// The files deleted from the game folder of project, in this order.
QStringList removedFiles(int project);
// The folders removed with their contents, in this order.
const QStringList &snowFolders();

// Ends every process of each name of processNames() that belongs to this
// user or to the user a game is started as (the one who asked for the
// elevation), one at a time, logging each one found. Another process of
// that name is one platform::findProcesses lists, as for
// GameManager::findProcess: never the launcher itself.
void endLeftovers();

// Writes the mod-loader files and deletes what the start must not find in
// gameFolder (a valid project's folder). Nothing when the folder is missing;
// no write or deletion follows a link below it.
void prepareGameFolder(const QString &gameFolder, int project, bool simpleTextures);

} // namespace GamePreparation
