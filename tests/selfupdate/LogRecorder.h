#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every message of the process, from every thread, and passes it
// on to the test framework's handler.
class LogRecorder
{
public:
    // In initTestCase: the framework installs its own handler before that.
    static void install() { s_previous = qInstallMessageHandler(&LogRecorder::handle); }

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
        if (s_previous)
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
