// Another user of the machine swaps names in a game folder (or the launcher's
// folder) with links to a folder of theirs while the launcher, run as root the
// way the starter elevates it, works there: a thread exchanges a real folder
// or file with a link in a loop (renameat2 RENAME_EXCHANGE) while the unit
// removes a tree, extracts an archive, writes the mod loader's INI files, logs
// and saves its settings. Nothing outside may change. Linux only.
#include "FileContent.h"
#include "GameFolder.h"
#include "GameManager.h"
#include "GamePreparation.h"
#include "LogHandler.h"
#include "Project.h"
#include "ZipBuilder.h"
#include "platform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The other user, whose files lie outside ("nobody").
constexpr uid_t otherUser = 65534;

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

// Every entry below `root`, links not followed, with what a change would
// show: kind, owner, mode, links, size, time to the nanosecond, content or
// link target.
QStringList snapshot(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : qAsConst(paths)) {
        struct stat st;
        if (lstat(local(path).constData(), &st) != 0) {
            out << path + QStringLiteral(" vanished");
            continue;
        }
        QString line = QStringLiteral("%1 mode %2 owner %3:%4 links %5 size %6 time %7.%8")
                           .arg(path.mid(root.size()))
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_uid)
                           .arg(st.st_gid)
                           .arg(st.st_nlink)
                           .arg(st.st_size)
                           .arg(st.st_mtim.tv_sec)
                           .arg(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode))
            line += QStringLiteral(" = ") + QString::fromLatin1(readFile(path).toHex());
        else if (S_ISLNK(st.st_mode))
            line += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
        out << line;
    }
    out.sort();
    return out;
}

// Exchanges `first` with `second` in `folder` as fast as it can until the
// object goes. `second` is a link to `target`, planted again whenever the unit
// replaced or removed it; with no `target` the two names are only exchanged.
class Swapper
{
public:
    Swapper(const QString &folder, const QString &first, const QString &second, const QString &target)
        : m_dir(open(local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), m_first(local(first)),
          m_second(local(second)), m_target(local(target))
    {
        plant();
        m_thread = std::thread([this] {
            while (!m_stop) {
                plant();
                if (renameat2(m_dir, m_first.constData(), m_dir, m_second.constData(), RENAME_EXCHANGE) == 0)
                    ++m_swaps;
            }
        });
    }
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
        close(m_dir);
    }
    int swaps() const { return m_swaps; }

private:
    bool isLink(const QByteArray &name) const
    {
        struct stat st;
        return fstatat(m_dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }
    void plant()
    {
        if (m_target.isEmpty())
            return;
        struct stat st;
        // Both names real files: the unit renamed a file over the link; the old one goes.
        if (!isLink(m_first) && !isLink(m_second) &&
            fstatat(m_dir, m_second.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            unlinkat(m_dir, m_second.constData(), 0);
        if (fstatat(m_dir, m_second.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            symlinkat(m_target.constData(), m_dir, m_second.constData());
    }

    const int m_dir;
    const QByteArray m_first, m_second, m_target;
    std::atomic_bool m_stop{false};
    std::atomic<int> m_swaps{0};
    std::thread m_thread;
};

// The working folder for the life of the object, as the launcher has its own.
class WorkingIn
{
public:
    explicit WorkingIn(const QString &folder) : m_previous(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~WorkingIn() { QDir::setCurrent(m_previous); }

private:
    const QString m_previous;
};

} // namespace

class tst_folderraces : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_game;
    QString m_outside;
    QStringList m_before;

    // A file outside, owned by the other user.
    void plantOutside(const QString &relative, const QByteArray &content)
    {
        const QString path = m_outside + QLatin1Char('/') + relative;
        QVERIFY(writeFile(path, content));
    }
    // Taken once everything outside is in place.
    void sealOutside()
    {
        if (geteuid() == 0) {
            QDirIterator it(m_outside, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QStringList paths{m_outside};
            while (it.hasNext())
                paths << it.next();
            for (const QString &path : qAsConst(paths))
                QVERIFY(lchown(local(path).constData(), otherUser, otherUser) == 0);
        }
        m_before = snapshot(m_outside);
    }
    QString game(const QString &relative) const { return m_game + QLatin1Char('/') + relative; }
    // `swapped` in the game folder exchanged with "swap-link" beside it, a link
    // to `target` in the outside folder (empty: the outside folder itself).
    std::unique_ptr<Swapper> swapWithLink(const QString &swapped, const QString &target = QString()) const
    {
        const QString first = game(swapped);
        const QString folder = first.left(first.lastIndexOf(QLatin1Char('/')));
        return std::make_unique<Swapper>(folder, first.mid(folder.size() + 1), QStringLiteral("swap-link"),
                                         target.isEmpty() ? m_outside : m_outside + QLatin1Char('/') + target);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_game = m_dir->filePath(QStringLiteral("game"));
        m_outside = m_dir->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(m_game));
        QVERIFY(QDir().mkpath(m_outside));
    }

    void cleanup()
    {
        if (!m_before.isEmpty())
            QCOMPARE(snapshot(m_outside), m_before);
        m_before.clear();
        m_dir.reset();
    }

    // Where the swapped folder lies in the tree that is removed.
    void treeRemoval_data()
    {
        QTest::addColumn<QString>("swapped"); // below "tree"; empty: the tree itself
        QTest::newRow("a folder in the tree") << "a";
        QTest::newRow("a folder two levels down") << "a/b";
        QTest::newRow("the tree itself") << "";
    }

    // The outside folder holds the names the tree holds, so a removal that
    // resolves a path again after the swap deletes them there.
    void treeRemoval()
    {
        QFETCH(QString, swapped);
        for (int i = 0; i < 100; ++i) {
            const QString file = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            plantOutside(file, "outside");
            plantOutside(QStringLiteral("b/") + file, "outside");
            plantOutside(QStringLiteral("a/b/") + file, "outside");
        }
        sealOutside();
        const QString tree = game(QStringLiteral("tree"));
        const QString inGame = swapped.isEmpty() ? QStringLiteral("tree") : QStringLiteral("tree/") + swapped;
        const QString first = game(inGame);
        const QString folder = first.left(first.lastIndexOf(QLatin1Char('/')));
        for (int round = 0; round < 15; ++round) {
            // A link left at either name goes first: the toolkit's removal would follow it.
            for (const QString &name : QStringList{first, folder + QStringLiteral("/swap-link")}) {
                if (QFileInfo(name).isSymLink())
                    QVERIFY(QFile::remove(name));
            }
            QDir(folder + QStringLiteral("/swap-link")).removeRecursively();
            QDir(tree).removeRecursively();
            for (int i = 0; i < 100; ++i) {
                const QString file = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
                QVERIFY(writeFile(tree + QStringLiteral("/a/") + file, "tree"));
                QVERIFY(writeFile(tree + QStringLiteral("/a/b/") + file, "tree"));
                QVERIFY(writeFile(tree + QStringLiteral("/a/b/c/") + file, "tree"));
            }
            const auto swapper = swapWithLink(inGame);
            GameFolder(m_game).remove(tree);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A chain deeper than the removal holds folders open, so that it moves
    // the deeper part up to the top of the tree while a folder of that part,
    // or the one it moves, keeps changing places with a link.
    void deepTreeRemoval_data()
    {
        QTest::addColumn<int>("swappedLevel"); // 1 is the first folder below the tree
        const int held = int(GameFolder::s_openFolders);
        QTest::newRow("the folder the walk moves up") << held;
        QTest::newRow("a folder in the moved part") << held + 3;
        QTest::newRow("the deepest folder the walk holds") << held - 1;
    }

    void deepTreeRemoval()
    {
        QFETCH(int, swappedLevel);
        constexpr int depth = 40;
        for (int i = 0; i < 20; ++i) {
            const QString file = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            plantOutside(file, "outside");
            plantOutside(QStringLiteral("d/") + file, "outside");
        }
        sealOutside();
        const QString tree = game(QStringLiteral("tree"));
        const QString swapped = QStringLiteral("tree") + QStringLiteral("/d").repeated(swappedLevel);
        const QString folder = game(swapped).left(game(swapped).lastIndexOf(QLatin1Char('/')));
        for (int round = 0; round < 10; ++round) {
            for (const QString &name : QStringList{game(swapped), folder + QStringLiteral("/swap-link")}) {
                if (QFileInfo(name).isSymLink())
                    QVERIFY(QFile::remove(name));
            }
            QDir(folder + QStringLiteral("/swap-link")).removeRecursively();
            QDir(tree).removeRecursively();
            for (int level = 1; level <= depth; ++level) {
                for (int i = 0; i < 20; ++i) {
                    const QString file = QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
                    QVERIFY(writeFile(tree + QStringLiteral("/d").repeated(level) + file, "tree"));
                }
            }
            const auto swapper = swapWithLink(swapped);
            GameFolder(m_game).remove(tree);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A few thousand entries into a folder that keeps changing places with a
    // link; a second swap at the entries' own names.
    void archiveExtraction_data()
    {
        QTest::addColumn<QString>("swapped");
        QTest::newRow("the entries' folder") << "sub";
        QTest::newRow("an entry's name") << "sub/f0007.txt";
    }

    void archiveExtraction()
    {
        QFETCH(QString, swapped);
        constexpr int entries = 3000;
        plantOutside(QStringLiteral("f0007.txt"), "outside");
        plantOutside(QStringLiteral("f0100.txt"), "outside");
        sealOutside();
        QVector<ZipEntry> archive;
        for (int i = 0; i < entries; ++i)
            archive << zip::named(QStringLiteral("sub/f%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                                  "written by the archive");
        QVERIFY(writeFile(game(QStringLiteral("frontend.zip")), zipArchive(archive)));
        QVERIFY(writeFile(game(QStringLiteral("sub/f0007.txt")), "old"));
        for (int round = 0; round < 3; ++round) {
            const auto swapper =
                swapWithLink(swapped, swapped == QLatin1String("sub") ? QString() : QStringLiteral("f0007.txt"));
            GameManager::unzip(m_game, QStringLiteral("frontend.zip"));
            QVERIFY(swapper->swaps() > 0);
        }
    }

    // A file entry whose name keeps changing places with a folder of the
    // game: the folder stays with what it holds, wherever it is.
    void archiveEntryAtFolder()
    {
        constexpr int entries = 2000;
        QVector<ZipEntry> archive;
        for (int i = 0; i < entries; ++i)
            archive << zip::named(QStringLiteral("sub/busy.txt"), QByteArray::number(i));
        QVERIFY(writeFile(game(QStringLiteral("frontend.zip")), zipArchive(archive)));
        QVERIFY(writeFile(game(QStringLiteral("sub/busy.txt")), "old"));
        QVERIFY(writeFile(game(QStringLiteral("sub/keep/kept.txt")), "kept"));
        for (int round = 0; round < 3; ++round) {
            {
                const QString folder = game(QStringLiteral("sub"));
                Swapper swapper(folder, QStringLiteral("busy.txt"), QStringLiteral("keep"), QString());
                GameManager::unzip(m_game, QStringLiteral("frontend.zip"));
                QVERIFY(swapper.swaps() > 0);
            }
            const QString atBusy = game(QStringLiteral("sub/busy.txt/kept.txt"));
            const QString kept = QFileInfo::exists(atBusy) ? atBusy : game(QStringLiteral("sub/keep/kept.txt"));
            QCOMPARE(readFile(kept), QByteArray("kept"));
            QCOMPARE(
                QDir(kept.left(kept.lastIndexOf(QLatin1Char('/')))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                QStringList{QStringLiteral("kept.txt")});
        }
    }

    // The mod loader's two files, their folder, and what the start removes.
    void iniFiles_data()
    {
        QTest::addColumn<QString>("swapped");
        QTest::addColumn<QString>("target"); // in the outside folder
        QTest::newRow("the mod loader's folder") << "modloader"
                                                 << "";
        QTest::newRow("the profile") << "modloader/modloader.ini"
                                     << "modloader.ini";
        QTest::newRow("the settings' folder") << "modloader/.data"
                                              << ".data";
        QTest::newRow("the settings") << "modloader/.data/config.ini"
                                      << ".data/config.ini";
    }

    void iniFiles()
    {
        QFETCH(QString, swapped);
        QFETCH(QString, target);
        plantOutside(QStringLiteral("modloader.ini"), "[Folder.Config]\nProfile=Theirs\n");
        plantOutside(QStringLiteral(".data/config.ini"), "[Config]\nEnableLog=true\n");
        plantOutside(QStringLiteral("custom/wheel_gn1.dff"), "theirs");
        plantOutside(QStringLiteral("snowmode/a.txt"), "theirs");
        sealOutside();
        QVERIFY(writeFile(game(QStringLiteral("modloader/modloader.ini")), "[Folder.Config]\nProfile=Mine\n"));
        QVERIFY(writeFile(game(QStringLiteral("modloader/.data/config.ini")), "[Config]\nEnableLog=false\n"));
        QVERIFY(writeFile(game(QStringLiteral("modloader/custom/wheel_gn1.dff")), "mine"));
        QVERIFY(writeFile(game(QStringLiteral("modloader/snowmode/a.txt")), "mine"));
        const auto swapper = swapWithLink(swapped, target);
        for (int round = 0; round < 300; ++round)
            GamePreparation::prepareGameFolder(m_game, Project::Kestrel, round % 2 == 0);
        QVERIFY(swapper->swaps() > 0);
    }

    void logs_data()
    {
        QTest::addColumn<QString>("swapped");
        QTest::addColumn<QString>("target");
        QTest::newRow("the log folder") << "log"
                                        << "";
        QTest::newRow("a log file") << "log/debug.txt"
                                    << "debug.txt";
    }

    void logs()
    {
        QFETCH(QString, swapped);
        QFETCH(QString, target);
        plantOutside(QStringLiteral("debug.txt"), "theirs\n");
        sealOutside();
        QVERIFY(writeFile(game(QStringLiteral("log/debug.txt")), "mine\n"));
        const WorkingIn launcherFolder(m_game);
        const auto swapper = swapWithLink(swapped, target);
        const QtMessageHandler before = qInstallMessageHandler(messageHandler);
        for (int i = 0; i < 5000; ++i)
            qDebug("a line of the launcher's log");
        qInstallMessageHandler(before);
        QVERIFY(swapper->swaps() > 0);
    }

    // The launcher's own settings file, loaded and saved again and again.
    void settingsFile()
    {
        plantOutside(QStringLiteral("settings.ini"), "[program]\ngame_id=2\n");
        sealOutside();
        const WorkingIn launcherFolder(m_game);
        const auto swapper = swapWithLink(QStringLiteral("QQ6zIxDCb5E5hLZRXZ9N7.ini"), QStringLiteral("settings.ini"));
        for (int round = 0; round < 100; ++round) {
            GameManager settings;
            settings.m_config.account_name[0] = QStringLiteral("Round_%1").arg(round);
        }
        QVERIFY(swapper->swaps() > 0);
    }
};

QTEST_GUILESS_MAIN(tst_folderraces)
#include "tst_folderraces.moc"
