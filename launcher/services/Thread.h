#pragma once

#include "Worker.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>

class NetworkManager;

// Self-update worker: removes the leftovers of a finished self-update, checks
// the launcher version, downloads the self-update program's files and hands
// over to that program.
class Thread : public Worker
{
    Q_OBJECT

public:
    Thread();

    // Longest time the clean-up keeps trying to delete a leftover file.
    void setCleanupLimit(int milliseconds) { m_cleanupLimit = milliseconds; }

    // Puts the downloaded self-update program in place in the working folder
    // and starts it with "start" once its signature passed the trust check:
    // up to ten tries, 100 ms apart. Ends with `handedOver` once it runs, or
    // `handOverFailed` when it could not be put in place or failed the check
    // (it is then deleted). Called queued, in the worker's thread.
    void handOver();
    // Thread-safe: a hand-over that has not started the program yet stops
    // before its next step.
    void cancelHandOver() { m_handOverCancelled.store(true); }

signals:
    void progress(uint8_t precent);
    void finished();
    void error();
    void start_program(bool update);
    void error_check();
    void handedOver();
    void handOverFailed();

public slots:
    void toCheck();
    void toUpdate();
    void doStop();

private:
    enum class Request
    {
        Check,
        Update
    };

    // False when another request is still waiting in its download; the call
    // is then queued to run after it.
    bool begin(Request request);
    void end();
    void runPending();
    void onIncrease(qlonglong delta, qlonglong total);
    void onDecrease(uint64_t value);
    void cleanUp();
    bool fetchVersion(QByteArray *body);
    // The download of a request: true when every listed file arrived.
    bool fetchFiles();
    void account(qint64 delta);
    // One try: true once the downloaded program has taken its place at
    // m_updaterPath.
    bool putUpdaterInPlace();
    bool handOverStopped() const { return m_handOverCancelled.load() || isShuttingDown(); }

    qint64 m_downloaded = 0;
    qint64 m_total = 0;
    QString m_versionUrl;
    QString m_updaterPath;
    QString m_cachePath;
    QString m_folder; // the working folder: the two paths lie in it, the downloads go there
    bool m_stop = false;
    qint16 m_version = 137;
    NetworkManager *m_manager = nullptr;

    bool m_busy = false;
    QVector<Request> m_pending;
    int m_cleanupLimit = 5000;
    std::atomic_bool m_handOverCancelled{false};
};
