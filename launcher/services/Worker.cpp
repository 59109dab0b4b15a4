#include "Worker.h"

#include <QMetaObject>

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
