#pragma once

#include "Project.h"
#include "platform.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <memory>
#include <string>

class QSettings;
class SettingsCopy;

// The launcher's settings and shared run-time state, the password scrambler
// and the game start. One object, owned by the main window, used in the GUI
// thread only; the pages read and write its members directly.
class GameManager
{
public:
    using Bytes = std::array<qint8, Project::count>;
    using Strings = std::array<QString, Project::count>;

    // That text field of every project's services table.
    static Strings projectTexts(const char *const Project::Services::*field);
    // The same value for every project.
    static constexpr Bytes same(qint8 value)
    {
        Bytes bytes{};
        for (qint8 &b : bytes)
            b = value;
        return bytes;
    }

    // Per-project values, indexed by project; the texts come from the
    // services table, the flags and numbers start alike for every project.
    struct ConfigInfo
    {
        Bytes news_index = same(-1); // run-time only
        Bytes checked = same(0);     // run-time only: folder verified during this run
        Bytes widescreen_fix = same(0);
        Bytes simple_textures = same(0);
        Bytes preload_objs = same(1);
        Bytes graphic = same(0);
        Bytes unsleep_enable = same(0);
        Bytes safe_mode = same(0);
        Bytes windowed_mode = same(0);
        Bytes season = same(1);
        Bytes last_serverid = same(0);
        Bytes game_memory = same(3); // index into m_memory
        Strings account_password;
        Strings game_path = projectTexts(&Project::Services::gamePath);
        Strings account_name = projectTexts(&Project::Services::accountName);
    };

    // Loads the settings file of the working folder and creates the game folders.
    GameManager();
    // Saves the settings file.
    ~GameManager();
    GameManager(const GameManager &) = delete;
    GameManager &operator=(const GameManager &) = delete;

    void loadOrSave(bool load);
    void readStrings(const QString &key, Strings &field);
    void readBytes(const QString &key, Bytes &field);
    void writeStrings(const QString &key, const Strings &field);
    void writeBytes(const QString &key, const Bytes &field);

    // The file keeps the values of a text key, one per project, as one list separated by
    // ",": a value that holds one splits it, and the key reads as its defaults.
    static bool fitsStoredList(const QString &value);

    // A stored game folder is usable only when it names a folder strictly
    // inside the working folder: "/" followed by one or more names, none of
    // them empty, "." or "..", and no "\" or ":" anywhere.
    static bool isGameFolderValid(const QString &gamePath);

    // Machine key and password scrambling.
    static quint32 diskSerial(QByteArray &serial);
    static QByteArray machineKey();
    QByteArray scramble(const QString &text) const;
    QString unscramble(const QByteArray &data) const;

    // Game start of the project; false (and a log line) when nothing was started.
    bool launch(int project, const QHostAddress &address, quint16 port, const QString &nickname,
                const QString &password);
    // Only a password longer than 5 characters goes on the command line.
    static bool passwordOnCommandLine(const QString &password);
    // The nickname and the password go on the command line unquoted: a
    // blank, a quote or a control character would add arguments of its own.
    static bool breaksCommandLine(const QString &text);
    // The game's command line, without the executable.
    static QString commandLine(int project, const ConfigInfo &config, const QHostAddress &address, quint16 port,
                               qint32 memoryMb, const QString &nickname, const QString &password);
    // The executable that launch starts from that folder.
    static QString gameExecutable(const QString &gameFolder);
    // Starts a program from a game folder, never with the launcher's elevated
    // rights: when the rights of the user who asked for the elevation cannot
    // be had, nothing starts and the reason is logged.
    static platform::StartResult startFromGameFolder(platform::StartRequest request);
    // Another running process with exactly that executable name, or 0.
    static quint32 findProcess(const std::wstring &exeName);
    // Empties the GameUX "Games" value when its key exists.
    static bool fixGameUx();
    // Extracts folder + "/" + fileName over folder, skipping every entry that
    // would leave it, every link and every file entry where a folder stands;
    // an archive over the bounds of ArchiveReader is not unpacked at all.
    static void unzip(const QString &folder, const QString &fileName);

    ConfigInfo m_config;
    QString m_iniPath = QStringLiteral("/QQ6zIxDCb5E5hLZRXZ9N7.ini");
    bool m_lock = false;
    qint8 game_id = Project::none;
    qint8 m_page = -1;
    QByteArray m_key;
    const std::array<qint32, 4> m_memory{1024, 2048, 3072, 4096};

private:
    QString settingsPath() const;
    // The key's stored list when it splits into exactly one part per
    // project, else `defaults`.
    QStringList readList(const QString &key, QSettings &settings, const QStringList &defaults);
    // The private copy of the settings file while loadOrSave runs.
    std::unique_ptr<SettingsCopy> m_copy;
    void bringIntoRange();
    int memoryIndexForStart(int project);
};
