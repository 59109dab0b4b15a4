#include "GameManager.h"

#include "GameFolder.h"
#include "HostSettings.h"
#include "SettingsCopy.h"
#include "platform.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QVector>
#include <QtEndian>

#include <zlib.h>

#include <optional>

namespace {

const QString passwordKey = QStringLiteral("account_password");
const QString group = QStringLiteral("program");

const GameManager::ConfigInfo initialConfig;

QStringList toList(const GameManager::Strings &field)
{
    return QStringList(field.begin(), field.end());
}

QString joined(const GameManager::Strings &field, QChar separator)
{
    return toList(field).join(separator);
}

QStringList bytesAsText(const GameManager::Bytes &field)
{
    QStringList list;
    for (qint8 value : field)
        list << QString::number(value);
    return list;
}

// The front-end archive holds small pictures and texts; an entry that
// declares more than this (packed or unpacked) is skipped before anything of
// it is read or allocated, so a hostile archive cannot exhaust the 32-bit
// program's memory at every game start.
constexpr quint32 archiveEntryLimit = 32 * 1024 * 1024;

// One entry of the archive's central directory, as stored.
struct ArchiveEntry
{
    QString name;
    bool nameOk = false;
    bool isDir = false;
    bool isLink = false;
    bool encrypted = false;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 packedSize = 0;
    quint32 size = 0;
    quint32 headerOffset = 0;
};

// The toolkit's zip reader finds entries by name only (the first of two
// equal names wins, and it looks names up in another encoding than it
// reports them), and it tidies names ("../a" becomes "a"): the central
// directory is read here, so that every entry is taken by its position and
// its name as stored.
bool readDirectory(QFile &file, QVector<ArchiveEntry> &entries)
{
    constexpr int endRecordSize = 22;
    constexpr int centralHeaderSize = 46;
    const qint64 size = file.size();
    const qint64 tail = qMin<qint64>(size, endRecordSize + 65535);
    if (tail < endRecordSize || !file.seek(size - tail))
        return false;
    const QByteArray back = file.read(tail);
    int at = back.size() - endRecordSize;
    while (at >= 0 && qFromLittleEndian<quint32>(back.constData() + at) != 0x06054b50)
        --at;
    if (at < 0)
        return false;
    const char *end = back.constData() + at;
    const int count = qFromLittleEndian<quint16>(end + 10);
    if (!file.seek(qFromLittleEndian<quint32>(end + 16)))
        return false;
    for (int i = 0; i < count; ++i) {
        const QByteArray header = file.read(centralHeaderSize);
        if (header.size() < centralHeaderSize || qFromLittleEndian<quint32>(header.constData()) != 0x02014b50)
            return false;
        const char *h = header.constData();
        ArchiveEntry entry;
        const quint16 madeBy = qFromLittleEndian<quint16>(h + 4);
        const quint16 flags = qFromLittleEndian<quint16>(h + 8);
        entry.method = qFromLittleEndian<quint16>(h + 10);
        entry.crc = qFromLittleEndian<quint32>(h + 16);
        entry.packedSize = qFromLittleEndian<quint32>(h + 20);
        entry.size = qFromLittleEndian<quint32>(h + 24);
        const int nameLength = qFromLittleEndian<quint16>(h + 28);
        const int extraLength = qFromLittleEndian<quint16>(h + 30);
        const int commentLength = qFromLittleEndian<quint16>(h + 32);
        const quint32 attributes = qFromLittleEndian<quint32>(h + 38);
        entry.headerOffset = qFromLittleEndian<quint32>(h + 42);
        const QByteArray raw = file.read(nameLength);
        if (!file.seek(file.pos() + extraLength + commentLength))
            return false;
        entry.nameOk = raw.size() == nameLength && !raw.contains('\0');
        entry.name = (flags & 0x0800) ? QString::fromUtf8(raw) : QFile::decodeName(raw);
        entry.encrypted = flags & 0x0001;
        const bool unixHost = (madeBy >> 8) == 3;
        const quint32 mode = attributes >> 16;
        entry.isLink = unixHost && (mode & 0170000) == 0120000;
        entry.isDir = raw.endsWith('/') || raw.endsWith('\\') ||
                      (unixHost ? (mode & 0170000) == 0040000 : (attributes & 0x10) != 0);
        entries << entry;
    }
    return true;
}

// The entry's content, checked against its declared size and CRC; empty
// optional when it is damaged or of a method other than stored or deflated.
std::optional<QByteArray> readEntry(QFile &file, const ArchiveEntry &entry)
{
    constexpr int localHeaderSize = 30;
    if (!file.seek(entry.headerOffset))
        return std::nullopt;
    const QByteArray header = file.read(localHeaderSize);
    if (header.size() < localHeaderSize || qFromLittleEndian<quint32>(header.constData()) != 0x04034b50)
        return std::nullopt;
    const qint64 data = qint64(entry.headerOffset) + localHeaderSize +
                        qFromLittleEndian<quint16>(header.constData() + 26) +
                        qFromLittleEndian<quint16>(header.constData() + 28);
    if (!file.seek(data))
        return std::nullopt;
    const QByteArray packed = file.read(entry.packedSize);
    if (packed.size() != static_cast<int>(entry.packedSize))
        return std::nullopt;
    QByteArray content;
    if (entry.method == 0) {
        content = packed;
    } else if (entry.method == 8) {
        // One byte to spare, so that a stream longer than declared shows.
        content.resize(static_cast<int>(entry.size) + 1);
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
        stream.avail_in = static_cast<uInt>(packed.size());
        stream.next_out = reinterpret_cast<Bytef *>(content.data());
        stream.avail_out = static_cast<uInt>(content.size());
        const int result = inflate(&stream, Z_FINISH);
        const uLong produced = stream.total_out;
        inflateEnd(&stream);
        if (result != Z_STREAM_END || produced != entry.size)
            return std::nullopt;
        content.resize(static_cast<int>(produced));
    } else {
        return std::nullopt;
    }
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef *>(content.constData()), static_cast<uInt>(content.size()));
    if (static_cast<quint32>(content.size()) != entry.size || crc != entry.crc)
        return std::nullopt;
    return content;
}

} // namespace

GameManager::Strings GameManager::projectTexts(const char *const Project::Services::*field)
{
    Strings texts;
    for (int p = 0; p < Project::count; ++p)
        texts[p] = QString::fromLatin1(Project::services(p).*field);
    return texts;
}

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
    using ByteField = Bytes ConfigInfo::*;
    struct ByteKey
    {
        const char *key;
        ByteField field;
    };
    static const ByteKey leadingBytes[] = {
        {"widescreen_fix", &ConfigInfo::widescreen_fix}, {"last_serverid", &ConfigInfo::last_serverid},
        {"safe_mode", &ConfigInfo::safe_mode},           {"windowed_mode", &ConfigInfo::windowed_mode},
        {"preload_objs", &ConfigInfo::preload_objs},     {"simple_textures", &ConfigInfo::simple_textures},
        {"unsleep_enable", &ConfigInfo::unsleep_enable}, {"game_memory", &ConfigInfo::game_memory}};
    static const ByteKey trailingBytes[] = {{"graphic", &ConfigInfo::graphic}, {"season", &ConfigInfo::season}};
    const QString gamePathKey = QStringLiteral("game_path");
    const QString nameKey = QStringLiteral("account_name");
    ConfigInfo &c = m_config;
    // Every settings object below works on one private copy of the file,
    // which a save writes back once, whole.
    const GameFolder launcherFolder(QDir::currentPath());
    const QString iniFile = launcherFolder.root() + m_iniPath;
    m_copy = std::make_unique<SettingsCopy>(launcherFolder, iniFile);
    const auto done = qScopeGuard([this] { m_copy.reset(); });

    if (load) {
        for (const ByteKey &k : leadingBytes)
            readBytes(QLatin1String(k.key), c.*k.field);
        readStrings(gamePathKey, c.game_path);
        readStrings(passwordKey, c.account_password);
        readStrings(nameKey, c.account_name);
        for (const ByteKey &k : trailingBytes)
            readBytes(QLatin1String(k.key), c.*k.field);
        {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.beginGroup(group);
            game_id = static_cast<qint8>(settings.value(QStringLiteral("game_id"), int(game_id)).toInt());
            settings.endGroup();
        }
        bringIntoRange();
        for (const QString &path : c.game_path) {
            // A game folder that is a link stays one: it may lead to another drive.
            const QString folder = launcherFolder.root() + path;
            if (launcherFolder.entry(folder).kind == GameFolder::Kind::Missing && !launcherFolder.makeFolders(folder))
                qWarning() << "[gamemanager] game folder not made:" << folder;
        }
        return;
    }

    for (const ByteKey &k : leadingBytes)
        writeBytes(QLatin1String(k.key), c.*k.field);
    writeStrings(passwordKey, c.account_password);
    writeStrings(gamePathKey, c.game_path);
    writeStrings(nameKey, c.account_name);
    for (const ByteKey &k : trailingBytes)
        writeBytes(QLatin1String(k.key), c.*k.field);
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(group);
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
        if (m_config.game_memory[p] < 0 || m_config.game_memory[p] > 3)
            m_config.game_memory[p] = initialConfig.game_memory[p];
        if (!isGameFolderValid(m_config.game_path[p]))
            m_config.game_path[p] = initialConfig.game_path[p];
    }
}

bool GameManager::isGameFolderValid(const QString &gamePath)
{
    return gamePath.startsWith(QLatin1Char('/')) && GameFolder::isRelativePathAllowed(gamePath.mid(1));
}

void GameManager::readStrings(const QString &key, Strings &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(group);
    for (int i = 0; i < Project::count; ++i)
        field[i] = stringList(key, settings, field).at(i);
    settings.endGroup();
}

void GameManager::readBytes(const QString &key, Bytes &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(group);
    for (int i = 0; i < Project::count; ++i) {
        bool ok = false;
        const int value = byteList(key, settings, field).at(i).toInt(&ok, 10);
        field[i] = static_cast<qint8>(ok ? value : 0);
    }
    settings.endGroup();
}

void GameManager::writeStrings(const QString &key, const Strings &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(group);
    if (key == passwordKey)
        settings.setValue(key, scramble(joined(field, QLatin1Char('\t'))));
    else
        settings.setValue(key, joined(field, QLatin1Char(',')));
    settings.endGroup();
}

void GameManager::writeBytes(const QString &key, const Bytes &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(group);
    settings.setValue(key, bytesAsText(field).join(QLatin1Char(',')));
    settings.endGroup();
}

QStringList GameManager::stringList(const QString &key, QSettings &settings, const Strings &defaults)
{
    const QStringList fallback = toList(defaults);
    if (key == passwordKey) {
        const QByteArray stored = settings.value(key, scramble(fallback.join(QLatin1Char('\t')))).toByteArray();
        const QStringList parts = unscramble(stored).split(QLatin1Char('\t'));
        if (parts.size() == Project::count)
            return parts;
        qDebug("Failed to read passwords array");
        return fallback;
    }
    const QStringList parts = settings.value(key, fallback.join(QLatin1Char(','))).toString().split(QLatin1Char(','));
    return parts.size() == Project::count ? parts : fallback;
}

QStringList GameManager::byteList(const QString &key, QSettings &settings, const Bytes &defaults)
{
    const QStringList text = bytesAsText(defaults);
    return stringList(key, settings, {text.at(0), text.at(1), text.at(2), text.at(3)});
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

QString GameManager::commandLine(int project, const ConfigInfo &config, const QHostAddress &address, quint16 port,
                                 qint32 memoryMb, const QString &nickname, const QString &password)
{
    if (!Project::isValid(project))
        return QString();
    const int p = project;
    const Project::Services &services = Project::services(p);
    QString line = QStringLiteral("%1 -c -h %2 -p %3 -mem %4 -n %5")
                       .arg(QLatin1String(services.commandSwitch), address.toString(), QString::number(port),
                            QString::number(memoryMb), nickname);
    if (config.windowed_mode[p])
        line += QLatin1String(" -window");
    if (config.preload_objs[p])
        line += QLatin1String(" -ldo");
    if (password.size() > 5)
        line += QLatin1String(" -x ") + password;
    if (config.unsleep_enable[p])
        line += QLatin1String(" -unsleep ");
    if (config.simple_textures[p] && services.texturesSwitch)
        line += QLatin1String(" -t ");
    if (config.widescreen_fix[p])
        line += QLatin1String(" -widescreen ");
    if (config.graphic[p])
        line += QLatin1String(" -graphics ");
    if (config.season[p])
        line += QLatin1String(services.seasonSwitch);
    return line;
}

QString GameManager::gameExecutable(const QString &gameFolder)
{
    for (const char *name : {"/gta-sa.exe", "/enb.exe", "/gtasa.exe"}) {
        const QString path = gameFolder + QLatin1String(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return gameFolder + QLatin1String("/gta_sa.exe");
}

// The memory index used for this start; on machines with little memory a
// smaller size is stored for the next start.
int GameManager::memoryIndexForStart(int project)
{
    qint8 &stored = m_config.game_memory[project];
    if (stored < 0 || stored > 3)
        stored = initialConfig.game_memory[project];
    const int index = stored;
    const std::optional<std::uint64_t> total = platform::totalPhysicalMemory();
    if (!total)
        return index;
    if (*total <= 2147483647ULL)
        return 0;
    const qint64 spare = static_cast<qint64>(*total / 1048576) - 1024;
    if (m_memory[index] >= spare)
        stored = static_cast<qint8>(spare <= 4095 ? spare / 1024 : 3);
    return index;
}

bool GameManager::launch(const QHostAddress &address, quint16 port, const QString &nickname, const QString &password)
{
    if (!Project::isValid(game_id)) {
        qDebug() << "[gamemanager] game start without a project:" << game_id;
        return false;
    }
    const int p = game_id;
    if (!isGameFolderValid(m_config.game_path[p])) {
        qDebug() << "[gamemanager] game folder refused:" << m_config.game_path[p];
        return false;
    }
    const QString gameFolder = QDir::currentPath() + m_config.game_path[p];
    const QString executable = gameExecutable(gameFolder);
    const int memory = m_memory[memoryIndexForStart(p)];
    QString workDir = gameFolder;
    if (!workDir.endsWith(QLatin1Char('/')) && !workDir.endsWith(QLatin1Char('\\')))
        workDir += QLatin1Char('/');
    const QString line = commandLine(p, m_config, address, port, memory, nickname, password);

    unzip(gameFolder, QStringLiteral("frontend.zip"));

    // A link in the game folder must not start a program that lives elsewhere.
    const QFileInfo exeInfo(executable);
    const QString realFolder = QFileInfo(gameFolder).canonicalFilePath();
    const QString realExe = exeInfo.canonicalFilePath();
    if (!exeInfo.isFile() || realFolder.isEmpty() || !realExe.startsWith(realFolder + QLatin1Char('/'))) {
        qDebug() << "[gamemanager] game executable missing or outside the game folder:" << executable;
        return false;
    }

    platform::StartRequest request;
    request.program = executable.toStdString();
    request.commandLine = line.toStdString();
    request.workDir = workDir.toStdString();
    request.suspended = true;
    const platform::StartResult result = platform::startProcess(request);
    if (!result.ok) {
        qDebug() << "[gamemanager] game start failed:" << executable << "error" << result.error;
        return false;
    }
    return true;
}

quint32 GameManager::findProcess(const std::wstring &exeName)
{
    const std::string name = QString::fromStdWString(exeName).toStdString();
    for (const platform::ProcessEntry &entry : platform::findProcesses(name)) {
        if (entry.pid != 0 && entry.pid != platform::currentProcessId())
            return entry.pid;
    }
    return 0;
}

bool GameManager::fixGameUx()
{
    return platform::registrySetEmptyIfKeyExists(
        platform::Hive::ClassesRoot, "Local Settings\\Software\\Microsoft\\Windows\\GameUX\\ServiceLocation", "Games");
}

void GameManager::unzip(const QString &folder, const QString &fileName)
{
    const QString archive = folder + QLatin1Char('/') + fileName;
    // Only a regular file of the game folder, never one reached through a link.
    const GameFolder base(folder);
    QFile file;
    if (!base.openForReading(archive, file))
        return;
    QVector<ArchiveEntry> entries;
    if (!readDirectory(file, entries)) {
        qDebug() << "[gamemanager] archive not readable:" << archive;
        return;
    }
    // In the archive's order, so that of two entries with one name the later wins.
    for (const ArchiveEntry &entry : qAsConst(entries)) {
        QString path = entry.name;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (entry.isDir && path.endsWith(QLatin1Char('/')))
            path.chop(1);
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
        if (entry.size > archiveEntryLimit || entry.packedSize > archiveEntryLimit) {
            qDebug() << "[gamemanager] archive entry too large:" << entry.name << entry.size;
            continue;
        }
        const std::optional<QByteArray> data = readEntry(file, entry);
        if (!data) {
            qDebug() << "[gamemanager] archive entry damaged:" << entry.name;
            continue;
        }
        const int slash = target.lastIndexOf(QLatin1Char('/'));
        if (!base.isSafe(target) || (slash > base.root().size() && !base.makeFolders(target.left(slash))) ||
            !base.writeFile(target, *data))
            qDebug() << "[gamemanager] archive entry not written:" << path;
    }
}
