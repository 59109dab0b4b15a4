#pragma once

#include "GameConfig.h"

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

// The launcher's settings and shared run-time state and the password
// scrambler: it loads and saves every project's values (GameConfig) and
// keeps them for the pages, which read and write its members directly.
// One object, owned by the main window, used in the GUI thread only.
class GameManager
{
public:
    using Bytes = GameConfig::Bytes;
    using Strings = GameConfig::Strings;
    using ConfigInfo = GameConfig::ConfigInfo;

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

    // An entry point kept by its name: the San Andreas start of the project
    // with the store's values, worked out by GameStart::launchFor and started
    // by GameStart::launch; false (and a log line) when nothing was started.
    bool launch(int project, const QHostAddress &address, quint16 port, const QString &nickname,
                const QString &password);
    // An entry point kept by its name: another running process with exactly
    // that executable name, or 0; another is what platform::findProcesses
    // lists (never the launcher itself), as for the leftover step.
    static quint32 findProcess(const std::wstring &exeName);
    // An entry point kept by its name for GameStart::fixGameUx.
    static bool fixGameUx();
    // An entry point kept by its name for GameStart::unzip.
    static void unzip(const QString &folder, const QString &fileName);

    ConfigInfo m_config;
    QString m_iniPath = QStringLiteral("/QQ6zIxDCb5E5hLZRXZ9N7.ini");
    bool m_lock = false;
    qint8 game_id = Project::none;
    qint8 m_page = -1;
    QByteArray m_key;
    const std::array<qint32, 4> m_memory = GameConfig::memorySizes;

private:
    QString settingsPath() const;
    // The stored list, or the defaults with the line "Failed to read passwords
    // array" for the passwords, logged failureLines times.
    QStringList readList(const QString &key, QSettings &settings, const QStringList &defaults, int failureLines = 1);
    // The private copy of the settings file while loadOrSave runs.
    std::unique_ptr<SettingsCopy> m_copy;
    void bringIntoRange();
};
