// Tree removal through GameFolder, on trees a local user can make in a game
// folder: deeper than any stack allows, removed on a thread with a small
// stack (and natively with the open-file limit just above what the walk may
// hold), with links in them and names in the way. Also under wine.
#include "FileContent.h"
#include "FolderSnapshot.h"
#include "GameFolder.h"
#include "LogCapture.h"
#include "platform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// A recursion of one frame per level overflows this long before the chains'
// depth natively: 256 KiB and 15,000 levels. Under wine the same walk (it is
// one for both backends) runs on the Win32 calls with 1,000 levels: wine's
// relative opens take longer the deeper the folder, and it gives every
// thread a stack of 1 MiB at least, so there the stack shows nothing.
#ifdef Q_OS_WIN
constexpr uint smallStack = 64 * 1024;
#else
constexpr uint smallStack = 256 * 1024;
#endif

std::string native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

// `depth` folders named "d" one inside the other below `top`, made through
// the platform layer's handles (a path that long could not be named), each
// level holding `filesPerLevel` files. `bottom` runs in the deepest one.
bool makeChain(const QString &top, int depth, int filesPerLevel,
               const std::function<bool(const platform::Folder &)> &bottom = {})
{
    if (!QDir().mkpath(top))
        return false;
    std::unique_ptr<platform::Folder> folder = platform::Folder::open(native(top));
    for (int level = 0; folder && level < depth; ++level) {
        for (int f = 0; f < filesPerLevel; ++f) {
            const int fd = folder->createFile("f" + std::to_string(f) + ".txt");
            if (fd < 0 || !QFile().open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
                return false;
        }
        if (!folder->makeFolder("d"))
            return false;
        folder = folder->openFolder("d");
    }
    return folder && (!bottom || bottom(*folder));
}

#ifndef Q_OS_WIN
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}
#endif

// Runs GameFolder::remove on a thread with a small stack; natively the
// process may open only a few descriptors beyond those already open, fewer
// than the tree has levels, while it runs.
bool removeOnSmallStack(const QString &root, const QString &path, int spareDescriptors)
{
    bool removed = false;
    std::function<void()> run = [&] {
#ifndef Q_OS_WIN
        rlimit before{};
        getrlimit(RLIMIT_NOFILE, &before);
        rlimit bounded = before;
        bounded.rlim_cur = static_cast<rlim_t>(openDescriptors() + spareDescriptors);
        setrlimit(RLIMIT_NOFILE, &bounded);
#else
        Q_UNUSED(spareDescriptors)
#endif
        removed = GameFolder(root).remove(path);
#ifndef Q_OS_WIN
        setrlimit(RLIMIT_NOFILE, &before);
#endif
    };
#ifdef Q_OS_WIN
    // A thread's stack size here only commits memory: the program's reserve
    // stays unless the size is given as the reservation.
    HANDLE thread = CreateThread(
        nullptr, smallStack,
        [](void *body) -> DWORD {
            (*static_cast<std::function<void()> *>(body))();
            return 0;
        },
        &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    std::unique_ptr<QThread> thread(QThread::create(run));
    thread->setStackSize(smallStack);
    thread->start();
    thread->wait();
#endif
    return removed;
}

} // namespace

class tst_treeremoval : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_game;
    QString m_tree;

private slots:
    void initTestCase() { LogCapture::install(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_game = m_dir->filePath(QStringLiteral("game"));
        m_tree = m_game + QStringLiteral("/modloader/custom");
        QVERIFY(QDir().mkpath(m_game));
        LogCapture::clear();
    }

    void cleanup() { m_dir.reset(); }

    // Each tree goes whole; the walk holds at most GameFolder::s_openFolders
    // folders open (natively the process has a few more descriptors than
    // that to spare, fewer than the tree has levels) and does not recurse.
    void deepTrees_data()
    {
        QTest::addColumn<int>("chains");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("filesPerLevel");
        QTest::addColumn<QString>("inTheWay"); // a name at the top of the tree the walk might choose

        QTest::newRow("one folder") << 1 << 1 << 1 << QString();
        QTest::newRow("as deep as the walk holds open") << 1 << int(GameFolder::s_openFolders) << 1 << QString();
        QTest::newRow("one deeper") << 1 << int(GameFolder::s_openFolders) + 1 << 1 << QString();
#ifdef Q_OS_WIN
        QTest::newRow("a chain of 1,000") << 1 << 1000 << 0 << QString();
        QTest::newRow("a chain of 300 with files") << 1 << 300 << 2 << QString();
        QTest::newRow("10 chains of 100") << 10 << 100 << 1 << QString();
#else
        QTest::newRow("a chain of 15,000") << 1 << 15000 << 0 << QString();
        QTest::newRow("a chain of 2,000 with files") << 1 << 2000 << 2 << QString();
        QTest::newRow("30 chains of 300") << 30 << 300 << 1 << QString();
#endif
        QTest::newRow("names of moved chains taken") << 1 << 200 << 0 << QStringLiteral(".~deep0");
    }

    void deepTrees()
    {
        QFETCH(int, chains);
        QFETCH(int, depth);
        QFETCH(int, filesPerLevel);
        QFETCH(QString, inTheWay);
        for (int c = 0; c < chains; ++c)
            QVERIFY(makeChain(m_tree + QStringLiteral("/c%1").arg(c), depth, filesPerLevel));
        if (!inTheWay.isEmpty()) {
            QVERIFY(writeFile(m_tree + QLatin1Char('/') + inTheWay, "in the way"));
            for (int i = 1; i < 20; ++i)
                QVERIFY(QDir().mkpath(m_tree + QStringLiteral("/.~deep%1/x").arg(i)));
        }
        QVERIFY(writeFile(m_game + QStringLiteral("/modloader/kept.txt"), "kept"));

        QVERIFY(removeOnSmallStack(m_game, m_tree, int(GameFolder::s_openFolders) + 8));
        QCOMPARE(int(GameFolder::kind(m_tree)), int(GameFolder::Kind::Missing));
        QCOMPARE(readFile(m_game + QStringLiteral("/modloader/kept.txt")), QByteArray("kept"));
        QCOMPARE(LogCapture::countStartingWith(QStringLiteral("[gamefolder] not removed whole")), 0);
    }

    // Links deep in the tree, where the walk has moved their chain up, go
    // themselves: what they point at stays as it was.
    void deepLinks()
    {
#ifdef Q_OS_WIN
        QSKIP("wine makes no links");
#else
        const QString outside = m_dir->filePath(QStringLiteral("outside"));
        QVERIFY(writeFile(outside + QStringLiteral("/sentinel.txt"), "outside"));
        QVERIFY(writeFile(outside + QStringLiteral("/d/f0.txt"), "outside"));
        const QStringList before = folderSnapshot(outside);
        const int depth = 3 * int(GameFolder::s_openFolders) + 5;
        QVERIFY(makeChain(m_tree, depth, 1));
        const QString bottom = m_tree + QStringLiteral("/d").repeated(depth);
        QVERIFY(QFile::link(outside, bottom + QStringLiteral("/folder-link")));
        QVERIFY(QFile::link(outside + QStringLiteral("/sentinel.txt"), bottom + QStringLiteral("/file-link")));
        QVERIFY(QFile::link(outside, m_tree + QStringLiteral("/d").repeated(20) + QStringLiteral("/mid-link")));

        QVERIFY(removeOnSmallStack(m_game, m_tree, int(GameFolder::s_openFolders) + 8));
        QCOMPARE(int(GameFolder::kind(m_tree)), int(GameFolder::Kind::Missing));
        QCOMPARE(folderSnapshot(outside), before);
#endif
    }

    // What cannot go is left, with everything on its way, and said in the
    // log; once it can, a second removal takes the rest. Windows: a file
    // open without delete sharing; elsewhere an immutable file (root, on a
    // file system that has the flag).
    void unremovableFileIsLeft()
    {
        const int depth = 3 * int(GameFolder::s_openFolders);
        QVERIFY(makeChain(m_tree, depth, 1));
        // Where the file is: the removal may have moved its chain.
        QString held = m_tree + QStringLiteral("/d").repeated(depth) + QStringLiteral("/held.txt");
        QVERIFY(writeFile(held, "held"));
#ifdef Q_OS_WIN
        auto file = std::make_unique<QFile>(held);
        QVERIFY(file->open(QIODevice::ReadOnly));
        const auto release = [&file] {
            file.reset();
            return true;
        };
#else
        const auto setImmutable = [&held](bool on) {
            const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        if (!setImmutable(true))
            QSKIP("no immutable files here (root on a file system with the flag)");
        const auto release = [&setImmutable] { return setImmutable(false); };
#endif
        auto guard = qScopeGuard(release);

        const bool removed = removeOnSmallStack(m_game, m_tree, int(GameFolder::s_openFolders) + 8);
        QStringList left;
        QDirIterator it(m_tree, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        if (left.size() == 1)
            held = left.first();
        QCOMPARE(left.size(), 1);
        QCOMPARE(QFileInfo(held).fileName(), QStringLiteral("held.txt"));
        QVERIFY(!removed);
        QCOMPARE(
            LogCapture::count(QStringLiteral("[gamefolder] not removed whole, the rest is left: \"%1\"").arg(m_tree)),
            1);

        guard.dismiss();
        QVERIFY(release());
        QVERIFY(removeOnSmallStack(m_game, m_tree, int(GameFolder::s_openFolders) + 8));
        QCOMPARE(int(GameFolder::kind(m_tree)), int(GameFolder::Kind::Missing));
    }
};

QTEST_GUILESS_MAIN(tst_treeremoval)
#include "tst_treeremoval.moc"
