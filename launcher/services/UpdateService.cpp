#include "UpdateService.h"

#include "GameFolder.h"
#include "GameManager.h"
#include "NetworkManager.h"
#include "Project.h"
#include "platform.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

std::string nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8().toStdString();
}

// Seconds since 1970 as an unsigned 32-bit number, the largest one when it
// does not fit; empty when the time cannot be read.
std::optional<qint64> modificationTime(const QString &path)
{
    const std::optional<std::int64_t> seconds = platform::lastWriteTime(nativePath(path));
    if (!seconds)
        return std::nullopt;
    if (*seconds < 0 || *seconds > std::numeric_limits<quint32>::max())
        return std::numeric_limits<quint32>::max();
    return *seconds;
}

// The manifest's time is a signed 32-bit number of seconds.
void stamp(const QString &path, qint64 date)
{
    platform::setLastWriteTime(nativePath(path), static_cast<qint32>(static_cast<quint32>(date)));
}

// Runs body(0) to body(count - 1) on a pool local to the call, the toolkit's
// default size (one thread per logical processor), and waits for all.
void onPool(std::size_t count, const std::function<void(std::size_t)> &body)
{
    QThreadPool pool;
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

QString UpdateService::fileMd5(const QString &path, const std::function<bool()> &cancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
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
    if (m_state != 0)
        return;
    m_state = 1;
    emit updateStateChanged(true);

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

    // Everything below reads or deletes under this folder.
    if (!Project::isValid(game_id) || !GameManager::isGameFolderValid(m_destDir)) {
        qDebug() << "[updateservice] game folder refused:" << game_id << m_destDir;
        emit error();
        finishStep();
        return;
    }

    QBuffer buffer;
    bool fetched;
    {
        const ScopedDownloader manager(this, m_manager);
        fetched = manager->download(QUrl(QLatin1String(Project::services(game_id).manifestPath)), &buffer, true);
    }
    if (isShuttingDown()) {
        finishStep();
        return;
    }

    const QJsonDocument document = QJsonDocument::fromJson(buffer.data());
    const QJsonValue data = document.object().value(QLatin1String("data"));
    // A stop that arrived as the fetch ended counts as a cancelled fetch.
    const bool usable = fetched && !m_stop && document.isObject() && data.isArray();
    if (usable) {
        QString workDir = QDir::currentPath();
        if (workDir.endsWith(QLatin1Char('/')))
            workDir.chop(1);
        m_root = workDir + m_destDir;
        parse(data.toArray(), QString());
        readSizes();
    }
    if (!usable || (safe != 0 && m_files.isEmpty())) {
        qDebug("[updateservice] JSon read error or connection fell off");
        m_files.clear();
        m_sizes.clear();
        emit error();
        finishStep();
        return;
    }

    qDebug() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "start check";
    if (safe != 0)
        autoClean();

    // Largest first, so that no big file is left to hash alone at the end.
    std::vector<std::pair<qint64, QHash<QString, FileInfo>::const_iterator>> order;
    order.reserve(static_cast<std::size_t>(m_files.size()));
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        order.emplace_back(m_sizes.value(it.key()), it);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    m_reportEvery = qMax<qint64>(1, (m_files.size() + checkReports - 1) / checkReports);
    onPool(order.size(), [this, &order](std::size_t i) { verify(order[i].second.key(), order[i].second.value()); });
    if (isShuttingDown()) {
        finishStep();
        return;
    }

    emit checkUpdateFinished(!m_downloads.isEmpty());
    qDebug() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "end check" << m_downloads.size();
    finishStep();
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

void UpdateService::readSizes()
{
    // Many small stat calls: on the pool, in parallel.
    std::vector<qint64> sizes(m_sized.size(), -1);
    onPool(m_sized.size(), [this, &sizes](std::size_t i) {
        // Asking for the type first answers everything with one stat call.
        const QFileInfo onDisk(m_sized[i]);
        if (onDisk.isDir() || onDisk.exists())
            sizes[i] = onDisk.size();
    });
    // A key listed twice is counted twice, as it was parsed.
    for (std::size_t i = 0; i < m_sized.size(); ++i) {
        if (sizes[i] < 0)
            continue;
        m_sizes.insert(m_sized[i], sizes[i]);
        m_checkTotal = addProgress(m_checkTotal, sizes[i]);
    }
    m_sized.clear();
}

void UpdateService::autoClean()
{
    // Without QDir::System a link whose target is missing is not listed; the
    // walk enters real folders only, never a link or junction. An unlisted
    // folder goes whole, so nothing inside it is listed on its own.
    const std::function<void(const QString &)> walk = [this, &walk](const QString &folder) {
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            if (!m_files.contains(path))
                m_unlisted.append(path);
            else if (GameFolder::kind(path) == GameFolder::Kind::Folder)
                walk(path);
        }
    };
    walk(m_root);
    const GameFolder folder(m_root);
    for (const QString &path : qAsConst(m_unlisted))
        folder.remove(path);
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
    // sum ends.
    bool report;
    qint64 checked;
    {
        QMutexLocker locker(&m_mutex);
        const qint64 started = m_started++;
        report = started % m_reportEvery == 0 || started + 1 == m_files.size();
        if (m_checkTotal != 0)
            m_checked = addProgress(m_checked, m_sizes.value(path));
        checked = m_checked;
    }
    if (report) {
        emit namefile(QFileInfo(path).fileName());
        if (m_checkTotal != 0)
            emit progress(false, checked, m_checkTotal);
    }

    // A link, or anything below one, is never taken for the entry: the
    // download step puts a real file or folder in its place.
    const GameFolder::Kind kind = GameFolder(m_root).isSafe(path) ? GameFolder::kind(path) : GameFolder::Kind::Link;
    if (kind == GameFolder::Kind::Missing) {
        qDebug() << "downdload exist file: " << path;
        queue(path, info);
        return;
    }
    // Only a "dir" entry may be a folder, and a "dir" entry must be one.
    if (info.type == typeDir) {
        if (kind != GameFolder::Kind::Folder)
            queue(path, info);
        return;
    }
    if (kind != GameFolder::Kind::File) {
        queue(path, info);
        return;
    }
    if (info.type == typeRes)
        return;
    const QFileInfo onDisk(path);

    qint64 size = 0;
    qint64 time = 0;
    if (info.type != typeCheck) {
        size = onDisk.size();
        if (size == info.size) {
            const std::optional<qint64> modified = modificationTime(path);
            if (modified)
                time = *modified;
            // Current, and already stamped: writing the same time again changes nothing.
            if (modified && *modified == info.date)
                return;
        }
    }

    const QString md5 = fileMd5(path, [this] { return stopRequested(); });
    if (md5.isEmpty())
        return;
    if (md5 == info.hash) {
        stamp(path, info.date);
        return;
    }
    qDebug().noquote() << QStringLiteral("downdload file %1:\n[ %2 / %3 ]\n%4 / %5 ]\n%6 / %7 ]")
                              .arg(path, md5, info.hash)
                              .arg(size)
                              .arg(info.size)
                              .arg(info.date)
                              .arg(time);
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
    if (m_state != 0)
        return;
    m_state = 2;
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
        if (info.type == typeRes && folder.isSafe(path) && GameFolder::kind(path) == GameFolder::Kind::File)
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
    emit namefile(relative);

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
    bool ok;
    {
        const ScopedDownloader manager(this, m_manager);
        connect(manager.get(), &NetworkManager::rollback, this, &UpdateService::onDecrease);
        connect(manager.get(), &NetworkManager::downloadProgress, this,
                [this](qlonglong delta, qlonglong) { onIncrease(delta); });
        ok = manager->download(job.serverPath, &file, true);
    }

    const bool done = [&] {
        if (stopRequested()) {
            qDebug("[updateservice] completed by user when downloading");
            return false;
        }
        if (!ok) {
            qDebug("[updateservice] Connection error");
            emit error();
            return false;
        }
        const FileInfo info = m_files.value(job.localPath);
        if (info.type == typeFile || info.type == typeCheck) {
            const qint64 size = QFileInfo(part).size();
            const QString md5 = fileMd5(part, [this] { return stopRequested(); });
            if (md5.isEmpty())
                return false;
            if (size != info.size || md5 != info.hash) {
                qDebug().noquote() << QStringLiteral("[updateservice] downloaded file differs from the manifest: "
                                                     "%1 [ %2 / %3 ] [ %4 / %5 ]")
                                          .arg(relative, md5, info.hash)
                                          .arg(size)
                                          .arg(info.size);
                emit error();
                return false;
            }
        }
        // A folder where the manifest has a file goes first; a link is replaced itself.
        if (!folder.replace(part, job.localPath)) {
            qDebug() << "[updateservice] cannot replace" << job.localPath;
            emit error();
            return false;
        }
        stamp(job.localPath, info.date);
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
    emit progress(true, qMin(m_downloaded, m_downloadTotal), m_downloadTotal);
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
    m_state = 0;
    emit updateStateChanged(false);
}
