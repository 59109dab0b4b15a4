#pragma once

// Shared by the worker suites: the content server, log capture across
// threads, test documents and the fixture of a worker in a thread of its own.

#include "ContentServer.h"
#include "LogCapture.h"
#include "TestText.h"
#include "WorkerThreads.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QtTest>

inline QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

// The base of a suite of worker W: the suite's slots initTestCase, init and
// cleanup call startServer, beginCase and endCase. A case makes m_worker and
// starts it with WorkerThreads::start into m_thread.
template <class W> class WorkerSuite : public QObject
{
protected:
    void startServer()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_server.useSettings();
    }

    void beginCase()
    {
        QVERIFY2(m_server.reset(), qPrintable(m_server.errorString()));
        m_log = new LogCapture;
    }

    void endCase()
    {
        WorkerThreads::stopAll();
        delete m_worker;
        m_worker = nullptr;
        delete m_log;
        m_log = nullptr;
    }

    // Stops the worker as the main window does at shut-down and waits up to
    // `within` ms for its thread: by default far below the downloader's 30 s
    // inactivity limit, so that only a stop that reached the download passes.
    // A suite that sees a missed stop otherwise (a log line, a file left as it
    // was) may wait as long as its time allows (patience::ms()).
    bool stop(unsigned long within = 10000)
    {
        m_worker->shutdown();
        m_thread->quit();
        return m_thread->wait(within);
    }

    ContentServer m_server;
    LogCapture *m_log = nullptr;
    W *m_worker = nullptr;
    QThread *m_thread = nullptr;
};
