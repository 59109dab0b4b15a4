#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Every message of the process, from every thread, recorded and passed on to
// the handler installed before (the test framework's).
class LogCapture
{
public:
    // A fresh record from here on, for suites that make one per test.
    LogCapture()
    {
        install();
        clear();
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Once per process, after the framework installed its own handler (from
    // initTestCase on); later calls change nothing.
    static void install()
    {
        QMutexLocker locker(&mutex());
        if (installed())
            return;
        installed() = true;
        previous() = qInstallMessageHandler(&LogCapture::handle);
    }

    static QStringList lines()
    {
        QMutexLocker locker(&mutex());
        return store();
    }
    // The lines so far, and a fresh record.
    static QStringList take()
    {
        QMutexLocker locker(&mutex());
        QStringList lines;
        lines.swap(store());
        return lines;
    }
    static void clear()
    {
        QMutexLocker locker(&mutex());
        store().clear();
    }

    static int count(const QString &line) { return lines().count(line); }
    static int countStartingWith(const QString &prefix) { return startingWith(lines(), prefix).size(); }
    static bool mentions(const QString &text) { return !lines().filter(text).isEmpty(); }
    static QStringList startingWith(const QStringList &lines, const QString &prefix)
    {
        QStringList result;
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                result.append(line);
        }
        return result;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler next;
        {
            QMutexLocker locker(&mutex());
            store().append(message);
            next = previous();
        }
        if (next)
            next(type, context, message);
    }
    static QMutex &mutex()
    {
        static QMutex lock;
        return lock;
    }
    static QStringList &store()
    {
        static QStringList lines;
        return lines;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static bool &installed()
    {
        static bool done = false;
        return done;
    }
};
