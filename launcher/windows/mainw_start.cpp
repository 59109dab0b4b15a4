// The game-folder preparation and the game start.
#include "mainw.h"

#include "GameFolder.h"
#include "GameManager.h"
#include "Ui_mainw.h"
#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {

// For the first id, preparation also removes interface.asi. The second id is started through the
// RAGE Multiplayer registry values instead of launch().
constexpr qint8 tundraProject = 2;
constexpr qint8 gtavProject = 3;
// A leftover process that will not go is given up after this many rounds.
constexpr int endRounds = 8;
// A round waits up to this many milliseconds for an ended process to disappear. With eight rounds,
// one name waits at most about 16 s.
constexpr int endWaitMs = 2000;

// Leftover processes with these executable names are ended before every start except the RAGE one.
const QStringList &processNames()
{
    static const QStringList names = {QStringLiteral("gta_sa.exe"), QStringLiteral("gtasa.exe"),
                                      QStringLiteral("enb.exe"), QStringLiteral("gta-sa.exe"),
                                      QStringLiteral("cef_process.exe")};
    return names;
}

// The list is built once, on first use. It holds the 14 fixed paths plus the wheel models
// generated below.
const QStringList &removedFiles()
{
    static const QStringList files = [] {
        QStringList list = {QStringLiteral("!coregame.asi"),
                            QStringLiteral("!ZZVoice.asi"),
                            QStringLiteral("samp.asi"),
                            QStringLiteral("sampvoice.asi"),
                            QStringLiteral("core.asi"),
                            QStringLiteral("_tundra.asi"),
                            QStringLiteral("core.dll"),
                            QStringLiteral("crashes.dll"),
                            QStringLiteral("vorbisFile_original.dll"),
                            QStringLiteral("DSOUND.dll"),
                            QStringLiteral("Acrashlog.asi"),
                            QStringLiteral("!crashlog.asi"),
                            QStringLiteral("zzz.asi"),
                            QStringLiteral("core_game/veh_mods.ide")};
        // Each entry expands to wheel_<kind>1 up to wheel_<kind><count>. For example, {"gn", 5}
        // gives wheel_gn1.dff to wheel_gn5.dff, and the four kinds together add 17 paths.
        const struct
        {
            const char *kind;
            int count;
        } wheels[] = {{"gn", 5}, {"lr", 5}, {"or", 1}, {"sr", 6}};
        for (const auto &wheel : wheels) {
            for (int i = 1; i <= wheel.count; ++i)
                list << QStringLiteral("modloader/custom/wheel_%1%2.dff").arg(QLatin1String(wheel.kind)).arg(i);
        }
        return list;
    }();
    return files;
}

// These folders are removed whole after the files, whatever they contain.
const QStringList &snowFolders()
{
    static const QStringList folders = {QStringLiteral("core_game/snow_mode"), QStringLiteral("tundra/snow_mode"),
                                        QStringLiteral("modloader/snowmode"), QStringLiteral("modloader/custom")};
    return folders;
}

// Text that would add switches to the game's command line.
bool breaksCommandLine(const QString &text)
{
    // The first whitespace, double quote or control character ends the check. An empty text
    // passes. Example: "Nick Name" is refused and "Nick_Name" passes.
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Ends every process of that name that belongs to this user, one at a time.
void endLeftovers(const QString &name)
{
    // Each round ends the first process of this user that is not the launcher itself, then waits
    // for it to go. The loop stops when none is left or an end fails, so a name gets at most eight
    // ends.
    const std::string exe = name.toStdString();
    for (int round = 0; round < endRounds; ++round) {
        std::uint32_t pid = 0;
        for (const platform::ProcessEntry &entry : platform::findProcesses(exe)) {
            // A pid of 0 and the launcher's own id are never chosen.
            if (entry.currentUser && entry.pid != 0 && entry.pid != platform::currentProcessId()) {
                pid = entry.pid;
                break;
            }
        }
        if (pid == 0)
            return;
        qDebug() << "Найден второй процесс " << name << " ID: " << pid;
        // If an end fails, this name is dropped rather than retried on the same process.
        if (!platform::endProcess(pid))
            return;
        platform::waitProcessGone(pid, endWaitMs);
    }
}

} // namespace

void mainw::StartGame()
{
    const QString startError = QStringLiteral("Ошибка при запуске игры!");
    const qint8 game = m_gameManager->game_id;
    // Project ids outside 0..3 start nothing.
    if (game < 0 || game > 3)
        return;
    const QString nickname = ui->name_box->text();
    const int row = ui->serverlist->currentRow();
    // Rows left from another project's status document name no server of this one.
    const quint16 port = m_lists.game.value(row, -1) == game ? m_lists.port.value(row) : 0;
    // Both reasons are shown, whichever of the two is missing.
    if (nickname.isEmpty() || port == 0) {
        refuse(startError, "Вы не указали имя пользователя;", "Вы не выбрали сервер;");
        return;
    }
    const QString address = m_lists.ip.value(row);
    const QString &gamePath = m_gameManager->m_config.game_path[game];
    // The stored path is appended directly to the current directory, with no separator added.
    const QString gameFolder = QDir::currentPath() + gamePath;

    // The log has the reason; the page stays ready for another try.
    const auto toldFailure = [this, &startError] { refuse(startError, "Не удалось запустить игру;"); };
    // The RAGE start skips the nickname and password checks, the ending of leftover processes and
    // the folder preparation.
    if (game == gtavProject) {
        if (!startRageMultiplayer(gameFolder, address, port))
            toldFailure();
        return;
    }

    const QString &password = m_gameManager->m_config.account_password[game];
    // Both texts go to launch(). A bad one is refused before any process is ended or any file
    // removed.
    if (breaksCommandLine(nickname)) {
        refuse(startError, "Недопустимые символы в никнейме;");
        return;
    }
    if (breaksCommandLine(password)) {
        refuse(startError, "Недопустимые символы в пароле;");
        return;
    }

    // The steps run in this order: leftovers are ended, then fixGameUx, then folder preparation,
    // then the launch.
    for (const QString &name : processNames())
        endLeftovers(name);
    GameManager::fixGameUx();
    // A refused folder is only logged. The launch is still tried.
    if (GameManager::isGameFolderValid(gamePath))
        prepareGameFolder(gameFolder, game);
    else
        qDebug() << "[mainw] game folder refused:" << gamePath;
    if (!m_gameManager->launch(QHostAddress(address), port, nickname, password))
        toldFailure();
}

bool mainw::startRageMultiplayer(const QString &gameFolder, const QString &address, quint16 port)
{
    // These values are written under the current user before the folder check, so they stay even
    // when it fails. The launch and launch2 keys get the same address and port. The player name
    // comes from the RAGE project's account name.
    const std::string key = "Software\\RAGE-MP";
    const std::string ip = address.toStdString();
    const std::string portText = std::to_string(port);
    const auto hive = platform::Hive::CurrentUser;
    platform::registrySetString(hive, key, "launch.ip", ip);
    platform::registrySetString(hive, key, "launch.port", portText);
    platform::registrySetString(hive, key, "launch2.ip", ip);
    platform::registrySetString(hive, key, "launch2.port", portText);
    platform::registrySetString(hive, key, "player_name",
                                m_gameManager->m_config.account_name[gtavProject].toStdString());

    if (!GameManager::isGameFolderValid(m_gameManager->m_config.game_path[gtavProject])) {
        qDebug() << "[mainw] game folder refused:" << m_gameManager->m_config.game_path[gtavProject];
        return false;
    }
    platform::StartRequest request;
    // updater.exe is started from inside the game folder, with that folder as its working
    // directory, both in native separators.
    request.program = QDir::toNativeSeparators(gameFolder + QStringLiteral("/updater.exe")).toStdString();
    request.workDir = QDir::toNativeSeparators(gameFolder).toStdString();
    request.suspended = true;
    const platform::StartResult result = platform::startProcess(request);
    // A failed start is logged with its error code. StartGame shows the message when this returns
    // false.
    if (!result.ok)
        qDebug() << "[mainw] game start failed:" << QString::fromStdString(request.program) << "error" << result.error;
    return result.ok;
}

// Nothing here follows a link inside the game folder: an INI file is written
// only where its folders are real and it is no link itself, and a deletion
// takes a link itself, never what it points at.
void mainw::prepareGameFolder(const QString &gameFolder, qint8 game)
{
    // A missing game folder leaves everything as it is.
    if (GameFolder::kind(gameFolder) == GameFolder::Kind::Missing)
        return;
    const GameFolder folder(gameFolder);
    const auto writable = [&folder](const QString &ini) {
        // The parent folder is found by cutting at the last '/'. Example:
        // ".../modloader/.data/config.ini" gives ".../modloader/.data". isSafe runs first, and &&
        // stops there, so an unsafe path gets no folders made.
        const bool ok = folder.isSafe(ini) && folder.makeFolders(ini.left(ini.lastIndexOf(QLatin1Char('/'))));
        if (!ok)
            qDebug() << "[mainw] not written, a link or file in the way:" << ini;
        return ok;
    };
    const QString profile = gameFolder + QStringLiteral("/modloader/modloader.ini");
    // The Default profile is selected with no parents and no global ignore or exclude. custom is
    // ignored only while simple textures are on, customveh is never ignored, and both get priority
    // 1.
    if (writable(profile)) {
        QSettings ini(profile, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Folder.Config"));
        ini.setValue(QStringLiteral("Profile"), QStringLiteral("Default"));
        ini.endGroup();
        ini.beginGroup(QStringLiteral("Profiles.Default.Config"));
        ini.setValue(QStringLiteral("IgnoreAllMods"), false);
        ini.setValue(QStringLiteral("ExcludeAllMods"), false);
        ini.setValue(QStringLiteral("Parents"), QStringLiteral("$None"));
        ini.endGroup();
        ini.beginGroup(QStringLiteral("Profiles.Default.IgnoreMods"));
        if (m_gameManager->m_config.simple_textures[game])
            ini.setValue(QStringLiteral("custom"), 1);
        else
            ini.remove(QStringLiteral("custom"));
        ini.remove(QStringLiteral("customveh"));
        ini.endGroup();
        ini.beginGroup(QStringLiteral("Profiles.Default.Priority"));
        ini.setValue(QStringLiteral("custom"), 1);
        ini.setValue(QStringLiteral("customveh"), 1);
        ini.endGroup();
    }

    const QString config = gameFolder + QStringLiteral("/modloader/.data/config.ini");
    if (writable(config)) {
        QSettings ini(config, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Config"));
        // Each key is written back with its current value, or with this default when it is
        // missing. So only absent keys change. Example: a stored MaxLogSize of 1000 stays 1000.
        const std::pair<const char *, QVariant> defaults[] = {
            {"AutoRefresh", true},        {"EnableLog", false},    {"EnableMenu", false}, {"EnablePlugins", true},
            {"ImmediateFlushLog", false}, {"MaxLogSize", 5242880}, {"RefreshKey", 113}};
        for (const auto &[key, value] : defaults) {
            const QString name = QString::fromLatin1(key);
            ini.setValue(name, ini.value(name, value));
        }
        ini.endGroup();
        // sync() writes the file now rather than when ini is destroyed.
        ini.sync();
    }

    // The shared list is copied so that the extra Tundra entry never reaches it.
    QStringList files = removedFiles();
    if (game == tundraProject)
        files << QStringLiteral("interface.asi");
    for (const QString &file : qAsConst(files))
        folder.removeFile(gameFolder + QLatin1Char('/') + file);
    // Files go through removeFile and the snow folders through remove.
    for (const QString &snow : snowFolders())
        folder.remove(gameFolder + QLatin1Char('/') + snow);
}
