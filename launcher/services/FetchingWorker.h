#pragma once

#include "Worker.h"

class NetworkManager;
class QByteArray;
class QUrl;

// A worker that loads documents and pictures by absolute address into memory,
// one downloader per request, each of them abortable by a shut-down.
class FetchingWorker : public Worker
{
    Q_OBJECT

public:
    using Worker::Worker;

protected:
    // Downloads `url` into `body`. False when the download failed, when the
    // address is not http or https (no request is made) and at shut-down,
    // whatever the downloader reported: a thread told to quit ends the wait
    // early, and what it left in the buffer is not a finished body.
    bool fetch(const QUrl &url, QByteArray &body);

private:
    // The downloader waiting innermost; requests that arrive during a wait
    // nest inside it, so the outer one is waiting again once they return.
    NetworkManager *m_manager = nullptr;
};
