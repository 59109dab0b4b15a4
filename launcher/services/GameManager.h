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
    // The switches' initial values, keys and uses are in GameSwitches.
    struct ConfigInfo
    {
        ConfigInfo();
        Bytes news_index = same(-1); // run-time only
        Bytes checked = same(0);     // run-time only: folder verified during this run
        Bytes widescreen_fix{};      // the switches
        Bytes simple_textures{};
        Bytes preload_objs{};
        Bytes graphic{};
        Bytes unsleep_enable{};
        Bytes safe_mode{};
        Bytes windowed_mode{};
        Bytes season{};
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
    // The key's stored list when it splits into exactly one part per
    // project, else the defaults, as texts.
    QStringList stringList(const QString &key, QSettings &settings, const Strings &defaults);
    QStringList byteList(const QString &key, QSettings &settings, const Bytes &defaults);

    // The file keeps the values of a text key, one per project, as one list separated by
    // ",": a value that holds one splits it, and the key reads as its defaults.
    static bool fitsStoredList(const QString &value);

    // Machine key and password scrambling.
    static quint32 diskSerial(QByteArray &serial);
    static QByteArray machineKey();
    QByteArray scramble(const QString &text) const;
    QString unscramble(const QByteArray &data) const;

    // Game start of the project; false (and a log line) when nothing was started.
    bool launch(int project, const QHostAddress &address, quint16 port, const QString &nickname,
                const QString &password);
    // Another running process with exactly that executable name, or 0.
    static quint32 findProcess(const std::wstring &exeName);
    // launch, fixGameUx and unzip are done by GameStart.
    static bool fixGameUx();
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
    QStringList readList(const QString &key, QSettings &settings, const QStringList &defaults);
    // The private copy of the settings file while loadOrSave runs.
    std::unique_ptr<SettingsCopy> m_copy;
    void bringIntoRange();
};
