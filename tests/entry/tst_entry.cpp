/*
 * Tests the launcher program, copied in as kestrel-launcher.exe, and the message handler it uses
 * for its logs. Process tests copy the launcher into a temporary folder with install(), run it
 * with QProcess in a chosen working folder, and read the log lines back through messages(), which
 * strips the time prefix from each line. The handler tests install messageHandler in this process,
 * after making a temporary folder with a "log" subfolder the current directory, because the
 * handler writes to relative paths. Each such test restores the previous current directory as its
 * last step.
 */
#include "Await.h"
#include "FileContent.h"
#include "LogHandler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

#include <vector>

namespace {

// Temporary folders must not hold the letters of the start marker themselves.
QString scratchTemplate()
{
    // QTemporaryDir replaces the six X with random characters, so parallel runs get separate
    // folders under the system temp path.
    return QDir::tempPath() + QStringLiteral("/kestrel-entry-XXXXXX");
}

// Copies the launcher (and optionally the stand-in starter) into `dir`.
void install(const QString &dir, bool withStarter)
{
    QDir().mkpath(dir);
    const QString launcher = dir + QStringLiteral("/kestrel-launcher.exe");
    // QFile::copy refuses to overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(launcher);
    // A failing QVERIFY here records the failure and returns from install only, not from the
    // calling test.
    QVERIFY(QFile::copy(QStringLiteral(LAUNCHER_PATH), launcher));
    if (withStarter) {
        const QString starter = dir + QStringLiteral("/kestrel-starter.exe");
        QFile::remove(starter);
        QVERIFY(QFile::copy(QStringLiteral(RECORDER_PATH), starter));
    }
}

// Matches a whole log line: time as hh:mm:ss and date as dd.MM.yyyy in brackets, then ": ", a tab,
// and the message as capture 1.
const QRegularExpression
    linePattern(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d - \\(\\d\\d\\.\\d\\d\\.\\d{4}\\)\\]: \\t(.*)$"));

QStringList messages(const QString &logFile)
{
    QStringList out;
    // SkipEmptyParts drops the empty piece after the final line feed, so a file of two lines gives
    // exactly two entries.
    const QStringList lines = QString::fromLocal8Bit(readFile(logFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = linePattern.match(line);
        // Lines that do not match are kept with a "<malformed> " prefix, so a QCOMPARE prints them
        // instead of silently losing them.
        out << (m.hasMatch() ? m.captured(1) : QStringLiteral("<malformed> ") + line);
    }
    return out;
}

} // namespace

class tst_entry : public QObject
{
    Q_OBJECT

private slots:
    void handsOverWithoutMarker_data();
    void handsOverWithoutMarker();
    void markerInProgramPathRuns();
    void secondInstanceIsRefused();
    void lineFormat();
    void concurrentLinesStayWhole();
    void logLinksAreNotWrittenThrough();
};

void tst_entry::handsOverWithoutMarker_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withStarter");
    QTest::addColumn<QString>("result");

    // A capitalised "Start" must be handled the same as no arguments; the third column is the
    // expected second log message.
    QTest::newRow("no arguments") << QStringList() << true << "successfully";
    QTest::newRow("capital Start") << QStringList{QStringLiteral("Start")} << true << "successfully";
    // Without a starter copy the handover still ends with exit code 0, but the log ends with
    // "error".
    QTest::newRow("no starter") << QStringList() << false << "error";
}

void tst_entry::handsOverWithoutMarker()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, withStarter);
    QFETCH(QString, result);

    QTemporaryDir root(scratchTemplate());
    QVERIFY(root.isValid());
    const QString app = root.path() + QStringLiteral("/app");
    const QString work = root.path() + QStringLiteral("/work");
    install(app, withStarter);
    QVERIFY(QDir().mkpath(work));

    QProcess launcher;
    launcher.setWorkingDirectory(work);
    launcher.start(app + QStringLiteral("/kestrel-launcher.exe"), arguments);
    QVERIFY(launcher.waitForFinished(patience::ms()));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);

    // The log and the starter both belong to the working folder, not the program's.
    QCOMPARE(messages(work + QStringLiteral("/log/debug.txt")),
             (QStringList{QStringLiteral("main program launched"), result}));
    // The launcher must not create a log folder next to its own program.
    QVERIFY(!QFile::exists(app + QStringLiteral("/log")));

    if (withStarter) {
        // The stand-in exits on its own; give it a moment to write.
        AWAIT_VERIFY(QFile::exists(work + QStringLiteral("/recorder.txt")));
        // argc=1 in the record means the starter was given no arguments.
        AWAIT_VERIFY(QString::fromLocal8Bit(readFile(work + QStringLiteral("/recorder.txt")))
                         .contains(QStringLiteral("argc=1")));
        // The trailing line feed makes this an exact match of the folder, so a longer path that
        // merely begins with work does not pass.
        QVERIFY(QString::fromLocal8Bit(readFile(work + QStringLiteral("/recorder.txt")))
                    .contains(QStringLiteral("cwd=") + work + QLatin1Char('\n')));
    }
}

void tst_entry::markerInProgramPathRuns()
{
    QTemporaryDir root(scratchTemplate());
    QVERIFY(root.isValid());
    // The program folder is named "restart" and is also the working folder; the launcher must
    // initialise and keep running instead of handing over.
    const QString app = root.path() + QStringLiteral("/restart");
    install(app, true);

    QProcess launcher;
    launcher.setWorkingDirectory(app);
    launcher.start(app + QStringLiteral("/kestrel-launcher.exe"), QStringList());
    QVERIFY(launcher.waitForStarted(patience::ms()));
    AWAIT_VERIFY(
        messages(app + QStringLiteral("/log/debug.txt")).contains(QStringLiteral("duplicate not found. initialize")));
    QCOMPARE(launcher.state(), QProcess::Running);
    // No recorder.txt means the starter was never run.
    QVERIFY(!QFile::exists(app + QStringLiteral("/recorder.txt")));
    // The launcher does not end on its own here, so it is killed to let the temporary folder be
    // removed.
    launcher.kill();
    launcher.waitForFinished();
}

void tst_entry::secondInstanceIsRefused()
{
    QTemporaryDir root(scratchTemplate());
    QVERIFY(root.isValid());
    const QString app = root.path() + QStringLiteral("/app");
    install(app, false);
    const QString firstWork = root.path() + QStringLiteral("/one");
    const QString secondWork = root.path() + QStringLiteral("/two");
    QVERIFY(QDir().mkpath(firstWork));
    QVERIFY(QDir().mkpath(secondWork));

    QProcess first;
    first.setWorkingDirectory(firstWork);
    first.start(app + QStringLiteral("/kestrel-launcher.exe"), {QStringLiteral("start")});
    // Waiting for this message ensures the first launcher is past its duplicate check before the
    // second one starts.
    AWAIT_VERIFY(messages(firstWork + QStringLiteral("/log/debug.txt"))
                     .contains(QStringLiteral("duplicate not found. initialize")));

    QProcess second;
    second.setWorkingDirectory(secondWork);
    second.start(app + QStringLiteral("/kestrel-launcher.exe"), {QStringLiteral("start")});
    QVERIFY(second.waitForFinished(patience::ms()));
    QCOMPARE(second.exitCode(), 0);
    // The refused instance still exits with code 0, and its log holds just these two messages.
    QCOMPARE(
        messages(secondWork + QStringLiteral("/log/debug.txt")),
        (QStringList{QStringLiteral("main program launched"), QStringLiteral("attempt to start a duplicate program")}));

    // The refusal must leave the first instance running.
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

void tst_entry::lineFormat()
{
    QTemporaryDir work(scratchTemplate());
    QVERIFY(work.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QVERIFY(QDir().mkdir(QStringLiteral("log")));

    qInstallMessageHandler(messageHandler);
    // The placeholders must reach the file unchanged, so the handler must not treat the message as
    // a format string.
    qDebug().noquote() << QStringLiteral("value %1 and %2 stay");
    qInfo("to info");
    qWarning("to warning");
    qCritical("to critical");
    qInstallMessageHandler(nullptr);

    const QString debug = QString::fromLocal8Bit(readFile(QStringLiteral("log/debug.txt")));
    // Without multiline matching, ^ and $ anchor the whole text, so this also proves debug.txt
    // holds exactly one line.
    QVERIFY(linePattern.match(debug.chopped(1)).hasMatch());
    QVERIFY(debug.endsWith(QStringLiteral("]: \tvalue %1 and %2 stay\n")));
    QVERIFY(debug.contains(QStringLiteral(" - (") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                           QStringLiteral(")]: ")));
    // Each level goes to its own file, and each file holds only its one line.
    QCOMPARE(messages(QStringLiteral("log/info.txt")), QStringList{QStringLiteral("to info")});
    QCOMPARE(messages(QStringLiteral("log/warning.txt")), QStringList{QStringLiteral("to warning")});
    QCOMPARE(messages(QStringLiteral("log/critical.txt")), QStringList{QStringLiteral("to critical")});
    QVERIFY(QDir::setCurrent(previous));
}

void tst_entry::concurrentLinesStayWhole()
{
    QTemporaryDir work(scratchTemplate());
    QVERIFY(work.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QVERIFY(QDir().mkdir(QStringLiteral("log")));
    qInstallMessageHandler(messageHandler);

    // A line longer than the text stream's 16 KiB buffer leaves in two writes,
    // the text and then the line feed, and only the handler's lock keeps another
    // thread's line from landing between them. (A short line goes out in one
    // append write, which never interleaves, lock or not.)
    constexpr int threads = 8;
    constexpr int perThread = 40;
    const QString padding(20000, QLatin1Char('x'));
    std::vector<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        // padding is captured by reference; it outlives the threads because all of them are joined
        // below before the function returns.
        workers.push_back(QThread::create([t, &padding] {
            for (int i = 0; i < perThread; ++i)
                qDebug().noquote() << QString(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + padding);
        }));
        workers.back()->start();
    }
    for (QThread *w : workers) {
        w->wait();
        delete w;
    }
    qInstallMessageHandler(nullptr);

    const QStringList lines = messages(QStringLiteral("log/debug.txt"));
    // 8 threads times 40 lines gives 320 lines; a line split by another thread's write would add
    // entries or show up as malformed.
    QCOMPARE(lines.size(), threads * perThread);
    QSet<QString> seen;
    for (const QString &line : lines) {
        QVERIFY2(line.endsWith(padding) && line.startsWith(QStringLiteral("thread ")), qPrintable(line));
        seen.insert(line);
    }
    // 320 distinct entries means no line was duplicated or lost.
    QCOMPARE(seen.size(), threads * perThread);
    QVERIFY(QDir::setCurrent(previous));
}

// The launcher may run elevated: a link at a log file, or a log folder that
// is a link, is never written through.
void tst_entry::logLinksAreNotWrittenThrough()
{
    QTemporaryDir work(scratchTemplate());
    QVERIFY(work.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    const QString outside = work.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkdir(outside));
    {
        // The inner scope closes the file so "sentinel" is on disk before any link to it exists.
        QFile sentinel(outside + QStringLiteral("/sentinel.txt"));
        QVERIFY(sentinel.open(QIODevice::WriteOnly));
        sentinel.write("sentinel");
    }
    QVERIFY(QDir().mkdir(QStringLiteral("log")));
    // log/debug.txt is a symbolic link to the outside file; logging must leave its content
    // unchanged.
    QVERIFY(QFile::link(outside + QStringLiteral("/sentinel.txt"), QStringLiteral("log/debug.txt")));
    qInstallMessageHandler(messageHandler);
    qDebug("through a file link");
    qInstallMessageHandler(nullptr);
    QCOMPARE(QString::fromLocal8Bit(readFile(outside + QStringLiteral("/sentinel.txt"))), QStringLiteral("sentinel"));

    QVERIFY(QDir(QStringLiteral("log")).removeRecursively());
    // Now the log folder itself is a symbolic link to the outside folder.
    QVERIFY(QFile::link(outside, QStringLiteral("log")));
    qInstallMessageHandler(messageHandler);
    qInfo("through a folder link");
    qInstallMessageHandler(nullptr);
    // info.txt must not appear in the outside folder through the folder link.
    QVERIFY(!QFile::exists(outside + QStringLiteral("/info.txt")));

    // A second name of the outside file needs no race at all: it is refused.
    QVERIFY(QFile::remove(QStringLiteral("log")));
    QVERIFY(QDir().mkdir(QStringLiteral("log")));
    // ::link makes debug.txt a hard link, a second name for the same file.
    QVERIFY(::link(QFile::encodeName(outside + QStringLiteral("/sentinel.txt")).constData(), "log/debug.txt") == 0);
    qInstallMessageHandler(messageHandler);
    qDebug("through a hard link");
    qInstallMessageHandler(nullptr);
    // Unchanged content shows the handler refused the hard-linked file too.
    QCOMPARE(QString::fromLocal8Bit(readFile(outside + QStringLiteral("/sentinel.txt"))), QStringLiteral("sentinel"));
    QVERIFY(QDir::setCurrent(previous));
}

// Runs the test slots without creating a GUI application object.
QTEST_GUILESS_MAIN(tst_entry)
#include "tst_entry.moc"
