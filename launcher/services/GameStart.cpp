/*
 * Starts a project's game. start() first checks the name, port and password. For RAGE-MP it writes
 * the registry values and runs updater.exe. For San Andreas it ends leftovers, sets the GameUX
 * value, plans the start with launchOf (folder, memory size, command line), prepares the folder
 * and calls launch. launch unpacks frontend.zip, picks the executable, checks that it lies inside
 * the real game folder and starts it suspended as the invoking user through startFromGameFolder.
 * unzip writes archive entries only inside the game folder, through GameFolder.
 */
#include "GameStart.h"

#include "ArchiveReader.h"
#include "GameFolder.h"
#include "GamePath.h"
#include "GamePreparation.h"
#include "Project.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The project's game folder as a full path; empty (and the log line) when
// the stored one is refused.
QString gameFolderOf(const GameConfig::ConfigInfo &config, int project)
{
    // GamePath::full is empty for any stored form isValid refuses, e.g. "games" without the
    // leading "/" or "/../x".
    const QString folder = GamePath::full(config.game_path[project]);
    if (folder.isEmpty())
        qDebug() << "[gamemanager] game folder refused:" << config.game_path[project];
    return folder;
}

// The GTA V client reads the server and the player's name from the registry;
// updater.exe in the game folder starts the game. False (and a log line) when
// the updater was not started.
bool startRageMultiplayer(const GameConfig::ConfigInfo &config, qint8 game, const QString &address, quint16 port)
{
    // The launch and launch2 pairs get the same server and port, under the current user's hive.
    // They are written before the folder is checked, so they stay even when the start fails.
    const std::string key = "Software\\RAGE-MP";
    const std::string ip = address.toStdString();
    const std::string portText = std::to_string(port);
    const auto hive = platform::Hive::CurrentUser;
    platform::registrySetString(hive, key, "launch.ip", ip);
    platform::registrySetString(hive, key, "launch.port", portText);
    platform::registrySetString(hive, key, "launch2.ip", ip);
    platform::registrySetString(hive, key, "launch2.port", portText);
    platform::registrySetString(hive, key, "player_name", config.account_name[game].toStdString());

    const QString gameFolder = gameFolderOf(config, game);
    if (gameFolder.isEmpty())
        return false;
    platform::StartRequest request;
    request.program = QDir::toNativeSeparators(gameFolder + QStringLiteral("/updater.exe")).toStdString();
    request.workDir = QDir::toNativeSeparators(gameFolder).toStdString();
    // Started suspended, as the San Andreas executable is, and through startFromGameFolder, so it
    // runs as the invoking user.
    request.suspended = true;
    const platform::StartResult result = GameStart::startFromGameFolder(request);
    if (!result.ok)
        qDebug() << "[gamemanager] game start failed:" << QString::fromStdString(request.program) << "error"
                 << result.error;
    return result.ok;
}

// The memory size in MB for this start; on machines with little memory a
// smaller size is stored for the next start.
qint32 memoryForStart(qint8 &stored)
{
    // memoryIndex first brings the stored index into range, and the size for this start is read at
    // that index.
    stored = GameConfig::memoryIndex(stored);
    const int index = stored;
    const std::optional<std::uint64_t> total = platform::totalPhysicalMemory();
    if (!total)
        return GameConfig::memorySizes[index];
    // With at most 2147483647 bytes of memory the first size is used and the stored index is not
    // lowered.
    if (*total <= 2147483647ULL)
        return GameConfig::memorySizes[0];
    // Spare MB is the total minus 1024. Example: 3 GiB gives 3072 - 1024 = 2048; if the current
    // size is 2048 or more, the stored index becomes 2048 / 1024 = 2. Above 4095 spare it becomes
    // 3. This start still uses the current index's size.
    const qint64 spare = static_cast<qint64>(*total / 1048576) - 1024;
    if (GameConfig::memorySizes[index] >= spare)
        stored = static_cast<qint8>(spare <= 4095 ? spare / 1024 : 3);
    return GameConfig::memorySizes[index];
}

// The command line of a valid project: the template, then place by place
// the password at its own and each set switch at its.
QString composeLine(const Project::Services &services, int project, const GameConfig::ConfigInfo &config,
                    const QHostAddress &address, quint16 port, qint32 memoryMb, const QString &nickname,
                    const QString &password)
{
    // The nickname goes in unquoted; start refuses names that breaksCommandLine flags before this
    // line is built.
    QString line = QStringLiteral("%1 -c -h %2 -p %3 -mem %4 -n %5")
                       .arg(QLatin1String(services.commandSwitch), address.toString(), QString::number(port),
                            QString::number(memoryMb), nickname);
    // Places run from 1 to linePlaces(), so the output follows place order, not table order;
    // switches at the same place keep their table order.
    for (int place = 1; place <= GameSwitches::linePlaces(); ++place) {
        // Only a password long enough for passwordOnCommandLine is added; a shorter one leaves no
        // -x at all.
        if (place == GameSwitches::passwordPlace && GameStart::passwordOnCommandLine(password))
            line += QLatin1String(" -x ") + password;
        for (const GameSwitches::Switch &s : GameSwitches::table) {
            // A switch is skipped when its config field is 0 for this project, or when it names an
            // onlyWhen service flag that is false.
            if (s.linePlace != place || (config.*s.field)[project] == 0 || (s.onlyWhen && !(services.*s.onlyWhen)))
                continue;
            // A switch with projectText takes the project's own text; otherwise it takes its fixed
            // lineText.
            line += QLatin1String(s.projectText ? services.*s.projectText : s.lineText);
        }
    }
    return line;
}

// The start of a valid project whose services are these.
std::optional<GameStart::Launch> launchOf(const Project::Services &services, GameConfig::ConfigInfo &config,
                                          int project, const QHostAddress &address, quint16 port,
                                          const QString &nickname, const QString &password)
{
    GameStart::Launch planned;
    // The folder is checked first, so a refused folder leaves the stored memory index unchanged.
    planned.gameFolder = gameFolderOf(config, project);
    if (planned.gameFolder.isEmpty())
        return std::nullopt;
    // memoryForStart can lower the stored index in config for the next start.
    const qint32 memory = memoryForStart(config.game_memory[project]);
    planned.commandLine = composeLine(services, project, config, address, port, memory, nickname, password);
    return planned;
}

} // namespace

namespace GameStart {

bool nicknameRefused(qint8 game, const QString &nickname)
{
    // Only San Andreas projects put the name on the command line, so other projects accept any
    // name here.
    return Project::isValid(game) && Project::services(game).sanAndreas && breaksCommandLine(nickname);
}

bool passwordRefused(const QString &password)
{
    // A password too short for the command line is never refused.
    return passwordOnCommandLine(password) && breaksCommandLine(password);
}

Outcome start(GameConfig::ConfigInfo &config, qint8 game, const QString &nickname, const QString &address, quint16 port)
{
    // Checked before the project kind, so both clients need a name and a nonzero port.
    if (nickname.isEmpty() || port == 0)
        return Outcome::NameOrServerMissing;
    const Project::Services &services = Project::services(game);
    if (!services.sanAndreas)
        return startRageMultiplayer(config, game, address, port) ? Outcome::Started : Outcome::Failed;

    const QString &password = config.account_password[game];
    // The name is checked before the password, so a start where both would break the line reports
    // NameRefused.
    if (breaksCommandLine(nickname))
        return Outcome::NameRefused;
    if (passwordRefused(password))
        return Outcome::PasswordRefused;

    // Leftovers are ended and GameUX is set before planning. The folder is prepared only once a
    // plan exists, so a refused folder stops before any deletion.
    GamePreparation::endLeftovers();
    fixGameUx();
    const std::optional<Launch> planned =
        launchOf(services, config, game, QHostAddress(address), port, nickname, password);
    if (!planned)
        return Outcome::Failed;
    GamePreparation::prepareGameFolder(planned->gameFolder, game, config.simple_textures[game] != 0);
    return launch(*planned) ? Outcome::Started : Outcome::Failed;
}

std::optional<Launch> launchFor(GameConfig::ConfigInfo &config, int project, const QHostAddress &address, quint16 port,
                                const QString &nickname, const QString &password)
{
    // An invalid project only logs and returns nothing; config is not touched.
    if (!Project::isValid(project)) {
        qDebug() << "[gamemanager] game start without a project:" << project;
        return std::nullopt;
    }
    return launchOf(Project::services(project), config, project, address, port, nickname, password);
}

bool launch(const Launch &planned)
{
    const QString &gameFolder = planned.gameFolder;
    const QString executable = gameExecutable(gameFolder);
    QString workDir = gameFolder;
    // A trailing separator is added to the working folder unless one is already there.
    if (!workDir.endsWith(QLatin1Char('/')) && !workDir.endsWith(QLatin1Char('\\')))
        workDir += QLatin1Char('/');

    // frontend.zip is unpacked before the executable is checked; an archive that cannot be opened
    // is skipped without a log line.
    unzip(gameFolder, QStringLiteral("frontend.zip"));

    // A link in the game folder must not start a program that lives elsewhere.
    const QFileInfo exeInfo(executable);
    const QString realFolder = QFileInfo(gameFolder).canonicalFilePath();
    const QString realExe = exeInfo.canonicalFilePath();
    // canonicalFilePath resolves links and is empty for a missing path. A missing folder, a
    // non-file, or an executable whose real path lies outside the real folder each stop the start
    // here.
    if (!exeInfo.isFile() || realFolder.isEmpty() || !realExe.startsWith(realFolder + QLatin1Char('/'))) {
        qDebug() << "[gamemanager] game executable missing or outside the game folder:" << executable;
        return false;
    }

    platform::StartRequest request;
    request.program = executable.toStdString();
    request.commandLine = planned.commandLine.toStdString();
    request.workDir = workDir.toStdString();
    request.suspended = true;
    const platform::StartResult result = startFromGameFolder(request);
    if (!result.ok) {
        qDebug() << "[gamemanager] game start failed:" << executable << "error" << result.error;
        return false;
    }
    return true;
}

bool passwordOnCommandLine(const QString &password)
{
    // Six characters or more: "12345" stays off the line, "123456" goes on it.
    return password.size() > 5;
}

bool breaksCommandLine(const QString &text)
{
    for (const QChar c : text) {
        // Values are joined unquoted with spaces, so any whitespace, a double quote or a control
        // character would split or break an argument.
        if (c.isSpace() || c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

QString commandLine(int project, const GameConfig::ConfigInfo &config, const QHostAddress &address, quint16 port,
                    qint32 memoryMb, const QString &nickname, const QString &password)
{
    if (!Project::isValid(project))
        return QString();
    return composeLine(Project::services(project), project, config, address, port, memoryMb, nickname, password);
}

QString gameExecutable(const QString &gameFolder)
{
    // The first of these three that exists wins. Otherwise gta_sa.exe is returned even when it is
    // missing, and launch then refuses it.
    for (const char *name : {"/gta-sa.exe", "/enb.exe", "/gtasa.exe"}) {
        const QString path = gameFolder + QLatin1String(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return gameFolder + QLatin1String("/gta_sa.exe");
}

platform::StartResult startFromGameFolder(platform::StartRequest request)
{
    // Forced on for every start made through here, whatever the caller set.
    request.asInvokingUser = true;
    const platform::StartResult result = platform::startProcess(request);
    if (result.noUserRights)
        qDebug() << "[gamemanager] not started: the rights of the user who asked for the elevation could not be had,"
                 << "error" << result.error;
    return result;
}

bool fixGameUx()
{
    // Targets the Games value under the GameUX ServiceLocation key in the classes-root hive,
    // through a call meant to set it empty only where that key exists; the call's result is
    // returned.
    return platform::registrySetEmptyIfKeyExists(
        platform::Hive::ClassesRoot, "Local Settings\\Software\\Microsoft\\Windows\\GameUX\\ServiceLocation", "Games");
}

void unzip(const QString &folder, const QString &fileName)
{
    const QString archive = folder + QLatin1Char('/') + fileName;
    // Only a regular file of the game folder, never one reached through a link.
    const GameFolder base(folder);
    QFile file;
    // Returns without a log line when openForReading refuses the archive, for instance when it is
    // absent.
    if (!base.openForReading(archive, file))
        return;
    ArchiveReader reader(file);
    // The whole directory is checked before any entry is written, so a refused archive writes
    // nothing.
    switch (reader.readDirectory()) {
    case ArchiveReader::Directory::Read:
        break;
    case ArchiveReader::Directory::NotReadable:
        qDebug() << "[gamemanager] archive not readable:" << archive;
        return;
    case ArchiveReader::Directory::TooManyEntries:
        qDebug() << "[gamemanager] archive refused, too many entries:" << archive << reader.declaredCount();
        return;
    case ArchiveReader::Directory::TooLarge:
        qDebug() << "[gamemanager] archive refused, too large in total:" << archive << reader.declaredTotal();
        return;
    case ArchiveReader::Directory::Overlapping:
        qDebug() << "[gamemanager] archive refused, entries overlap:" << archive;
        return;
    case ArchiveReader::Directory::NameTooLong:
        qDebug() << "[gamemanager] archive refused, a name too long:" << archive << reader.longestName();
        return;
    case ArchiveReader::Directory::TooDeep:
        qDebug() << "[gamemanager] archive refused, a name too deep:" << archive << reader.deepest();
        return;
    case ArchiveReader::Directory::TooManyFolders:
        qDebug() << "[gamemanager] archive refused, too many folders:" << archive << reader.declaredFolders();
        return;
    }
    // In the archive's order, so that of two entries with one name the later wins.
    for (const ArchiveReader::Entry &entry : reader.entries()) {
        // Backslashes become "/" and a folder entry loses its trailing slash, e.g. the folder
        // entry "a\b\" becomes "a/b".
        QString path = entry.name;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (entry.isDir && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        // Entries with bad names, links, encrypted entries and paths GameFolder does not allow are
        // each skipped; the other entries still unpack.
        if (!entry.nameOk || entry.isLink || entry.encrypted || !GameFolder::isRelativePathAllowed(path)) {
            qDebug() << "[gamemanager] archive entry skipped:" << entry.name;
            continue;
        }
        const QString target = base.root() + QLatin1Char('/') + path;
        if (entry.isDir) {
            if (!base.makeFolders(target))
                qDebug() << "[gamemanager] archive entry not written:" << path;
            continue;
        }
        // The size is checked before the content is read, so an oversized entry is never read.
        if (entry.isTooLarge()) {
            qDebug() << "[gamemanager] archive entry too large:" << entry.name << entry.size;
            continue;
        }
        // The overwrite is of files: a folder of the game stays with what it holds.
        if (base.entry(target).kind == GameFolder::Kind::Folder) {
            qDebug() << "[gamemanager] archive entry skipped, a folder stands there:" << path;
            continue;
        }
        const std::optional<QByteArray> data = reader.content(entry);
        if (!data) {
            qDebug() << "[gamemanager] archive entry damaged:" << entry.name;
            continue;
        }
        // Parent folders are made only for entries below a subfolder. For a file directly in the
        // root, target's last slash sits at root().size(), so no folder is made.
        const int slash = target.lastIndexOf(QLatin1Char('/'));
        if (!base.isSafe(target) || (slash > base.root().size() && !base.makeFolders(target.left(slash))) ||
            !base.writeFile(target, *data, true))
            qDebug() << "[gamemanager] archive entry not written:" << path;
    }
}

} // namespace GameStart
