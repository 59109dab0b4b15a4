#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

class NetworkManager;

// Common ground of the five workers: a stop at shut-down that reaches a
// request waiting in its downloader and ends every repetition.
class Worker : public QObject
{
    Q_OBJECT

public:
    // Also registers the value types that queued calls and signals carry
    // between the workers' threads and the GUI thread.
    explicit Worker(QObject *parent = nullptr);

    // Thread-safe; called from the GUI thread before the worker's thread is
    // told to quit. Aborts the running download and forbids new repetitions.
    void shutdown();
    bool isShuttingDown() const { return m_shutdown.load(); }

protected:
    // The downloader of one request, for the scope it lives in. Made in the
    // worker's thread as the worker's child and registered as the active one,
    // so that a shut-down aborts it; when the scope ends, on every path, the
    // registration it replaced and the earlier value of `held` come back and
    // the downloader is deleted. A request that ran nested in another one's wait
    // thus leaves the outer downloader abortable again.
    class ScopedDownloader
    {
    public:
        // `held`: the worker's own pointer to the running request's
        // downloader (for its stop), pointed at this one for the scope.
        ScopedDownloader(Worker *worker, NetworkManager *&held);
        ~ScopedDownloader();
        ScopedDownloader(const ScopedDownloader &) = delete;
        ScopedDownloader &operator=(const ScopedDownloader &) = delete;

        NetworkManager *get() const { return m_manager; }
        NetworkManager *operator->() const { return m_manager; }

    private:
        Worker *m_worker;
        NetworkManager *m_manager;
        NetworkManager *&m_held;
        NetworkManager *m_heldBefore;
        QPointer<NetworkManager> m_activeBefore;
    };

private slots:
    void onShutdown();

private:
    void setActiveDownloader(NetworkManager *downloader);

    std::atomic_bool m_shutdown{false};
    // Read and written in the worker's thread only: a shut-down from another
    // thread reaches it through the queued onShutdown.
    QPointer<NetworkManager> m_active;
};
