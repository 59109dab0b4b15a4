/*
 * Tests for GamePreparation and GameStart, each run against a fresh temporary folder with a "game"
 * subfolder. They check which files preparation removes and keeps, that the mod loader's two INI
 * files come out byte for byte as the golden files, and that links, hard links and oversized files
 * are never followed or rewritten. Further tests cover ending leftover processes, removing client
 * settings files, and the outcomes of a game start. init creates the folder and clears the
 * captured log. cleanup restores the working folder, ends every process listed in m_started and
 * deletes the folder. The log checks rely on LogCapture, installed once in initTestCase.
 */
#include "Await.h"
#include "FileContent.h"
#include "FolderSnapshot.h"
#include "GameManager.h"
#include "GamePreparation.h"
#include "GameStart.h"
#include "IniText.h"
#include "LeftoverGames.h"
#include "LogCapture.h"
#include "PreparedGameFolder.h"
#include "Project.h"
#include "platform.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

// The trailing slash lets golden() append a bare file name; the folder comes from the compile-time
// source directory macro.
const QString goldenFolder = QStringLiteral(KESTREL_SOURCE_DIR "/tests/data/gamepreparation/");
// Both paths are relative to the game folder and go through game() both to plant fixtures and to
// read results.
const QString profilePath = QStringLiteral("modloader/modloader.ini");
const QString configPath = QStringLiteral("modloader/.data/config.ini");

// A golden file as the toolkit's settings object wrote it on this system:
// Windows keeps the keys in their order (new ones as they were set) and ends
// lines with CR LF, elsewhere the keys go in name order.
QByteArray golden(const QString &name)
{
#ifdef Q_OS_WIN
    // For example "modloader.ini" becomes "modloader.windows.ini"; when no such variant exists,
    // the shared file is used instead.
    const QString windows =
        goldenFolder + QString(name).replace(QStringLiteral(".ini"), QStringLiteral(".windows.ini"));
    QByteArray bytes = readFile(QFileInfo::exists(windows) ? windows : goldenFolder + name);
    // The golden files are stored with LF line ends, so each LF is widened here to match what the
    // settings object writes on Windows.
    bytes.replace("\n", "\r\n");
    return bytes;
#else
    return readFile(goldenFolder + name);
#endif
}

// A value's text escaped as the toolkit's settings object writes it
// without a codec: every byte outside printable ASCII as "\x" and hex digits.
QByteArray escapedValue(const QByteArray &text)
{
    // quoted latches once any ';', ',' or '=' appears, and the whole result is then wrapped in
    // quotes at the end.
    QByteArray out;
    bool quoted = false;
    // Set after a "\0" or "\x.." escape so that a following hex digit is also escaped and cannot
    // be read as part of the previous escape.
    bool escapeDigit = false;
    for (const char c : text) {
        const uchar ch = uchar(c);
        quoted = quoted || ch == ';' || ch == ',' || ch == '=';
        // Hex digits are lowercase without padding: bytes 0x01 then 'a' give "\x1\x61". The
        // continue leaves escapeDigit set, so a whole run of such digits is escaped.
        if (escapeDigit && std::isxdigit(ch)) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeDigit = false;
        static const char special[] = "\a\b\f\n\r\t\v";
        static const char letters[] = "abfnrtv";
        if (ch == 0) {
            out += "\\0";
            escapeDigit = true;
        } else if (const char *at = ch < 0x20 ? std::strchr(special, c) : nullptr) {
            out += '\\';
            out += letters[at - special];
        } else if (ch == '"' || ch == '\\') {
            out += '\\';
            out += c;
        } else if (ch < 0x20 || ch >= 0x7F) {
            out += "\\x" + QByteArray::number(ch, 16);
            escapeDigit = true;
        } else {
            out += c;
        }
    }
    // A leading or trailing space also forces quotes, so that the value's outer blanks survive
    // being read back.
    return quoted || out.startsWith(' ') || out.endsWith(' ') ? '"' + out + '"' : out;
}

// A picture as the settings object writes one ("@Variant(" and the
// variant's stream), here a PNG stored without compression, which any
// decoding and writing again would change.
QByteArray pictureValue()
{
    // The pattern is deterministic, so every run builds the same bytes; x*5 and y*5 reach at most
    // 235 and stay within a colour channel.
    QImage image(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 5, (x * y) % 256));
    }
    QByteArray png;
    {
        // The inner scope ends the writer and the buffer before png is used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(0);
        writer.write(image);
    }
    QByteArray stream;
    {
        QDataStream out(&stream, QIODevice::WriteOnly);
        // QDataStream writes a QImage as PNG data, so the stream is the variant's header followed
        // by the toolkit's own compressed PNG.
        out.setVersion(QDataStream::Qt_4_0);
        out << QVariant(image);
    }
    // Keeps the header before the PNG signature and splices in the uncompressed PNG in place of
    // the toolkit's encoding.
    stream = stream.left(stream.indexOf("\x89PNG")) + png;
    return escapedValue("@Variant(" + stream + ')');
}

std::filesystem::path pathOf(const QString &path)
{
    // u8path reads the UTF-8 bytes as UTF-8, so temporary paths with non-ASCII characters convert
    // correctly.
    return std::filesystem::u8path(path.toStdString());
}

} // namespace

// Each slot runs between init and cleanup, so no state leaks from one test or data row into the
// next.
class tst_gamepreparation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void folderPrepared_data();
    void folderPrepared();
    void missingFolderStaysMissing();
    void plantedLinksNotFollowed();
    void leftoversEnded();
    void gameStart_data();
    void gameStart();
    void refusedFolderToldOnce_data();
    void refusedFolderToldOnce();
    void goldenFiles_data();
    void goldenFiles();
    void picturesStayText();
    void secondNamesNotRead();
    void sizeBound_data();
    void sizeBound();
    void clientSettingsRemoved_data();
    void clientSettingsRemoved();

private:
    // With no argument, returns the game folder itself; otherwise returns a path inside it, with
    // forward slashes allowed in relative.
    QString game(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_temp->filePath(QStringLiteral("game"))
                                  : m_temp->filePath(QStringLiteral("game/") + relative);
    }

    // Held by pointer so that init can make a new folder per test and cleanup can delete it by
    // resetting.
    std::unique_ptr<QTemporaryDir> m_temp;
    // Captured when the object is built, before any test changes the working folder; cleanup
    // returns to it.
    const QString m_folder = QDir::currentPath();
    // Process IDs a test started; cleanup ends them even when the test failed before ending them
    // itself.
    QList<std::uint32_t> m_started;
};

void tst_gamepreparation::initTestCase()
{
    LogCapture::install();
}

void tst_gamepreparation::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    QVERIFY(QDir().mkpath(game()));
    // Clears lines logged by earlier tests so that counts and mentions see only this test's
    // output.
    LogCapture::clear();
}

void tst_gamepreparation::cleanup()
{
    // gameStart and refusedFolderToldOnce change the working folder into the temporary folder, so
    // it is restored before that folder is deleted.
    QDir::setCurrent(m_folder);
    for (std::uint32_t pid : qAsConst(m_started))
        platform::endProcess(pid);
    m_started.clear();
    m_temp.reset();
}

void tst_gamepreparation::folderPrepared_data()
{
    QTest::addColumn<int>("project");
    QTest::addColumn<bool>("simpleTextures");
    QTest::newRow("kestrel, simple textures off") << int(Project::Kestrel) << false;
    QTest::newRow("kestrel, simple textures on") << int(Project::Kestrel) << true;
    QTest::newRow("brook") << int(Project::Brook) << false;
    QTest::newRow("tundra, simple textures on") << int(Project::Tundra) << true;
}

void tst_gamepreparation::folderPrepared()
{
    QFETCH(int, project);
    QFETCH(bool, simpleTextures);
    const QStringList removed = GamePreparation::removedFiles(project);
    // Tundra lists one file more than the other projects; each listed file is planted with the
    // content "old" so that its removal can be seen.
    QCOMPARE(removed.size(), project == Project::Tundra ? 32 : 31);
    for (const QString &file : removed)
        QVERIFY(writeFile(game(file), "old"));
    // interface.asi must be removed only for Tundra (see the check below); keep.asi must survive
    // with its bytes unchanged.
    QVERIFY(writeFile(game(QStringLiteral("interface.asi")), "plug-in"));
    QVERIFY(writeFile(game(QStringLiteral("keep.asi")), "keep"));
    QVERIFY(writeFile(game(QStringLiteral("modloader/custom/mine/deep.txt")), "deep"));
    QVERIFY(writeFile(game(QStringLiteral("core_game/snow_mode/a.txt")), "a"));
    QVERIFY(writeFile(game(QStringLiteral("tundra/snow_mode/b.txt")), "b"));
    QVERIFY(writeFile(game(QStringLiteral("modloader/snowmode/c.txt")), "c"));
    // A player's profile named "Mine" with ignored mods, and log settings; verifyPreparedSettings
    // checks what preparation makes of them.
    QVERIFY(
        writeFile(game(QStringLiteral("modloader/modloader.ini")),
                  "[Folder.Config]\nProfile=Mine\n[Profiles.Default.IgnoreMods]\ncustom=1\ncustomveh=1\nother=1\n"));
    QVERIFY(
        writeFile(game(QStringLiteral("modloader/.data/config.ini")), "[Config]\nEnableLog=true\nMaxLogSize=100\n"));

    GamePreparation::prepareGameFolder(game(), project, simpleTextures);

    verifyPreparedSettings(game(), simpleTextures);
    // A failed check inside the helper returns only from the helper, so the test stops here
    // itself.
    if (QTest::currentTestFailed())
        return;

    for (const QString &file : removed)
        QVERIFY2(!QFileInfo::exists(game(file)), qPrintable(file));
    // The three snow_mode folders created above must all be gone.
    for (const QString &folder : GamePreparation::snowFolders())
        QVERIFY2(!QFileInfo::exists(game(folder)), qPrintable(folder));
    QCOMPARE(QFile::exists(game(QStringLiteral("interface.asi"))), project != Project::Tundra);
    QCOMPARE(readFile(game(QStringLiteral("keep.asi"))), QByteArray("keep"));
}

void tst_gamepreparation::missingFolderStaysMissing()
{
    const QString missing = m_temp->filePath(QStringLiteral("missing"));
    // The path was never created, and preparation must not create it.
    GamePreparation::prepareGameFolder(missing, Project::Kestrel, true);
    QVERIFY(!QFileInfo::exists(missing));
}

// The mod loader's folder, a listed plug-in and a snow folder are links out
// of the game folder: nothing is written or deleted through them, and the
// plug-in's and the snow folder's links go themselves.
void tst_gamepreparation::plantedLinksNotFollowed()
{
#ifdef Q_OS_WIN
    QSKIP("the toolkit makes shortcut files, not links, on Windows");
#endif
    const QString outside = m_temp->filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/modloader.ini"), "[Folder.Config]\nProfile=Mine\n"));
    QVERIFY(writeFile(outside + QStringLiteral("/.data/config.ini"), "[Config]\nEnableLog=true\n"));
    QVERIFY(writeFile(outside + QStringLiteral("/custom/wheel_gn1.dff"), "wheel"));
    QVERIFY(writeFile(outside + QStringLiteral("/snowmode/b.txt"), "snow"));
    QVERIFY(writeFile(outside + QStringLiteral("/samp.asi"), "plug-in"));
    // The whole mod loader folder is a link, so writing its INI files would go outside the game
    // folder.
    QVERIFY(QFile::link(outside, game(QStringLiteral("modloader"))));
    QVERIFY(QFile::link(outside + QStringLiteral("/samp.asi"), game(QStringLiteral("samp.asi"))));
    QVERIFY(QDir().mkpath(game(QStringLiteral("core_game"))));
    QVERIFY(QFile::link(outside + QStringLiteral("/snowmode"), game(QStringLiteral("core_game/snow_mode"))));
    // The snapshot is taken after setup, so any write or delete through a link shows as a
    // difference.
    const QStringList before = folderSnapshot(outside);

    GamePreparation::prepareGameFolder(game(), Project::Kestrel, true);

    QCOMPARE(folderSnapshot(outside), before);
    // The folder link is kept, while the plug-in link and the snow folder link are no longer
    // links; their targets outside remain, as the snapshot shows.
    QVERIFY(QFileInfo(game(QStringLiteral("modloader"))).isSymLink());
    QVERIFY(!QFileInfo(game(QStringLiteral("samp.asi"))).isSymLink());
    QVERIFY(!QFileInfo(game(QStringLiteral("core_game/snow_mode"))).isSymLink());
    QVERIFY(LogCapture::mentions(QStringLiteral("not written, a link or file in the way:")));
}

// Two leftovers of the first name: both are ended, one log line each.
void tst_gamepreparation::leftoversEnded()
{
#ifdef Q_OS_WIN
    // The Windows suites run under wine64, whose process list does not show
    // the stand-ins by their executable's name.
    QSKIP("native only: stand-ins are not listed by name under wine64");
#endif
    // Starts two processes from the executable at STANDIN_PATH, recorded in m_started so that
    // cleanup ends them if the test fails.
    const QList<std::uint32_t> games =
        leftovers::start(QStringLiteral(STANDIN_PATH), m_temp->filePath(QStringLiteral("leftover")), 2, m_started);
    QCOMPARE(games.size(), 2);

    GamePreparation::endLeftovers();

    for (std::uint32_t pid : games) {
        // Waits until each process has ended, rather than checking once right after endLeftovers
        // returns.
        AWAIT_VERIFY(platform::waitProcessGone(pid, 0));
        const QString line = QStringLiteral("Найден второй процесс  \"gta_sa.exe\"  ID:  %1").arg(pid);
        // Exactly one line per process ID, so logging a process twice fails as well as not logging
        // it.
        QCOMPARE(LogCapture::count(line), 1);
    }
}

// What the preparation writes into the mod loader's files is what it wrote
// with the toolkit's settings object: the same keys, values, order and layout.
void tst_gamepreparation::goldenFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("before"); // golden file the game folder holds; empty: none
    QTest::addColumn<bool>("simpleTextures");
    QTest::addColumn<QString>("after");
    QTest::newRow("a player's profile") << profilePath << "modloader.ini" << false << "modloader.prepared.ini";
    QTest::newRow("no profile yet") << profilePath << "" << true << "modloader.fresh.ini";
    QTest::newRow("a player's settings") << configPath << "config.ini" << false << "config.prepared.ini";
    QTest::newRow("no settings yet") << configPath << "" << false << "config.fresh.ini";
}

void tst_gamepreparation::goldenFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, before);
    QFETCH(bool, simpleTextures);
    QFETCH(QString, after);
    // An empty before plants nothing, which tests creating the file from scratch.
    if (!before.isEmpty())
        QVERIFY(writeFile(game(file), golden(before)));

    GamePreparation::prepareGameFolder(game(), Project::Kestrel, simpleTextures);

    const QByteArray actual = readFile(game(file));
    // On a mismatch the actual bytes are written under the golden name in the build folder so they
    // can be compared; the QCOMPARE below then fails.
    if (actual != golden(after))
        QVERIFY(writeFile(QStringLiteral(KESTREL_BINARY_DIR "/") + after, actual));
    QCOMPARE(actual, golden(after));
    // Done again, nothing changes.
    GamePreparation::prepareGameFolder(game(), Project::Kestrel, simpleTextures);
    QCOMPARE(readFile(game(file)), golden(after));
}

// The files are text: a picture in them, wherever it stands, is neither
// decoded nor written again; other values keep their bytes.
void tst_gamepreparation::picturesStayText()
{
    // Used whole in both files, so a contains() check proves that the escaped picture bytes were
    // kept unchanged.
    const QByteArray picture = "icon=" + pictureValue();
    const QByteArray profileBefore =
        "[Folder.Config]\nProfile=Mine\n[Pictures]\n" + picture + "\nother=@ByteArray(raw)\ntext=@@at\n";
    QVERIFY(writeFile(game(profilePath), profileBefore));
    // A value the preparation reads and keeps.
    QVERIFY(writeFile(game(configPath), "[Config]\nEnableLog=" + pictureValue() + "\n[Pictures]\n" + picture + '\n'));
    {
        // The fixture is what the settings object takes for a picture.
        QSettings settings(game(profilePath), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Pictures/icon")).value<QImage>().size(), QSize(48, 48));
    }
    QCOMPARE(readFile(game(profilePath)), profileBefore);

    GamePreparation::prepareGameFolder(game(), Project::Kestrel, false);

    const QByteArray profile = readFile(game(profilePath));
    QVERIFY(profile.contains(picture));
    QVERIFY(profile.contains("other=@ByteArray(raw)"));
    QVERIFY(profile.contains("text=@@at"));
    QVERIFY(profile.contains("Profile=Default"));
    const QByteArray config = readFile(game(configPath));
    QVERIFY(config.contains(picture));
    // EnableLog is kept with its picture value rather than being replaced, while RefreshKey=113 is
    // added.
    QVERIFY(config.contains("EnableLog=" + pictureValue()));
    QVERIFY(config.contains("RefreshKey=113"));
}

// A file with a second name may be another file of the machine: it is not
// read, and a new file with one name takes its name.
void tst_gamepreparation::secondNamesNotRead()
{
    const QString outside = m_temp->filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/profile.ini"), "[Secret]\nkey=the profile\n"));
    QVERIFY(writeFile(outside + QStringLiteral("/config.ini"), "[Config]\nSecret=the settings\n"));
    QVERIFY(QDir().mkpath(game(QStringLiteral("modloader/.data"))));
    // Each game file becomes a second name for a file outside, which preparation must not read or
    // write through.
    for (const auto &[from, to] : {std::pair<QString, QString>{QStringLiteral("/profile.ini"), profilePath},
                                   std::pair<QString, QString>{QStringLiteral("/config.ini"), configPath}}) {
        std::error_code error;
        std::filesystem::create_hard_link(pathOf(outside + from), pathOf(game(to)), error);
        QVERIFY2(!error, error.message().c_str());
    }
    const QStringList before = folderSnapshot(outside);

    GamePreparation::prepareGameFolder(game(), Project::Kestrel, true);

    // The outside files are untouched, and the game files equal the fresh golden files, so nothing
    // of the outside content was read.
    QCOMPARE(folderSnapshot(outside), before);
    QCOMPARE(readFile(game(profilePath)), golden(QStringLiteral("modloader.fresh.ini")));
    QCOMPARE(readFile(game(configPath)), golden(QStringLiteral("config.fresh.ini")));
    // A link count of one shows the profile is now a separate file, not the hard link.
    QCOMPARE(std::filesystem::hard_link_count(pathOf(game(profilePath))), std::uintmax_t(1));
}

// No settings file of the game is larger than IniText::s_sizeLimit: a
// larger one is not read, and stays as it is.
void tst_gamepreparation::sizeBound_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("prepared");
    QTest::newRow("at the bound") << IniText::s_sizeLimit << true;
    QTest::newRow("a byte over") << IniText::s_sizeLimit + 1 << false;
}

void tst_gamepreparation::sizeBound()
{
    QFETCH(int, size);
    QFETCH(bool, prepared);
    QByteArray text = "[Folder.Config]\nProfile=Mine\n[Mods]\n";
    text.reserve(size + 64);
    // Mod entries are appended until the text reaches at least size bytes; it is then cut to
    // size-1 and ends with a newline. For example, if it reaches 1030 with a size of 1024, it is
    // cut to 1023 and one '\n' makes 1024.
    for (int i = 0; text.size() < size; ++i)
        text += "mod" + QByteArray::number(i) + "=1\n";
    text.truncate(size - 1);
    text += '\n';
    QCOMPARE(text.size(), size);
    QVERIFY(writeFile(game(profilePath), text));

    GamePreparation::prepareGameFolder(game(), Project::Kestrel, false);

    // The file is unchanged exactly when it was over the bound and so was not prepared.
    QCOMPARE(readFile(game(profilePath)) == text, !prepared);
    QCOMPARE(readFile(game(profilePath)).contains("Profile=Default"), prepared);
    // One log line is expected for the skipped file, and none when it was prepared.
    QCOMPARE(
        LogCapture::countStartingWith(QStringLiteral("[gamepreparation] not written, larger than a settings file:")),
        prepared ? 0 : 1);
}

void tst_gamepreparation::clientSettingsRemoved_data()
{
    QTest::addColumn<int>("project");
    QTest::addColumn<QString>("removed");
    QTest::newRow("kestrel") << int(Project::Kestrel) << QStringLiteral("kestrel.set");
    QTest::newRow("brook") << int(Project::Brook) << QStringLiteral("brook.set");
    QTest::newRow("tundra") << int(Project::Tundra) << QStringLiteral("tundra.set");
    // An empty name matches none of the planted files, so for this project all of them must stay.
    QTest::newRow("gta v: none") << int(Project::KestrelV) << QString();
}

// The repair takes the project's client settings file, read-only as the
// game may leave it, from the Documents folder under the home folder and
// from the Documents location, here two different folders; the other
// projects' files stay.
void tst_gamepreparation::clientSettingsRemoved()
{
#ifdef Q_OS_WIN
    QSKIP("the home folder and the Documents location are the wine user's own");
#endif
    QFETCH(int, project);
    QFETCH(QString, removed);
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // The scope guard restores both variables even when a check returns early; XDG_CONFIG_HOME is
    // unset again if it was unset before.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    });
    qputenv("HOME", QFile::encodeName(m_temp->filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_temp->filePath(QStringLiteral("config"))));
    const QString documents = m_temp->filePath(QStringLiteral("documents"));
    // user-dirs.dirs points the Documents location away from HOME/Documents, so the two folders
    // checked below are really different.
    QVERIFY(writeFile(m_temp->filePath(QStringLiteral("config/user-dirs.dirs")),
                      "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n"));
    QVERIFY(QDir().mkpath(documents));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

    const QStringList folders = {m_temp->filePath(QStringLiteral("home/Documents/GTA San Andreas User Files/")),
                                 documents + QStringLiteral("/GTA San Andreas User Files/")};
    const QStringList names = {QStringLiteral("kestrel.set"), QStringLiteral("brook.set"), QStringLiteral("tundra.set"),
                               QStringLiteral("gta_sa.set")};
    for (const QString &folder : folders) {
        for (const QString &name : names) {
            QVERIFY(writeFile(folder + name, name.toLatin1()));
            // Each planted file is made read-only, so removal must succeed despite the missing
            // write permission.
            QVERIFY(QFile::setPermissions(folder + name, QFile::ReadOwner));
        }
    }

    GamePreparation::removeClientSettings(project);

    for (const QString &folder : folders) {
        for (const QString &name : names)
            QVERIFY2(QFile::exists(folder + name) == (name != removed), qPrintable(folder + name));
    }
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(tst_gamepreparation)
#include "tst_gamepreparation.moc"

Q_DECLARE_METATYPE(GameStart::Outcome)

void tst_gamepreparation::gameStart_data()
{
    using Outcome = GameStart::Outcome;
    QTest::addColumn<int>("project");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("password");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("prepared"); // the folder readied, the registry written
    const QString nick = QStringLiteral("Nick");
    const int sa = Project::Kestrel;
    const int v = Project::KestrelV;
    // Port 0 stands for no server; either missing value gives NameOrServerMissing before anything
    // is prepared.
    QTest::newRow("no nickname") << sa << QString() << QString() << quint16(7777) << Outcome::NameOrServerMissing
                                 << false;
    QTest::newRow("no server") << sa << nick << QString() << quint16(0) << Outcome::NameOrServerMissing << false;
    QTest::newRow("blank in nickname") << sa << QStringLiteral("Nick -h 10.0.0.1") << QString() << quint16(7777)
                                       << Outcome::NameRefused << false;
    // The nickname is checked first.
    QTest::newRow("nickname and password refused") << sa << QStringLiteral("Ni\"ck") << QStringLiteral("se cret")
                                                   << quint16(7777) << Outcome::NameRefused << false;
    QTest::newRow("blank in password") << sa << nick << QStringLiteral("secret -h 10.0.0.1") << quint16(7777)
                                       << Outcome::PasswordRefused << false;
    // The folder is prepared, but the start fails because no game executable is there.
    QTest::newRow("no game in the folder") << sa << nick << QString() << quint16(7777) << Outcome::Failed << true;
    QTest::newRow("gta v, no nickname") << v << QString() << QString() << quint16(7777) << Outcome::NameOrServerMissing
                                        << false;
    // The GTA V client takes the name from the registry: a blank is its to take.
    QTest::newRow("gta v, no updater") << v << QStringLiteral("Kev Player") << QString() << quint16(7777)
                                       << Outcome::Failed << true;
}

void tst_gamepreparation::gameStart()
{
    QFETCH(int, project);
    QFETCH(QString, nickname);
    QFETCH(QString, password);
    QFETCH(quint16, port);
    QFETCH(bool, prepared);
    // Points the registry store at a file in the temporary folder.
    qputenv("KESTREL_REGISTRY_STORE", QFile::encodeName(m_temp->filePath(QStringLiteral("registry.txt"))));
    const std::string rageKey = "Software\\RAGE-MP";
    // The registry of the wine prefix outlives a run: what a start did not
    // write still holds these.
    for (const char *name : {"launch.ip", "player_name"})
        QVERIFY(platform::registrySetString(platform::Hive::CurrentUser, rageKey, name, "earlier"));
    // The stored game path is joined to the temporary folder, and the folder is built from it
    // below.
    QVERIFY(QDir::setCurrent(m_temp->path()));
    {
        GameManager store;
        // The password is stored per project, but the nickname only under Project::KestrelV's
        // account name.
        store.m_config.account_password[project] = password;
        store.m_config.account_name[Project::KestrelV] = nickname;
        const QString folder = m_temp->path() + store.m_config.game_path[project];
        // QTEST compares the outcome with the row's "outcome" column.
        QTEST(GameStart::start(store.m_config, qint8(project), nickname, QStringLiteral("192.0.2.10"), port),
              "outcome");
        if (project == Project::KestrelV) {
            QCOMPARE(platform::registryGetString(platform::Hive::CurrentUser, rageKey, "launch.ip").value_or("-"),
                     std::string(prepared ? "192.0.2.10" : "earlier"));
            QCOMPARE(platform::registryGetString(platform::Hive::CurrentUser, rageKey, "player_name").value_or("-"),
                     std::string(prepared ? "Kev Player" : "earlier"));
            // Starting Project::KestrelV must not prepare a mod loader folder.
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/modloader")));
        } else {
            // For the other projects, modloader.ini exists exactly when the row expects the folder
            // to be prepared.
            QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/modloader/modloader.ini")), prepared);
        }
    }
}

void tst_gamepreparation::refusedFolderToldOnce_data()
{
    QTest::addColumn<int>("project");
    QTest::newRow("san andreas") << int(Project::Kestrel);
    QTest::newRow("gta v") << int(Project::KestrelV);
}

// A stored folder that leaves the working folder starts nothing, touches
// nothing there and is told in one line.
void tst_gamepreparation::refusedFolderToldOnce()
{
    QFETCH(int, project);
    qputenv("KESTREL_REGISTRY_STORE", QFile::encodeName(m_temp->filePath(QStringLiteral("registry.txt"))));
    QVERIFY(QDir::setCurrent(game()));
    GameManager::ConfigInfo config;
    // "/../outside" climbs out of the working folder, which is the game folder, to a sibling
    // folder.
    config.game_path[project] = QStringLiteral("/../outside");
    QCOMPARE(GameStart::start(config, qint8(project), QStringLiteral("Nick"), QStringLiteral("192.0.2.10"), 7777),
             GameStart::Outcome::Failed);
    const QStringList told = LogCapture::lines().filter(QStringLiteral("game folder refused:"));
    QCOMPARE(told.size(), 1);
    // Exactly one log line, quoting the stored path as given.
    QCOMPARE(told.first(), QStringLiteral("[gamemanager] game folder refused: \"/../outside\""));
    // The refused start created nothing at the place the path points to.
    QVERIFY(!QFileInfo::exists(m_temp->filePath(QStringLiteral("outside"))));
}
