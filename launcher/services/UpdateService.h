#pragma once

#include "GameFolder.h"
#include "Project.h"
#include "Worker.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class NetworkManager;
class QJsonArray;
class QThreadPool;

// Brings a project's game folder up to date with the project's manifest on
// the content server: a check (optionally removing what the manifest does
// not list, then verifying every entry in parallel) and a download step for
// what the check found missing or outdated. Lives in a thread of its own and
// is driven by queued slot calls.
class UpdateService : public Worker
{
    Q_OBJECT

public:
    struct FileInfo
    {
        QString type; // "dir", "file", "res" or "check"
        QString hash; // lowercase hexadecimal MD5; empty for "dir"
        qint64 size = 0;
        qint64 date = 0; // seconds since 1970-01-01 UTC
    };

    UpdateService();
    ~UpdateService() override;

    // Lowercase hexadecimal MD5 of an opened file read in 2 MiB chunks, at
    // most the size it had when opened; "failed to read" when it is not open.
    // An empty result means the read was given up because `cancelled` said so.
    static QString fileMd5(QFile &file, const std::function<bool()> &cancelled = {});

public slots:
    void doCheckUpdate(int8_t safe, int8_t game_id, QString m_destDir);
    void doUpdate(uint8_t game_id);
    void doStop();

signals:
    // Every report of a check or a download step names the project of the
    // step, so that one reaching a page that shows another is dropped.
    void checkUpdateFinished(bool isUpdateExists, qint8 game);
    void progress(bool downdload, qlonglong current, qlonglong total, qint8 game);
    void updateStateChanged(bool lock);
    void namefile(QString name, qint8 game);
    void error(qint8 game);
    void stop();

private:
    // What the service runs; a request that finds it busy is ignored.
    enum class State
    {
        Idle,
        Checking,
        Downloading
    };

    struct Job
    {
        QUrl serverPath;
        QString localPath;
    };

    // The folder a listed entry lies in, held open for the check.
    struct Place
    {
        GameFolder::Handle folder;
        bool unsafe = false; // something other than a real folder stands on the way
    };

    // The steps of a check: the fields of the previous one cleared; the
    // manifest fetched, parsed and its entries' sizes read (false when the
    // check ends there, with `error` if the manifest is of no use); every
    // entry verified on the pool.
    void resetCheck(int8_t game_id);
    bool readManifest(int8_t safe, int8_t game_id, const QString &gameFolder, QThreadPool &pool);
    void verifyAll(QThreadPool &pool);
    void parse(const QJsonArray &items, const QString &relative);
    void openFolders();
    GameFolder::Entry onDisk(const QString &path) const;
    void readSizes(QThreadPool &pool);
    void autoClean();
    void verify(const QString &path, const FileInfo &info);
    void queue(const QString &path, const FileInfo &info);
    QString partPath(const QString &path) const;
    bool transfer(const Job &job);
    void onIncrease(qint64 delta);
    void onDecrease(uint64_t value);
    void emitDownloadProgress();
    bool stopRequested() const;
    qint8 project() const { return static_cast<qint8>(m_project); }
    void finishStep();

    NetworkManager *m_manager = nullptr;
    QHash<QString, FileInfo> m_files;
    QHash<QString, qint64> m_sizes;
    std::vector<QString> m_sized; // keys whose size is read after parsing, as parsed
    // What the size pass found at each of them, used by the verification
    // while nothing was deleted in between.
    QHash<QString, GameFolder::Entry> m_found;
    QHash<QString, Place> m_folders;
    QStringList m_unlisted;
    QString m_root;
    QStringList m_downloads;
    State m_state = State::Idle;
    std::atomic_bool m_stop{false};
    qint64 m_downloadTotal = 0;
    qint64 m_downloaded = 0;
    qint64 m_checkTotal = 0;
    std::atomic<qint64> m_checked{0};
    // Entries whose verification has started, and every how many of them the
    // name and progress are reported (see verify()).
    std::atomic<qint64> m_started{0};
    qint64 m_reportEvery = 1;
    QMutex m_mutex;
    // Project whose check filled m_downloads; -1 before the first check.
    int m_project = -1;
};
