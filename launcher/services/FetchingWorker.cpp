/*
 * Downloads one http or https address into memory for worker subclasses; the body is cleared
 * first, so every false return leaves it empty.
 */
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
    const ScopedDownloader manager(this, m_manager);
    if (!manager->download(url, &buffer, false) || isShuttingDown())
        return false;
    body = buffer.data();
    return true;
}
