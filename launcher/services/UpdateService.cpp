#include "UpdateService.h"

#include "GameFolder.h"
#include "GamePath.h"
#include "NetworkManager.h"
#include "Project.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThreadPool>
#include <QTime>
#include <QUrl>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString typeDir = QStringLiteral("dir");
const QString typeFile = QStringLiteral("file");
const QString typeRes = QStringLiteral("res");
const QString typeCheck = QStringLiteral("check");

constexpr qint64 hashChunk = 2 * 1024 * 1024;

// Reports (name and progress) per check at most. Each one is an event queued
// to the page's thread from a pool thread; tens of thousands of them cost
// several times the check itself. A 1,000-step report is still finer than
// the 300-pixel bar, and a check of up to 1,000 entries reports every one.
constexpr qint64 checkReports = 1000;

// Sums of server numbers stay where the page's percentage (current * 100)
// still fits in 64 bits.
constexpr qint64 progressLimit = std::numeric_limits<qint64>::max() / 100;

qint64 clampProgress(qint64 value)
{
    return qBound<qint64>(0, value, progressLimit);
}

qint64 addProgress(qint64 sum, qint64 value)
{
    value = clampProgress(value);
    return sum > progressLimit - value ? progressLimit : sum + value;
}

// A JSON member as a 64-bit integer: numbers rounded, decimal texts read,
// true as 1, everything else 0.
qint64 readNumber(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = std::round(value.toDouble());
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(d);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return 0;
}

// Seconds since 1970 as an unsigned 32-bit number, the largest one when it
// does not fit.
qint64 modificationTime(qint64 seconds)
{
    if (seconds < 0 || seconds > std::numeric_limits<quint32>::max())
        return std::numeric_limits<quint32>::max();
    return seconds;
}

// The manifest's time is a signed 32-bit number of seconds.
qint64 stampOf(qint64 date)
{
    return static_cast<qint32>(static_cast<quint32>(date));
}

// The folder part and the last name of a path below the root.
QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Runs body(0) to body(count - 1) on the check's pool, the toolkit's default
// size (one thread per logical processor), and waits for all.
void onPool(QThreadPool &pool, std::size_t count, const std::function<void(std::size_t)> &body)
{
    std::atomic<std::size_t> next{0};
    const int threads = static_cast<int>(qMin<std::size_t>(count, static_cast<std::size_t>(pool.maxThreadCount())));
    for (int t = 0; t < threads; ++t) {
        pool.start([&next, count, &body] {
            for (std::size_t i = next++; i < count; i = next++)
                body(i);
        });
    }
    pool.waitForDone();
}

} // namespace

UpdateService::UpdateService() : Worker(nullptr) {}

UpdateService::~UpdateService() = default;

QString UpdateService::fileMd5(QFile &file, const std::function<bool()> &cancelled)
{
    if (!file.isOpen())
        return QStringLiteral("failed to read");
    qint64 remaining = file.size();
    QByteArray buffer(static_cast<int>(qBound<qint64>(1, remaining, hashChunk)), Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Md5);
    while (remaining > 0) {
        if (cancelled && cancelled())
            return QString();
        const qint64 got = file.read(buffer.data(), qMin<qint64>(remaining, buffer.size()));
        if (got <= 0)
            break;
        hash.addData(buffer.constData(), static_cast<int>(got));
        remaining -= got;
    }
    return QString::fromLatin1(hash.result().toHex());
}

void UpdateService::doCheckUpdate(int8_t safe, int8_t game_id, QString m_destDir)
{
    qDebug("[updateservice] verification initialization");
    if (m_state != State::Idle)
        return;
    m_state = State::Checking;
    emit updateStateChanged(true);
    resetCheck(game_id);

    // Everything below reads or deletes under this folder.
    const QString gameFolder = Project::isValid(game_id) ? GamePath::full(m_destDir) : QString();
    if (gameFolder.isEmpty()) {
        qDebug() << "[updateservice] game folder refused:" << game_id << m_destDir;
        emit error(project());
        finishStep();
        return;
    }

    // One pool for the whole check: its threads look at the sizes, then verify.
    QThreadPool pool;
    if (!readManifest(safe, game_id, gameFolder, pool)) {
        finishStep();
        return;
    }

    qDebug() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "start check";
    if (safe != 0)
        autoClean();
    // What was looked at before a deletion may be gone: everything is looked at again.
    if (!m_unlisted.isEmpty()) {
        m_found.clear();
        openFolders();
    }
    verifyAll(pool);
    if (isShuttingDown()) {
        finishStep();
        return;
    }

    emit checkUpdateFinished(!m_downloads.isEmpty(), project());
    qDebug() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "end check" << m_downloads.size();
    finishStep();
}

void UpdateService::resetCheck(int8_t game_id)
{
    m_stop = false;
    m_downloadTotal = 0;
    m_downloaded = 0;
    m_checkTotal = 0;
    m_checked = 0;
    m_started = 0;
    m_sizes.clear();
    m_sized.clear();
    m_files.clear();
    m_unlisted.clear();
    m_downloads.clear();
    m_project = game_id;
}

bool UpdateService::readManifest(int8_t safe, int8_t game_id, const QString &gameFolder, QThreadPool &pool)
{
    QBuffer buffer;
    bool fetched;
    {
        const ScopedDownloader manager(this, m_manager);
        fetched = manager->download(QUrl(QLatin1String(Project::services(game_id).manifestPath)), &buffer, true);
    }
    if (isShuttingDown())
        return false;

    const QJsonDocument document = QJsonDocument::fromJson(buffer.data());
    const QJsonValue data = document.object().value(QLatin1String("data"));
    // A stop that arrived as the fetch ended counts as a cancelled fetch.
    const bool usable = fetched && !m_stop && document.isObject() && data.isArray();
    if (usable) {
        m_root = gameFolder;
        parse(data.toArray(), QString());
        openFolders();
        readSizes(pool);
    }
    if (!usable || (safe != 0 && m_files.isEmpty())) {
        qDebug("[updateservice] JSon read error or connection fell off");
        m_files.clear();
        m_sizes.clear();
        m_found.clear();
        m_folders.clear();
        emit error(project());
        return false;
    }
    return true;
}

void UpdateService::verifyAll(QThreadPool &pool)
{
    // Largest first, so that no big file is left to hash alone at the end.
    std::vector<std::pair<qint64, QHash<QString, FileInfo>::const_iterator>> order;
    order.reserve(static_cast<std::size_t>(m_files.size()));
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        order.emplace_back(m_sizes.value(it.key()), it);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    m_reportEvery = qMax<qint64>(1, (m_files.size() + checkReports - 1) / checkReports);
    onPool(pool, order.size(),
           [this, &order](std::size_t i) { verify(order[i].second.key(), order[i].second.value()); });
    m_found.clear();
    m_folders.clear();
}

void UpdateService::parse(const QJsonArray &items, const QString &relative)
{
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        if (type != typeDir && type != typeFile && type != typeRes && type != typeCheck)
            continue;
        const QString name = item.value(QLatin1String("name")).toString();
        if (!GameFolder::isNameAllowed(name)) {
            qDebug() << "[updateservice] entry name refused:" << relative << name;
            continue;
        }
        const QString itemRelative = relative + QLatin1Char('/') + name;
        const QString key = m_root + itemRelative;

        FileInfo info;
        info.type = type;
        info.date = readNumber(item.value(QLatin1String("date_change")));
        if (type == typeDir) {
            m_files.insert(key, info);
            parse(item.value(QLatin1String("data")).toArray(), itemRelative);
            continue;
        }
        info.hash = item.value(QLatin1String("hash")).toString();
        info.size = readNumber(item.value(QLatin1String("size")));
        m_files.insert(key, info);
        m_sized.push_back(key);
    }
}

// Every folder that holds a listed entry, each opened once relative to the
// folder it lies in (parents sort before their children), so that each
// entry is then looked at once relative to its folder's handle.
void UpdateService::openFolders()
{
    m_folders.clear();
    QStringList folders;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        const QString folder = folderOf(it.key());
        if (folder != m_root && !m_folders.contains(folder)) {
            m_folders.insert(folder, Place());
            folders << folder;
        }
    }
    folders.sort();
    const GameFolder game(m_root);
    m_folders.insert(m_root, Place{game.open(m_root), false});
    for (const QString &folder : qAsConst(folders)) {
        const Place parent = m_folders.value(folderOf(folder));
        Place place;
        if (parent.folder.isValid()) {
            place.folder = parent.folder.folder(nameOf(folder));
            place.unsafe =
                !place.folder.isValid() && parent.folder.entry(nameOf(folder)).kind != GameFolder::Kind::Missing;
        } else {
            place.unsafe = parent.unsafe;
        }
        m_folders.insert(folder, place);
    }
}

// What stands at a listed path: a link, or anything below something that is
// no real folder, counts as a link.
GameFolder::Entry UpdateService::onDisk(const QString &path) const
{
    const auto found = m_found.constFind(path);
    if (found != m_found.cend())
        return found.value();
    // Looked up in place: a copy of the handle would make every pool thread
    // count references on the same folder.
    const auto place = m_folders.constFind(folderOf(path));
    if (place != m_folders.cend() && place->folder.isValid())
        return place->folder.entry(nameOf(path));
    GameFolder::Entry entry;
    entry.kind = place != m_folders.cend() && place->unsafe ? GameFolder::Kind::Link : GameFolder::Kind::Missing;
    return entry;
}

void UpdateService::readSizes(QThreadPool &pool)
{
    // Many small stat calls: on the pool, in parallel.
    std::vector<GameFolder::Entry> found(m_sized.size());
    // In runs of neighbours, which lie in one folder: threads in different
    // runs look at different folders' handles instead of all sharing one.
    constexpr std::size_t run = 256;
    onPool(pool, (m_sized.size() + run - 1) / run, [this, &found](std::size_t r) {
        for (std::size_t i = r * run; i < std::min(m_sized.size(), (r + 1) * run); ++i)
            found[i] = onDisk(m_sized[i]);
    });
    // A key listed twice is counted twice, as it was parsed.
    m_found.reserve(static_cast<int>(m_sized.size()));
    for (std::size_t i = 0; i < m_sized.size(); ++i) {
        m_found.insert(m_sized[i], found[i]);
        const GameFolder::Kind kind = found[i].kind;
        if (kind == GameFolder::Kind::Missing || kind == GameFolder::Kind::Link)
            continue;
        m_sizes.insert(m_sized[i], found[i].size);
        m_checkTotal = addProgress(m_checkTotal, found[i].size);
    }
    m_sized.clear();
}

void UpdateService::autoClean()
{
    // As the toolkit's listing without system entries: a link whose target
    // is missing, a pipe, socket or device is not listed. The walk enters
    // real folders only, through their handles, never a link or junction.
    // An unlisted folder goes whole, so nothing inside it is listed on its own.
    const std::function<void(const GameFolder::Handle &, const QString &)> walk =
        [this, &walk](const GameFolder::Handle &folder, const QString &path) {
            QStringList names = folder.names();
            names.sort(Qt::CaseInsensitive);
            for (const QString &name : qAsConst(names)) {
                const QString child = path + QLatin1Char('/') + name;
                const GameFolder::Kind kind = folder.entry(name).kind;
                if (kind == GameFolder::Kind::Other || kind == GameFolder::Kind::Missing ||
                    (kind == GameFolder::Kind::Link && !folder.linkTargetExists(name)))
                    continue;
                if (!m_files.contains(child))
                    m_unlisted.append(child);
                else if (kind == GameFolder::Kind::Folder)
                    walk(folder.folder(name), child);
            }
        };
    const GameFolder game(m_root);
    walk(game.open(m_root), m_root);
    for (const QString &path : qAsConst(m_unlisted))
        game.remove(path);
}

bool UpdateService::stopRequested() const
{
    return m_stop || isShuttingDown();
}

void UpdateService::verify(const QString &path, const FileInfo &info)
{
    if (stopRequested())
        return;
    // The entry that starts last always reports, so the bar ends where the
    // sum ends. Counted without a lock, which every entry of a large check
    // would wait for: the size goes in before the start is counted, so the
    // entry that starts last sees every size.
    if (m_checkTotal != 0) {
        const qint64 size = m_sizes.value(path);
        qint64 sum = m_checked;
        while (!m_checked.compare_exchange_weak(sum, addProgress(sum, size))) {
        }
    }
    const qint64 started = m_started++;
    const bool report = started % m_reportEvery == 0 || started + 1 == m_files.size();
    const qint64 checked = m_checked;
    if (report) {
        emit namefile(nameOf(path), project());
        if (m_checkTotal != 0)
            emit progress(false, checked, m_checkTotal, project());
    }

    // A link, or anything below one, is never taken for the entry: the
    // download step puts a real file or folder in its place.
    const GameFolder::Entry found = onDisk(path);
    if (found.kind == GameFolder::Kind::Missing) {
        qDebug() << "downdload exist file: " << path;
        queue(path, info);
        return;
    }
    // Only a "dir" entry may be a folder, and a "dir" entry must be one.
    if (info.type == typeDir) {
        if (found.kind != GameFolder::Kind::Folder)
            queue(path, info);
        return;
    }
    if (found.kind != GameFolder::Kind::File) {
        queue(path, info);
        return;
    }
    if (info.type == typeRes)
        return;

    qint64 size = 0;
    qint64 time = 0;
    if (info.type != typeCheck) {
        size = found.size;
        if (size == info.size) {
            time = modificationTime(found.lastWriteTime);
            // Current, and already stamped: writing the same time again changes nothing.
            if (time == info.date)
                return;
        }
    }

    // Read and stamped relative to the folder's handle, never through a link.
    const GameFolder::Handle &folder = m_folders.constFind(folderOf(path))->folder;
    const QString name = nameOf(path);
    QFile file;
    folder.openForReading(name, file);
    const QString md5 = fileMd5(file, [this] { return stopRequested(); });
    file.close();
    if (md5.isEmpty())
        return;
    if (md5 == info.hash) {
        folder.setLastWriteTime(name, stampOf(info.date));
        return;
    }
    qDebug() << "downdload file " << path << ":\n[ " << md5 << " / " << info.hash << " ]\n"
             << size << " / " << info.size << " ]\n"
             << info.date << " / " << time << " ]";
    queue(path, info);
}

void UpdateService::queue(const QString &path, const FileInfo &info)
{
    QMutexLocker locker(&m_mutex);
    m_downloads.append(path);
    m_downloadTotal = addProgress(m_downloadTotal, info.size);
}

void UpdateService::doUpdate(uint8_t game_id)
{
    qDebug("[updateservice] downdload initialization");
    if (m_state != State::Idle)
        return;
    m_state = State::Downloading;
    emit updateStateChanged(true);
    // Nothing of the list is this project's: a step with nothing to fetch.
    if (game_id != m_project) {
        qDebug() << "[updateservice] the download list is of another project:" << m_project << "not" << game_id;
        finishStep();
        return;
    }

    // A stopped check hands over nothing: no folder is touched.
    if (stopRequested()) {
        qDebug("[updateservice] completed by user when downloading");
        finishStep();
        return;
    }

    // Folders first, each after its parent (a shorter path sorts first), so
    // that what stood in their place is gone before any file goes in.
    const GameFolder folder(m_root);
    QStringList folders;
    for (const QString &path : qAsConst(m_downloads)) {
        if (m_files.value(path).type == typeDir)
            folders.append(path);
    }
    folders.sort();
    for (const QString &path : qAsConst(folders)) {
        if (!folder.makeFolders(path, true))
            qDebug() << "[updateservice] cannot make the folder" << path;
    }

    QVector<Job> jobs;
    QHash<QString, int> jobIndex;
    for (const QString &path : qAsConst(m_downloads)) {
        const FileInfo info = m_files.value(path);
        if (info.type == typeDir)
            continue;
        if (info.type == typeRes && folder.entry(path).kind == GameFolder::Kind::File)
            continue;
        folder.makeFolders(path.left(path.lastIndexOf(QLatin1Char('/'))));
        // Set as a decoded path, so that "#", "?" or "%" in a name stay part of it.
        QUrl url;
        url.setPath(QLatin1String(Project::services(game_id).filesPath) + path.mid(m_root.size() + 1),
                    QUrl::DecodedMode);
        const Job job{url, path};
        const auto found = jobIndex.constFind(url.toString());
        if (found != jobIndex.cend()) {
            jobs[found.value()] = job;
        } else {
            jobIndex.insert(url.toString(), jobs.size());
            jobs.append(job);
        }
    }

    for (const Job &job : qAsConst(jobs)) {
        if (stopRequested() || !transfer(job))
            break;
    }
    finishStep();
}

QString UpdateService::partPath(const QString &path) const
{
    QString part = GameFolder::temporaryPath(path);
    while (m_files.contains(part))
        part += QLatin1Char('~');
    return part;
}

bool UpdateService::transfer(const Job &job)
{
    const QString relative = job.localPath.mid(m_root.size() + 1);
    emit namefile(relative, project());

    // The transfer goes to a file beside the target, which keeps its old
    // content until the new one is complete and verified.
    const GameFolder folder(m_root);
    const QString part = partPath(job.localPath);
#ifdef Q_OS_WIN
    const bool executable = false;
#else
    // Windows runs any .exe; here a downloaded program needs its execute bits.
    const bool executable = job.localPath.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
#endif
    GameFolder::NewFile file(folder, part, executable);
    const FileInfo info = m_files.value(job.localPath);
    // No more than the manifest lists reaches the disk, and only when the volume has room for it.
    const qint64 limit = qMax<qint64>(0, info.size);
    bool ok = folder.hasRoomFor(job.localPath, limit);
    if (ok) {
        const ScopedDownloader manager(this, m_manager);
        connect(manager.get(), &NetworkManager::rollback, this, &UpdateService::onDecrease);
        connect(manager.get(), &NetworkManager::downloadProgress, this,
                [this](qlonglong delta, qlonglong) { onIncrease(delta); });
        ok = manager->download(job.serverPath, &file, true, limit);
    }

    const bool done = [&] {
        if (stopRequested()) {
            qDebug("[updateservice] completed by user when downloading");
            return false;
        }
        if (!ok) {
            qDebug("[updateservice] Connection error");
            emit error(project());
            return false;
        }
        if (info.type == typeFile || info.type == typeCheck) {
            const qint64 size = folder.entry(part).size;
            QFile downloaded;
            folder.openForReading(part, downloaded);
            const QString md5 = fileMd5(downloaded, [this] { return stopRequested(); });
            downloaded.close();
            if (md5.isEmpty())
                return false;
            if (size != info.size || md5 != info.hash) {
                qDebug().noquote() << QStringLiteral("[updateservice] downloaded file differs from the manifest: "
                                                     "%1 [ %2 / %3 ] [ %4 / %5 ]")
                                          .arg(relative, md5, info.hash)
                                          .arg(size)
                                          .arg(info.size);
                emit error(project());
                return false;
            }
        }
        // A folder where the manifest has a file goes first; a link is replaced itself.
        if (!folder.replace(part, job.localPath)) {
            qDebug() << "[updateservice] cannot replace" << job.localPath;
            emit error(project());
            return false;
        }
        folder.setLastWriteTime(job.localPath, stampOf(info.date));
        return true;
    }();
    if (!done)
        folder.remove(part);
    return done;
}

void UpdateService::onIncrease(qint64 delta)
{
    if (stopRequested()) {
        if (m_manager)
            m_manager->abort();
        return;
    }
    qDebug() << "[tamber]: increase progress. delta =" << delta;
    m_downloaded = addProgress(m_downloaded, delta);
    emitDownloadProgress();
}

void UpdateService::onDecrease(uint64_t value)
{
    if (stopRequested()) {
        if (m_manager)
            m_manager->abort();
        return;
    }
    qDebug() << "[tamber]: decrease progress. delta =" << value;
    const qint64 back = static_cast<qint64>(qMin<uint64_t>(value, progressLimit));
    m_downloaded = qMax<qint64>(0, m_downloaded - back);
    emitDownloadProgress();
}

void UpdateService::emitDownloadProgress()
{
    emit progress(true, qMin(m_downloaded, m_downloadTotal), m_downloadTotal, project());
}

void UpdateService::doStop()
{
    qDebug("[updateservice] initialization completion");
    m_stop = true;
    if (m_manager)
        m_manager->abort();
    emit stop();
}

void UpdateService::finishStep()
{
    m_state = State::Idle;
    emit updateStateChanged(false);
}
