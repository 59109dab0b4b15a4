/*
 * Carries out what a San Andreas start does before the game runs, and decides how much a folder
 * check may clean up. Leftover processes are looked up by name and ended one per round. The game
 * folder is opened through GameFolder: the two mod-loader INI files are read, changed through
 * IniText and written back only when needed, and then the listed files and snow folders are
 * deleted. The name and path lists are built once, on first use.
 */
#include "GamePreparation.h"

#include "GameFolder.h"
#include "IniText.h"
#include "Project.h"
#include "platform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <functional>
#include <optional>
#include <utility>

namespace GamePreparation {

namespace {

// A leftover process that will not go is given up after this many rounds.
constexpr int endRounds = 8;
// How long, in milliseconds, a round waits for an ended process to go before the next lookup.
constexpr int endWaitMs = 2000;

const QStringList &commonRemovedFiles()
{
    // Built on the first call: 14 fixed names plus 17 wheel models, 31 paths in all, each relative
    // to the game folder.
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
        const struct
        {
            const char *kind;
            int count;
        } wheels[] = {{"gn", 5}, {"lr", 5}, {"or", 1}, {"sr", 6}};
        // Each kind gives models 1 to its count, e.g. wheel_gn1.dff to wheel_gn5.dff, but only
        // wheel_or1.dff for "or".
        for (const auto &wheel : wheels) {
            for (int i = 1; i <= wheel.count; ++i)
                list << QStringLiteral("modloader/custom/wheel_%1%2.dff").arg(QLatin1String(wheel.kind)).arg(i);
        }
        return list;
    }();
    return files;
}

// Selects the Default profile with no parents and no mods excluded. Simple textures put the custom
// mod on the ignore list; customveh is never ignored, and both get priority 1.
void writeProfile(IniText &ini, bool simpleTextures)
{
    ini.setValue(QStringLiteral("Folder.Config"), QStringLiteral("Profile"), "Default");
    const QString config = QStringLiteral("Profiles.Default.Config");
    ini.setValue(config, QStringLiteral("IgnoreAllMods"), "false");
    ini.setValue(config, QStringLiteral("ExcludeAllMods"), "false");
    ini.setValue(config, QStringLiteral("Parents"), "$None");
    const QString ignored = QStringLiteral("Profiles.Default.IgnoreMods");
    if (simpleTextures)
        ini.setValue(ignored, QStringLiteral("custom"), "1");
    else
        ini.remove(ignored, QStringLiteral("custom"));
    ini.remove(ignored, QStringLiteral("customveh"));
    const QString priority = QStringLiteral("Profiles.Default.Priority");
    ini.setValue(priority, QStringLiteral("custom"), "1");
    ini.setValue(priority, QStringLiteral("customveh"), "1");
}

// Existing values stay as they are; missing keys get their defaults.
void completeConfig(IniText &ini)
{
    const QString config = QStringLiteral("Config");
    const std::pair<const char *, const char *> defaults[] = {
        {"AutoRefresh", "true"},        {"EnableLog", "false"},    {"EnableMenu", "false"}, {"EnablePlugins", "true"},
        {"ImmediateFlushLog", "false"}, {"MaxLogSize", "5242880"}, {"RefreshKey", "113"}};
    for (const auto &[key, value] : defaults) {
        const QString name = QString::fromLatin1(key);
        // value_or keeps a value already in the file, so only a missing key takes its default.
        ini.setValue(config, name, ini.value(config, name).value_or(QByteArray(value)));
    }
}

// The file's bytes; empty when nothing readable stands there (it is then
// written anew), nothing when it is larger than any settings file.
std::optional<QByteArray> readIni(const GameFolder &folder, const QString &path)
{
    QFile file;
    if (!folder.openForReading(path, file))
        return QByteArray();
    // A byte more than the bound shows a larger file, whatever it says of its size.
    const QByteArray bytes = file.read(IniText::s_sizeLimit + 1);
    if (bytes.size() > IniText::s_sizeLimit)
        return std::nullopt;
    return bytes;
}

void endLeftoversNamed(const QString &name)
{
    const std::string exe = name.toStdString();
    // Each round ends at most one matching process and then looks again, so several leftovers of
    // one name take one round each, up to endRounds. The loop stops early when none is found or an
    // end fails.
    for (int round = 0; round < endRounds; ++round) {
        std::uint32_t pid = 0;
        for (const platform::ProcessEntry &entry : platform::findProcesses(exe)) {
            // The game runs as the player when the launcher is elevated:
            // that user's games are leftovers too, nobody else's are.
            if (entry.currentUser || entry.invokingUser) {
                pid = entry.pid;
                break;
            }
        }
        if (pid == 0)
            return;
        qDebug() << "Найден второй процесс " << name << " ID: " << pid;
        if (!platform::endProcess(pid))
            return;
        // The wait's result is not checked; a process still listed is simply found again in the
        // next round.
        platform::waitProcessGone(pid, endWaitMs);
    }
}

} // namespace

const QStringList &processNames()
{
    static const QStringList names = {QStringLiteral("gta_sa.exe"), QStringLiteral("gtasa.exe"),
                                      QStringLiteral("enb.exe"), QStringLiteral("gta-sa.exe"),
                                      QStringLiteral("cef_process.exe")};
    return names;
}

QStringList removedFiles(int project)
{
    // A valid project with an interface plugin adds that file at the end; any other project gets
    // only the common list.
    QStringList files = commonRemovedFiles();
    if (Project::isValid(project)) {
        if (const char *plugin = Project::services(project).interfacePlugin)
            files << QLatin1String(plugin);
    }
    return files;
}

const QStringList &snowFolders()
{
    static const QStringList folders = {QStringLiteral("core_game/snow_mode"), QStringLiteral("tundra/snow_mode"),
                                        QStringLiteral("modloader/snowmode"), QStringLiteral("modloader/custom")};
    return folders;
}

void endLeftovers()
{
    // Names are handled in processNames() order, each one finished before the next.
    for (const QString &name : processNames())
        endLeftoversNamed(name);
}

// An INI file is written only where its folders are real and it is no link
// itself, and a deletion takes a link itself, never what it points at.
void prepareGameFolder(const QString &gameFolder, int project, bool simpleTextures)
{
    // A missing folder is left alone, so nothing below it is created.
    if (GameFolder::kind(gameFolder) == GameFolder::Kind::Missing)
        return;
    const GameFolder folder(gameFolder);
    const auto edit = [&folder](const QString &ini, const std::function<void(IniText &)> &change) {
        // The INI's parent folders are created when absent. A link or file in the way stops only
        // this INI, not the rest of the preparation.
        if (!folder.isSafe(ini) || !folder.makeFolders(ini.left(ini.lastIndexOf(QLatin1Char('/'))))) {
            qDebug() << "[gamepreparation] not written, a link or file in the way:" << ini;
            return;
        }
        // An unreadable or absent file starts from empty text, so a fresh INI is written.
        const std::optional<QByteArray> before = readIni(folder, ini);
        if (!before) {
            qDebug() << "[gamepreparation] not written, larger than a settings file:" << ini << IniText::s_sizeLimit;
            return;
        }
        IniText text(*before);
        change(text);
        const QByteArray after = text.toBytes();
        // Written only when the text changed or no regular file stands there yet, so an INI that
        // is already correct stays untouched.
        if ((after != *before || folder.entry(ini).kind != GameFolder::Kind::File) && !folder.writeFile(ini, after))
            qDebug() << "[gamepreparation] not written, a link or file in the way:" << ini;
    };
    // modloader.ini gets the profile, then .data/config.ini gets its defaults; the second runs
    // even when the first is not written.
    edit(gameFolder + QStringLiteral("/modloader/modloader.ini"),
         [simpleTextures](IniText &ini) { writeProfile(ini, simpleTextures); });
    edit(gameFolder + QStringLiteral("/modloader/.data/config.ini"), completeConfig);

    // Deletions come after the INI writes; the return value of each deletion is ignored, so a
    // missing file does not stop the rest.
    for (const QString &file : removedFiles(project))
        folder.removeFile(gameFolder + QLatin1Char('/') + file);
    for (const QString &snow : snowFolders())
        folder.remove(gameFolder + QLatin1Char('/') + snow);
}

QStringList clientSettingsFolders()
{
    // Both paths can name the same folder; the second deletion then finds nothing.
    return {QDir::homePath() + QStringLiteral("/Documents/GTA San Andreas User Files"),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                QStringLiteral("/GTA San Andreas User Files")};
}

void removeClientSettings(int project)
{
    if (!Project::isValid(project))
        return;
    // A null name marks a project without a client settings file.
    const char *name = Project::services(project).clientSettings;
    if (!name)
        return;
    for (const QString &path : clientSettingsFolders()) {
        // Through the folder's handle: a link at the name goes itself, and a
        // read-only file loses that attribute only when it has no other name.
        const GameFolder folder(path);
        folder.removeFile(folder.root() + QLatin1Char('/') + QLatin1String(name));
    }
}

bool checkCleansUp(Check check, int project, qint8 safeMode)
{
    // The repair cleans up for any project, even an invalid one; the Play check needs a valid
    // project, San Andreas and a nonzero safe mode.
    if (check == Check::Repair)
        return true;
    return Project::isValid(project) && Project::services(project).sanAndreas && safeMode != 0;
}

} // namespace GamePreparation
