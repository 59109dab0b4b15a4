#pragma once

#include <QVector>

class QThread;
class Worker;

// Every worker thread of the process, so that shut-down can stop them all
// before any worker object is destroyed.
namespace WorkerThreads {

// Moves the worker to a new thread of its own and starts it. When that
// thread ends, the worker is handed back to the thread that called start,
// with its pending calls dropped and its timers stopped, so that destroying
// it later touches no finished thread.
QThread *start(Worker *worker);
// Stops every thread started here, newest first: the worker's running
// request is aborted, its thread quits and is waited for, then deleted.
void stopAll();
// The workers whose threads run, oldest first.
QVector<Worker *> workers();

// The one worker of type W for the whole process: constructed on the first
// call and started in its own thread, destroyed after main returns (by then
// stopAll has ended its thread).
template <class W> W *instance()
{
    static W worker;
    static const bool started = (start(&worker), true);
    (void)started;
    return &worker;
}

} // namespace WorkerThreads
