#include "Thread.h"

#include "GameFolder.h"
#include "NetworkManager.h"
#include "ProgramNames.h"
#include "QueuedCall.h"
#include "platform.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QThread>

#include <algorithm>

namespace {

constexpr int cleanupPause = 250;
// The rename of the downloaded program is tried this often, with a pause
// between tries.
constexpr int renameTries = 10;
constexpr int renamePause = 100;

// The self-update program, as the version document lists it; every file of
// the list is downloaded under its name with this ending.
const QString selfUpdateProgram = QStringLiteral("kestrel-launcher-updater.exe");
const QString downloadEnding = QStringLiteral(".chache");
// What a finished self-update leaves beside the launcher.
const QString selfUpdateLeftover = QStringLiteral("kestrel-launcher.exe.chache");

} // namespace

Thread::Thread()
    : m_versionUrl(QStringLiteral("/desktop/program/version.json")),
      m_updaterPath(QDir::currentPath() + QLatin1Char('/') + selfUpdateProgram),
      m_cachePath(QDir::currentPath() + QLatin1Char('/') + selfUpdateLeftover), m_folder(QDir::currentPath())
{
}

bool Thread::begin(Request request)
{
    if (isShuttingDown())
        return false;
    if (m_busy) {
        // Runs inside the nested wait of the running request: keep it for later.
        if (!m_pending.contains(request))
            m_pending.append(request);
        return false;
    }
    m_busy = true;
    return true;
}

void Thread::end()
{
    m_busy = false;
    if (!m_pending.isEmpty() && !isShuttingDown())
        queued(this, &Thread::runPending);
}

void Thread::runPending()
{
    if (m_busy || m_pending.isEmpty())
        return;
    const Request request = m_pending.takeFirst();
    if (request == Request::Check)
        toCheck();
    else
        toUpdate();
}

void Thread::cleanUp()
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        qDebug() << "remove the program to update";
        // A link at either name goes itself; what it points at stays as it is.
        const GameFolder folder(m_folder);
        folder.removeFile(m_updaterPath);
        folder.removeFile(m_cachePath);
        if (folder.entry(m_updaterPath).kind == GameFolder::Kind::Missing &&
            folder.entry(m_cachePath).kind == GameFolder::Kind::Missing)
            return;
        if (isShuttingDown())
            return;
        if (elapsed.elapsed() >= m_cleanupLimit) {
            qDebug() << "the program to update could not be removed";
            return;
        }
        QThread::msleep(cleanupPause);
    }
}

bool Thread::fetchVersion(QByteArray *body)
{
    QBuffer buffer(body);
    return m_manager->download(QUrl(m_versionUrl), &buffer, true);
}

void Thread::toCheck()
{
    if (!begin(Request::Check))
        return;

    cleanUp();
    if (isShuttingDown()) {
        end();
        return;
    }

    QByteArray body;
    bool ok;
    {
        const ScopedDownloader manager(this, m_manager);
        ok = fetchVersion(&body);
    }

    if (isShuttingDown()) {
        end();
        return;
    }
    if (!ok) {
        qDebug() << "download error. we ask the user about the repetition";
        emit error_check();
        end();
        return;
    }

    qDebug() << "main channel connected";
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const auto version = static_cast<qint16>(root.value(QLatin1String("version")).toInt());
    emit start_program(version != m_version);
    qDebug() << "local version: " << m_version << ". current version: " << version;
    end();
}

void Thread::toUpdate()
{
    if (!begin(Request::Update))
        return;

    qDebug() << "initialized download";
    m_handOverCancelled.store(false);
    const bool complete = fetchFiles();
    // Only now is the last file complete and closed.
    if (complete)
        emit finished();
    end();
}

bool Thread::fetchFiles()
{
    // One downloader for the version document and every file.
    const ScopedDownloader manager(this, m_manager);
    m_stop = false;
    m_downloaded = 0;
    m_total = 0;

    QByteArray body;
    if (!fetchVersion(&body)) {
        // A stop or shut-down during the version request is no error.
        if (!m_stop && !isShuttingDown()) {
            qDebug() << "error reading json";
            emit error();
        }
        return false;
    }

    const QJsonArray files = QJsonDocument::fromJson(body).object().value(QLatin1String("path_updater")).toArray();
    bool listUsable = true;
    for (const QJsonValue &entry : files) {
        const QJsonObject file = entry.toObject();
        m_total += file.value(QLatin1String("size")).toInt();
        // Server paths only: anything else could move the request to another host.
        if (!GameFolder::isNameAllowed(file.value(QLatin1String("name")).toString()) ||
            !file.value(QLatin1String("url")).toString().startsWith(QLatin1Char('/')))
            listUsable = false;
    }
    if (!listUsable) {
        qDebug() << "error downloading files";
        emit error();
        return false;
    }

    connect(manager.get(), &NetworkManager::rollback, this, &Thread::onDecrease);
    connect(manager.get(), &NetworkManager::downloadProgress, this, &Thread::onIncrease);
    for (const QJsonValue &entry : files) {
        const QJsonObject file = entry.toObject();
        const GameFolder folder(m_folder);
        const QString path =
            folder.root() + QLatin1Char('/') + file.value(QLatin1String("name")).toString() + downloadEnding;
        GameFolder::NewFile target(folder, path);
        // No more than the document lists reaches the disk, and only when the volume has room for it.
        const qint64 size = qMax(0, file.value(QLatin1String("size")).toInt());
        if (!folder.hasRoomFor(path, size) ||
            !manager->download(QUrl(file.value(QLatin1String("url")).toString()), &target, true, size)) {
            if (!m_stop && !isShuttingDown()) {
                // What a failed download left is of no use; a stopped one stays as it is.
                folder.removeFile(path);
                qDebug() << "error downloading files";
                emit error();
            }
            return false;
        }
        if (m_stop || isShuttingDown())
            return false;
    }
    return !files.isEmpty();
}

void Thread::doStop()
{
    qDebug() << "user stopped downloading";
    m_stop = true;
    // A stop also cancels a download that was asked for meanwhile.
    m_pending.removeAll(Request::Update);
    if (m_manager)
        m_manager->abort();
}

void Thread::onIncrease(qlonglong delta, qlonglong)
{
    account(delta);
}

void Thread::onDecrease(uint64_t value)
{
    account(-static_cast<qint64>(value));
}

void Thread::account(qint64 delta)
{
    if (m_stop) {
        if (m_manager)
            m_manager->abort();
        return;
    }
    // The toolkit repeats its last count when a reply finishes: nothing new to tell.
    if (delta == 0)
        return;
    m_downloaded += delta;
    qint64 percent = 0;
    if (m_total > 0)
        percent = std::clamp<qint64>(m_downloaded * 100 / m_total, 0, 100);
    emit progress(static_cast<uint8_t>(percent));
}

bool Thread::putUpdaterInPlace()
{
    // A link at either name is taken itself, never what it points at.
    const GameFolder folder(m_folder);
    const QString downloaded = m_updaterPath + downloadEnding;
    folder.removeFile(m_updaterPath);
    folder.replace(downloaded, m_updaterPath);
    qDebug() << "downloaded files became the main";
    return folder.entry(downloaded).kind == GameFolder::Kind::Missing;
}

void Thread::handOver()
{
    if (handOverStopped())
        return;
    qDebug() << "successfully downloaded. start the starter";
    for (int pass = 0; !putUpdaterInPlace(); ++pass) {
        if (pass + 1 == renameTries) {
            qDebug() << "the downloaded program could not be put in place";
            emit handOverFailed();
            return;
        }
        QThread::msleep(renamePause);
        if (handOverStopped())
            return;
    }

    qDebug() << "attempt to start the main program";
    // Exactly the file that passed the check is started, by its full path.
    platform::StartRequest request;
    request.program = QDir::toNativeSeparators(m_updaterPath).toStdString();
    request.commandLine = programs::runParameter;
    request.programFirst = true;
    const platform::TrustedStart started = platform::startIfTrusted(request);
    if (!started.trusted) {
        qDebug() << "the downloaded program failed the signature check";
        GameFolder(m_folder).removeFile(m_updaterPath);
        emit handOverFailed();
        return;
    }
    emit handedOver();
}
