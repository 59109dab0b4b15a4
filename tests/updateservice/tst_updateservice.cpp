/*
 * Drives UpdateService in a worker thread of its own against the local content server. Each case
 * publishes a manifest (a JSON tree of "file", "check", "res" and "dir" items with hash, size and
 * date_change), lays out the game folder on disk under a fresh temporary working folder, then runs
 * a check through the queued slot doDoCheckUpdate's name "doCheckUpdate" and a download step
 * through doUpdate in the worker's thread. The Recorder collects the signals in the test thread,
 * and each case compares them with the log lines, the server's requests and the tree on disk. A
 * download step fetches only what the last check of the same project queued, so most cases run
 * check() first and update() second.
 */
#include "Await.h"
#include "FileContent.h"
#include "FolderSnapshot.h"
#include "GameFolder.h"
#include "NetworkManager.h"
#include "SmallVolume.h"
#include "UpdateService.h"
#include "WorkerHarness.h"
#include "WorkerThreads.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>

using Fault = ContentServer::Fault;

namespace {

// The host under which the manifest and every served file are put, and whose requests fileRequests
// reads.
const QString host = QStringLiteral("content");
// Project 0's manifest, which check() and update() use by default; reportsNameTheirProject puts
// another project's manifest under its own folder.
const QString manifestPath = QStringLiteral("/desktop/game/kestrel/game.json");
// Every listed path is served under this prefix. The manifest path does not start with it
// ("game.json" is not "game/…"), so fileRequests leaves the manifest fetch out.
const QString fileBase = QStringLiteral("/desktop/game/kestrel/game/");
// Relative to the working folder and starting with "/", as doCheckUpdate takes it;
// refusedGameFolder_data lists the forms the service refuses.
const QString gameFolder = QStringLiteral("/bin/Kestrel");
// The date every Entry carries unless it is given another. A file on disk with this time and the
// listed size is what the check's shortcut takes as current.
constexpr qint64 manifestDate = 1600000000; // 2020-09-13
// A time other than the manifest's: a file stamped with it is not current by size and time alone.
constexpr qint64 oldDate = 1500000000;

// Deterministic letters from `seed`, so that the same size and a different seed give different
// content of equal length. Worked: with seed 'a', byte 0 is 'a', byte 1 is 'a'+7 and byte 4 is
// 'a'+2 (28 mod 26); the i/251 term shifts the cycle every 251 bytes.
QByteArray pattern(int size, char seed = 'a')
{
    // Left uninitialized because the loop writes every byte.
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
    return data;
}

// Lowercase hex, the form buildItems writes into the manifest; the uppercase rows of verification
// change it with toUpper.
QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Builds the expected event lists from C strings, read as UTF-8.
QStringList strings(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

// Flushes first so that buffered bytes reach the file before the time is set; a write after the
// stamp would move the modification time again.
bool setMtime(QFile &file, qint64 date)
{
    file.flush();
    return file.setFileTime(QDateTime::fromSecsSinceEpoch(date), QFileDevice::FileModificationTime);
}

// A file of that content, and that modification time unless `date` is 0;
// `size` above the content's size makes it sparse.
bool writeDatedFile(const QString &path, const QByteArray &data, qint64 date, qint64 size = -1)
{
    // Writes the content first, then reopens the file read-write to grow it and stamp it.
    if (!writeFile(path, data))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Growing past the content with resize gives `size` bytes that read back as zeros without
    // writing them. For example, an empty content with size 1 << 30 gives the 1 GiB files of the
    // stop and shut-down cases.
    if (size > data.size() && !file.resize(size))
        return false;
    // A date of 0 keeps the time of the write.
    return date == 0 || setMtime(file, date);
}

// Seconds since the epoch, the unit of manifestDate and oldDate.
qint64 mtime(const QString &path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

// Every path under `root` (links not followed), relative to it.
QStringList tree(const QString &root)
{
    // Hidden and System are included so that ".hidden" and links show up. The iterator is not
    // asked to follow links, so a link to a folder lists as one entry and nothing beyond it.
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next().mid(root.size() + 1));
    // Sorted so that comparisons do not depend on the order in which the file system lists
    // entries.
    paths.sort();
    return paths;
}

// One manifest item; `path` is relative to the game folder, parents become
// "dir" items of their own unless listed.
struct Entry
{
    // Written verbatim into the manifest: "file", "check", "res", "dir" or any other text.
    QString type;
    QString path;
    // The bytes the server serves and, unless overridden, the source of the listed hash and size.
    QByteArray content = {}; // as served, and the source of hash and size
    qint64 date = manifestDate;
    QString hash = {}; // overrides md5(content)
    // Lets a case declare a size the content does not have, such as the sparse gigabyte files
    // whose content is empty.
    qint64 size = -1;  // overrides content.size()
};

// Turns the flat entries into the manifest's nested items, one level per call. For each entry
// under `prefix` it takes the first path element as a name, emits that name once and looks for an
// entry with exactly that path. Worked: entries "models/b.img" and "models/c.dat" at prefix ""
// give one "models" item with no entry of its own. That item becomes a "dir" dated manifestDate,
// and its data comes from a call with prefix "models/", which yields b.img and c.dat.
QJsonArray buildItems(const QList<Entry> &entries, const QString &prefix)
{
    QJsonArray items;
    QStringList done;
    for (const Entry &entry : entries) {
        // Entries outside the folder being built belong to another level or branch.
        if (!entry.path.startsWith(prefix))
            continue;
        const QString rest = entry.path.mid(prefix.size());
        const QString name = rest.section(QLatin1Char('/'), 0, 0);
        // A folder with several entries below it is listed once; items keep the order in which
        // their names first appear.
        if (done.contains(name))
            continue;
        done.append(name);
        const QString path = prefix + name;
        // When several entries share a path, the last one is used.
        const Entry *own = nullptr;
        for (const Entry &e : entries) {
            if (e.path == path)
                own = &e;
        }
        QJsonObject item;
        item.insert(QStringLiteral("name"), name);
        // A non-folder entry is a leaf and carries its own hash, size and date; entries listed
        // below such a path are left out of the manifest.
        if (own && own->type != QLatin1String("dir")) {
            item.insert(QStringLiteral("type"), own->type);
            item.insert(QStringLiteral("date_change"), own->date);
            item.insert(QStringLiteral("hash"), own->hash.isEmpty() ? md5(own->content) : own->hash);
            item.insert(QStringLiteral("size"), own->size >= 0 ? own->size : own->content.size());
        } else {
            item.insert(QStringLiteral("type"), QStringLiteral("dir"));
            item.insert(QStringLiteral("date_change"), own ? own->date : manifestDate);
            // Recurses with the folder's path and a slash as the new prefix.
            item.insert(QStringLiteral("data"), buildItems(entries, path + QLatin1Char('/')));
        }
        items.append(item);
    }
    return items;
}

// Records what the service reports; lives in the test thread, so every
// signal arrives queued, as at the main page.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // One progress report: `download` is false for the check's verification and true for the
    // download step.
    struct Progress
    {
        bool download;
        qlonglong current;
        qlonglong total;
    };

    QStringList events; // "busy", "idle", "finished 0/1", "error", "stop"
    QList<Progress> progress;
    QStringList names;
    QList<qint8> projects; // of every result, progress, name and error, in order
    // Counts each updateStateChanged(false). clear() leaves it as it is, so check() can compare it
    // with its value from before the step.
    int idle = 0;

    // Called in init before the worker moves to its thread. Because the Recorder stays in the test
    // thread, the default connections deliver queued, and entries appear only while the test
    // thread processes events (the AWAIT macros or processEvents).
    void attach(UpdateService *service)
    {
        // Results become "finished 1" when something was queued and "finished 0" otherwise, and
        // each records its project.
        connect(service, &UpdateService::checkUpdateFinished, this, [this](bool exists, qint8 game) {
            events.append(exists ? QStringLiteral("finished 1") : QStringLiteral("finished 0"));
            projects.append(game);
        });
        connect(service, &UpdateService::stop, this, [this] { events.append(QStringLiteral("stop")); });
        connect(service, &UpdateService::progress, this,
                [this](bool download, qlonglong current, qlonglong total, qint8 game) {
                    progress.append({download, current, total});
                    projects.append(game);
                    // Re-emitted so that stopDuringTransfer can act on the first download report
                    // as soon as it is delivered.
                    emit progressed(download);
                });
        connect(service, &UpdateService::namefile, this, [this](const QString &name, qint8 game) {
            names.append(name);
            projects.append(game);
            // Re-emitted so that the stop and shut-down cases can act on the first name the
            // verification reports.
            emit named();
        });
        connect(service, &UpdateService::error, this, [this](qint8 game) {
            events.append(QStringLiteral("error"));
            projects.append(game);
        });
        // true means a step began ("busy"); false means it ended ("idle") and is counted.
        connect(service, &UpdateService::updateStateChanged, this, [this](bool lock) {
            events.append(lock ? QStringLiteral("busy") : QStringLiteral("idle"));
            if (!lock)
                ++idle;
        });
    }

    // Empties the lists between steps of one case; `idle` keeps counting.
    void clear()
    {
        events.clear();
        progress.clear();
        names.clear();
        projects.clear();
    }

    // Splits the reports of the check (false) from those of the download step (true).
    QList<Progress> progressOf(bool download) const
    {
        QList<Progress> out;
        for (const Progress &p : progress) {
            if (p.download == download)
                out.append(p);
        }
        return out;
    }

signals:
    void progressed(bool download);
    void named();
};

} // namespace

// WorkerSuite supplies m_server, m_log, m_worker and m_thread, and the start and end of each case.
class tst_updateservice : public WorkerSuite<UpdateService>
{
    Q_OBJECT

private:
    // The per-case working folder. It is made current in init, and cleanup moves the current
    // folder away before deleting it.
    std::unique_ptr<QTemporaryDir> m_work;
    // Read back from the current path after setCurrent, so that the paths the case builds agree
    // with what the service resolves against the working folder.
    QString m_workPath;
    // The folder the service updates when given gameFolder.
    QString m_game;
    std::unique_ptr<Recorder> m_recorder;

    // Where a listed path lies on disk under the game folder.
    QString local(const QString &relative) const { return m_game + QLatin1Char('/') + relative; }
    // Where the server keeps the file it serves for a listed path.
    QString served(const QString &relative) const { return m_server.filePath(host, fileBase + relative); }

    // A QVERIFY in a helper returns only from the helper; the caller's later checks then fail or
    // see the failure.
    void putManifest(const QByteArray &body) { QVERIFY(m_server.putFile(host, manifestPath, body)); }

    // Serves every entry's content and a manifest listing them.
    void publish(const QList<Entry> &entries)
    {
        for (const Entry &entry : entries) {
            if (entry.type != QLatin1String("dir"))
                QVERIFY(m_server.putFile(host, fileBase + entry.path, entry.content));
        }
        QJsonObject root;
        root.insert(QStringLiteral("data"), buildItems(entries, QString()));
        putManifest(QJsonDocument(root).toJson(QJsonDocument::Compact));
    }

    // The paths of this host's requests under fileBase, in the order they came, with the prefix
    // removed, so that "good.txt" reads as listed.
    QStringList fileRequests() const
    {
        QStringList paths;
        for (const ContentServer::Request &request : m_server.requests(host)) {
            if (request.path.startsWith(fileBase))
                paths.append(request.path.mid(fileBase.size()));
        }
        return paths;
    }

    // `safe` is the auto-clean flag (1 cleans what the manifest does not list). The idle count is
    // read before the call, so that the end of this check, not an earlier one, ends the wait; a
    // check that never goes idle fails the wait.
    void check(int safe, int project = 0, const QString &folder = gameFolder)
    {
        const int idle = m_recorder->idle;
        // Queued by name, with the arguments narrowed to int8_t as the slot takes them;
        // refusedGameFolder passes projects 4 and -1 this way.
        QVERIFY(QMetaObject::invokeMethod(m_worker, "doCheckUpdate", Qt::QueuedConnection,
                                          Q_ARG(int8_t, static_cast<int8_t>(safe)),
                                          Q_ARG(int8_t, static_cast<int8_t>(project)), Q_ARG(QString, folder)));
        AWAIT_VERIFY(m_recorder->idle > idle);
    }

    // As the main page does it: a zero-delay timer in the service's thread
    // calls the step directly.
    void update(int project = 0)
    {
        // The flag is shared so that it outlives the case if the wait fails before the timer
        // fires, and atomic because the worker thread writes it while the test thread reads it.
        auto done = std::make_shared<std::atomic_bool>(false);
        UpdateService *service = m_worker;
        // With the service as the timer's context, the lambda runs in the service's thread and
        // doUpdate runs to its end there; the signals it emits reach the Recorder queued.
        QTimer::singleShot(0, service, [service, project, done] {
            // The step takes the project as uint8_t.
            service->doUpdate(static_cast<uint8_t>(project));
            done->store(true);
        });
        AWAIT_VERIFY(done->load());
        QCoreApplication::processEvents(); // what was emitted before the flag
    }

    // A check that finds something to fetch, then a download step that
    // fails with one "Connection error"; `log` takes what the step logged.
    void updateFails(QStringList *log = nullptr)
    {
        // Precondition of every caller: exactly one check result that queues something.
        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        m_recorder->clear();
        // Drops the check's lines so that `log` holds only what the step logged.
        LogCapture::take();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "error", "idle"}));
        const QStringList lines = LogCapture::take();
        // Exactly one such line: the step reports a single failure and does not go on to other
        // files.
        QCOMPARE(LogCapture::startingWith(lines, QStringLiteral("[updateservice] Connection error")).size(), 1);
        if (log)
            *log = lines;
    }

private slots:
    // One server for the whole suite; each case resets it in init.
    void initTestCase() { startServer(); }

    void cleanupTestCase() { m_server.stop(); }

    // beginCase resets the server and makes a LogCapture for the case.
    void init()
    {
        beginCase();
        // Empties the host's folder so that no file served in an earlier case is found in this
        // one.
        QDir(m_server.folder(host)).removeRecursively();
        QDir().mkpath(m_server.folder(host));
        NetworkManager::s_channel = 0;

        // The working folder is made current because the service resolves the game folder against
        // it; refusedGameFolder compares the whole working folder before and after.
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        QVERIFY(QDir::setCurrent(m_work->path()));
        m_workPath = QDir::currentPath();
        m_game = m_workPath + gameFolder;
        QVERIFY(QDir().mkpath(m_game));

        // The worker is made and the Recorder attached before WorkerThreads::start, so that no
        // signal is emitted before its connection exists.
        m_worker = new UpdateService();
        m_recorder = std::make_unique<Recorder>();
        m_recorder->attach(m_worker);
        m_thread = WorkerThreads::start(m_worker);
        // Discards the lines logged while setting up, so each case sees only its own.
        LogCapture::take();
    }

    // KESTREL_FOLDER_ROOM is set by declaredSizeAndRoom and progressBounds; unsetting it keeps the
    // room of one case out of the next.
    void cleanup()
    {
        qunsetenv("KESTREL_FOLDER_ROOM");
        // The worker threads are stopped and the worker deleted before the Recorder goes, while
        // its connections still have a receiver.
        endCase();
        m_recorder.reset();
        // Moves off the temporary folder, which declaredSizeAndRoom may also have replaced with a
        // small volume, so that the folder is not the current one when it is removed.
        QDir::setCurrent(QDir::tempPath());
        m_work.reset();
    }

    // One entry against what lies on disk: what the check decides, what it
    // stamps, and what the download step makes of it.
    void verification_data()
    {
        // One manifest entry "data/item.bin" of a given type, against what onDisk puts at its
        // name.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("onDisk"); // missing, same, same-old-time, other, other-same-time, shorter, folder
        QTest::addColumn<bool>("upperHash");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<qint64>("timeAfterCheck"); // 0: not looked at
        QTest::addColumn<bool>("updates");          // the download step puts the served file in place

        // Same size and the manifest's time: the check does not hash, so different content passes
        // as current.
        QTest::newRow("file, size and time match, content differs: shortcut")
            << "file"
            << "other-same-time" << false << false << manifestDate << false;
        // A time mismatch leads to hashing; the content matches, so the file is only stamped with
        // the manifest's time.
        QTest::newRow("file, other time, same content: stamped only")
            << "file"
            << "same-old-time" << false << false << manifestDate << false;
        // Hashing finds other content: the file is queued and its time is left at oldDate.
        QTest::newRow("file, other time, other content") << "file"
                                                         << "other" << false << true << oldDate << true;
        QTest::newRow("file, other size") << "file"
                                          << "shorter" << false << true << oldDate << true;
        // timeAfterCheck 0 because there is nothing on disk to read a time from.
        QTest::newRow("file missing") << "file"
                                      << "missing" << false << true << qint64(0) << true;
        // A folder at a file's name is outdated too, and the download step replaces it with the
        // file.
        QTest::newRow("file where a folder is") << "file"
                                                << "folder" << false << true << qint64(0) << true;
        // A "check" item is hashed even when size and time match, so the differing content is
        // found.
        QTest::newRow("check, size and time match, content differs")
            << "check"
            << "other-same-time" << false << true << manifestDate << true;
        QTest::newRow("check, other time, same content: stamped")
            << "check"
            << "same-old-time" << false << false << manifestDate << false;
        // A "res" item is fetched only when it is missing: other content is kept and not stamped.
        QTest::newRow("res with other content: untouched") << "res"
                                                           << "other" << false << false << oldDate << false;
        QTest::newRow("res missing") << "res"
                                     << "missing" << false << true << qint64(0) << true;
        QTest::newRow("res where a folder is") << "res"
                                               << "folder" << false << true << qint64(0) << true;
        QTest::newRow("dir missing") << "dir"
                                     << "missing" << false << true << qint64(0) << true;
        // A listed folder that exists needs nothing.
        QTest::newRow("dir present") << "dir"
                                     << "folder" << false << false << qint64(0) << false;
        // The check queues the file without stamping it, and the download step ends with an error
        // and leaves the file as it was.
        QTest::newRow("uppercase hash, same content") << "file"
                                                      << "same-old-time" << true << true << oldDate << false;
        // With size and time matching, the shortcut means the hash, and so its case, is never
        // compared.
        QTest::newRow("uppercase hash, size and time match: shortcut")
            << "file"
            << "same" << true << false << manifestDate << false;
    }

    void verification()
    {
        QFETCH(QString, type);
        QFETCH(QString, onDisk);
        QFETCH(bool, upperHash);
        QFETCH(bool, queued);
        QFETCH(qint64, timeAfterCheck);
        QFETCH(bool, updates);

        // Content of 5,000 bytes.
        const QByteArray content = pattern(5000);
        Entry entry{type, QStringLiteral("data/item.bin"), content};
        if (upperHash)
            entry.hash = md5(content).toUpper();
        // A second, current entry in the same folder, written to disk below with the listed
        // content and date, so that it is never queued and "data" has a sibling that must survive.
        publish({entry, {QStringLiteral("file"), QStringLiteral("data/other.txt"), "kept"}});
        QVERIFY(writeDatedFile(local(QStringLiteral("data/other.txt")), "kept", manifestDate));

        const QString path = local(entry.path);
        QByteArray before;
        // Maps onDisk to what is written. Worked: "other-same-time" gives 5,000 bytes of seed 'b'
        // dated manifestDate; "shorter" gives the first 4,000 bytes dated oldDate; "missing" and
        // "folder" leave `before` empty, so nothing is written at the name.
        qint64 date = oldDate;
        if (onDisk == QLatin1String("same") || onDisk == QLatin1String("same-old-time"))
            before = content;
        else if (onDisk == QLatin1String("other") || onDisk == QLatin1String("other-same-time"))
            before = pattern(5000, 'b');
        else if (onDisk == QLatin1String("shorter"))
            before = content.left(4000);
        if (onDisk == QLatin1String("same") || onDisk == QLatin1String("other-same-time"))
            date = manifestDate;
        if (!before.isEmpty())
            QVERIFY(writeDatedFile(path, before, date));
        // A folder with a file inside stands where the entry's file belongs.
        if (onDisk == QLatin1String("folder"))
            QVERIFY(writeFile(path + QStringLiteral("/inside.txt"), "x"));

        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", queued ? "finished 1" : "finished 0", "idle"}));
        // Shows whether the check stamped the file (manifestDate) or left it alone (oldDate).
        if (timeAfterCheck)
            QCOMPARE(mtime(path), timeAfterCheck);
        // A check never changes content, whatever it decides.
        if (!before.isEmpty())
            QCOMPARE(readFile(path), before);
        if (!queued)
            return;

        m_recorder->clear();
        update();
        // Rows whose step fails must leave the old bytes at the name.
        if (!updates) {
            QCOMPARE(m_recorder->events, strings({"busy", "error", "idle"}));
            QCOMPARE(readFile(path), before);
            return;
        }
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        // A "dir" entry yields a folder; any other type yields the served bytes with the
        // manifest's time.
        if (type == QLatin1String("dir")) {
            QVERIFY(QFileInfo(path).isDir());
        } else {
            QVERIFY(QFileInfo(path).isFile());
            QCOMPARE(readFile(path), content);
            QCOMPARE(mtime(path), manifestDate);
        }
        // No leftover whose name contains ".download" remains in the folder.
        QCOMPARE(tree(local(QStringLiteral("data"))).filter(QStringLiteral(".download")), QStringList());

        // Stamped: the next check takes the shortcut and finds nothing.
        m_recorder->clear();
        // The stamp lets this check take the shortcut, so nothing is queued.
        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 0", "idle"}));
    }

    // The line of an entry queued by its hash, its items as the debug stream
    // writes them; a size or time the check did not read shows as 0.
    void mismatchLine_data()
    {
        // One line per queued entry. sizeShown and timeShown are the local size and time the check
        // printed, or 0 when it did not read them.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<qint64>("diskDate");
        QTest::addColumn<qint64>("sizeShown");
        QTest::addColumn<qint64>("timeShown");
        // Same size, so the check went on to the time and printed both 5,000 and oldDate.
        QTest::newRow("file, same size, other time")
            << "file"_q << pattern(5000, 'b') << oldDate << qint64(5000) << oldDate;
        // The size already differs, so the time was never read and shows as 0.
        QTest::newRow("file, other size") << "file"_q << pattern(4000, 'b') << oldDate << qint64(4000) << qint64(0);
        // A "check" item is hashed without looking at size or time: both show 0.
        QTest::newRow("check") << "check"_q << pattern(5000, 'b') << manifestDate << qint64(0) << qint64(0);
    }

    void mismatchLine()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, onDisk);
        QFETCH(qint64, diskDate);
        QFETCH(qint64, sizeShown);
        QFETCH(qint64, timeShown);
        const QByteArray listed = pattern(5000);
        publish({{type, QStringLiteral("data/item.bin"), listed}});
        const QString path = local(QStringLiteral("data/item.bin"));
        QVERIFY(writeDatedFile(path, onDisk, diskDate));

        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        // Local hash then listed hash, local size then listed size, listed date then local time,
        // quoted and spaced as the debug stream writes them. Worked for "file, other size": " 4000
        // /  5000  ]" then " 1600000000  /  0  ]".
        const QString expected = QStringLiteral("downdload file  \"%1\" :\n[  \"%2\"  /  \"%3\"  ]\n %4  /  %5  ]\n"
                                                " %6  /  %7  ]")
                                     .arg(path, md5(onDisk), md5(listed))
                                     .arg(sizeShown)
                                     .arg(listed.size())
                                     .arg(manifestDate)
                                     .arg(timeShown);
        // Exactly one such line, since one entry was queued.
        QCOMPARE(LogCapture::startingWith(LogCapture::take(), QStringLiteral("downdload file ")),
                 QStringList{expected});
    }

    void checkReportsProgressAndNames()
    {
        // Every file is on disk with the listed content but dated oldDate, so each is hashed and
        // stamped, and nothing is queued.
        const QList<Entry> entries = {{QStringLiteral("file"), QStringLiteral("a.bin"), pattern(3000)},
                                      {QStringLiteral("file"), QStringLiteral("models/b.img"), pattern(7000)},
                                      {QStringLiteral("check"), QStringLiteral("models/c.dat"), pattern(1000)}};
        publish(entries);
        for (const Entry &entry : entries)
            QVERIFY(writeDatedFile(local(entry.path), entry.content, oldDate));

        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 0", "idle"}));
        const QList<Recorder::Progress> progress = m_recorder->progressOf(false);
        // Besides the three files.
        QCOMPARE(progress.size(), 4); // the folder "models" has a size of its own on disk
        qlonglong last = 0;
        for (const Recorder::Progress &p : progress) {
            QVERIFY(p.current <= p.total);
            last = qMax(last, p.current);
        }
        // Progress reaches the total it announced; totals are compared with each other only, as
        // they include the folder's own size.
        QCOMPARE(last, progress.first().total);
        QStringList names = m_recorder->names;
        names.sort();
        // The check reports base names, "b.img" rather than "models/b.img", plus the folder's
        // name.
        QCOMPARE(names, strings({"a.bin", "b.img", "c.dat", "models"}));
        const QStringList log = LogCapture::take();
        QCOMPARE(LogCapture::startingWith(log, QStringLiteral("[updateservice] verification initialization")).size(),
                 1);
        QVERIFY(log.filter(QStringLiteral("start check")).size() == 1);
        // The end line finishes with the number of files queued, 0 here and 3 in
        // largeCheckReportsAreBounded.
        QVERIFY(log.filter(QStringLiteral("end check")).constFirst().endsWith(QLatin1String(" 0")));
    }

    // A large check reports a bounded number of names and progress pairs, the
    // last one at the full sum, and still verifies every entry.
    void largeCheckReportsAreBounded()
    {
        // 2,500 files in one folder, 16 to 65 bytes each, with contents that vary by seed.
        QList<Entry> entries;
        for (int i = 0; i < 2500; ++i) {
            const QString name = QStringLiteral("many/f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
            entries.append({QStringLiteral("file"), name, pattern(16 + i % 50, char('a' + i % 20))});
        }
        publish(entries);
        qint64 total = 0;
        for (int i = 0; i < entries.size(); ++i) {
            // Skips i = 7, 1007 and 2007, so three files are missing; they stay out of `total`.
            if (i % 1000 == 7)
                continue; // three missing files
            // The listed content and date: every present file passes the shortcut.
            QVERIFY(writeDatedFile(local(entries[i].path), entries[i].content, manifestDate));
            total += entries[i].content.size();
        }

        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        QVERIFY(LogCapture::take().filter(QStringLiteral("end check")).constFirst().endsWith(QLatin1String(" 3")));
        const QList<Recorder::Progress> progress = m_recorder->progressOf(false);
        // The check reports between 500 and 1,001 times for 2,500 entries, not once per entry.
        QVERIFY2(progress.size() >= 500 && progress.size() <= 1001, qPrintable(QString::number(progress.size())));
        // One name with each progress report.
        QCOMPARE(m_recorder->names.size(), progress.size());
        qlonglong last = 0;
        for (const Recorder::Progress &p : progress) {
            // Every report announces the same total: the bytes of the 2,497 files on disk.
            QCOMPARE(p.total, qlonglong(total));
            QVERIFY(p.current <= p.total);
            last = qMax(last, p.current);
        }
        QCOMPARE(last, qlonglong(total));
    }

    // A fresh install through the manifest builder of the content server.
    void freshInstall()
    {
        // The server's folder behind fileBase; buildManifest reads it and writes the manifest.
        const QString source = m_server.filePath(host, QStringLiteral("/desktop/game/kestrel/game"));
        // The names with '#', a space and '%' must reach the server as the same paths.
        const QStringList files = {QStringLiteral("gta_sa.exe"),          QStringLiteral("models/gta3.img"),
                                   QStringLiteral("models/sub/deep.txt"), QStringLiteral("data/a#b c.txt"),
                                   QStringLiteral("data/100%.cfg"),       QStringLiteral("data/settings.res")};
        // Sizes from 20,000 to 120,000 bytes, each file with a different seed.
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(writeFile(source + QLatin1Char('/') + files[i], pattern(20000 * (i + 1), char('a' + i))));
        // An empty source folder must appear in the game folder after the download.
        QVERIFY(QDir().mkpath(source + QStringLiteral("/empty")));
        // The builder is given the pattern "*.res", which matches data/settings.res.
        QVERIFY2(m_server.buildManifest(source, m_server.filePath(host, manifestPath), {QStringLiteral("*.res")}),
                 qPrintable(m_server.errorString()));
        // No game folder at all: a fresh install with auto-clean.
        QVERIFY(QDir(m_game).removeRecursively());

        check(1);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        // With nothing on disk, the check reports no verification progress.
        QVERIFY(m_recorder->progressOf(false).isEmpty());
        QVERIFY(!LogCapture::startingWith(LogCapture::take(), QStringLiteral("downdload exist file: ")).isEmpty());

        m_recorder->clear();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        for (const QString &file : files) {
            QCOMPARE(readFile(local(file)), readFile(source + QLatin1Char('/') + file));
            // The step stamps each file so that its time equals the source file's.
            QCOMPARE(mtime(local(file)), mtime(source + QLatin1Char('/') + file));
        }
        QVERIFY(QFileInfo(local(QStringLiteral("empty"))).isDir());
        const QList<Recorder::Progress> progress = m_recorder->progressOf(true);
        QVERIFY(!progress.isEmpty());
        // The last download report is at its total.
        QCOMPARE(progress.last().current, progress.last().total);
        QStringList names = m_recorder->names;
        // The download step names paths relative to the game folder, not base names.
        QVERIFY(names.contains(QStringLiteral("models/sub/deep.txt")));
        QVERIFY(names.contains(QStringLiteral("data/a#b c.txt")));

        m_recorder->clear();
        // Everything installed is now current.
        check(1);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 0", "idle"}));
    }

    void autoClean_data()
    {
        // true runs the check with auto-clean (1).
        QTest::addColumn<bool>("safe");
        QTest::newRow("auto-clean") << true;
        QTest::newRow("without auto-clean") << false;
    }

    void autoClean()
    {
        QFETCH(bool, safe);
        // "models" on disk is not the listed folder "Models": it goes with
        // everything in it, and the listed file is fetched under its own name.
        const QList<Entry> entries = {{QStringLiteral("file"), QStringLiteral("keep.txt"), "keep"},
                                      {QStringLiteral("file"), QStringLiteral("case.txt"), "case"},
                                      {QStringLiteral("file"), QStringLiteral("Models/a.img"), "image"},
                                      {QStringLiteral("dir"), QStringLiteral("listed")},
                                      {QStringLiteral("file"), QStringLiteral("listed/in.txt"), "in"}};
        publish(entries);
        // The only current file that is listed as it stands.
        QVERIFY(writeDatedFile(local(QStringLiteral("keep.txt")), "keep", manifestDate));
        // Differs from the listed "case.txt" only in case.
        QVERIFY(writeDatedFile(local(QStringLiteral("Case.txt")), "case", manifestDate));
        QVERIFY(writeDatedFile(local(QStringLiteral("listed/in.txt")), "in", manifestDate));
        QVERIFY(writeFile(local(QStringLiteral("junk.txt")), "junk"));
        QVERIFY(writeFile(local(QStringLiteral(".hidden")), "hidden"));
        QVERIFY(writeFile(local(QStringLiteral("readonly.txt")), "ro"));
        // Read-only for its owner; auto-clean removes it anyway.
        QVERIFY(QFile::setPermissions(local(QStringLiteral("readonly.txt")), QFile::ReadOwner | QFile::ReadUser));
        // Listed content, but under "models", not the listed "Models".
        QVERIFY(writeDatedFile(local(QStringLiteral("models/a.img")), "image", manifestDate));
        QVERIFY(writeFile(local(QStringLiteral("extra/deep/x.txt")), "x"));
        QVERIFY(writeFile(local(QStringLiteral("listed/junk.bin")), "junk"));

        // Links out of the game folder: only the links may go.
        const QString outside = m_workPath + QStringLiteral("/outside");
        QVERIFY(writeFile(outside + QStringLiteral("/precious.txt"), "precious"));
        QVERIFY(writeFile(outside + QStringLiteral("/sub/also.txt"), "also"));
        // Links at the top level, in an unlisted folder and in a listed one, pointing at a folder
        // and at a file outside the game folder.
        QVERIFY(QFile::link(outside, local(QStringLiteral("linked-folder"))));
        QVERIFY(QFile::link(outside + QStringLiteral("/precious.txt"), local(QStringLiteral("linked-file"))));
        QVERIFY(QFile::link(outside, local(QStringLiteral("extra/inner-link"))));
        QVERIFY(QFile::link(outside + QStringLiteral("/sub"), local(QStringLiteral("listed/sub-link"))));
        const QStringList outsideBefore = tree(outside);

        check(safe ? 1 : 0);
        // In both modes nothing outside is deleted or changed through a link.
        QCOMPARE(tree(outside), outsideBefore);
        QCOMPARE(readFile(outside + QStringLiteral("/precious.txt")), QByteArray("precious"));
        // Without auto-clean nothing unlisted goes, and "Case.txt" stays next to the queued
        // "case.txt".
        if (!safe) {
#ifdef Q_OS_WIN
            // Names there match whatever their case: "Case.txt" is "case.txt", nothing to fetch.
            QCOMPARE(m_recorder->events, strings({"busy", "finished 0", "idle"}));
#else
            QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
#endif
            for (const char *name : {"junk.txt", ".hidden", "readonly.txt", "extra/deep/x.txt", "linked-folder",
                                     "Case.txt", "listed/junk.bin", "models/a.img"})
                QVERIFY2(QFileInfo(local(QLatin1String(name))).exists(), name);
            return;
        }
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        // After an auto-clean check only what is listed and current remains: the wrong-case names,
        // the unlisted files and folders and every link are gone before the download step.
        QCOMPARE(tree(m_game), strings({"keep.txt", "listed", "listed/in.txt"}));

        m_recorder->clear();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QStringList requested = fileRequests();
        requested.sort();
        // Exactly the two listed files with no match on disk.
        QCOMPARE(requested, strings({"Models/a.img", "case.txt"}));
        QCOMPARE(tree(m_game), strings({"Models", "Models/a.img", "case.txt", "keep.txt", "listed", "listed/in.txt"}));
    }

    void unusableManifest_data()
    {
        // An empty body means a 404 at the manifest path.
        QTest::addColumn<QByteArray>("body"); // empty: the fetch fails
        QTest::addColumn<int>("safe");
        QTest::addColumn<bool>("fails");
        // Items with an unknown type, or with no type, which the check skips.
        const QByteArray unknownOnly = R"({"data":[{"type":"link","name":"x"},{"name":"y"}]})";
        QTest::newRow("not fetched") << QByteArray() << 1 << true;
        QTest::newRow("not JSON") << QByteArray("<html>oops</html>") << 1 << true;
        QTest::newRow("an array") << QByteArray(R"([{"type":"file","name":"a"}])") << 1 << true;
        QTest::newRow("no data") << QByteArray(R"({"items":[]})") << 1 << true;
        QTest::newRow("data not an array") << QByteArray(R"({"data":{"type":"file"}})") << 1 << true;
        QTest::newRow("cut short") << QByteArray(R"({"data":[{"type":"file","name":"a")") << 1 << true;
        // A manifest with no usable items fails a cleaning check, as cleaning against it would
        // empty the game folder.
        QTest::newRow("empty data, auto-clean") << QByteArray(R"({"data":[]})") << 1 << true;
        QTest::newRow("unknown types only, auto-clean") << unknownOnly << 1 << true;
        // Names that would leave the game folder are refused, which leaves nothing usable.
        QTest::newRow("names all refused, auto-clean")
            << QByteArray(R"({"data":[{"type":"file","name":"../x"},{"type":"dir","name":".."}]})") << 1 << true;
        // Without auto-clean the same empty list is simply nothing to do.
        QTest::newRow("empty data") << QByteArray(R"({"data":[]})") << 0 << false;
        QTest::newRow("unknown types only") << unknownOnly << 0 << false;
    }

    void unusableManifest()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, safe);
        QFETCH(bool, fails);
        if (body.isEmpty())
            QVERIFY(m_server.addFault(host, manifestPath, Fault::status(404)));
        else
            putManifest(body);
        // An unlisted file that a cleaning check would remove; it must survive every row.
        QVERIFY(writeFile(local(QStringLiteral("mine.txt")), "mine"));

        check(safe);
        QCOMPARE(m_recorder->events,
                 fails ? strings({"busy", "error", "idle"}) : strings({"busy", "finished 0", "idle"}));
        QVERIFY(QFileInfo::exists(local(QStringLiteral("mine.txt"))));
        // One error line for each failing row, none for the others.
        QCOMPARE(LogCapture::startingWith(LogCapture::take(),
                                          QStringLiteral("[updateservice] JSon read error or connection fell off"))
                     .size(),
                 fails ? 1 : 0);

        // Nothing is left for the download step.
        m_recorder->clear();
        // A failed or empty check leaves the download step nothing to fetch.
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QVERIFY(fileRequests().isEmpty());
    }

    void refusedGameFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("project");
        QTest::newRow("empty") << QString() << 0;
        // "/" names the working folder itself.
        QTest::newRow("root of the working folder") << "/" << 0;
        // The rows that follow leave the working folder, take an indirect path to the game folder,
        // or use a form other than "/name/name".
        QTest::newRow("parent") << "/.." << 0;
        QTest::newRow("back out") << "/bin/.." << 0;
        QTest::newRow("far out") << "/bin/../../x" << 0;
        QTest::newRow("dot") << "/bin/./Kestrel" << 0;
        QTest::newRow("empty element") << "/bin//Kestrel" << 0;
        QTest::newRow("trailing slash") << "/bin/Kestrel/" << 0;
        QTest::newRow("no leading slash") << "bin/Kestrel" << 0;
        QTest::newRow("backslash") << "/bin\\..\\.." << 0;
        QTest::newRow("drive") << "/C:/Windows" << 0;
        // Projects 4 and -1 are refused even with a valid folder.
        QTest::newRow("project out of range") << gameFolder << 4;
        QTest::newRow("negative project") << gameFolder << -1;
    }

    void refusedGameFolder()
    {
        QFETCH(QString, folder);
        QFETCH(int, project);
        publish({{QStringLiteral("file"), QStringLiteral("a.txt"), "a"}});
        // A file in the working folder that a cleaning check of the wrong folder would remove.
        QVERIFY(writeFile(m_workPath + QStringLiteral("/launcher.ini"), "settings"));
        QVERIFY(writeFile(local(QStringLiteral("mine.txt")), "mine"));
        const QStringList before = tree(m_workPath);

        // With auto-clean, so that a folder accepted by mistake would lose files.
        check(1, project, folder);
        QCOMPARE(m_recorder->events, strings({"busy", "error", "idle"}));
        QCOMPARE(tree(m_workPath), before);
        // No request at all: the refusal comes before the manifest fetch.
        QVERIFY2(m_server.requests(host).isEmpty() && m_server.errorString().isEmpty(),
                 qPrintable(m_server.errorString()));
    }

    // Names that would lead out of the game folder are skipped with their children.
    void traversalNames()
    {
        // Builds a leaf item with the hash and size of the given content.
        auto file = [](const QString &name, const QByteArray &content) {
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("hash"), md5(content)},
                               {QStringLiteral("size"), content.size()},
                               {QStringLiteral("date_change"), manifestDate}};
        };
        // A parent reference, an absolute name, a backslash parent, a drive-relative name, a
        // device name, a trailing dot and an empty name. Then a ".." folder whose children would
        // land in "bin" as "Kestrel" and "launcher.ini", and last one good name.
        const QJsonArray evil = {
            file(QStringLiteral("../escape.txt"), "evil"),
            file(QStringLiteral("/abs.txt"), "evil"),
            file(QStringLiteral("..\\win.txt"), "evil"),
            file(QStringLiteral("C:drive.txt"), "evil"),
            file(QStringLiteral("CON"), "evil"),
            file(QStringLiteral("trail."), "evil"),
            file(QString(), "evil"),
            QJsonObject{{QStringLiteral("type"), QStringLiteral("dir")},
                        {QStringLiteral("name"), QStringLiteral("..")},
                        {QStringLiteral("data"), QJsonArray{file(QStringLiteral("Kestrel"), "evil"),
                                                            file(QStringLiteral("launcher.ini"), "evil")}}},
            file(QStringLiteral("good.txt"), "good"),
        };
        putManifest(QJsonDocument(QJsonObject{{QStringLiteral("data"), evil}}).toJson());
        QVERIFY(m_server.putFile(host, fileBase + QStringLiteral("good.txt"), "good"));
        // Served one level above fileBase, so that a request for "../escape.txt" would find
        // content.
        QVERIFY(m_server.putFile(host, QStringLiteral("/desktop/game/kestrel/escape.txt"), "evil"));
        // Files next to the game folder that an escaping write would replace.
        QVERIFY(writeFile(m_workPath + QStringLiteral("/bin/escape.txt"), "mine"));
        QVERIFY(writeFile(m_workPath + QStringLiteral("/bin/launcher.ini"), "mine"));
        const QStringList outsideBefore = tree(m_workPath + QStringLiteral("/bin"));

        check(1);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        update();
        // Only the good name is requested; the others are dropped along with their children.
        QCOMPARE(fileRequests(), strings({"good.txt"}));
        QCOMPARE(readFile(local(QStringLiteral("good.txt"))), QByteArray("good"));
        // "bin" gains only the good file, inside Kestrel.
        QStringList expected = QStringList(outsideBefore) << QStringLiteral("Kestrel/good.txt");
        expected.sort();
        QCOMPARE(tree(m_workPath + QStringLiteral("/bin")), expected);
        QCOMPARE(readFile(m_workPath + QStringLiteral("/bin/escape.txt")), QByteArray("mine"));
        QCOMPARE(readFile(m_workPath + QStringLiteral("/bin/launcher.ini")), QByteArray("mine"));
    }

    // What the server sends must be what the manifest lists, or it is not used.
    void damagedDownload_data()
    {
        QTest::addColumn<QByteArray>("servedContent");
        // Same length as listed, so only the hash can tell.
        QTest::newRow("same size, other bytes") << pattern(4000, 'x');
        // Fewer bytes than listed.
        QTest::newRow("shorter") << pattern(3000);
    }

    void damagedDownload()
    {
        QFETCH(QByteArray, servedContent);
        const QByteArray listed = pattern(4000);
        publish({{QStringLiteral("file"), QStringLiteral("models/a.img"), listed}});
        // Replaces what publish served, so that the server sends other bytes than the manifest
        // lists.
        QVERIFY(m_server.putFile(host, fileBase + QStringLiteral("models/a.img"), servedContent));
        const QByteArray old = pattern(4000, 'o');
        // Old content and oldDate, so the check queues the file.
        QVERIFY(writeDatedFile(local(QStringLiteral("models/a.img")), old, oldDate));

        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        m_recorder->clear();
        LogCapture::take();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "error", "idle"}));
        // The old bytes, their time and no leftover beside them.
        QCOMPARE(readFile(local(QStringLiteral("models/a.img"))), old);
        QCOMPARE(mtime(local(QStringLiteral("models/a.img"))), oldDate);
        QCOMPARE(tree(local(QStringLiteral("models"))), strings({"a.img"}));
        const QStringList lines = LogCapture::take().filter(QStringLiteral("models/a.img"));
        // One line for the file that carries both the received hash and the listed one.
        QVERIFY2(lines.size() == 1 && lines[0].contains(md5(servedContent)) && lines[0].contains(md5(listed)),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        // Not stamped, so the next check does not take it for current.
        m_recorder->clear();
        // The failed file was not stamped, so it stays queued.
        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
    }

    // The manifest's size is the most that reaches the disk: a body beyond it
    // fails the transfer as a lost connection does, its part file goes and
    // what stood at the name stays.
    void bodyBeyondTheManifest_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("listed");        // the bound, in bytes
        QTest::addColumn<QJsonObject>("fault"); // how the listed file is served; empty: a longer file
        // Without a fault the server sends 4,100 bytes for a listing of 4,000.
        QTest::newRow("file of 4,000, 4,100 served") << "file" << 4000 << QJsonObject();
        // Bodies with no end, plain, gzip-encoded, and announcing a gigabyte.
        QTest::newRow("file of 16, endless body") << "file" << 16 << Fault::endless().json;
        QTest::newRow("file of 16, endless gzip body") << "file" << 16 << Fault::endless(-1, true).json;
        QTest::newRow("file of 16, a gigabyte announced") << "file" << 16 << Fault::endless(qint64(1) << 30).json;
        QTest::newRow("missing res of 16, endless body") << "res" << 16 << Fault::endless().json;
        // A listed size of 0 bounds the body at nothing.
        QTest::newRow("check of 0, endless body") << "check" << 0 << Fault::endless().json;
    }

    void bodyBeyondTheManifest()
    {
        QFETCH(QString, type);
        QFETCH(int, listed);
        QFETCH(QJsonObject, fault);
        // The listed content: empty for the 0-byte row.
        const QByteArray content = pattern(listed);
        publish({{type, QStringLiteral("a.bin"), content}});
        // Without a fault, the server is handed a file 100 bytes longer than listed.
        if (fault.isEmpty()) {
            QVERIFY(m_server.putFile(host, fileBase + QStringLiteral("a.bin"), pattern(listed + 100)));
        } else {
            Fault served;
            served.json = fault;
            QVERIFY(m_server.addFault(host, fileBase + QStringLiteral("a.bin"), served));
        }
        // A "res" item is fetched only when missing, so no old file is written for it.
        const bool res = type == QLatin1String("res");
        if (!res)
            QVERIFY(writeDatedFile(local(QStringLiteral("a.bin")), "old", oldDate));

        QStringList log;
        updateFails(&log);
        // updateFails stops at its own failed check; this returns before the log is read.
        if (QTest::currentTestFailed())
            return;
        // The limit logged is the listed size.
        QVERIFY2(log.contains(QStringLiteral("[tamber]: reply larger than declared, limit %1").arg(listed)),
                 qPrintable(log.join(QLatin1Char('\n'))));
        // No part file is left; a "res" row leaves nothing, the others the old file with its time.
        QCOMPARE(tree(m_game), res ? QStringList() : strings({"a.bin"}));
        if (!res) {
            QCOMPARE(readFile(local(QStringLiteral("a.bin"))), QByteArray("old"));
            QCOMPARE(mtime(local(QStringLiteral("a.bin"))), oldDate);
        }
    }

    // A declared size beyond the room left on the game folder's volume is
    // refused before anything is written, as a failed transfer; the old file
    // stays. A size that fits downloads.
    void declaredSizeAndRoom_data()
    {
        // What the volume reports (bytes, "none"), or a real volume of that kind.
        QTest::addColumn<QString>("room");
        // The manifest's size; on a real volume "over" its room or "half" of it.
        QTest::addColumn<QByteArray>("declared");
        QTest::addColumn<bool>("fits");
        // 2^62 bytes declared against 1 MiB of room, with a body that never ends.
        QTest::newRow("4 EiB declared, 1 MiB of room, endless body")
            << "1048576" << QByteArray("4611686018427387904") << false;
        // A size no 64-bit integer holds.
        QTest::newRow("beyond 64 bits declared") << "1048576" << QByteArray("1e30") << false;
        // One byte more than the 1,048,576 the volume reports.
        QTest::newRow("one byte beyond the room") << "1048576" << QByteArray("1048577") << false;
        QTest::newRow("exactly the room") << "1048576" << QByteArray("1048576") << true;
        // A size of 0 fits even with no room.
        QTest::newRow("empty file, no room") << "0" << QByteArray("0") << true;
        // When the room cannot be read, the file is refused.
        QTest::newRow("room that cannot be read") << "none" << QByteArray("16") << false;
        // A real small volume: the declared size is set from the room it reports.
        QTest::newRow("tmpfs, one byte beyond its room") << "memory" << QByteArray("over") << false;
        QTest::newRow("tmpfs, half its room") << "memory" << QByteArray("half") << true;
        QTest::newRow("ext4 half reserved for root, one byte beyond a user's room")
            << "reserved" << QByteArray("over") << false;
        QTest::newRow("ext4 half reserved for root, half a user's room") << "reserved" << QByteArray("half") << true;
    }

    void declaredSizeAndRoom()
    {
        QFETCH(QString, room);
        QFETCH(QByteArray, declared);
        QFETCH(bool, fits);
        // A volume kind for the real-volume rows; the others report their room through
        // KESTREL_FOLDER_ROOM.
        const std::optional<smallvolume::Kind> volume = smallvolume::named(room);
        if (volume) {
            SMALL_VOLUME_ROW(*volume);
            // The working folder, and so the game folder, on the volume.
            QVERIFY(QDir::setCurrent(smallvolume::folder()));
            m_workPath = QDir::currentPath();
            m_game = m_workPath + gameFolder;
            QVERIFY(QDir().mkpath(m_game));
        }
        // Written before the room is measured, so its space is already used.
        QVERIFY(writeDatedFile(local(QStringLiteral("a.bin")), "old", oldDate));
        if (volume) {
            // Worked: 1,000,000 bytes available give "over" 1,000,001 and "half" 500,000.
            const auto available = std::filesystem::space(m_game.toStdString()).available;
            room = QString::number(static_cast<qulonglong>(available));
            declared = QByteArray::number(static_cast<qulonglong>(declared == "over" ? available + 1 : available / 2));
        } else {
            // The row's room as text, a number or "none"; cleanup removes it.
            qputenv("KESTREL_FOLDER_ROOM", room.toUtf8());
        }

        // A size the manifest reader takes as it stands is served whole, any other without end.
        bool whole = false;
        // Whole only for sizes that parse as qint64 and are at most 16 MiB. Worked: "1048576" is
        // served as 1 MiB; "4611686018427387904" parses but is too large, and "1e30" does not
        // parse, so both get an endless body.
        const qint64 size = declared.toLongLong(&whole);
        whole = whole && size <= (qint64(16) << 20);
        const QByteArray content = whole ? pattern(static_cast<int>(size)) : QByteArray();
        // Written as raw text so that the size appears in the manifest exactly as in the row,
        // "1e30" included; the hash is that of the served content, empty when the body is endless.
        const QByteArray item = "{\"type\":\"file\",\"name\":\"a.bin\",\"hash\":\"" + md5(content).toLatin1() +
                                "\",\"size\":" + declared + ",\"date_change\":" + QByteArray::number(manifestDate) +
                                "}";
        putManifest("{\"data\":[" + item + "]}");
        if (whole)
            QVERIFY(m_server.putFile(host, fileBase + QStringLiteral("a.bin"), content));
        else
            QVERIFY(m_server.addFault(host, fileBase + QStringLiteral("a.bin"), Fault::endless()));

        // Rows that fit download the served content, and nothing logs a lack of room.
        if (fits) {
            check(0);
            m_recorder->clear();
            update();
            QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
            QCOMPARE(readFile(local(QStringLiteral("a.bin"))), content);
            QVERIFY(!LogCapture::mentions(QStringLiteral("no room")));
            return;
        }
        QStringList log;
        updateFails(&log);
        if (QTest::currentTestFailed())
            return;
        // What the manifest reader made of the size: beyond 64 bits is the largest.
        const QString listed =
            declared == "1e30" ? QString::number(std::numeric_limits<qint64>::max()) : QString::fromLatin1(declared);
        // A room that could not be read is logged as "unknown".
        const QString line = QStringLiteral("[gamefolder] no room for the file: \"%1\" declared %2 room %3")
                                 .arg(local(QStringLiteral("a.bin")), listed,
                                      room == QLatin1String("none") ? QStringLiteral("unknown") : room);
        QVERIFY2(log.contains(line), qPrintable(log.join(QLatin1Char('\n'))));
        // Refused before the request, so nothing was fetched and the old file keeps its bytes and
        // time.
        QVERIFY(fileRequests().isEmpty());
        QCOMPARE(tree(m_game), strings({"a.bin"}));
        QCOMPARE(readFile(local(QStringLiteral("a.bin"))), QByteArray("old"));
        QCOMPARE(mtime(local(QStringLiteral("a.bin"))), oldDate);
    }

    // A server that compresses keeps working: the bound is on the decoded
    // body, also when the encoded one is longer than the listed size.
    void compressedBody()
    {
        // Random bytes with a fixed seed: gzip barely shrinks them, so the encoded body is longer
        // than the 5,000 listed.
        QByteArray content(5000, Qt::Uninitialized);
        QRandomGenerator random(34);
        for (char &c : content)
            c = static_cast<char>(random.bounded(256));
        publish({{QStringLiteral("file"), QStringLiteral("a.bin"), content}});
        QVERIFY(m_server.addFault(host, fileBase + QStringLiteral("a.bin"), Fault::gzip()));

        check(0);
        m_recorder->clear();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QCOMPARE(readFile(local(QStringLiteral("a.bin"))), content);
        QCOMPARE(mtime(local(QStringLiteral("a.bin"))), manifestDate);
        QCOMPARE(fileRequests(), strings({"a.bin"}));
        // The server answered the file's request with gzip encoding.
        QCOMPARE(m_server.requests(host).last().fault, QStringLiteral("gzip"));
    }

    void failedTransferKeepsOldFile()
    {
        publish({{QStringLiteral("file"), QStringLiteral("a.bin"), pattern(2000)}});
        QVERIFY(writeDatedFile(local(QStringLiteral("a.bin")), "old", oldDate));
        // The file's request gets a 404; the check itself fetches only the manifest.
        QVERIFY(m_server.addFault(host, fileBase + QStringLiteral("a.bin"), Fault::status(404)));

        updateFails();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readFile(local(QStringLiteral("a.bin"))), QByteArray("old"));
        // The old file stays and no part file is left beside it.
        QCOMPARE(tree(m_game), strings({"a.bin"}));
    }

    void unwritableLocalFile()
    {
        publish({{QStringLiteral("dir"), QStringLiteral("sub")},
                 {QStringLiteral("file"), QStringLiteral("sub/a.bin"), pattern(2000)}});
        // A file stands where the game folder must be: nothing can be written into it.
        QVERIFY(QDir(m_game).removeRecursively());
        // A regular file at the game folder's path, so no folder or file can be made below it.
        QVERIFY(writeFile(m_game, "in the way"));

        QStringList log;
        updateFails(&log);
        if (QTest::currentTestFailed())
            return;
        // One "file only read" line for the nested file.
        const QStringList refused = LogCapture::startingWith(log, QStringLiteral("[tamber]: file only read"));
        QVERIFY2(refused.size() == 1 && refused[0].contains(QLatin1String("/sub/")),
                 qPrintable(log.join(QLatin1Char('\n'))));
        // The write fails before any request is made, and the blocking file is unchanged.
        QVERIFY(fileRequests().isEmpty());
        QCOMPARE(readFile(m_game), QByteArray("in the way"));
    }

    // Whatever stands where the manifest has a folder is outdated, and the
    // download step puts the folder in its place.
    void folderWhereAFileStands_data()
    {
        // Each kind stands at "sub", where the manifest has a folder.
        QTest::addColumn<QString>("standing"); // file, empty file, file link, dangling link, folder link
        QTest::addColumn<bool>("safe");
        QTest::newRow("file") << "file" << false;
        // An empty file carrying the manifest's date, in both modes.
        QTest::newRow("empty file with the manifest's time") << "empty file" << false;
        QTest::newRow("empty file, repair") << "empty file" << true;
        QTest::newRow("link to an outside file") << "file link" << false;
        QTest::newRow("dangling link") << "dangling link" << false;
        QTest::newRow("link to an outside folder") << "folder link" << false;
        QTest::newRow("link to an outside folder, repair") << "folder link" << true;
    }

    void folderWhereAFileStands()
    {
        QFETCH(QString, standing);
        QFETCH(bool, safe);
        const QByteArray content = pattern(2000);
        publish({{QStringLiteral("dir"), QStringLiteral("sub")},
                 {QStringLiteral("file"), QStringLiteral("sub/a.bin"), content},
                 {QStringLiteral("file"), QStringLiteral("b.bin"), "b"}});
        // A current sibling that must survive the replacement.
        QVERIFY(writeDatedFile(local(QStringLiteral("b.bin")), "b", manifestDate));
        const QString outside = m_workPath + QStringLiteral("/outside");
        // A file outside at the path a write through the link would reach.
        QVERIFY(writeDatedFile(outside + QStringLiteral("/sub/a.bin"), "outside", oldDate));
        const QString sub = local(QStringLiteral("sub"));
        if (standing == QLatin1String("file"))
            QVERIFY(writeFile(sub, "in the way"));
        else if (standing == QLatin1String("empty file"))
            QVERIFY(writeDatedFile(sub, QByteArray(), manifestDate));
        else if (standing == QLatin1String("file link"))
            QVERIFY(QFile::link(outside + QStringLiteral("/sub/a.bin"), sub));
        else if (standing == QLatin1String("dangling link"))
            QVERIFY(QFile::link(outside + QStringLiteral("/gone"), sub));
        else
            QVERIFY(QFile::link(outside + QStringLiteral("/sub"), sub));
        // Taken before the check, so that the comparisons below see any change made through a
        // link.
        const QStringList outsideBefore = folderSnapshot(outside);

        check(safe ? 1 : 0);
        // In every row the check queues the folder.
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        m_recorder->clear();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        // A real folder replaces the blocker, and the file is fetched into it.
        QVERIFY(QFileInfo(sub).isDir() && !QFileInfo(sub).isSymLink());
        QCOMPARE(readFile(local(QStringLiteral("sub/a.bin"))), content);
        QCOMPARE(tree(m_game), strings({"b.bin", "sub", "sub/a.bin"}));
        // Nothing outside was written or removed through the link.
        QCOMPARE(folderSnapshot(outside), outsideBefore);

        m_recorder->clear();
        // The folder and its file are now current.
        check(safe ? 1 : 0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 0", "idle"}));
    }

    // A link planted in the game folder is never written through: not at a
    // listed folder, not at a listed file, not at the temporary name.
    void plantedLinks_data()
    {
        QTest::addColumn<QString>("planted"); // relative path of the link in the game folder
        QTest::addColumn<QString>("target");  // relative to the outside folder
        QTest::addColumn<bool>("safe");
        // A link to the whole outside folder in place of "models".
        QTest::newRow("folder link at a listed folder") << "models"
                                                        << "" << false;
        QTest::newRow("folder link at a listed folder, repair") << "models"
                                                                << "" << true;
        // A link at the listed file to an outside copy with the listed content.
        QTest::newRow("link at a listed file, same content") << "models/a.img"
                                                             << "a.img" << false;
        QTest::newRow("link at a listed file, repair") << "models/a.img"
                                                       << "a.img" << true;
        // Links at the temporary name of "models/a.img"'s download: to an outside file, to
        // nothing, and to the outside folder.
        QTest::newRow("file link at the temporary name") << "part"
                                                         << "a.img" << false;
        QTest::newRow("dangling link at the temporary name") << "part"
                                                             << "new.txt" << false;
        QTest::newRow("folder link at the temporary name") << "part"
                                                           << "" << false;
    }

    void plantedLinks()
    {
        QFETCH(QString, planted);
        QFETCH(QString, target);
        QFETCH(bool, safe);
        const QByteArray image = pattern(3000);
        publish({{QStringLiteral("dir"), QStringLiteral("models")},
                 {QStringLiteral("file"), QStringLiteral("models/a.img"), image}});
        // The outside copy has the listed content: a check that followed the
        // link would take it for current and stamp it.
        const QString outside = m_workPath + QStringLiteral("/outside");
        // The listed content, but oldDate, outside.
        QVERIFY(writeDatedFile(outside + QStringLiteral("/a.img"), image, oldDate));
        // A delete through a folder link would remove this.
        QVERIFY(writeDatedFile(outside + QStringLiteral("/sentinel.txt"), "sentinel", oldDate));
        QVERIFY(QDir().mkpath(local(QStringLiteral("models"))));
        const QString file = local(QStringLiteral("models/a.img"));
        // An old file at the real name makes the check queue it; `planted` becomes its temporary
        // name relative to the game folder.
        if (planted == QLatin1String("part")) {
            QVERIFY(writeDatedFile(file, "old", oldDate));
            planted = GameFolder::temporaryPath(file).mid(m_game.size() + 1);
        } else if (planted == QLatin1String("models")) {
            // The folder goes so that the link can take its name.
            QVERIFY(QDir(local(planted)).removeRecursively());
        }
        // An empty target links to the outside folder itself; "new.txt" does not exist, so that
        // link dangles.
        QVERIFY(QFile::link(outside + QLatin1Char('/') + target, local(planted)));
        const QStringList outsideBefore = folderSnapshot(outside);

        check(safe ? 1 : 0);
        // Every row queues the listed file.
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        QCOMPARE(folderSnapshot(outside), outsideBefore);
        m_recorder->clear();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QCOMPARE(folderSnapshot(outside), outsideBefore);
        // No file was made through the dangling link.
        QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/new.txt")));
        // Only the real folder and file remain; no link or part file is left.
        QCOMPARE(tree(m_game), strings({"models", "models/a.img"}));
        QVERIFY(!QFileInfo(local(QStringLiteral("models"))).isSymLink());
        QVERIFY(!QFileInfo(file).isSymLink());
        QCOMPARE(readFile(file), image);
        QCOMPARE(mtime(file), manifestDate);
    }

    // A listed file with a second name may be another file of the machine: it
    // is never hashed or stamped through that name, but downloaded, and the
    // new file takes the name alone.
    void secondNameNotRead_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("file of another time") << "file";
        QTest::newRow("check") << "check";
    }

    void secondNameNotRead()
    {
        QFETCH(QString, type);
        const QByteArray image = pattern(3000);
        publish({{type, QStringLiteral("a.img"), image}});
        // The other file holds the listed content: hashed, it would pass for current.
        const QString outside = m_workPath + QStringLiteral("/outside/a.img");
        // The outside file holds the listed content, dated oldDate.
        QVERIFY(writeDatedFile(outside, image, oldDate));
        std::error_code error;
        // A second name for the same file inside the game folder.
        std::filesystem::create_hard_link(std::filesystem::u8path(outside.toStdString()),
                                          std::filesystem::u8path(local(QStringLiteral("a.img")).toStdString()), error);
        QVERIFY2(!error, error.message().c_str());

        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        // One log line for the file the check would not read.
        QVERIFY(LogCapture::take().filter(QStringLiteral("failed to read")).size() == 1);
        m_recorder->clear();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QCOMPARE(readFile(local(QStringLiteral("a.img"))), image);
        QCOMPARE(mtime(local(QStringLiteral("a.img"))), manifestDate);
        // The outside file keeps its time: nothing was stamped through the shared file.
        QCOMPARE(mtime(outside), oldDate);
        // The downloaded file is a file of its own with one name.
        QCOMPARE(GameFolder(m_game).entry(local(QStringLiteral("a.img"))).links, quint32(1));
    }

    // The temporary name fits beside a target of any legal length.
    void longNames_data()
    {
        // The whole name length including ".bin": 255 gives 251 "n"s and the extension.
        QTest::addColumn<int>("length");
        QTest::newRow("245") << 245;
        QTest::newRow("250") << 250;
        QTest::newRow("255") << 255;
    }

    void longNames()
    {
        QFETCH(int, length);
        const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".bin");
        const QByteArray content = pattern(5000);
        publish({{QStringLiteral("file"), QStringLiteral("data/") + name, content}});
        QVERIFY(writeDatedFile(local(QStringLiteral("data/") + name), "old", oldDate));

        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        m_recorder->clear();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QCOMPARE(readFile(local(QStringLiteral("data/") + name)), content);
        // Only the folder and the file: no part file remains.
        QCOMPARE(tree(m_game), QStringList({QStringLiteral("data"), QStringLiteral("data/") + name}));
    }

    void rollbackInProgress()
    {
        const QByteArray content = pattern(300000);
        publish({{QStringLiteral("file"), QStringLiteral("big.bin"), content}});
        // A fault applied to one request, the first transfer of the file; the step still ends
        // without an error with the whole file, so the file is fetched again.
        QVERIFY(m_server.addFault(host, fileBase + QStringLiteral("big.bin"), Fault::cut(100000, true).times(1)));

        check(0);
        m_recorder->clear();
        LogCapture::take();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QCOMPARE(readFile(local(QStringLiteral("big.bin"))), content);
        const QList<Recorder::Progress> progress = m_recorder->progressOf(true);
        bool wentDown = false;
        // Every report keeps the file's size as its total; the current value falls once after the
        // cut.
        for (int i = 1; i < progress.size(); ++i) {
            QCOMPARE(progress[i].total, qlonglong(content.size()));
            wentDown = wentDown || progress[i].current < progress[i - 1].current;
        }
        QVERIFY(wentDown);
        // The last report is at the full size.
        QCOMPARE(progress.last().current, qlonglong(content.size()));
        // The fall in progress is logged.
        QVERIFY(!LogCapture::startingWith(LogCapture::take(), QStringLiteral("[tamber]: decrease progress. delta ="))
                     .isEmpty());
    }

    void stopDuringTransfer()
    {
        publish({{QStringLiteral("file"), QStringLiteral("a.bin"), pattern(200000)},
                 {QStringLiteral("file"), QStringLiteral("b.bin"), pattern(200000, 'c')}});
        QVERIFY(writeDatedFile(local(QStringLiteral("a.bin")), "old a", oldDate));
        QVERIFY(writeDatedFile(local(QStringLiteral("b.bin")), "old b", oldDate));
        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        // Both transfers are slowed after the check, so the stop lands while the first is running.
        for (const char *name : {"a.bin", "b.bin"})
            QVERIFY(m_server.addFault(host, fileBase + QLatin1String(name), Fault::trickle(1000, 50)));

        m_recorder->clear();
        LogCapture::take();
        UpdateService *service = m_worker;
        bool sent = false;
        // On the first download report only: a queued check that the busy service ignores, then a
        // stop. `sent` is a local of this case, so the connection is dropped right after update().
        QMetaObject::Connection stopper =
            connect(m_recorder.get(), &Recorder::progressed, this, [service, &sent](bool download) {
                if (!download || sent)
                    return;
                sent = true;
                // Ignored while busy, then the stop.
                QMetaObject::invokeMethod(service, "doCheckUpdate", Qt::QueuedConnection, Q_ARG(int8_t, 0),
                                          Q_ARG(int8_t, 0), Q_ARG(QString, gameFolder));
                QMetaObject::invokeMethod(service, "doStop", Qt::QueuedConnection);
            });
        update();
        disconnect(stopper);
        QCoreApplication::processEvents();
        // One step only: the queued check did not start a second one.
        QCOMPARE(m_recorder->events.mid(0, 1), strings({"busy"}));
        QVERIFY(m_recorder->events.contains(QStringLiteral("stop")));
        QVERIFY(!m_recorder->events.contains(QStringLiteral("error")));
        QCOMPARE(m_recorder->events.count(QStringLiteral("busy")), 1);
        const QStringList log = LogCapture::take();
        QCOMPARE(
            LogCapture::startingWith(log, QStringLiteral("[updateservice] completed by user when downloading")).size(),
            1);
        // At least one such line.
        QVERIFY(LogCapture::startingWith(log, QStringLiteral("[updateservice] verification initialization")).size() >=
                1);
        // Only the first file was requested; the second never started.
        QCOMPARE(fileRequests().size(), 1);
        QCOMPARE(readFile(local(QStringLiteral("a.bin"))), QByteArray("old a"));
        QCOMPARE(readFile(local(QStringLiteral("b.bin"))), QByteArray("old b"));
        // Both old files stand with no part files.
        QCOMPARE(tree(m_game), strings({"a.bin", "b.bin"}));

        // The stop holds until the next check.
        m_server.clearRequests();
        m_recorder->clear();
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QVERIFY(fileRequests().isEmpty());
    }

    // A stop that arrives while the pool verifies: the check still reports,
    // and the download step that follows touches nothing.
    void stopDuringVerification()
    {
        const qint64 size = qint64(1) << 30;
        // A 1 GiB sparse file dated oldDate, listed with an explicit hash, so that the check must
        // read the whole file.
        QVERIFY(writeDatedFile(local(QStringLiteral("huge.bin")), QByteArray(), oldDate, size));
        QVERIFY(writeDatedFile(local(QStringLiteral("small.txt")), "old", oldDate));
        publish({{QStringLiteral("file"), QStringLiteral("small.txt"), "new"},
                 {QStringLiteral("file"), QStringLiteral("huge.bin"), QByteArray(), manifestDate,
                  QStringLiteral("0123456789abcdef0123456789abcdef"), size}});
        // The server keeps a sparse file of the same size.
        QVERIFY(m_server.putSparseFile(host, fileBase + QStringLiteral("huge.bin"), size));

        UpdateService *service = m_worker;
        // On the first name reported, a stop is queued once. `stopper` is captured by reference to
        // disconnect itself.
        QMetaObject::Connection stopper = connect(m_recorder.get(), &Recorder::named, this, [service, &stopper] {
            QMetaObject::invokeMethod(service, "doStop", Qt::QueuedConnection);
            QObject::disconnect(stopper);
        });
        check(0);
        QCoreApplication::processEvents();
        AWAIT_VERIFY(m_recorder->events.contains(QStringLiteral("stop")));
        // The check still reports small.txt and goes idle; the stop signal comes after.
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle", "stop"}));

        m_recorder->clear();
        // The stop keeps the step that follows from fetching or writing anything.
        update();
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QVERIFY(fileRequests().isEmpty());
        QCOMPARE(readFile(local(QStringLiteral("small.txt"))), QByteArray("old"));
        QCOMPARE(QFileInfo(local(QStringLiteral("huge.bin"))).size(), size);
    }

    void stopDuringManifestFetch()
    {
        publish({{QStringLiteral("file"), QStringLiteral("a.txt"), "a"}});
        // The manifest is served slowly, so the stop lands during its fetch.
        QVERIFY(m_server.addFault(host, manifestPath, Fault::trickle(1, 200)));
        QVERIFY(writeFile(local(QStringLiteral("mine.txt")), "mine"));
        QVERIFY(QMetaObject::invokeMethod(m_worker, "doCheckUpdate", Qt::QueuedConnection, Q_ARG(int8_t, 1),
                                          Q_ARG(int8_t, 0), Q_ARG(QString, gameFolder)));
        // Waits until the fetch has begun.
        AWAIT_VERIFY(!m_server.requests(host).isEmpty());
        QVERIFY(QMetaObject::invokeMethod(m_worker, "doStop", Qt::QueuedConnection));
        AWAIT_VERIFY(m_recorder->idle == 1);
        // The stop, then the error of the unfinished check, then idle.
        QCOMPARE(m_recorder->events, strings({"busy", "stop", "error", "idle"}));
        // An interrupted check with auto-clean removes nothing.
        QVERIFY(QFileInfo::exists(local(QStringLiteral("mine.txt"))));
    }

    // A step for a project whose list the last check did not make, or before
    // any check, fetches nothing but still begins and ends, so that a page
    // waiting for its end gets it.
    void downloadOfAnotherProjectFetchesNothing()
    {
        publish({{QStringLiteral("file"), QStringLiteral("a.txt"), "new"}});
        QVERIFY(writeDatedFile(local(QStringLiteral("a.txt")), "old", oldDate));
        // Before any check there is nothing to fetch, but the step still begins and ends.
        update(0);
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        check(0);
        // Events accumulate, as the Recorder was not cleared.
        QCOMPARE(m_recorder->events, strings({"busy", "idle", "busy", "finished 1", "idle"}));

        m_recorder->clear();
        // Project 1's step fetches nothing: the list is project 0's.
        update(1);
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QVERIFY(fileRequests().isEmpty());
        QCOMPARE(readFile(local(QStringLiteral("a.txt"))), QByteArray("old"));

        m_recorder->clear();
        // Project 0's queued list is still there after another project's step.
        update(0);
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        QCOMPARE(readFile(local(QStringLiteral("a.txt"))), QByteArray("new"));
    }

    // Every report of a step names the step's project: those of a check and
    // a download of tundra, and the error of a check of brook, whose manifest
    // the server does not have.
    void reportsNameTheirProject()
    {
        // Project 2's manifest and files live under their own folder, with the same layout.
        const QString tundra = QStringLiteral("/desktop/game/tundra/");
        const QList<Entry> entries = {{QStringLiteral("file"), QStringLiteral("a.txt"), "new"},
                                      {QStringLiteral("file"), QStringLiteral("data/b.txt"), "current"}};
        for (const Entry &entry : entries)
            QVERIFY(m_server.putFile(host, tundra + QStringLiteral("game/") + entry.path, entry.content));
        QJsonObject root;
        root.insert(QStringLiteral("data"), buildItems(entries, QString()));
        QVERIFY(m_server.putFile(host, tundra + QStringLiteral("game.json"),
                                 QJsonDocument(root).toJson(QJsonDocument::Compact)));
        // Current on disk, so only a.txt is fetched.
        QVERIFY(writeDatedFile(local(QStringLiteral("data/b.txt")), "current", manifestDate));

        check(0, 2);
        update(2);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle", "busy", "idle"}));
        QCOMPARE(readFile(local(QStringLiteral("a.txt"))), QByteArray("new"));
        QVERIFY(!m_recorder->progressOf(false).isEmpty() && !m_recorder->progressOf(true).isEmpty());
        QVERIFY(m_recorder->names.contains(QStringLiteral("a.txt")));
        QVERIFY(!m_recorder->projects.isEmpty());
        // Every result, report, name and error carried project 2.
        for (qint8 game : qAsConst(m_recorder->projects))
            QCOMPARE(game, qint8(2));

        m_recorder->clear();
        // Project 1 has no manifest on the server: its check fails, and the error names project 1.
        check(0, 1);
        QCOMPARE(m_recorder->events, strings({"busy", "error", "idle"}));
        QCOMPARE(m_recorder->projects, QList<qint8>{1});
    }

    // Sizes come from the server: sums never overflow and the page's
    // percentage (current * 100 / total) stays within 0 to 100.
    void progressBounds_data()
    {
        QTest::addColumn<QByteArray>("sizeA");
        QTest::addColumn<QByteArray>("sizeB");
        // Two sizes whose sum overflows 64 bits.
        QTest::newRow("near the 64-bit limit")
            << QByteArray("9223372036854775000") << QByteArray("9223372036854775000");
        QTest::newRow("beyond 64 bits") << QByteArray("1e30") << QByteArray("1e30");
        // A negative size, and sizes given as strings instead of numbers.
        QTest::newRow("negative") << QByteArray("-5000") << QByteArray("10");
        QTest::newRow("text") << QByteArray("\"7\"") << QByteArray("\"8\"");
        // Listed sizes below the 50,000 bytes served.
        QTest::newRow("smaller than served") << QByteArray("10") << QByteArray("20");
    }

    void progressBounds()
    {
        QFETCH(QByteArray, sizeA);
        QFETCH(QByteArray, sizeB);
        // Room for any size, so that sizes near the limit are downloaded too.
        qputenv("KESTREL_FOLDER_ROOM", QByteArray::number(std::numeric_limits<quint64>::max()));
        QVERIFY(m_server.putFile(host, fileBase + QStringLiteral("a.bin"), pattern(50000)));
        QVERIFY(m_server.putFile(host, fileBase + QStringLiteral("b.bin"), pattern(50000)));
        // a.bin carries its true hash, b.bin the hash "x", which no content has; the sizes are
        // written as raw tokens so that "1e30" and the quoted strings reach the reader as written.
        const QByteArray body = "{\"data\":[{\"type\":\"file\",\"name\":\"a.bin\",\"hash\":\"" +
                                md5(pattern(50000)).toLatin1() + "\",\"size\":" + sizeA +
                                ",\"date_change\":1},{\"type\":\"file\",\"name\":\"b.bin\","
                                "\"hash\":\"x\",\"size\":" +
                                sizeB + ",\"date_change\":1}]}";
        putManifest(body);

        check(0);
        QCOMPARE(m_recorder->events, strings({"busy", "finished 1", "idle"}));
        m_recorder->clear();
        update();
        const QList<Recorder::Progress> progress = m_recorder->progressOf(true);
        QVERIFY(!progress.isEmpty());
        for (const Recorder::Progress &p : progress) {
            QVERIFY2(p.current >= 0 && p.current <= p.total,
                     qPrintable(QStringLiteral("%1 / %2").arg(p.current).arg(p.total)));
            // Keeps current * 100 within 64 bits: the total is at most 92233720368547758.
            QVERIFY(p.total <= std::numeric_limits<qint64>::max() / 100);
        }
    }

    // Shut-down while the pool hashes: the check ends early, without a result.
    void shutdownDuringVerification()
    {
        // 64 sparse files of 512 MiB, 32 GiB in all, each listed with an explicit hash, so hashing
        // takes far longer than the wait.
        const int count = 64;
        const qint64 size = qint64(512) << 20;
        QList<Entry> entries;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("part%1.bin").arg(i);
            QVERIFY(writeDatedFile(local(name), QByteArray(), oldDate, size));
            entries.append({QStringLiteral("file"), name, QByteArray(), manifestDate,
                            QStringLiteral("0123456789abcdef0123456789abcdef"), size});
        }
        QJsonObject root;
        root.insert(QStringLiteral("data"), buildItems(entries, QString()));
        putManifest(QJsonDocument(root).toJson());

        UpdateService *service = m_worker;
        // shutdown is called directly from the test thread on the first name, not queued.
        QMetaObject::Connection stopper = connect(m_recorder.get(), &Recorder::named, this, [service, &stopper] {
            service->shutdown();
            QObject::disconnect(stopper);
        });
        QVERIFY(QMetaObject::invokeMethod(m_worker, "doCheckUpdate", Qt::QueuedConnection, Q_ARG(int8_t, 0),
                                          Q_ARG(int8_t, 0), Q_ARG(QString, gameFolder)));
        // The check still ends with idle, but with no positive result.
        AWAIT_VERIFY(m_recorder->idle == 1);
        QVERIFY(!m_recorder->events.contains(QStringLiteral("finished 1")));
        // Far fewer names than entries: the tasks not yet begun did nothing.
        QVERIFY2(m_recorder->names.size() < count, qPrintable(QString::number(m_recorder->names.size())));
        // Waits as long as the suite allows for the thread to end after the shut-down.
        QVERIFY(stop(patience::ms()));
    }

    void shutdownDuringTransfer()
    {
        publish({{QStringLiteral("file"), QStringLiteral("a.bin"), pattern(200000)}});
        QVERIFY(writeDatedFile(local(QStringLiteral("a.bin")), "old", oldDate));
        check(0);
        // Every path of the host is slowed, so the shut-down comes during the transfer.
        QVERIFY(m_server.addFault(host, QStringLiteral("*"), Fault::trickle(1000, 50)));

        m_recorder->clear();
        UpdateService *service = m_worker;
        // No completion flag: the shut-down ends the step.
        QTimer::singleShot(0, service, [service] { service->doUpdate(0); });
        // The first download report shows the transfer has begun.
        AWAIT_VERIFY(!m_recorder->progressOf(true).isEmpty());
        QVERIFY(stop(patience::ms()));
        QCoreApplication::processEvents();
        // Shut-down reports no error and leaves the old file with no part file.
        QVERIFY(!m_recorder->events.contains(QStringLiteral("error")));
        QCOMPARE(readFile(local(QStringLiteral("a.bin"))), QByteArray("old"));
        QCOMPARE(tree(m_game), strings({"a.bin"}));
    }

    // Shut-down while the manifest is fetched, after a check that was
    // refused before its fetch: the wait ends at once, without a result.
    void shutdownDuringManifestFetch()
    {
        publish({{QStringLiteral("file"), QStringLiteral("a.txt"), "a"}});
        // A refused folder makes this check fail before any fetch.
        check(0, 0, QStringLiteral("/bin/.."));
        QCOMPARE(m_recorder->events, strings({"busy", "error", "idle"}));
        // The manifest request then stalls, so the fetch waits until cancelled.
        QVERIFY(m_server.addFault(host, manifestPath, Fault::stall(60)));

        m_recorder->clear();
        QVERIFY(QMetaObject::invokeMethod(m_worker, "doCheckUpdate", Qt::QueuedConnection, Q_ARG(int8_t, 0),
                                          Q_ARG(int8_t, 0), Q_ARG(QString, gameFolder)));
        AWAIT_VERIFY(!m_server.requests(host).isEmpty());
        // The abort itself, not the thread's quit, ends the wait.
        const QString cancelled = QStringLiteral("[tamber]: cancel downdload");
        // Counted before the shut-down, so that the check below sees the line this cancel adds.
        const int before = LogCapture::count(cancelled);
        m_worker->shutdown();
        // The cancel is logged before the thread is asked to quit.
        AWAIT_COMPARE(LogCapture::count(cancelled), before + 1);
        QVERIFY(stop(patience::ms()));
        QCoreApplication::processEvents();
        // No result and no error for the cancelled fetch, only its begin and end.
        QCOMPARE(m_recorder->events, strings({"busy", "idle"}));
        // The refused check made no request; the cancelled fetch made exactly one.
        QCOMPARE(m_server.requests(host).size(), 1);
    }
};

// The suite needs an event loop but no window.
QTEST_GUILESS_MAIN(tst_updateservice)
#include "tst_updateservice.moc"
