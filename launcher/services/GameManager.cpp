#include "GameManager.h"

#include "AppSettings.h"
#include "platform.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QVector>
#include <QtEndian>

#include <private/qzipreader_p.h>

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

// Names relative to a folder that cannot leave it: no empty, "." or ".."
// element, and nothing a Windows path would read as a drive or a separator.
// Windows drops trailing dots and blanks from a name, so ".. " or "..." would
// act as ".." there: an element of dots and blanks only is refused as well.
bool staysInside(const QString &relative)
{
    if (relative.isEmpty() || relative.contains(QLatin1Char('\\')) || relative.contains(QLatin1Char(':')))
        return false;
    for (const QString &element : relative.split(QLatin1Char('/'))) {
        bool dotsAndBlanks = true;
        for (QChar c : element)
            dotsAndBlanks = dotsAndBlanks && (c == QLatin1Char('.') || c == QLatin1Char(' '));
        if (dotsAndBlanks)
            return false;
    }
    return true;
}

// The zip reader tidies entry names before it reports them ("../a" becomes
// "a", "/etc/x" becomes "etc/x"), so the names are taken from the central
// directory as stored. Same walk as the reader's, so index i names entry i.
struct StoredName
{
    QString name;
    QString lookup; // the key QZipReader::fileData() finds the entry by
    bool ok = false;
};

QVector<StoredName> storedNames(const QString &archive, bool *ok)
{
    *ok = false;
    QVector<StoredName> names;
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return names;

    constexpr int endRecordSize = 22;
    constexpr int centralHeaderSize = 46;
    const qint64 size = file.size();
    QByteArray end;
    for (int back = 0;; ++back) {
        const qint64 pos = size - endRecordSize - back;
        if (pos < 0 || back > 65535)
            return names;
        file.seek(pos);
        end = file.read(endRecordSize);
        if (end.size() == endRecordSize && qFromLittleEndian<quint32>(end.constData()) == 0x06054b50)
            break;
    }
    const int count = qFromLittleEndian<quint16>(end.constData() + 8);
    const quint32 start = qFromLittleEndian<quint32>(end.constData() + 16);
    if (!file.seek(start))
        return names;
    for (int i = 0; i < count; ++i) {
        const QByteArray header = file.read(centralHeaderSize);
        if (header.size() < centralHeaderSize || qFromLittleEndian<quint32>(header.constData()) != 0x02014b50)
            break;
        const quint16 flags = qFromLittleEndian<quint16>(header.constData() + 8);
        const int nameLength = qFromLittleEndian<quint16>(header.constData() + 28);
        const int extraLength = qFromLittleEndian<quint16>(header.constData() + 30);
        const int commentLength = qFromLittleEndian<quint16>(header.constData() + 32);
        const QByteArray raw = file.read(nameLength);
        file.seek(file.pos() + extraLength + commentLength);
        StoredName stored;
        stored.ok = raw.size() == nameLength && !raw.contains('\0');
        stored.name = (flags & 0x0800) ? QString::fromUtf8(raw) : QFile::decodeName(raw);
        // fileData() compares the stored bytes decoded as local 8-bit, whatever
        // the entry's UTF-8 flag: where that encoding is not UTF-8 (Windows) a
        // non-ASCII name is found only by this key.
        stored.lookup = QString::fromLocal8Bit(raw);
        names << stored;
    }
    *ok = true;
    return names;
}

// The reader's own tidying, to confirm that stored name i is the reader's entry i.
QString tidied(const QString &name)
{
    QString path = QDir::fromNativeSeparators(name);
    int from = 0;
    while (from < path.size() && (path.at(from) == QLatin1Char('.') || path.at(from) == QLatin1Char('/')))
        ++from;
    int to = path.size();
    while (to > from && path.at(to - 1) == QLatin1Char('/'))
        --to;
    return path.mid(from, to - from);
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
    return QDir::currentPath() + m_iniPath;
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
            const QString folder = QDir::currentPath() + path;
            if (!QFileInfo::exists(folder))
                QDir().mkpath(folder);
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
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("game_id"), int(game_id));
    settings.remove(QStringLiteral("account_passwd"));
    settings.endGroup();
}

// Every page indexes with these values and later deletions act on the game
// folder, so what the file holds is brought back to something usable.
void GameManager::bringIntoRange()
{
    if (game_id < -1 || game_id > 3)
        game_id = -1;
    for (int p = 0; p < 4; ++p) {
        if (m_config.game_memory[p] < 0 || m_config.game_memory[p] > 3)
            m_config.game_memory[p] = initialConfig.game_memory[p];
        if (!isGameFolderValid(m_config.game_path[p]))
            m_config.game_path[p] = initialConfig.game_path[p];
    }
}

bool GameManager::isGameFolderValid(const QString &gamePath)
{
    return gamePath.startsWith(QLatin1Char('/')) && staysInside(gamePath.mid(1));
}

void GameManager::readStrings(const QString &key, Strings &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(group);
    for (int i = 0; i < 4; ++i)
        field[i] = stringList(key, settings, field).at(i);
    settings.endGroup();
}

void GameManager::readBytes(const QString &key, Bytes &field)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(group);
    for (int i = 0; i < 4; ++i) {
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
        if (parts.size() == 4)
            return parts;
        qDebug("Failed to read passwords array");
        return fallback;
    }
    const QStringList parts = settings.value(key, fallback.join(QLatin1Char(','))).toString().split(QLatin1Char(','));
    return parts.size() == 4 ? parts : fallback;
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
    const QByteArray fallback = AppSettings::get().fallbackKey();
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
    static const QString switches[] = {QStringLiteral("-kestrel"), QStringLiteral("-brook"), QStringLiteral("-tundra"),
                                       QStringLiteral("-gtav")};
    if (project < 0 || project > 3)
        return QString();
    const int p = project;
    QString line =
        QStringLiteral("%1 -c -h %2 -p %3 -mem %4 -n %5")
            .arg(switches[p], address.toString(), QString::number(port), QString::number(memoryMb), nickname);
    if (config.windowed_mode[p])
        line += QLatin1String(" -window");
    if (config.preload_objs[p])
        line += QLatin1String(" -ldo");
    if (password.size() > 5)
        line += QLatin1String(" -x ") + password;
    if (config.unsleep_enable[p])
        line += QLatin1String(" -unsleep ");
    if (config.simple_textures[p] && p != 2)
        line += QLatin1String(" -t ");
    if (config.widescreen_fix[p])
        line += QLatin1String(" -widescreen ");
    if (config.graphic[p])
        line += QLatin1String(" -graphics ");
    if (config.season[p])
        line += p == 2 ? QLatin1String(" -rtree ") : QLatin1String(" -seasons ");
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
    if (game_id < 0 || game_id > 3) {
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
    if (!QFileInfo::exists(archive))
        return;
    bool listed = false;
    const QVector<StoredName> names = storedNames(archive, &listed);
    QZipReader reader(archive, QIODevice::ReadOnly);
    if (!listed || !reader.isReadable() || reader.count() != names.size()) {
        qDebug() << "[gamemanager] archive not readable:" << archive;
        reader.close();
        return;
    }
    const QDir base(folder);
    for (int i = 0; i < names.size(); ++i) {
        const QZipReader::FileInfo info = reader.entryInfoAt(i);
        const QString &name = names.at(i).name;
        QString path = name;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (info.isDir && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const bool usable = names.at(i).ok && (info.isDir || info.isFile) && !info.isSymLink &&
                            tidied(name) == info.filePath && staysInside(path);
        if (!usable) {
            qDebug() << "[gamemanager] archive entry skipped:" << name;
            continue;
        }
        if (info.isDir) {
            base.mkpath(path);
            continue;
        }
        const QByteArray data = reader.fileData(names.at(i).lookup);
        if (data.size() != info.size) {
            qDebug() << "[gamemanager] archive entry damaged:" << name;
            continue;
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            base.mkpath(path.left(slash));
        QSaveFile out(base.filePath(path));
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            qDebug() << "[gamemanager] archive entry not written:" << path;
    }
    reader.close();
}
