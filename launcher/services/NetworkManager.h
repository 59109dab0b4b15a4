#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>

#include <array>
#include <atomic>
#include <cstdint>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// The launcher's blocking HTTP client: one GET into a caller's device, waited
// for in a nested event loop, with retries and the main/reserve channel switch.
class NetworkManager : public QObject
{
    Q_OBJECT

public:
    // `timeout` is the inactivity limit of one attempt in milliseconds.
    explicit NetworkManager(QObject *parent = nullptr, int timeout = 30000);

    // useChannels: `url` is a server path ("/desktop/...") for the current
    // channel; otherwise an absolute http or https address. `limit`: the most
    // body bytes the device may take (a file's declared size), s_noLimit for
    // none; a device in memory takes at most s_memoryLimit in any case. A body
    // that would pass the limit fails the attempt before those bytes are written.
    bool download(const QUrl &url, QIODevice *device, bool useChannels, qint64 limit = s_noLimit);

    // The only addresses absolute mode requests: http or https with a host.
    // Addresses from server documents may name any scheme.
    static bool isWebAddress(const QUrl &url);

    // 0 main (HTTPS), 1 reserve (HTTP); shared by every thread of the process.
    static std::atomic<quint8> s_channel;
    // Body limit of a device held in memory (not a file); a larger body fails the attempt.
    static constexpr qint64 s_memoryLimit = 64 * 1024 * 1024;
    static constexpr qint64 s_noLimit = -1;
    // Received bytes the toolkit holds for one reply before it stops reading
    // from the socket (readBufferFor picks one by scheme). Over plain HTTP
    // 2 MiB runs as fast as 4 MiB and holds less.
    static constexpr qint64 s_readBuffer = 2 * 1024 * 1024;
    // Over TLS the toolkit passes the body on in 4 KiB pieces, each a wake-up
    // of the reading thread, for as long as less than the limit waits unread;
    // at the limit it lets its socket buffer (64 KiB) fill and then passes that
    // on whole. A limit of that buffer's size keeps every hand-over whole:
    // 4 MiB ran at half of curl's speed, 64 KiB near it. Plain HTTP reads the
    // socket in large blocks and is slowed by a small limit.
    static constexpr qint64 s_tlsReadBuffer = 64 * 1024;
    static qint64 readBufferFor(const QUrl &address);

signals:
    // `delta`: the bytes received since the previous report of the attempt.
    void downloadProgress(qlonglong delta, qlonglong total);
    void aborted();
    void rollback(uint64_t value);

private slots:
    void onReadyRead();
    void onAbort();
    void onDownloadProgress(qlonglong current, qlonglong total);
    void onMetaDataChanged();

public slots:
    void abort();

private:
    enum class Outcome
    {
        Success,
        Cancelled,
        Failed, // counts towards the retries
        Stop    // ends the call at once: no retry, no rollback, no switch
    };
    enum class Fault
    {
        None,
        WriteFailed,
        TooLarge
    };

    Outcome attempt(const QUrl &address, QIODevice *device, qint64 limit);
    Outcome wait(QNetworkReply *reply);
    bool writeAvailable(QNetworkReply *reply);
    void refuseTooLarge(QNetworkReply *reply);
    void switchChannel();

    QNetworkAccessManager *m_network;
    QNetworkReply *m_reply = nullptr;
    QIODevice *m_device = nullptr;
    QHash<QUrl, qint64> m_received;
    std::array<QString, 2> m_hosts;
    quint8 m_attempt = 0;
    bool m_aborted = false;
    quint8 m_retry = 2;
    qint64 m_bytes = 0;

    int m_timeout;
    bool m_inMemory = false;    // the current device is subject to s_memoryLimit
    qint64 m_limit = s_noLimit; // body bytes the current device may take
    qint64 m_written = 0;       // body bytes written to the device in this attempt
    Fault m_fault = Fault::None;
    QByteArray m_chunk; // read buffer, allocated at the first body
};
