// Throughput of NetworkManager against curl for one large file from the local
// content server, and the peak memory of this process.
//
//   bench_download [size in MiB, default 1024] [rounds, default 2]

#include "ContentServer.h"
#include "NetworkManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdio>

namespace {

// The sparse file is stored on the server at this path. viaManager requests it as a relative URL,
// and viaCurl and the toolkit request it as a full server URL.
const QString serverPath = QStringLiteral("/desktop/game/kestrel/game/big.bin");

// On Windows the peak working set is in bytes, so it is divided by 1 MiB. On Linux ru_maxrss is in
// KiB, so 65,536 becomes 64.0 MiB.
double peakMiB()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
#endif
}

// Seconds, or a negative value on failure.
double viaManager(quint8 channel, const QString &target, qint64 size)
{
    NetworkManager::s_channel = channel;
    NetworkManager manager;
    QFile file(target);
    QElapsedTimer timer;
    timer.start();
    const bool ok = manager.download(QUrl(serverPath), &file, true);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A run counts only if the download succeeded, the file has exactly the requested size and the
    // channel is unchanged. The file is removed in every case, so the next method starts without
    // it.
    const bool complete = ok && QFileInfo(target).size() == size && NetworkManager::s_channel == channel;
    QFile::remove(target);
    return complete ? seconds : -1;
}

// The toolkit alone, with the same read buffer: what NetworkManager adds.
double viaToolkit(const QUrl &url, const QString &target, qint64 size)
{
    QNetworkAccessManager access;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = access.get(QNetworkRequest(url));
    // The same read buffer that NetworkManager picks for this URL is used here, so the difference
    // measures only what the manager adds.
    reply->setReadBufferSize(NetworkManager::readBufferFor(url));
    QObject::connect(reply, &QIODevice::readyRead, [&] { file.write(reply->readAll()); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    file.write(reply->readAll());
    file.close();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool complete = reply->error() == QNetworkReply::NoError && QFileInfo(target).size() == size;
    delete reply;
    QFile::remove(target);
    return complete ? seconds : -1;
}

double viaCurl(const ContentServer &server, ContentServer::Scheme scheme, const QString &target, qint64 size)
{
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    // With --fail, an HTTP error gives a nonzero exit code. With --cacert and the server's own CA,
    // HTTPS verifies against the local server.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--http1.1"),
                QStringLiteral("--cacert"), server.caCertificate(), QStringLiteral("--output"), target,
                server.url(QStringLiteral("content"), scheme, serverPath).toString()});
    // There is no timeout. A crash or a nonzero exit code marks the run as failed.
    const bool ok = curl.waitForFinished(-1) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool complete = ok && QFileInfo(target).size() == size;
    QFile::remove(target);
    return complete ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // A size that is not a number reads as 0.
    const qint64 sizeMiB = arguments.size() > 1 ? arguments.at(1).toLongLong() : 1024;
    // Rounds are at least 1, even when the argument is 0 or not a number.
    const int rounds = arguments.size() > 2 ? std::max(1, arguments.at(2).toInt()) : 2;
    // For example, 1024 MiB becomes 1,073,741,824 bytes.
    const qint64 size = sizeMiB * 1024 * 1024;

    ContentServer server;
    if (!server.start(3600)) {
        std::fprintf(stderr, "content server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    server.useSettings();
    if (!server.putSparseFile(QStringLiteral("content"), serverPath, size)) {
        std::fprintf(stderr, "no sparse file of %lld MiB\n", static_cast<long long>(sizeMiB));
        return 1;
    }
    // On tmpfs when there is one, so that the disk of a shared machine does not decide.
    // The holes of a sparse file get their pages at the first read: that read is no one's.
    {
        // The file is read once in 1 MiB blocks, so the pages for the holes are filled before any
        // timer starts.
        QFile warm(server.filePath(QStringLiteral("content"), serverPath));
        if (warm.open(QIODevice::ReadOnly)) {
            QByteArray block(1 << 20, Qt::Uninitialized);
            while (warm.read(block.data(), block.size()) > 0) {
            }
        }
    }
    QTemporaryDir scratch(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                              ? QStringLiteral("/dev/shm/kestrel-bench.XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/kestrel-bench.XXXXXX"));
    const QString target = scratch.filePath(QStringLiteral("big.bin"));
    // This is taken before any download, so the final line shows how much the downloads added.
    const double baseline = peakMiB();

    std::printf("download of %lld MiB from the local content server into a file, best of %d\n",
                static_cast<long long>(sizeMiB), rounds);
    bool met = true;
    const struct
    {
        const char *name;
        quint8 channel;
        ContentServer::Scheme scheme;
    } channels[] = {{"main (https)", 0, ContentServer::Scheme::Https},
                    {"reserve (http)", 1, ContentServer::Scheme::Http}};
    for (const auto &channel : channels) {
        // Starting at 1e9 lets the first round's time become the minimum.
        double ours = 1e9;
        double theirs = 1e9;
        double toolkit = 1e9;
        const QUrl url = server.url(QStringLiteral("content"), channel.scheme, serverPath);
        for (int round = 0; round < rounds; ++round) {
            // Each round runs curl, then the manager, then the toolkit. Any failure prints all
            // three times, with negatives marking the failures, and exits with 1.
            const double c = viaCurl(server, channel.scheme, target, size);
            const double m = viaManager(channel.channel, target, size);
            const double t = viaToolkit(url, target, size);
            if (c < 0 || m < 0 || t < 0) {
                std::fprintf(stderr, "%s: a download failed (curl %.2f s, ours %.2f s, toolkit %.2f s)\n", channel.name,
                             c, m, t);
                return 1;
            }
            theirs = std::min(theirs, c);
            ours = std::min(ours, m);
            toolkit = std::min(toolkit, t);
        }
        // The ratio is curl's time divided by ours, so a value above 1 means ours was faster. For
        // example, curl at 2.0 s and ours at 2.5 s gives 0.80, which just meets the goal.
        const double ratio = theirs / ours;
        met = met && ratio >= 0.8;
        // Throughput is size divided by best time, so 1024 MiB in 2 s gives 512 MiB/s. The last
        // ratio is the toolkit's time over ours.
        std::printf("%-15s NetworkManager %7.1f MiB/s | curl %7.1f MiB/s, ratio %.2f | "
                    "bare QNetworkAccessManager %7.1f MiB/s, ratio %.2f\n",
                    channel.name, sizeMiB / ours, sizeMiB / theirs, ratio, sizeMiB / toolkit, toolkit / ours);
    }
    const double peak = peakMiB();
    // The peak covers every round of both channels, so the peak limit must hold across all of
    // them.
    met = met && peak < 64;
    std::printf("peak memory of this process: %.1f MiB (%.1f MiB before the downloads)\n", peak, baseline);
    std::printf("goal (ratio >= 0.80, peak < 64 MiB): %s\n", met ? "met" : "NOT met");
    // The exit status is 0 whether or not the goal was met. Only a failed server start, file setup
    // or download gives 1.
    return 0;
}
