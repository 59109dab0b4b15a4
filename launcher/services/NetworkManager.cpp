#include "NetworkManager.h"

#include "HostSettings.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

std::atomic<quint8> NetworkManager::s_channel{0};

namespace {

const char *channelName(quint8 channel)
{
    return channel == 0 ? "main" : "reserve";
}

// How a device is named in the log: its file name for a plain file, else its class.
QDebug logDevice(QDebug debug, QIODevice *device)
{
    if (qstrcmp(device->metaObject()->className(), "QFile") == 0)
        debug << static_cast<QFile *>(device)->fileName();
    else
        debug << device->metaObject()->className();
    return debug;
}

} // namespace

NetworkManager::NetworkManager(QObject *parent, int timeout)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timeout(timeout)
{
    const HostSettings &settings = HostSettings::get();
    m_hosts[0] = settings.base(HostSettings::Host::Content, HostSettings::Scheme::Https) + QLatin1Char('/');
    m_hosts[1] = settings.base(HostSettings::Host::Content, HostSettings::Scheme::Http);
}

bool NetworkManager::isWebAddress(const QUrl &url)
{
    // QUrl keeps schemes in lowercase.
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

qint64 NetworkManager::readBufferFor(const QUrl &address)
{
    return address.scheme() == QLatin1String("https") ? s_tlsReadBuffer : s_readBuffer;
}

bool NetworkManager::download(const QUrl &url, QIODevice *device, bool useChannels, qint64 limit)
{
    m_attempt = 0;
    const QString path = url.toString();
    // Appended to the reserve base "http://host", a path without its leading
    // slash would become part of the host.
    if (useChannels && !path.startsWith(QLatin1Char('/'))) {
        qDebug() << "[tamber]: server path refused" << path.left(256);
        return false;
    }
    if (!useChannels && !isWebAddress(url)) {
        qDebug() << "[tamber]: address refused" << url.toString(QUrl::RemoveUserInfo).left(256);
        return false;
    }

    for (;;) {
        m_received.clear();
        m_bytes = 0;
        m_aborted = false;
        const QUrl address = useChannels ? QUrl(m_hosts[s_channel.load() & 1] + path, QUrl::TolerantMode) : url;

        switch (attempt(address, device, limit)) {
        case Outcome::Success:
            return true;
        case Outcome::Cancelled:
            qDebug("[tamber]: cancel downdload");
            return false;
        case Outcome::Stop:
            return false;
        case Outcome::Failed:
            break;
        }

        ++m_attempt;
        if (useChannels) {
            if (m_attempt == 2 * m_retry) {
                switchChannel();
                return false;
            }
            if (m_attempt == m_retry)
                switchChannel();
        } else if (m_attempt == 5 * m_retry) {
            qDebug("[tamber]: break to downdload");
            return false;
        }
        emit rollback(static_cast<uint64_t>(m_bytes));
    }
}

void NetworkManager::switchChannel()
{
    // Toggles whatever is current now, also when another thread switched meanwhile.
    const quint8 now = static_cast<quint8>((s_channel.fetch_xor(1) ^ 1) & 1);
    qDebug() << "[tamber]: change channel and break. new channel: " << channelName(now);
}

NetworkManager::Outcome NetworkManager::attempt(const QUrl &address, QIODevice *device, qint64 limit)
{
    if (device) {
        if (device->isOpen())
            device->close();
        if (!device->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            logDevice(qDebug() << "[tamber]: file only read", device);
            return Outcome::Stop;
        }
        m_device = device;
    }
    m_inMemory = device && !qobject_cast<QFileDevice *>(device);
    m_limit = m_inMemory && (limit < 0 || limit > s_memoryLimit) ? s_memoryLimit : qMax(limit, s_noLimit);
    m_written = 0;
    m_fault = Fault::None;

    QNetworkReply *reply = m_network->get(QNetworkRequest(address));
    // The handshake error alone does not say why the certificate was refused.
    connect(reply, &QNetworkReply::sslErrors, this, [](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            qDebug() << "[tamber]: tls error" << error.errorString();
    });
    if (m_device) {
        // The toolkit stops taking from the socket while this much waits, so a
        // device slower than the network never lets the body pile up in memory.
        // Without a device nothing reads, so nothing may stop the transfer.
        reply->setReadBufferSize(readBufferFor(address));
        connect(reply, &QNetworkReply::downloadProgress, this, &NetworkManager::onDownloadProgress);
        connect(reply, &QIODevice::readyRead, this, &NetworkManager::onReadyRead);
        if (m_limit >= 0)
            connect(reply, &QNetworkReply::metaDataChanged, this, &NetworkManager::onMetaDataChanged);
    }
    Outcome outcome = wait(reply);

    if (m_device) {
        // Whatever arrived with the finish, then the device's own flush and close.
        if (outcome == Outcome::Success && !writeAvailable(reply))
            outcome = m_fault == Fault::WriteFailed ? Outcome::Stop : Outcome::Failed;
        if (m_device->isOpen()) {
            m_device->close();
            const auto *file = qobject_cast<QFileDevice *>(m_device);
            if (file && file->error() != QFileDevice::NoError && m_fault != Fault::WriteFailed) {
                logDevice(qDebug() << "[tamber]: file write error", m_device) << file->errorString();
                outcome = Outcome::Stop;
            }
        }
        m_device = nullptr;
    }
    delete reply;
    return outcome;
}

NetworkManager::Outcome NetworkManager::wait(QNetworkReply *reply)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(m_timeout);
    QEventLoop loop;

    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::downloadProgress, &timer, [&timer](qint64 received, qint64 total) {
        if (received != 0 && total != 0)
            timer.start();
    });
    connect(reply, &QNetworkReply::uploadProgress, &timer, [&timer](qint64, qint64) { timer.start(); });
    // The abort of a stalled reply reports its progress once more, which
    // restarts the timer: whether it fired is kept apart.
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&timedOut] { timedOut = true; });
    connect(&timer, &QTimer::timeout, this, &NetworkManager::onAbort);

    timer.start();
    m_reply = reply;
    if (!reply->isFinished())
        loop.exec(QEventLoop::AllEvents);
    m_reply = nullptr;

    // The thread's quit() ends nested loops too: an unfinished reply then is
    // a cancel, never a finished download.
    if (!reply->isFinished()) {
        m_aborted = true;
        reply->abort();
        return Outcome::Cancelled;
    }
    if (timedOut) {
        qDebug("[tamber]: timer not active");
        return Outcome::Failed;
    }
    timer.stop();
    if (m_fault == Fault::WriteFailed)
        return Outcome::Stop;
    if (m_fault == Fault::TooLarge)
        return Outcome::Failed;

    const char *code = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    if (reply->error() == QNetworkReply::NoError) {
        // Redirects are not followed and 1xx/3xx come without an error: their
        // body is no document.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || (status.toInt() >= 200 && status.toInt() < 300))
            return Outcome::Success;
        const QString text = QStringLiteral("HTTP status %1 %2")
                                 .arg(status.toInt())
                                 .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        qDebug() << "[tamber]: request error" << text << code;
        return Outcome::Failed;
    }
    if (m_aborted && reply->error() == QNetworkReply::OperationCanceledError)
        return Outcome::Cancelled;
    qDebug() << "[tamber]: request error" << reply->errorString() << code;
    return Outcome::Failed;
}

bool NetworkManager::writeAvailable(QNetworkReply *reply)
{
    if (m_chunk.isEmpty())
        m_chunk.resize(256 * 1024);
    while (m_fault == Fault::None) {
        const qint64 count = reply->read(m_chunk.data(), m_chunk.size());
        if (count <= 0)
            break;
        if (m_limit >= 0 && count > m_limit - m_written) {
            refuseTooLarge(reply);
            break;
        }
        if (m_device->write(m_chunk.constData(), count) != count) {
            m_fault = Fault::WriteFailed;
            logDevice(qDebug() << "[tamber]: file write error", m_device) << m_device->errorString();
            reply->abort();
            break;
        }
        m_written += count;
    }
    return m_fault == Fault::None;
}

void NetworkManager::refuseTooLarge(QNetworkReply *reply)
{
    m_fault = Fault::TooLarge;
    if (m_inMemory && m_limit == s_memoryLimit)
        qDebug() << "[tamber]: reply too large for memory, limit" << s_memoryLimit;
    else
        qDebug() << "[tamber]: reply larger than declared, limit" << m_limit;
    reply->abort();
}

// A plain body announces its length: one longer than the limit is refused
// before any of it is written. The toolkit drops the length of a body it
// decodes (gzip, deflate), which is bounded as it is written instead.
void NetworkManager::onMetaDataChanged()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || m_fault != Fault::None)
        return;
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_limit)
        refuseTooLarge(reply);
}

void NetworkManager::onReadyRead()
{
    if (!m_device)
        return;
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    writeAvailable(reply);
}

void NetworkManager::onAbort()
{
    if (m_reply)
        m_reply->abort();
    emit aborted();
}

void NetworkManager::onDownloadProgress(qlonglong current, qlonglong total)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const QUrl key = reply->request().url();
    const qint64 previous = m_received.value(key, 0);
    m_received.insert(key, current);
    m_bytes = current;
    emit downloadProgress(current - previous, total);
}

void NetworkManager::abort()
{
    m_aborted = true;
    if (m_reply)
        m_reply->abort();
    emit aborted();
}
