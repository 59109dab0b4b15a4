#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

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

// The folders the game client keeps its settings in, in this order: the
// Documents folder under the home folder and the Documents location.
QStringList clientSettingsFolders();
// The repair's deletions outside the game folder: project's client settings
// file goes from each of clientSettingsFolders(), read-only or not; nothing
// for a project without one. A link at the name goes itself; a missing file
// or a failed deletion is left as it is.
void removeClientSettings(int project);

// Who asks for a check of the game folder.
enum class Check
{
    Play,  // the Play menu's entry, and its repeat after a connection error
    Repair // the repair, after removeClientSettings
};
// What a check keeps: everything of the game folder when this is false,
// else only what the manifest lists. The repair's check cleans up for every
// project; the Play menu's only for a San Andreas project whose safe mode
// (safe_mode) is on.
bool checkCleansUp(Check check, int project, qint8 safeMode);

} // namespace GamePreparation
