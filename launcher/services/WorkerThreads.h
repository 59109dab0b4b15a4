#pragma once

class QThread;
class Worker;

// Every worker thread of the process, so that shut-down can stop them all
// before any worker object is destroyed.
namespace WorkerThreads {

// Moves the worker to a new thread of its own and starts it.
QThread *start(Worker *worker);
// Stops every thread started here, newest first: the worker's running
// request is aborted, its thread quits and is waited for, then deleted.
void stopAll();

} // namespace WorkerThreads
