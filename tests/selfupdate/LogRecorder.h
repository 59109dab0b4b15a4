/*
 * Captures each message passed to Qt's message handler while an instance lives: the constructor
 * installs a handler and keeps the previous one, and the destructor puts that one back. Messages
 * go into one process-wide list under a mutex, so workers in other threads can log while the test
 * reads. Debug messages are kept but not passed on, while other types still reach the previous
 * handler.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every debug message of the process, from every thread, while it
// is installed.
class LogRecorder
{
public:
    LogRecorder() { s_previous = qInstallMessageHandler(&LogRecorder::handle); }
    ~LogRecorder() { qInstallMessageHandler(s_previous); }

    static QStringList lines()
    {
        QMutexLocker locker(&mutex());
        return store();
    }
    static int count(const QString &line) { return lines().count(line); }
    static int countStartingWith(const QString &prefix)
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    static void clear()
    {
        QMutexLocker locker(&mutex());
        store().clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker locker(&mutex());
            store().append(message);
        }
        if (s_previous && type != QtDebugMsg)
            s_previous(type, context, message);
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &store()
    {
        static QStringList s;
        return s;
    }
    static inline QtMessageHandler s_previous = nullptr;
};
