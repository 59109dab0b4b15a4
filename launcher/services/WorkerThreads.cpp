#include "WorkerThreads.h"

#include "Worker.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QVector>

namespace {

struct Entry
{
    Worker *worker;
    QThread *thread;
};

QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

QVector<Entry> &entries()
{
    static QVector<Entry> list;
    return list;
}

} // namespace

QThread *WorkerThreads::start(Worker *worker)
{
    auto *thread = new QThread();
    // Runs in the ending thread itself: a timer still running there could not
    // be stopped when the worker is destroyed in another thread.
    QObject::connect(
        thread, &QThread::finished, worker,
        [worker] {
            for (QTimer *timer : worker->findChildren<QTimer *>())
                timer->stop();
        },
        Qt::DirectConnection);
    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    QMutexLocker locker(&lock());
    entries().append({worker, thread});
    return thread;
}

void WorkerThreads::stopAll()
{
    QVector<Entry> list;
    {
        QMutexLocker locker(&lock());
        list.swap(entries());
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        it->worker->shutdown();
        it->thread->quit();
        it->thread->wait();
        delete it->thread;
    }
}
