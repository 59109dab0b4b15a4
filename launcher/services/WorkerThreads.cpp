/*
 * Starts each worker in a thread of its own and records the pair in a mutex-guarded static list.
 * When a thread finishes, handBack clears the worker's pending events and timers and moves it back
 * to the starting thread. stopAll takes the whole list, then shuts down, quits and joins each
 * thread, newest first.
 */
#include "WorkerThreads.h"

#include "Worker.h"

#include <QCoreApplication>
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

// Runs in the worker's own thread after its event loop has returned, so no
// request of the worker is on the stack any more.
void handBack(Worker *worker, QThread *home)
{
    QCoreApplication::removePostedEvents(worker);
    for (QObject *child : worker->findChildren<QObject *>())
        QCoreApplication::removePostedEvents(child);
    for (QTimer *timer : worker->findChildren<QTimer *>())
        timer->stop();
    worker->moveToThread(home);
}

} // namespace

QThread *WorkerThreads::start(Worker *worker)
{
    auto *thread = new QThread();
    QThread *home = QThread::currentThread();
    QObject::connect(
        thread, &QThread::finished, thread, [worker, home] { handBack(worker, home); }, Qt::DirectConnection);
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
        // Swapping under the lock keeps the mutex free during the long waits below.
        list.swap(entries());
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        it->worker->shutdown();
        it->thread->quit();
        // The thread must have ended before it is deleted.
        it->thread->wait();
        delete it->thread;
    }
}

QVector<Worker *> WorkerThreads::workers()
{
    QMutexLocker locker(&lock());
    QVector<Worker *> list;
    for (const Entry &entry : entries())
        list.append(entry.worker);
    return list;
}
