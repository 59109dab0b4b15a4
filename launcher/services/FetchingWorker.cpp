#include "FetchingWorker.h"

#include "NetworkManager.h"

#include <QBuffer>
#include <QByteArray>
#include <QUrl>

bool FetchingWorker::fetch(const QUrl &url, QByteArray &body)
{
    body.clear();
    if (isShuttingDown() || !NetworkManager::isWebAddress(url))
        return false;

    QBuffer buffer;
    NetworkManager *outer = m_manager;
    auto *manager = new NetworkManager(this);
    m_manager = manager;
    setActiveDownloader(manager);
    const bool ok = manager->download(url, &buffer, false);
    m_manager = outer;
    setActiveDownloader(outer);
    delete manager;

    if (!ok || isShuttingDown())
        return false;
    body = buffer.data();
    return true;
}
