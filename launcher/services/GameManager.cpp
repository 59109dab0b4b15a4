#include "GameManager.h"

#include "GameFolder.h"
#include "GamePath.h"
#include "GameStart.h"
#include "HostSettings.h"
#include "SettingsCopy.h"
#include "platform.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QScopeGuard>
#include <QSettings>

#include <optional>
#include <vector>

namespace {

const QString passwordKey = QStringLiteral("account_password");
const QString settingsGroup = QStringLiteral("program");

QStringList toList(const GameManager::Strings &field)
{
    return QStringList(field.begin(), field.end());
}

QStringList bytesAsText(const GameManager::Bytes &field)
{
    QStringList list;
    for (qint8 value : field)
        list << QString::number(value);
    return list;
}

} // namespace

GameManager::GameManager()
{
    m_key = machineKey();
    loadOrSave(true);
}

GameManager::~GameManager()
{
    loadOrSave(false);
}

QString GameManager::settingsPath() const
{
    return m_copy ? m_copy->path() : QString();
}

void GameManager::loadOrSave(bool load)
{
    // The switches' keys and the two other numbers; the file holds its keys
    // sorted, whatever the order they are written in.
    struct ByteKey
    {
        const char *key;
        Bytes ConfigInfo::*field;
    };
    std::vector<ByteKey> byteKeys;
    for (const GameSwitches::Switch &s : GameSwitches::table)
        byteKeys.push_back({s.key, s.field});
    byteKeys.push_back({"last_serverid", &ConfigInfo::last_serverid});
    byteKeys.push_back({"game_memory", &ConfigInfo::game_memory});
    const QString gamePathKey = QStringLiteral("game_path");
    const QString nameKey = QStringLiteral("account_name");
    ConfigInfo &c = m_config;
    // Every settings object below works on one private copy of the file,
    // which a save writes back once, whole.
    const GameFolder launcherFolder(GamePath::workingFolder());
    const QString iniFile = launcherFolder.root() + m_iniPath;
    m_copy = std::make_unique<SettingsCopy>(launcherFolder, iniFile);
    const auto done = qScopeGuard([this] { m_copy.reset(); });

    if (load) {
        for (const ByteKey &k : byteKeys)
            readBytes(QLatin1String(k.key), c.*k.field);
        readStrings(gamePathKey, c.game_path);
        readStrings(passwordKey, c.account_password);
        readStrings(nameKey, c.account_name);
        {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.beginGroup(settingsGroup);
            game_id = static_cast<qint8>(settings.value(QStringLiteral("game_id"), int(game_id)).toInt());
            settings.endGroup();
        }
        bringIntoRange();
        for (const QString &path : c.game_path) {
            // A game folder that is a link stays one: it may lead to another drive.
            const QString folder = GamePath::full(path);
            if (launcherFolder.entry(folder).kind == GameFolder::Kind::Missing && !launcherFolder.makeFolders(folder))
                qWarning() << "[gamemanager] game folder not made:" << folder;
        }
        return;
    }

    for (const ByteKey &k : byteKeys)
        writeBytes(QLatin1String(k.key), c.*k.field);
    writeStrings(passwordKey, c.account_password);
    writeStrings(gamePathKey, c.game_path);
    writeStrings(nameKey, c.account_name);
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(settingsGroup);
        settings.setValue(QStringLiteral("game_id"), int(game_id));
        settings.remove(QStringLiteral("account_passwd"));
        settings.endGroup();
    }
    // A link planted at the file's name goes itself; the new file is renamed into its place.
    if (launcherFolder.entry(iniFile).kind == GameFolder::Kind::Link)
        launcherFolder.removeFile(iniFile);
    if (!m_copy->commit())
        qWarning() << "[gamemanager] settings not saved:" << iniFile;
}

// Every page indexes with these values and later deletions act on the game
// folder, so what the file holds is brought back to something usable.
void GameManager::bringIntoRange()
{
    if (!Project::isValid(game_id))
        game_id = Project::none;
    for (int p = 0; p < Project::count; ++p) {
        m_config.game_memory[p] = GameConfig::memoryIndex(m_config.game_memory[p]);
        if (!GamePath::isValid(m_config.game_path[p]))
            m_config.game_path[p] = GameConfig::initialConfig().game_path[p];
    }
}

bool GameManager::fitsStoredList(const QString &value)
{
    return !value.contains(QLatin1Char(','));
}

// One read of the key for all its entries; an unreadable password list is
// still told once per entry, as the log has always had it.
void GameManager::readStrings(const QString &key, Strings &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(settingsGroup);
    const QStringList parts = readList(key, settings, toList(field), Project::count);
    for (int i = 0; i < Project::count; ++i)
        field[i] = parts.at(i);
    settings.endGroup();
}

void GameManager::readBytes(const QString &key, Bytes &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(settingsGroup);
    const QStringList parts = readList(key, settings, bytesAsText(field), Project::count);
    for (int i = 0; i < Project::count; ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 10);
        field[i] = static_cast<qint8>(ok ? value : 0);
    }
    settings.endGroup();
}

void GameManager::writeStrings(const QString &key, const Strings &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(settingsGroup);
    if (key == passwordKey)
        settings.setValue(key, scramble(toList(field).join(QLatin1Char('\t'))));
    else
        settings.setValue(key, toList(field).join(QLatin1Char(',')));
    settings.endGroup();
}

void GameManager::writeBytes(const QString &key, const Bytes &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(settingsGroup);
    settings.setValue(key, bytesAsText(field).join(QLatin1Char(',')));
    settings.endGroup();
}

QStringList GameManager::stringList(const QString &key, QSettings &settings, const Strings &defaults)
{
    return readList(key, settings, toList(defaults));
}

QStringList GameManager::byteList(const QString &key, QSettings &settings, const Bytes &defaults)
{
    return readList(key, settings, bytesAsText(defaults));
}

// A value holding its separator splits into more parts and a list cut short
// into fewer; neither tells which part belongs to which project, so the whole
// key takes its defaults rather than handing one project's folder or
// password to another.
QStringList GameManager::readList(const QString &key, QSettings &settings, const QStringList &defaults,
                                  int failureLines)
{
    const bool password = key == passwordKey;
    const QChar separator = password ? QLatin1Char('\t') : QLatin1Char(',');
    const QString text = password ? unscramble(settings.value(key, scramble(defaults.join(separator))).toByteArray())
                                  : settings.value(key, defaults.join(separator)).toString();
    const QStringList parts = text.split(separator);
    if (parts.size() == Project::count)
        return parts;
    for (int i = 0; password && i < failureLines; ++i)
        qDebug("Failed to read passwords array");
    return defaults;
}

quint32 GameManager::diskSerial(QByteArray &serial)
{
    std::string text = serial.toStdString();
    const quint32 status = platform::diskSerial(text);
    if (status == 0)
        serial = QByteArray::fromStdString(text);
    return status;
}

QByteArray GameManager::machineKey()
{
    QByteArray text;
    if (diskSerial(text) != 0) {
        const quint32 volumeC = platform::volumeSerial("C:\\");
        const quint32 volumeCurrent = platform::volumeSerial(std::string());
        // The second volume only tells whether the machine has serial numbers at all.
        if (volumeC != 0 || volumeCurrent != 0)
            text = QStringLiteral("%1").arg(volumeC, 8, 16, QLatin1Char('0')).toUpper().toLatin1();
    }
    const QByteArray fallback = HostSettings::get().fallbackKey();
    if (text.isEmpty() || text == fallback)
        return fallback;
    QByteArray key;
    for (char byte : QCryptographicHash::hash(text, QCryptographicHash::Sha256))
        key += QByteArray::number(static_cast<int>(static_cast<qint8>(byte)));
    return key;
}

QByteArray GameManager::scramble(const QString &text) const
{
    QByteArray out(text.size(), '\0');
    const int k = m_key.size();
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode() > 0xFF ? 0 : text.at(i).unicode();
        out[i] = static_cast<char>(c ^ (k ? static_cast<uchar>(m_key.at(i % k)) : 0));
    }
    return out;
}

QString GameManager::unscramble(const QByteArray &data) const
{
    QString out(data.size(), QChar());
    const int k = m_key.size();
    for (int i = 0; i < data.size(); ++i) {
        const uchar key = k ? static_cast<uchar>(m_key.at(i % k)) : 0;
        out[i] = QChar(static_cast<ushort>(static_cast<uchar>(data.at(i)) ^ key));
    }
    return out;
}

bool GameManager::launch(int project, const QHostAddress &address, quint16 port, const QString &nickname,
                         const QString &password)
{
    const std::optional<GameStart::Launch> planned =
        GameStart::launchFor(m_config, project, address, port, nickname, password);
    return planned && GameStart::launch(*planned);
}

bool GameManager::fixGameUx()
{
    return GameStart::fixGameUx();
}

void GameManager::unzip(const QString &folder, const QString &fileName)
{
    GameStart::unzip(folder, fileName);
}

quint32 GameManager::findProcess(const std::wstring &exeName)
{
    const std::vector<platform::ProcessEntry> found =
        platform::findProcesses(QString::fromStdWString(exeName).toStdString());
    return found.empty() ? 0 : found.front().pid;
}
