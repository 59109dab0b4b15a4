/*
 * Drives the self-update worker, Thread, against the suite's local content server, whose files and
 * injected faults each case sets up first. The worker runs in its own thread. The test invokes the
 * worker's slots as queued calls and watches the signals, which Relay records in the test's thread
 * in arrival order, and the log lines that LogCapture counts. Queued calls run in order, so a
 * version check queued last and awaited marks the point at which everything before it has ended.
 * Each case gets a fresh temporary folder whose "work" subfolder is normally the current folder,
 * and the checks read the files left there.
 */
#include "Await.h"
#include "FileContent.h"
#include "FolderSnapshot.h"
#include "LogCapture.h"
#include "SmallVolume.h"
#include "StartLog.h"
#include "Thread.h"
#include "WorkerHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>

using Fault = ContentServer::Fault;

namespace {

// Where the worker fetches its version document on the "content" server; the cases put the
// document here, and some aim faults at it.
const QString versionPath = QStringLiteral("/desktop/program/version.json");

// Deterministic filler of the letters 'a' to 'z': byte i is (7i + seed + i/251) mod 26, so
// pattern(3) reads "aho". The i/251 term adds one every 251 bytes, so a body shifted by 26 bytes
// does not match. Different seeds give different files of the same size.
QByteArray pattern(int size, int seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7 + seed + i / 251) % 26);
    return data;
}

// One element of the version document's path_updater list: the file's name, its listed size and
// its path on the server.
QJsonObject entry(const QString &name, int size, const QString &url)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("size"), size}, {QStringLiteral("url"), url}};
}

} // namespace

// Records the worker's signals as they arrive queued in the test's thread, as
// the window receives them, in order of arrival.
class Relay : public QObject
{
public:
    // Each connection is queued, so events are appended in the test's thread in the order the
    // signals arrive there. progress keeps its value and start_program keeps its answer; the other
    // signals record only their name.
    explicit Relay(Thread *worker)
    {
        // Returns a slot that appends the given text; only string literals are passed, so the
        // captured pointer outlives the connection.
        const auto record = [this](const char *event) {
            return [this, event] { events << QString::fromLatin1(event); };
        };
        connect(
            worker, &Thread::progress, this, [this](uint8_t p) { events << QStringLiteral("progress %1").arg(p); },
            Qt::QueuedConnection);
        connect(worker, &Thread::finished, this, record("finished"), Qt::QueuedConnection);
        connect(worker, &Thread::error, this, record("error"), Qt::QueuedConnection);
        connect(
            worker, &Thread::start_program, this,
            [this](bool update) {
                events << (update ? QStringLiteral("start_program true") : QStringLiteral("start_program false"));
            },
            Qt::QueuedConnection);
        connect(worker, &Thread::error_check, this, record("error_check"), Qt::QueuedConnection);
        connect(worker, &Thread::handedOver, this, record("handedOver"), Qt::QueuedConnection);
        connect(worker, &Thread::handOverFailed, this, record("handOverFailed"), Qt::QueuedConnection);
    }

    // Events of the signal of that name so far ("start_program" counts
    // either answer).
    int count(const QString &name) const
    {
        // An event counts if it equals the name, or starts with the name and a blank. So
        // "progress" counts "progress 40", while "error" does not count "error_check".
        return int(std::count_if(events.begin(), events.end(), [&name](const QString &event) {
            return event == name || event.startsWith(name + QLatin1Char(' '));
        }));
    }

    QList<int> percentages() const
    {
        QList<int> values;
        for (const QString &event : events) {
            if (event.startsWith(QLatin1String("progress ")))
                values << event.mid(9).toInt();
        }
        return values;
    }

    // All events joined by commas; used both as a failure message and for exact comparisons of the
    // whole sequence.
    QString trace() const { return events.join(QLatin1Char(',')); }

    QStringList events;
};

class tst_selfupdate : public WorkerSuite<Thread>
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void versionCheck_data();
    void versionCheck();
    void unreachableVersionDocument();
    void cleanUpRemovesLeftovers();
    void cleanUpGivesUp();
    void progressAndOneFinished();
    void wrongListedSizes_data();
    void wrongListedSizes();
    void bodyBeyondTheListedSize_data();
    void bodyBeyondTheListedSize();
    void declaredSizeAndRoom_data();
    void declaredSizeAndRoom();
    void compressedBody();
    void retryTakesBytesBack();
    void failedFileEndsTheList();
    void stopDuringSecondFile();
    void checkDuringDownloadIsDeferred();
    void emptyList_data();
    void emptyList();
    void refusedEntry_data();
    void refusedEntry();
    void shutdownDuringDownload();
    void shutdownDuringVersionRequest_data();
    void shutdownDuringVersionRequest();
    void plantedLinks_data();
    void plantedLinks();
    void handOverRefused_data();
    void handOverRefused();

private:
    void startWorker();
    void call(const char *slot);
    // Calls the slot and waits until the worker has sent the signal of that
    // name once more.
    void callAndAwait(const char *slot, const QString &name);
    // Queues a version check and waits for its answer: every call queued
    // before it has then ended.
    void settle();
    // A download that finishes, the worker idle again.
    void updateFinishes();
    // A download that ends with one failed file: one error and its line, no
    // finished, the worker idle again.
    void updateFails();
    // Puts a version document that lists the given files under path_updater. The default version
    // 138 is one above the 137 that the versionCheck rows log as local, so it offers an update.
    void putVersion(const QJsonArray &files, int version = 138);
    QString workPath(const QString &name) const { return m_work + QLatin1Char('/') + name; }

    // Lives for the whole run: initTestCase points the start-log variable into it, and
    // handOverRefused reads that file back.
    QTemporaryDir m_logs;
    QString m_startDir;
    // Recreated for each case and removed in cleanup only after the current folder is set back,
    // since the work folder inside it is the process's current folder during the case.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The worker's current folder, onto which workPath joins names; declaredSizeAndRoom moves it
    // onto a small volume for some rows.
    QString m_work;
    // Created together with the worker by startWorker, and dropped in cleanup after endCase.
    std::unique_ptr<Relay> m_relay;
};

void tst_selfupdate::initTestCase()
{
    startServer();
    m_startDir = QDir::currentPath();
    QVERIFY(m_logs.isValid());
    // One start-log file serves the whole run; handOverRefused expects it to hold no entries.
    qputenv("KESTREL_START_LOG", QFile::encodeName(m_logs.filePath(QStringLiteral("start-log.txt"))));
}

void tst_selfupdate::init()
{
    beginCase();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The work folder sits one level down, so that an escape upwards is seen.
    m_work = m_dir->path() + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(m_work));
    // The worker's files land in the current folder, which is where the checks look through
    // workPath.
    QVERIFY(QDir::setCurrent(m_work));
}

void tst_selfupdate::cleanup()
{
    // Only declaredSizeAndRoom sets this; clearing it keeps a faked room from reaching later
    // cases.
    qunsetenv("KESTREL_FOLDER_ROOM");
    endCase();
    m_relay.reset();
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

void tst_selfupdate::startWorker()
{
    // Relay connects before the thread starts, so no signal sent early is lost.
    m_worker = new Thread();
    m_relay = std::make_unique<Relay>(m_worker);
    m_thread = WorkerThreads::start(m_worker);
}

void tst_selfupdate::call(const char *slot)
{
    // Invoked by name and queued into the worker's thread; invokeMethod returns false for an
    // unknown slot, which fails the case.
    QVERIFY(QMetaObject::invokeMethod(m_worker, slot, Qt::QueuedConnection));
}

void tst_selfupdate::callAndAwait(const char *slot, const QString &name)
{
    // The count is taken before the call so that an answer to an earlier call is not mistaken for
    // this one; the trace is printed if the wait times out.
    const int before = m_relay->count(name);
    call(slot);
    AWAIT_VERIFY2(m_relay->count(name) > before, qPrintable(m_relay->trace()));
}

void tst_selfupdate::settle()
{
    // toCheck answers with start_program true or false, and either answer counts.
    callAndAwait("toCheck", QStringLiteral("start_program"));
}

void tst_selfupdate::updateFinishes()
{
    callAndAwait("toUpdate", QStringLiteral("finished"));
    // After a failed wait the case is already lost; returning skips a second wait that would only
    // add another timeout.
    if (QTest::currentTestFailed())
        return;
    settle();
}

void tst_selfupdate::updateFails()
{
    callAndAwait("toUpdate", QStringLiteral("error"));
    if (QTest::currentTestFailed())
        return;
    settle();
    // QStringList::count matches whole events, so "error_check" is not counted as "error".
    QCOMPARE(m_relay->events.count(QStringLiteral("finished")), 0);
    QCOMPARE(m_relay->events.count(QStringLiteral("error")), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("error downloading files")), 1);
}

void tst_selfupdate::putVersion(const QJsonArray &files, int version)
{
    // path_program names the program on the server; path_updater is the list of entries the
    // download works through.
    const QJsonObject document{
        {QStringLiteral("version"), version},
        {QStringLiteral("path_program"), QStringLiteral("/desktop/program/kestrel-launcher.exe")},
        {QStringLiteral("path_updater"), files}};
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, QJsonDocument(document).toJson()));
}

void tst_selfupdate::versionCheck_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("update");
    QTest::addColumn<int>("seen");

    QTest::newRow("same") << QByteArray(R"({"version": 137})") << false << 137;
    QTest::newRow("newer") << QByteArray(R"({"version": 138, "path_updater": []})") << true << 138;
    // 65673 is 65536 + 137, so a version read in 16 bits gives 137 and no update.
    QTest::newRow("wraps to 137") << QByteArray(R"({"version": 65673})") << false << 137;
    // A version that is missing, not an integer, or inside a body that is not JSON is logged as 0
    // and answered with an update.
    QTest::newRow("missing") << QByteArray(R"({"path_program": "/x"})") << true << 0;
    QTest::newRow("string") << QByteArray(R"({"version": "137"})") << true << 0;
    QTest::newRow("fraction") << QByteArray(R"({"version": 137.5})") << true << 0;
    QTest::newRow("html") << QByteArray("<html><body>maintenance</body></html>") << true << 0;
}

void tst_selfupdate::versionCheck()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, update);
    QFETCH(int, seen);
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, body));
    startWorker();

    settle();
    QCOMPARE(m_relay->trace(), update ? QStringLiteral("start_program true") : QStringLiteral("start_program false"));
    // The expected text keeps the worker's double blanks; there must be exactly one such line per
    // check.
    AWAIT_COMPARE(LogCapture::count(QStringLiteral("local version:  137 . current version:  %1").arg(seen)), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("main channel connected")), 1);
    // A check sends one signal and nothing else: no progress, finished or error.
    QCOMPARE(m_relay->events.size(), 1);
}

void tst_selfupdate::unreachableVersionDocument()
{
    QVERIFY(m_server.addFault(QStringLiteral("content"), versionPath, Fault::status(404)));
    startWorker();

    // A failed check answers error_check. A download attempt on the same missing document then
    // ends in error, and nothing lands in the work folder.
    callAndAwait("toCheck", QStringLiteral("error_check"));
    QCOMPARE(LogCapture::count(QStringLiteral("download error. we ask the user about the repetition")), 1);

    callAndAwait("toUpdate", QStringLiteral("error"));
    QCOMPARE(LogCapture::count(QStringLiteral("error reading json")), 1);
    QCOMPARE(m_relay->trace(), QStringLiteral("error_check,error"));
    QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void tst_selfupdate::cleanUpRemovesLeftovers()
{
    for (const char *name : {"kestrel-launcher-updater.exe", "kestrel-launcher.exe.chache"}) {
        QFile file(workPath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }
    // The updater leftover is made read-only for its owner, so the clean-up has to remove a file
    // it may not write.
    QVERIFY(QFile::setPermissions(workPath(QStringLiteral("kestrel-launcher-updater.exe")), QFileDevice::ReadOwner));
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, R"({"version": 137})"));
    startWorker();

    settle();
    QVERIFY(!QFileInfo::exists(workPath(QStringLiteral("kestrel-launcher-updater.exe"))));
    QVERIFY(!QFileInfo::exists(workPath(QStringLiteral("kestrel-launcher.exe.chache"))));
    // A single pass removed both leftovers.
    QCOMPARE(LogCapture::count(QStringLiteral("remove the program to update")), 1);
}

void tst_selfupdate::cleanUpGivesUp()
{
    // A folder under the leftover's name cannot be deleted as a file.
    QVERIFY(QDir().mkpath(workPath(QStringLiteral("kestrel-launcher-updater.exe/inside"))));
    QFile cache(workPath(QStringLiteral("kestrel-launcher.exe.chache")));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.close();
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, R"({"version": 137})"));
    // Built by hand instead of through startWorker so the clean-up limit is set before the
    // worker's thread starts.
    m_worker = new Thread();
    m_worker->setCleanupLimit(700);
    m_relay = std::make_unique<Relay>(m_worker);
    m_thread = WorkerThreads::start(m_worker);

    settle();
    QCOMPARE(m_relay->trace(), QStringLiteral("start_program false"));
    // The cache leftover is still removed while the folder stays, and the check answers as usual.
    QVERIFY(!cache.exists());
    QCOMPARE(LogCapture::count(QStringLiteral("the program to update could not be removed")), 1);
    // Paused between passes, not spinning.
    const int passes = LogCapture::count(QStringLiteral("remove the program to update"));
    QVERIFY2(passes >= 2 && passes <= 10, qPrintable(QString::number(passes)));
}

void tst_selfupdate::progressAndOneFinished()
{
    // 1000 and 3000 bytes: the first file alone is 1000 of the 4000 listed, hence 25 percent.
    const QByteArray first = pattern(1000, 1);
    const QByteArray second = pattern(3000, 2);
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/first.dll"), first));
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/second.dll"), second));
    // Slowly, so that progress shows while the files arrive.
    const Fault trickle = Fault::trickle(500, 150, {1, 499});
    QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/first.dll"), trickle));
    QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/second.dll"), trickle));
    putVersion({entry(QStringLiteral("first.dll"), 1000, QStringLiteral("/desktop/program/first.dll")),
                entry(QStringLiteral("second.dll"), 3000, QStringLiteral("/desktop/program/second.dll"))});
    startWorker();

    updateFinishes();
    if (QTest::currentTestFailed())
        return;

    // The progress of both files together rises to 100; the toolkit reports a
    // reply's progress at most every 100 ms, so reads that come together make
    // one step. The first file alone is a quarter, told before the second starts.
    const QList<int> percentages = m_relay->percentages();
    QVERIFY2(!percentages.isEmpty() && percentages.first() <= 25 && percentages.last() == 100,
             qPrintable(m_relay->trace()));
    QVERIFY2(std::is_sorted(percentages.begin(), percentages.end()), qPrintable(m_relay->trace()));
    // The last progress is 100, then finished, then the start_program true that answers the check
    // queued by updateFinishes.
    QVERIFY2(m_relay->trace().endsWith(QLatin1String("progress 100,finished,start_program true")),
             qPrintable(m_relay->trace()));
    // Apart from progress there are exactly finished and the check's answer, with no error.
    QCOMPARE(m_relay->events.size(), percentages.size() + 2);
    // Each download is saved in the work folder under its listed name plus ".chache".
    QCOMPARE(readFile(workPath(QStringLiteral("first.dll.chache"))), first);
    QCOMPARE(readFile(workPath(QStringLiteral("second.dll.chache"))), second);
    // One download run covers both files.
    QCOMPARE(LogCapture::count(QStringLiteral("initialized download")), 1);
}

void tst_selfupdate::wrongListedSizes_data()
{
    QTest::addColumn<QJsonValue>("listed");
    QTest::addColumn<int>("lastPercent");

    // A listed size below the body's is a failed download (bodyBeyondTheListedSize).
    QTest::newRow("too large") << QJsonValue(2000) << 50;
    // Percent is taken against the listed total: 1000 bytes out of 2000 give 50, out of 10000 give
    // 10, and the file still completes.
    QTest::newRow("far too large") << QJsonValue(10000) << 10;
}

void tst_selfupdate::wrongListedSizes()
{
    QFETCH(QJsonValue, listed);
    QFETCH(int, lastPercent);
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), pattern(1000)));
    QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"),
                              Fault::trickle(250, 20)));
    QJsonObject file = entry(QStringLiteral("a.dll"), 0, QStringLiteral("/desktop/program/a.dll"));
    if (listed.isUndefined())
        file.remove(QStringLiteral("size"));
    else
        file.insert(QStringLiteral("size"), listed);
    putVersion({file});
    startWorker();

    updateFinishes();
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(m_relay->events.count(QStringLiteral("finished")), 1);
    QCOMPARE(m_relay->events.count(QStringLiteral("error")), 0);
    // The event before last is finished; the last one answers the check that updateFinishes
    // queues.
    QCOMPARE(m_relay->events.at(m_relay->events.size() - 2), QStringLiteral("finished"));
    const QList<int> percentages = m_relay->percentages();
    QVERIFY(!percentages.isEmpty());
    for (int p : percentages)
        QVERIFY2(p >= 0 && p <= 100, qPrintable(QString::number(p)));
    QCOMPARE(percentages.last(), lastPercent);
    QCOMPARE(readFile(workPath(QStringLiteral("a.dll.chache"))), pattern(1000));
}

// The listed size is the most that reaches the disk: a body beyond it is a
// failed download, whose file goes; the file before it stays complete.
void tst_selfupdate::bodyBeyondTheListedSize_data()
{
    QTest::addColumn<QJsonValue>("listed"); // the bound
    QTest::addColumn<QJsonObject>("fault"); // how the 1000-byte file is served; empty: as it is

    const QJsonObject asItIs;
    // A missing or negative size bounds the file at 0 bytes, so any body is too long. The endless
    // rows send without end: plainly, gzip-encoded, or with a gigabyte announced.
    QTest::newRow("size missing: 0 bytes") << QJsonValue(QJsonValue::Undefined) << asItIs;
    QTest::newRow("size 0") << QJsonValue(0) << asItIs;
    QTest::newRow("negative size: 0 bytes") << QJsonValue(-1000) << asItIs;
    QTest::newRow("100 bytes listed") << QJsonValue(100) << asItIs;
    QTest::newRow("16 bytes listed, endless body") << QJsonValue(16) << Fault::endless().json;
    QTest::newRow("16 bytes listed, endless gzip body") << QJsonValue(16) << Fault::endless(-1, true).json;
    QTest::newRow("16 bytes listed, a gigabyte announced") << QJsonValue(16) << Fault::endless(qint64(1) << 30).json;
}

void tst_selfupdate::bodyBeyondTheListedSize()
{
    QFETCH(QJsonValue, listed);
    QFETCH(QJsonObject, fault);
    const QByteArray first = pattern(1000, 1);
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/first.dll"), first));
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), pattern(1000)));
    if (!fault.isEmpty()) {
        // The row carries the fault in its JSON form; here it is rebuilt into a Fault for the
        // server.
        Fault served;
        served.json = fault;
        QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), served));
    }
    QJsonObject file = entry(QStringLiteral("a.dll"), 0, QStringLiteral("/desktop/program/a.dll"));
    if (listed.isUndefined())
        file.remove(QStringLiteral("size"));
    else
        file.insert(QStringLiteral("size"), listed);
    putVersion({entry(QStringLiteral("first.dll"), 1000, QStringLiteral("/desktop/program/first.dll")), file});
    startWorker();

    updateFails();
    if (QTest::currentTestFailed())
        return;
    // The limit expected in the log: a missing size reads as 0 through toInt, and -1000 is raised
    // to 0.
    const int bound = qMax(0, listed.toInt());
    QVERIFY(LogCapture::count(QStringLiteral("[tamber]: reply larger than declared, limit %1").arg(bound)) >= 1);
    // first.dll, listed before the overrunning file, is kept whole; the file that overran is
    // removed.
    QCOMPARE(readFile(workPath(QStringLiteral("first.dll.chache"))), first);
    QVERIFY(!QFileInfo::exists(workPath(QStringLiteral("a.dll.chache"))));
}

// A listed size beyond the room left on the working folder's volume is
// refused before anything is written, as a failed download; a size that fits
// downloads.
void tst_selfupdate::declaredSizeAndRoom_data()
{
    QTest::addColumn<QString>("room");    // what the volume reports: bytes, "none"; or a real volume of that kind
    QTest::addColumn<QJsonValue>("size"); // as listed; on a real volume "over" its room or "half" of it
    QTest::addColumn<bool>("fits");
    // Byte counts give the worker a faked room through the environment; "none" gives it text that
    // is not a number.
    QTest::newRow("2 GiB listed, 1 MiB of room, endless body") << "1048576" << QJsonValue(2147483647) << false;
    QTest::newRow("one byte beyond the room") << "1000" << QJsonValue(1001) << false;
    QTest::newRow("exactly the room") << "1000" << QJsonValue(1000) << true;
    QTest::newRow("size missing, no room: 0 bytes") << "0" << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("negative size, no room: 0 bytes") << "0" << QJsonValue(-1000) << true;
    QTest::newRow("room that cannot be read") << "none" << QJsonValue(100) << false;
    // Rows that name a volume kind run on a real small volume instead, with the size worked out
    // from that volume's room.
    QTest::newRow("tmpfs, one byte beyond its room") << "memory" << QJsonValue(QStringLiteral("over")) << false;
    QTest::newRow("tmpfs, half its room") << "memory" << QJsonValue(QStringLiteral("half")) << true;
    QTest::newRow("ext4 half reserved for root, one byte beyond a user's room")
        << "reserved" << QJsonValue(QStringLiteral("over")) << false;
    QTest::newRow("ext4 half reserved for root, half a user's room")
        << "reserved" << QJsonValue(QStringLiteral("half")) << true;
}

void tst_selfupdate::declaredSizeAndRoom()
{
    QFETCH(QString, room);
    QFETCH(QJsonValue, size);
    QFETCH(bool, fits);
    // named gives a kind only for rows that name a real volume; for the other rows, the row's text
    // is handed to the worker through the room variable.
    const std::optional<smallvolume::Kind> volume = smallvolume::named(room);
    if (volume) {
        SMALL_VOLUME_ROW(*volume);
        // The working folder on the volume.
        m_work = smallvolume::folder() + QStringLiteral("/work");
        QVERIFY(QDir().mkpath(m_work));
        QVERIFY(QDir::setCurrent(m_work));
        // available is the room an unprivileged process may use. So on the volume with half
        // reserved for root, "over" is one byte beyond that share, not beyond the whole free
        // space.
        const auto available = std::filesystem::space(m_work.toStdString()).available;
        // The room is turned into text so the expected log line can show it the same way as a
        // faked room.
        room = QString::number(static_cast<qulonglong>(available));
        size = static_cast<int>(size == QJsonValue(QStringLiteral("over")) ? available + 1 : available / 2);
    } else {
        qputenv("KESTREL_FOLDER_ROOM", room.toUtf8());
    }
    const int bound = qMax(0, size.toInt());
    // Bodies above 16 MiB (16777216 bytes) are not built. The 2147483647-byte row serves an
    // endless body instead, which is never requested once the size is refused.
    const bool endless = bound > (16 << 20);
    const QByteArray content = endless ? QByteArray() : pattern(bound);
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), content));
    if (endless)
        QVERIFY(
            m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), Fault::endless()));
    QJsonObject file = entry(QStringLiteral("a.dll"), 0, QStringLiteral("/desktop/program/a.dll"));
    if (size.isUndefined())
        file.remove(QStringLiteral("size"));
    else
        file.insert(QStringLiteral("size"), size);
    putVersion({file});
    startWorker();

    // A fitting size downloads in full, and no room message appears.
    if (fits) {
        updateFinishes();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readFile(workPath(QStringLiteral("a.dll.chache"))), content);
        QVERIFY(!LogCapture::mentions(QStringLiteral("no room")));
        return;
    }
    updateFails();
    if (QTest::currentTestFailed())
        return;
    // The refusal names the target file, the declared bound and the room, or "unknown" when the
    // room could not be read.
    const QString line = QStringLiteral("[gamefolder] no room for the file: \"%1\" declared %2 room %3")
                             .arg(workPath(QStringLiteral("a.dll.chache")))
                             .arg(bound)
                             .arg(room == QLatin1String("none") ? QStringLiteral("unknown") : room);
    QVERIFY2(LogCapture::count(line) == 1, qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    // Refused before any request: the server saw none for the file, and the work folder holds
    // nothing, hidden entries included.
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll")), 0);
    QCOMPARE(QDir(m_work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A server that compresses keeps working: the bound is on the decoded body,
// also when the encoded one is longer than the listed size.
void tst_selfupdate::compressedBody()
{
    QByteArray body(1000, Qt::Uninitialized);
    // Seeded, so each run serves the same bytes. Random bytes barely compress, so the gzip body
    // ends up longer than the 1000 listed bytes.
    QRandomGenerator random(34);
    for (char &c : body)
        c = static_cast<char>(random.bounded(256));
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), body));
    QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), Fault::gzip()));
    putVersion({entry(QStringLiteral("a.dll"), 1000, QStringLiteral("/desktop/program/a.dll"))});
    startWorker();

    updateFinishes();
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(m_relay->events.count(QStringLiteral("error")), 0);
    QCOMPARE(readFile(workPath(QStringLiteral("a.dll.chache"))), body);
    QStringList faults;
    // The server records the fault applied to each request; a single recorded fetch of the file,
    // served gzip-encoded, means there was no second request.
    for (const ContentServer::Request &request : m_server.requests(QStringLiteral("content"))) {
        if (request.path == QLatin1String("/desktop/program/a.dll"))
            faults << request.fault;
    }
    QCOMPARE(faults, QStringList{QStringLiteral("gzip")});
}

void tst_selfupdate::retryTakesBytesBack()
{
    const QByteArray body = pattern(1000);
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), body));
    // A one-time fault cuts the first serving at 400 of the 1000 bytes, hence progress 40.
    QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"),
                              Fault::cut(400, true).times(1)));
    putVersion({entry(QStringLiteral("a.dll"), 1000, QStringLiteral("/desktop/program/a.dll"))});
    startWorker();

    updateFinishes();
    if (QTest::currentTestFailed())
        return;

    const QList<int> percentages = m_relay->percentages();
    const int cut = percentages.indexOf(40);
    QVERIFY2(cut >= 0, qPrintable(m_relay->trace()));
    // The value right after 40 must be 0: the progress is taken back, not carried into the retry.
    QCOMPARE(percentages.value(cut + 1), 0);
    QCOMPARE(percentages.last(), 100);
    QCOMPARE(m_relay->events.count(QStringLiteral("finished")), 1);
    QCOMPARE(readFile(workPath(QStringLiteral("a.dll.chache"))), body);
}

void tst_selfupdate::failedFileEndsTheList()
{
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), pattern(1000)));
    // b.dll is listed but never put on the server, so its fetch fails.
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/c.dll"), pattern(10)));
    // The first file alone reaches the listed total: completion must still wait for the list.
    putVersion({entry(QStringLiteral("a.dll"), 1000, QStringLiteral("/desktop/program/a.dll")),
                entry(QStringLiteral("b.dll"), 0, QStringLiteral("/desktop/program/b.dll")),
                entry(QStringLiteral("c.dll"), 0, QStringLiteral("/desktop/program/c.dll"))});
    startWorker();

    updateFails();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(readFile(workPath(QStringLiteral("a.dll.chache"))), pattern(1000));
    QVERIFY(!QFileInfo::exists(workPath(QStringLiteral("c.dll.chache"))));
    // The failed file ends the run: c.dll, listed after it, is never requested.
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), QStringLiteral("/desktop/program/c.dll")), 0);
}

void tst_selfupdate::stopDuringSecondFile()
{
    const QByteArray second = pattern(3000, 5);
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/first.dll"), pattern(1000)));
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/second.dll"), second));
    QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/second.dll"),
                              Fault::trickle(500, 300)));
    putVersion({entry(QStringLiteral("first.dll"), 1000, QStringLiteral("/desktop/program/first.dll")),
                entry(QStringLiteral("second.dll"), 3000, QStringLiteral("/desktop/program/second.dll"))});
    startWorker();

    call("toUpdate");
    // Above 25 percent means the first file is done and the second is under way.
    AWAIT_VERIFY(!m_relay->percentages().isEmpty() && m_relay->percentages().last() > 25);
    // A second request meanwhile must neither take over the download nor clear the stop.
    call("toUpdate");
    // Queued behind the second toUpdate, so both reach the worker in order while the download
    // runs.
    call("doStop");
    settle();

    QCOMPARE(m_relay->events.count(QStringLiteral("finished")), 0);
    QCOMPARE(m_relay->events.count(QStringLiteral("error")), 0);
    // A stop is neither finished nor error, and it is logged once.
    QCOMPARE(LogCapture::count(QStringLiteral("user stopped downloading")), 1);
    const qint64 partial = QFileInfo(workPath(QStringLiteral("second.dll.chache"))).size();
    // The second file is left partly written.
    QVERIFY2(partial > 0 && partial < 3000, qPrintable(QString::number(partial)));
    // The extra toUpdate did not start another run.
    QCOMPARE(LogCapture::count(QStringLiteral("initialized download")), 1);

    // A new request starts from zero and rewrites the file.
    QVERIFY(m_server.clearFaults());
    // Faults are cleared and events reset so that the restart's progress is measured on its own.
    m_relay->events.clear();
    callAndAwait("toUpdate", QStringLiteral("finished"));
    QCOMPARE(readFile(workPath(QStringLiteral("second.dll.chache"))), second);
    QCOMPARE(m_relay->percentages().last(), 100);
    // Starting over from the first file puts the first value at 25 or below again.
    QVERIFY(m_relay->percentages().first() <= 25);
}

void tst_selfupdate::checkDuringDownloadIsDeferred()
{
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), pattern(2000)));
    QVERIFY(m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"),
                              Fault::trickle(500, 150)));
    putVersion({entry(QStringLiteral("a.dll"), 2000, QStringLiteral("/desktop/program/a.dll"))});
    startWorker();

    call("toUpdate");
    // Once the download reports progress, the check is queued behind it.
    AWAIT_VERIFY(!m_relay->percentages().isEmpty());
    settle();

    // The check's answer comes only after finished, once the download has run to its end.
    QVERIFY2(m_relay->trace().endsWith(QLatin1String("progress 100,finished,start_program true")),
             qPrintable(m_relay->trace()));
    QCOMPARE(readFile(workPath(QStringLiteral("a.dll.chache"))), pattern(2000));
}

void tst_selfupdate::emptyList_data()
{
    QTest::addColumn<QByteArray>("body");
    // An empty, missing or non-array path_updater all mean nothing to fetch.
    QTest::newRow("empty") << QByteArray(R"({"version": 138, "path_updater": []})");
    QTest::newRow("missing") << QByteArray(R"({"version": 138})");
    QTest::newRow("not an array") << QByteArray(R"({"version": 138, "path_updater": {"name": "a"}})");
}

void tst_selfupdate::emptyList()
{
    QFETCH(QByteArray, body);
    QVERIFY(m_server.putFile(QStringLiteral("content"), versionPath, body));
    startWorker();

    call("toUpdate");
    settle();
    // settle's wait needed a new start_program, so the download itself sent no signal; the single
    // event is the check's answer.
    QCOMPARE(m_relay->trace(), QStringLiteral("start_program true"));
    // It still counts as one download run, and nothing is written.
    QCOMPARE(LogCapture::count(QStringLiteral("initialized download")), 1);
    QCOMPARE(QDir(m_work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_selfupdate::refusedEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");

    const QString url = QStringLiteral("/desktop/program/a.dll");
    // The names would leave the work folder, name a reserved device, hold a control character or
    // be empty. The last row has a valid name but a url starting with '@'.
    QTest::newRow("parent folder") << QStringLiteral("../evil.exe") << url;
    QTest::newRow("sub folder") << QStringLiteral("sub/evil.exe") << url;
    QTest::newRow("backslash") << QStringLiteral("..\\evil.exe") << url;
    QTest::newRow("drive") << QStringLiteral("C:evil.exe") << url;
    QTest::newRow("absolute") << QStringLiteral("/tmp/evil.exe") << url;
    QTest::newRow("dot") << QStringLiteral(".") << url;
    QTest::newRow("dot dot") << QStringLiteral("..") << url;
    QTest::newRow("empty") << QString() << url;
    QTest::newRow("control") << QStringLiteral("a\nb.exe") << url;
    QTest::newRow("device") << QStringLiteral("nul") << url;
    QTest::newRow("device with extension") << QStringLiteral("COM1.exe") << url;
    QTest::newRow("url with host") << QStringLiteral("a.dll") << QStringLiteral("@127.0.0.2/a.dll");
}

void tst_selfupdate::refusedEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), pattern(100)));
    // A valid entry comes first, so the test shows that the bad second entry stops the list before
    // anything is fetched.
    putVersion(
        {entry(QStringLiteral("good.dll"), 100, QStringLiteral("/desktop/program/a.dll")), entry(name, 100, url)});
    startWorker();

    callAndAwait("toUpdate", QStringLiteral("error"));
    settle();

    // The error from the download, then the check's answer.
    QCOMPARE(m_relay->trace(), QStringLiteral("error,start_program true"));
    QCOMPARE(LogCapture::count(QStringLiteral("error downloading files")), 1);
    // Nothing written, here or above.
    QCOMPARE(QDir(m_work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({QStringLiteral("work")}));
    // Only the version document was requested; even the valid first file was not fetched.
    for (const ContentServer::Request &request : m_server.requests(QStringLiteral("content")))
        QCOMPARE(request.path, versionPath);
}

void tst_selfupdate::shutdownDuringDownload()
{
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), pattern(100)));
    QVERIFY(
        m_server.addFault(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll"), Fault::stall(60, true)));
    putVersion({entry(QStringLiteral("a.dll"), 100, QStringLiteral("/desktop/program/a.dll"))});
    startWorker();

    call("toUpdate");
    AWAIT_VERIFY(m_server.requestCount(QStringLiteral("content"), QStringLiteral("/desktop/program/a.dll")) > 0);

    QElapsedTimer elapsed;
    elapsed.start();
    WorkerThreads::stopAll();
    // Far below the downloader's 30 s inactivity limit: the stop reached the wait.
    QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    QCoreApplication::processEvents();
    // The trace stays empty once queued events are delivered: no finished or error reached the
    // test.
    QCOMPARE(m_relay->trace(), QString());
}

void tst_selfupdate::shutdownDuringVersionRequest_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::newRow("check") << QByteArray("toCheck");
    QTest::newRow("download") << QByteArray("toUpdate");
}

void tst_selfupdate::shutdownDuringVersionRequest()
{
    QFETCH(QByteArray, slot);
    putVersion({entry(QStringLiteral("a.dll"), 100, QStringLiteral("/desktop/program/a.dll"))});
    // The version document stalls, for both the check row and the download row.
    QVERIFY(m_server.addFault(QStringLiteral("content"), versionPath, Fault::stall(60)));
    startWorker();

    call(slot.constData());
    AWAIT_VERIFY(m_server.requestCount(QStringLiteral("content"), versionPath) > 0);

    // The abort itself, not the thread's quit, ends the wait.
    m_worker->shutdown();
    // The line's spelling is the worker's own.
    AWAIT_COMPARE(LogCapture::count(QStringLiteral("[tamber]: cancel downdload")), 1);
    WorkerThreads::stopAll();
    QCoreApplication::processEvents();
    QCOMPARE(m_relay->trace(), QString());
    // Exactly one request: the cancelled request was not retried.
    QCOMPARE(m_server.requestCount(QStringLiteral("content"), versionPath), 1);
    QCOMPARE(QDir(m_work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A link planted at one of the worker's names is removed or replaced itself;
// what it points at, outside the working folder, never changes.
void tst_selfupdate::plantedLinks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target"); // in the outside folder
    QTest::addColumn<bool>("download");
    // The first two rows plant a link at a leftover that the check's clean-up removes. The
    // download rows plant it at the file the download writes, pointing at a file, at nothing, or
    // at the outside folder itself when the target is empty.
    QTest::newRow("updater name, read-only file") << "kestrel-launcher-updater.exe"
                                                  << "sentinel.txt" << false;
    QTest::newRow("launcher copy name") << "kestrel-launcher.exe.chache"
                                        << "sentinel.txt" << false;
    QTest::newRow("download name, file") << "first.dll.chache"
                                         << "sentinel.txt" << true;
    QTest::newRow("download name, dangling") << "first.dll.chache"
                                             << "new.txt" << true;
    QTest::newRow("download name, folder") << "first.dll.chache"
                                           << "" << true;
}

void tst_selfupdate::plantedLinks()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    QFETCH(bool, download);
    const QString outside = m_dir->path() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    {
        QFile sentinel(outside + QStringLiteral("/sentinel.txt"));
        QVERIFY(sentinel.open(QIODevice::WriteOnly));
        sentinel.write("sentinel");
    }
    // The sentinel is read-only, like the leftover in cleanUpRemovesLeftovers.
    QVERIFY(QFile::setPermissions(outside + QStringLiteral("/sentinel.txt"), QFileDevice::ReadOwner));
    // Makes the work-folder name a link to the outside target; with an empty target the link
    // points at the outside folder.
    QVERIFY(QFile::link(outside + QLatin1Char('/') + target, workPath(name)));
    // Taken after planting and compared at the end.
    const QStringList before = folderSnapshot(outside);
    const QByteArray content = pattern(1000, 1);
    QVERIFY(m_server.putFile(QStringLiteral("content"), QStringLiteral("/desktop/program/first.dll"), content));
    putVersion({entry(QStringLiteral("first.dll"), 1000, QStringLiteral("/desktop/program/first.dll"))});
    startWorker();

    // Download rows fetch first.dll, which writes at the planted name; every row then runs a
    // check, whose clean-up meets the leftover names.
    if (download)
        callAndAwait("toUpdate", QStringLiteral("finished"));
    settle();
    QCOMPARE(folderSnapshot(outside), before);
    // The dangling link's target was not created through the link.
    QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/new.txt")));
    if (download) {
        QVERIFY(!QFileInfo(workPath(name)).isSymLink());
        // The planted name now holds a regular file with the downloaded content.
        AWAIT_COMPARE(readFile(workPath(name)), content);
    } else {
        QVERIFY(!QFileInfo(workPath(name)).isSymLink() && !QFileInfo::exists(workPath(name)));
    }
}

void tst_selfupdate::handOverRefused_data()
{
    QTest::addColumn<QString>("planted"); // what stands in the work folder before the hand-over
    QTest::addColumn<bool>("cancel");     // before it starts (0 tries) or after its first try
    QTest::addColumn<int>("tries");
    QTest::addColumn<QString>("line"); // how it ended; none when cancelled

    const QString notPlaced = QStringLiteral("the downloaded program could not be put in place");
    const QString refused = QStringLiteral("the downloaded program failed the signature check");
    QTest::newRow("unsigned program") << "file" << false << 1 << refused;
    QTest::newRow("nothing downloaded") << "" << false << 1 << refused;
    // A folder at the program's name is removed to make room for it.
    QTest::newRow("a folder at the program's name") << "folder at the program" << false << 1 << refused;
    // Ten tries, each logging the try line, end in notPlaced when something blocks the downloaded
    // name.
    QTest::newRow("a folder at the downloaded name") << "folder" << false << 10 << notPlaced;
#ifndef Q_OS_WIN // wine makes no symbolic links
    QTest::newRow("a link at the downloaded name") << "link" << false << 10 << notPlaced;
#endif
    // Cancelled rows end without handOverFailed and without a closing line.
    QTest::newRow("cancelled before") << "file" << true << 0 << QString();
    QTest::newRow("cancelled between tries") << "folder" << true << 1 << QString();
}

namespace {

// Set only while handOverRefused cancels between tries; cancelAtTry reads it in the worker's
// thread.
Thread *g_cancelAtTry = nullptr;
QtMessageHandler g_nextHandler = nullptr;

// Cancels the hand-over as its first try is logged, in the worker's thread.
void cancelAtTry(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Matches the line logged at each try, so the cancel lands right after the first one is
    // logged. The message is then passed on, so it is still counted.
    if (g_cancelAtTry && message == QLatin1String("downloaded files became the main"))
        g_cancelAtTry->cancelHandOver();
    g_nextHandler(type, context, message);
}

} // namespace

// The hand-over itself: a program that passes the trust check is started by
// the window suite, in a signed copy of itself.
void tst_selfupdate::handOverRefused()
{
    QFETCH(QString, planted);
    QFETCH(bool, cancel);
    QFETCH(int, tries);
    QFETCH(QString, line);
    const QString program = workPath(QStringLiteral("kestrel-launcher-updater.exe"));
    const QString downloaded = program + QStringLiteral(".chache");
    const QString outside = m_dir->path() + QStringLiteral("/outside.exe");
    QVERIFY(writeFile(outside, "outside"));
    // An empty list: nothing is downloaded, and only the version check with its clean-up runs.
    putVersion({});
    // The version check's clean-up first, as at every start.
    startWorker();
    // The clean-up has run by now, so the items planted next survive until the hand-over.
    settle();
    if (planted == QLatin1String("file") || planted == QLatin1String("folder at the program"))
        QVERIFY(writeFile(downloaded, "not signed"));
    if (planted == QLatin1String("folder at the program"))
        QVERIFY(QDir().mkpath(program + QStringLiteral("/inside")));
    if (planted == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(downloaded + QStringLiteral("/inside")));
    if (planted == QLatin1String("link"))
        QVERIFY(QFile::link(outside, downloaded));
    // The counts below then cover only the hand-over.
    LogCapture::clear();
    if (cancel && tries == 0)
        m_worker->cancelHandOver();
    if (cancel && tries > 0) {
        g_cancelAtTry = m_worker;
        // Installed over whichever handler was active, and chaining to it.
        g_nextHandler = qInstallMessageHandler(cancelAtTry);
    }

    QMetaObject::invokeMethod(m_worker, &Thread::handOver, Qt::QueuedConnection);
    // Returns once the hand-over has ended; its signal is then queued here.
    QVERIFY(QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection));
    // Removed only after the blocking call, once the hand-over can log no more.
    if (g_cancelAtTry) {
        qInstallMessageHandler(g_nextHandler);
        g_cancelAtTry = nullptr;
    }
    // Delivers the signals queued to Relay.
    QCoreApplication::processEvents();
    QCOMPARE(m_relay->trace(),
             cancel ? QStringLiteral("start_program true") : QStringLiteral("start_program true,handOverFailed"));
    QCOMPARE(LogCapture::count(QStringLiteral("downloaded files became the main")), tries);
    QCOMPARE(LogCapture::count(QStringLiteral("successfully downloaded. start the starter")), tries == 0 ? 0 : 1);
    if (!line.isEmpty())
        QCOMPARE(LogCapture::count(line), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("attempt to start the main program")),
             line.endsWith(QLatin1String("signature check")) ? 1 : 0);
    // Nothing was started, so the start log stays empty.
    QVERIFY(startlog::read(m_logs.filePath(QStringLiteral("start-log.txt")).toStdString()).empty());
    // The file behind a planted link is untouched.
    QCOMPARE(readFile(outside), QByteArray("outside"));
    // A refused program goes; what could not be put in place stays as it was.
    if (planted == QLatin1String("link"))
        QVERIFY(QFileInfo(downloaded).isSymLink());
    else if (planted == QLatin1String("folder"))
        QVERIFY(QFileInfo(downloaded + QStringLiteral("/inside")).isDir());
    else if (cancel)
        QCOMPARE(readFile(downloaded), QByteArray("not signed"));
    else
        QVERIFY(!QFileInfo::exists(downloaded));
    // In every row nothing is left at the program's own name, including a folder planted there.
    QVERIFY(!QFileInfo::exists(program));
}

QTEST_GUILESS_MAIN(tst_selfupdate)
#include "tst_selfupdate.moc"
