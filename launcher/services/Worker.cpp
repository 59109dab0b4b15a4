#include "Worker.h"

#include "NetworkManager.h"

#include <QMetaObject>
#include <QThread>

void Worker::shutdown()
{
    m_shutdown.store(true);
    // Delivered in the worker's thread, also inside a downloader's nested wait.
    QMetaObject::invokeMethod(this, "onShutdown", Qt::QueuedConnection);
}

void Worker::setActiveDownloader(QObject *downloader)
{
    m_active = downloader;
    if (downloader && isShuttingDown())
        QMetaObject::invokeMethod(downloader, "abort", Qt::QueuedConnection);
}

void Worker::onShutdown()
{
    if (m_active)
        QMetaObject::invokeMethod(m_active, "abort", Qt::DirectConnection);
}

Worker::ScopedDownloader::ScopedDownloader(Worker *worker, NetworkManager *&held)
    : m_worker(worker), m_manager(nullptr), m_held(held), m_heldBefore(held), m_activeBefore(worker->m_active)
{
    // The downloader waits in a nested loop of the thread it lives in.
    Q_ASSERT(QThread::currentThread() == worker->thread());
    m_manager = new NetworkManager(worker);
    m_held = m_manager;
    m_worker->setActiveDownloader(m_manager);
}

Worker::ScopedDownloader::~ScopedDownloader()
{
    m_held = m_heldBefore;
    m_worker->setActiveDownloader(m_activeBefore);
    delete m_manager;
}
