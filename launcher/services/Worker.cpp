#include "Worker.h"

#include "NetworkManager.h"
#include "ProjectInfo.h"
#include "QueuedCall.h"
#include "ServerInfo.h"
#include "ShopInfo.h"

#include <QMetaType>
#include <QThread>

#include <cstdint>

Worker::Worker(QObject *parent) : QObject(parent)
{
    // Slots and signals name the project as "qint8" or "int8_t", the
    // self-update's percentage as "uint8_t".
    static const bool registered = [] {
        qRegisterMetaType<qint8>("qint8");
        qRegisterMetaType<int8_t>("int8_t");
        qRegisterMetaType<uint8_t>("uint8_t");
        qRegisterMetaType<ProjectInfo>("ProjectInfo");
        qRegisterMetaType<ServerInfo>("ServerInfo");
        qRegisterMetaType<ShopInfo>("ShopInfo");
        return true;
    }();
    Q_UNUSED(registered);
}

void Worker::shutdown()
{
    m_shutdown.store(true);
    // Delivered in the worker's thread, also inside a downloader's nested wait.
    queued(this, &Worker::onShutdown);
}

void Worker::setActiveDownloader(NetworkManager *downloader)
{
    m_active = downloader;
    if (downloader && isShuttingDown())
        queued(downloader, &NetworkManager::abort);
}

void Worker::onShutdown()
{
    if (m_active)
        m_active->abort();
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
