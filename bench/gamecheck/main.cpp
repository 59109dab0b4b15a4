// Game-folder check against the command-line tools, on generated game folders.
//
//   bench_gamecheck [--rounds N] [--dir FOLDER] [--scale PERCENT] [--set mixed|small]
//
// Two folders are made (by default 2,000 files of mixed sizes in 2 GiB, and
// 20,000 small files), each with its manifest served by the local content
// server. For each the program times
//   cold: a check in which no file can take the size-and-time shortcut, so
//         every byte is hashed, against find | xargs -P<cores> md5sum;
//   warm: a check in which every file is stamped (the shortcut for all),
//         against a stat-only walk, find -printf '%s %T@'.
// Everything is deleted at the end.

#include "ContentServer.h"
#include "GameFolder.h"
#include "NetworkManager.h"
#include "UpdateService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString gameFolder = QStringLiteral("/bin/Kestrel");
constexpr qint64 localDate = 1500000000;    // what the generated files carry
constexpr qint64 manifestDate = 1600000000; // what the manifest lists
constexpr int foldersPerSet = 40;
// The check against the tools: hashing every byte, and looking at each file
// once relative to its folder's handle.
constexpr double coldGoal = 1.15;
constexpr double warmGoal = 1.5;

struct GameSet
{
    QString title;
    QString work;               // working folder of the check
    std::vector<QString> files; // absolute paths
    std::vector<qint64> sizes;
    std::vector<QString> hashes;
    qint64 bytes = 0;
};

void parallelFor(std::size_t count, const std::function<void(std::size_t)> &body)
{
    QThreadPool pool;
    std::atomic<std::size_t> next{0};
    for (int t = 0; t < pool.maxThreadCount(); ++t) {
        pool.start([&] {
            for (std::size_t i = next++; i < count; i = next++)
                body(i);
        });
    }
    pool.waitForDone();
}

// Random content, written once; its MD5 goes into the manifest.
bool generate(GameSet &set, const std::vector<qint64> &sizes)
{
    const QString game = set.work + gameFolder;
    set.sizes = sizes;
    set.files.resize(sizes.size());
    set.hashes.resize(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Spread sizes over the folders, as real game folders mix them.
        set.files[i] = game + QStringLiteral("/f%1/file%2.bin").arg(i % foldersPerSet, 2, 10, QLatin1Char('0')).arg(i);
        set.bytes += sizes[i];
    }
    for (int f = 0; f < foldersPerSet; ++f)
        QDir().mkpath(game + QStringLiteral("/f%1").arg(f, 2, 10, QLatin1Char('0')));
    std::atomic_bool ok{true};
    parallelFor(sizes.size(), [&](std::size_t i) {
        QFile file(set.files[i]);
        if (!file.open(QIODevice::WriteOnly)) {
            ok = false;
            return;
        }
        QCryptographicHash hash(QCryptographicHash::Md5);
        quint64 state = 0x9E3779B97F4A7C15ull ^ (i * 0xBF58476D1CE4E5B9ull);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 left = sizes[i]; left > 0;) {
            const int n = static_cast<int>(std::min<qint64>(left, block.size()));
            auto *words = reinterpret_cast<quint64 *>(block.data());
            for (int w = 0; w < (n + 7) / 8; ++w) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                words[w] = state;
            }
            hash.addData(block.constData(), n);
            if (file.write(block.constData(), n) != n)
                ok = false;
            left -= n;
        }
        set.hashes[i] = QString::fromLatin1(hash.result().toHex());
    });
    return ok;
}

QByteArray manifestOf(const GameSet &set)
{
    std::vector<QJsonArray> folders(foldersPerSet);
    for (std::size_t i = 0; i < set.files.size(); ++i) {
        folders[i % foldersPerSet].append(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
                        {QStringLiteral("name"), set.files[i].section(QLatin1Char('/'), -1)},
                        {QStringLiteral("hash"), set.hashes[i]},
                        {QStringLiteral("size"), set.sizes[i]},
                        {QStringLiteral("date_change"), manifestDate}});
    }
    QJsonArray data;
    for (int f = 0; f < foldersPerSet; ++f) {
        data.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("dir")},
                                {QStringLiteral("name"), QStringLiteral("f%1").arg(f, 2, 10, QLatin1Char('0'))},
                                {QStringLiteral("date_change"), manifestDate},
                                {QStringLiteral("data"), folders[f]}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

// Every file back to a time the manifest does not list: no shortcut.
void unstamp(const GameSet &set)
{
    const GameFolder game(set.work + gameFolder);
    parallelFor(set.files.size(), [&](std::size_t i) { game.setLastWriteTime(set.files[i], localDate); });
}

// One full read, so that every measurement starts with the files cached.
void readOnce(const GameSet &set)
{
    parallelFor(set.files.size(), [&](std::size_t i) {
        QFile file(set.files[i]);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        while (file.read(buffer.data(), buffer.size()) > 0) {
        }
    });
}

double shell(const QString &work, const QString &command)
{
    QProcess process;
    process.setWorkingDirectory(work);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "command failed: %s\n%s\n", qPrintable(command),
                     process.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The service in a thread of its own, its signals received here as the
// main page receives them.
class Runner : public QObject
{
public:
    // `reports`: receive the file name and progress reports of the check.
    explicit Runner(bool reports)
    {
        m_service = new UpdateService();
        m_service->moveToThread(&m_thread);
        if (reports) {
            connect(m_service, &UpdateService::namefile, this, [this](const QString &) { ++m_names; });
            connect(m_service, &UpdateService::progress, this, [this](bool, qlonglong, qlonglong) { ++m_progress; });
        }
        connect(m_service, &UpdateService::checkUpdateFinished, this,
                [this](bool exists) { m_result = exists ? 1 : 0; });
        connect(m_service, &UpdateService::error, this, [this] { m_result = 2; });
        m_thread.start();
    }

    ~Runner() override
    {
        m_service->shutdown();
        m_thread.quit();
        m_thread.wait();
        delete m_service;
    }

    // Seconds of one check, or -1 when it did not end with "nothing to fetch".
    double check(const QString &work)
    {
        QDir::setCurrent(work);
        m_result = -1;
        QEventLoop loop;
        const auto done = connect(m_service, &UpdateService::updateStateChanged, &loop, [&loop](bool lock) {
            if (!lock)
                loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(m_service, "doCheckUpdate", Qt::QueuedConnection, Q_ARG(int8_t, 0), Q_ARG(int8_t, 0),
                                  Q_ARG(QString, gameFolder));
        loop.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        disconnect(done);
        QCoreApplication::processEvents(); // the queued result
        return m_result == 0 ? seconds : -1;
    }

private:
    QThread m_thread;
    UpdateService *m_service;
    int m_names = 0;
    int m_progress = 0;
    int m_result = -1;
};

struct Result
{
    double cold = -1, coldBase = -1, warm = -1, warmBase = -1, warmQuiet = -1;
    QString coldCommand;
};

Result measure(Runner &runner, Runner &quiet, const GameSet &set, int rounds)
{
    const int cores = QThread::idealThreadCount();
    const QString tree = QStringLiteral(".") + gameFolder;
    // xargs hands a whole batch to one md5sum; several batch sizes are
    // tried and the fastest counts, so the baseline is as strong as it gets.
    const std::vector<int> batches = {1, 4, 16, 64};

    Result result;
    std::vector<double> cold, coldBase, warm, warmBase, warmQuiet;
    for (int r = 0; r < rounds; ++r) {
        unstamp(set);
        readOnce(set);
        cold.push_back(runner.check(set.work));
        if (cold.back() < 0)
            return result;

        double best = -1;
        for (int batch : batches) {
            readOnce(set);
            const QString command = QStringLiteral("find %1 -type f -print0 | xargs -0 -P%2 -n %3 md5sum >/dev/null")
                                        .arg(tree)
                                        .arg(cores)
                                        .arg(batch);
            const double t = shell(set.work, command);
            if (t >= 0 && (best < 0 || t < best)) {
                best = t;
                result.coldCommand = command;
            }
        }
        coldBase.push_back(best);

        // The cold check stamped every file: all take the shortcut now.
        warm.push_back(runner.check(set.work));
        warmQuiet.push_back(quiet.check(set.work));
        warmBase.push_back(shell(set.work, QStringLiteral("find %1 -printf '%s %T@\\n' >/dev/null").arg(tree)));
    }
    result.cold = median(cold);
    result.coldBase = median(coldBase);
    result.warm = median(warm);
    result.warmBase = median(warmBase);
    result.warmQuiet = median(warmQuiet);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    int scale = 100;
    QString base = QDir::tempPath();
    QString only; // one set alone, for quicker runs
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
        else if (args[i] == QLatin1String("--scale"))
            scale = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--set"))
            only = args[i + 1];
    }
    if (!only.isEmpty() && only != QLatin1String("mixed") && only != QLatin1String("small")) {
        std::fprintf(stderr, "--set takes mixed or small, not %s\n", qPrintable(only));
        return 1;
    }

    ContentServer server;
    if (!server.start(7200)) {
        std::fprintf(stderr, "content server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    server.useSettings();

    QTemporaryDir scratch(base + QStringLiteral("/bench-gamecheck-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder under %s\n", qPrintable(base));
        return 1;
    }

    // Set 1: mixed sizes, 2 GiB in 2,000 files. Set 2: 20,000 small files.
    std::vector<qint64> mixed, small;
    const int mixedCount = 2000 * scale / 100, smallCount = 20000 * scale / 100;
    for (int i = 0; i < mixedCount; ++i) {
        if (i < mixedCount / 100)
            mixed.push_back(qint64(40) << 20);
        else if (i < mixedCount / 10)
            mixed.push_back(qint64(4) << 20);
        else
            mixed.push_back(1024 + qint64(i * 7919 % 1800) * 334);
    }
    for (int i = 0; i < smallCount; ++i)
        small.push_back(512 + qint64(i * 7919 % 20000) * 8 / 5);

    std::vector<GameSet> sets(2);
    sets[0].title = QStringLiteral("mixed");
    sets[1].title = QStringLiteral("small");
    const std::vector<qint64> *sizes[] = {&mixed, &small};
    for (int s = 0; s < 2; ++s) {
        if (!only.isEmpty() && sets[s].title != only)
            continue;
        sets[s].work = scratch.path() + QLatin1Char('/') + sets[s].title;
        std::printf("generating %s: %zu files ...\n", qPrintable(sets[s].title), sizes[s]->size());
        std::fflush(stdout);
        if (!generate(sets[s], *sizes[s])) {
            std::fprintf(stderr, "could not write the game files\n");
            return 1;
        }
    }

    std::printf("\nMethod: both cold measurements run with the files in the page cache (each one is\n"
                "preceded by a full read of every file), since dropping the cache needs privileges;\n"
                "\"cold\" means that no file may take the size-and-time shortcut (every file carries\n"
                "another time than the manifest), so every byte is read and hashed. The check is timed\n"
                "from the queued doCheckUpdate call to its last state signal, the manifest fetch (reserve\n"
                "channel, plain HTTP on loopback) and parsing included. Median of %d rounds; %d logical\n"
                "processors.\n\n",
                rounds, QThread::idealThreadCount());

    // The manifest comes over the reserve channel (plain HTTP): the local
    // server's TLS layer is not what is measured here.
    NetworkManager::s_channel = 1;
    Runner runner(true);
    Runner quiet(false);
    bool allMet = true;
    for (int s = 0; s < 2; ++s) {
        GameSet &set = sets[s];
        if (set.work.isEmpty())
            continue;
        if (!server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/game/kestrel/game.json"),
                            manifestOf(set))) {
            std::fprintf(stderr, "could not publish the manifest\n");
            return 1;
        }
        const Result r = measure(runner, quiet, set, rounds);
        if (r.cold < 0 || r.warm < 0 || r.warmQuiet < 0 || r.coldBase <= 0 || r.warmBase <= 0) {
            std::fprintf(stderr, "%s: a check did not end with nothing to fetch, or a command failed\n",
                         qPrintable(set.title));
            return 1;
        }
        const double coldRatio = r.cold / r.coldBase;
        const double warmRatio = r.warm / r.warmBase;
        allMet = allMet && coldRatio <= coldGoal && warmRatio <= warmGoal;
        std::printf("%s: %zu files, %.2f GiB\n", qPrintable(set.title), set.files.size(),
                    set.bytes / double(qint64(1) << 30));
        std::printf("  cold check  %8.3f s   parallel md5sum %8.3f s   ratio %.2f (goal <= %.2f) %s\n", r.cold,
                    r.coldBase, coldRatio, coldGoal, coldRatio <= coldGoal ? "met" : "MISSED");
        std::printf("              baseline: %s\n", qPrintable(r.coldCommand));
        std::printf("  warm check  %8.3f s   stat-only walk  %8.3f s   ratio %.2f (goal <= %.2f) %s\n", r.warm,
                    r.warmBase, warmRatio, warmGoal, warmRatio <= warmGoal ? "met" : "MISSED");
        std::printf("              the same with no receiver for the name and progress reports:\n"
                    "              %8.3f s, ratio %.2f\n",
                    r.warmQuiet, r.warmQuiet / r.warmBase);
        std::fflush(stdout);
    }
    QDir::setCurrent(QDir::tempPath());
    return allMet ? 0 : 2;
}
