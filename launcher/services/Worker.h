#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

// Common ground of the five workers: a stop at shut-down that reaches a
// request waiting in its downloader and ends every repetition.
class Worker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Thread-safe; called from the GUI thread before the worker's thread is
    // told to quit. Aborts the running download and forbids new repetitions.
    void shutdown();
    bool isShuttingDown() const { return m_shutdown.load(); }

protected:
    // The downloader of the request in progress (null when none), so that a
    // shut-down can abort it.
    void setActiveDownloader(QObject *downloader);

private slots:
    void onShutdown();

private:
    std::atomic_bool m_shutdown{false};
    QPointer<QObject> m_active;
};
