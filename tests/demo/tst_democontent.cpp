// The demo's served tree, built by tools/demo-content/build_demo.py and served
// by the real local content server: every address the launcher asks for is
// there, every document has what the launcher reads, every manifest agrees
// with its game folder, the pictures decode, and the stand-in records how it
// was started.
#include "ContentServer.h"
#include "GameManager.h"
#include "GameStart.h"
#include "HostSettings.h"
#include "Patience.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include <sys/stat.h>

using Host = HostSettings::Host;
using Scheme = HostSettings::Scheme;

Q_DECLARE_METATYPE(HostSettings::Host)
Q_DECLARE_METATYPE(HostSettings::Scheme)

namespace {

// Every manifest date_change and every game file's modification time must equal this value, in
// seconds since 1970.
const qint64 fixedTime = 1714564800; // demo/demo.json "time"

// One GET's outcome: status stays 0 when no HTTP status arrived, as on a timeout; error is also
// set for 4xx and 5xx replies, next to their status and body.
struct Reply
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QString error;
};

bool isInt32(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::floor(d) == d && d >= std::numeric_limits<qint32>::min() && d <= std::numeric_limits<qint32>::max();
}

// Lowercase hex from toHex, 32 characters, the form manifest hashes are matched in; a file that
// cannot be opened gives an empty string, which no valid hash equals.
QString fileMd5(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// Writes *error only on failure and never clears it, so callers start with an empty string, and
// error must not be null; a parse failure returns a null document.
QJsonDocument readJson(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return QJsonDocument();
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError)
        *error = path + QStringLiteral(": ") + parse.errorString();
    return doc;
}

// Stand-in record: "key=value" lines.
QHash<QString, QString> readRecord(const QString &path)
{
    QHash<QString, QString> record;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return record;
    // Lines without '=' or with '=' first are dropped; the value keeps everything after the first
    // '=', so a command line may itself hold '='. A missing file gives an empty record, whose
    // value() lookups return empty strings.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            record.insert(line.left(eq), line.mid(eq + 1));
    }
    return record;
}

// What a web server running as another user could not serve below `root`:
// every folder must be 0755, every file 0644 (0755 for a program).
QStringList notReadableByAll(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        // lstat, not stat: a symbolic link is judged by itself and, being neither folder nor
        // regular file, is always reported.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            found.append(path + QStringLiteral(": not found"));
            continue;
        }
        // Keeping the setuid, setgid and sticky bits makes 04755 fail too; the octal report shows
        // the full st_mode, such as 100600 for a file left at 0600.
        const mode_t mode = info.st_mode & 07777;
        const bool fine =
            S_ISDIR(info.st_mode) ? mode == 0755 : S_ISREG(info.st_mode) && (mode == 0644 || mode == 0755);
        if (!fine)
            found.append(QStringLiteral("%1: %2").arg(path).arg(info.st_mode, 0, 8));
    }
    return found;
}

} // namespace

// The content server and the tree built into its root in initTestCase serve every test; m_network
// carries every request.
class DemoContentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void servedTreeReadableByAll();

    void launcherAddressesAreServed_data();
    void launcherAddressesAreServed();
    void versionDocumentNeedsNoUpdate();
    void updateVariantOffersSignedUpdater();

    void manifestMatchesGameFolder_data();
    void manifestMatchesGameFolder();
    void gameFolderHasWhatTheLauncherStarts_data();
    void gameFolderHasWhatTheLauncherStarts();

    void serverStatusLists_data();
    void serverStatusLists();
    void newsItemsWithPicturesAndPages_data();
    void newsItemsWithPicturesAndPages();
    void shopPackagesWithPictures_data();
    void shopPackagesWithPictures();
    void factorAndPaydayArrays_data();
    void factorAndPaydayArrays();
    void tundraFactorIsPlainInteger();

    void standinRecordsItsStart_data();
    void standinRecordsItsStart();

private:
    bool buildTree(const QString &out, const QStringList &extra, QString *error) const;
    Reply get(const QUrl &url);
    // Joins the configured base for host and scheme with the path without adding a slash, so each
    // path brings its own.
    Reply get(Host host, Scheme scheme, const QString &path) { return get(url(host, scheme, path)); }
    QUrl url(Host host, Scheme scheme, const QString &path) const
    {
        return QUrl(HostSettings::get().base(host, scheme) + path, QUrl::TolerantMode);
    }
    QJsonDocument getJson(Host host, Scheme scheme, const QString &path);
    QString servedPath(const QString &host, const QString &relative) const
    {
        // For example host "content" and "desktop/game/brook/game" give
        // <root>/content/desktop/game/brook/game.
        return m_server.root() + QLatin1Char('/') + host + QLatin1Char('/') + relative;
    }
    // The served file behind an absolute address on one of the demo hosts.
    QString checkedImage(const QString &address, const QByteArray &format);

    ContentServer m_server;
    QNetworkAccessManager m_network;
};

bool DemoContentTest::buildTree(const QString &out, const QStringList &extra, QString *error) const
{
    QProcess builder;
    builder.setProcessChannelMode(QProcess::MergedChannels);
    // Built as a user who keeps his files to himself: the served tree must
    // not depend on it.
    const mode_t previous = ::umask(077);
    // The child takes the umask in force when start() launches it, so the restrictive mask covers
    // the builder alone and is put back right after.
    builder.start(QStringLiteral(KESTREL_PYTHON3),
                  QStringList{QStringLiteral(KESTREL_DEMO_BUILDER), QStringLiteral("--out"), out,
                              QStringLiteral("--settings"), m_server.settingsFile(), QStringLiteral("--standin"),
                              QStringLiteral(KESTREL_DEMO_STANDIN), QStringLiteral("--pictures"),
                              QStringLiteral(KESTREL_DEMO_PICTURES)} +
                      extra);
    ::umask(previous);
    // A timeout, a crash and a non-zero exit all fail alike.
    if (!builder.waitForFinished(patience::ms()) || builder.exitStatus() != QProcess::NormalExit ||
        builder.exitCode() != 0) {
        *error = QStringLiteral("build_demo.py failed: ") + QString::fromUtf8(builder.readAll());
        return false;
    }
    return true;
}

void DemoContentTest::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.useSettings(); // before the first HostSettings::get()
    QString error;
    QVERIFY2(buildTree(m_server.root(), {}, &error), qPrintable(error));
    // Checked once here, so a missing certificate fails before any https row runs.
    QVERIFY(!HostSettings::get().caCertificate().isEmpty());
}

Reply DemoContentTest::get(const QUrl &url)
{
    Reply result;
    QNetworkRequest request(url);
    // Redirects are not followed, so a 3xx answer fails the 200 checks instead of being hidden.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The unique_ptr deletes the reply on every return path.
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    QEventLoop loop;
    // Whichever comes first, the 20-second timer or finished, ends the loop; an unfinished reply
    // is then aborted and reported as timed out with status 0.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        result.error = QStringLiteral("timed out");
        return result;
    }
    // The status is read even when error() is set, so a 404 arrives as status 404 with its error
    // text.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    return result;
}

QJsonDocument DemoContentTest::getJson(Host host, Scheme scheme, const QString &path)
{
    const Reply reply = get(host, scheme, path);
    // Anything but 200 gives a null document after a warning, so the caller's checks on an empty
    // object or array report it.
    if (reply.status != 200) {
        qWarning() << path << reply.status << reply.error;
        return QJsonDocument();
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parse);
    if (parse.error != QJsonParseError::NoError)
        qWarning() << path << parse.errorString();
    return doc;
}

QString DemoContentTest::checkedImage(const QString &address, const QByteArray &format)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host() != QLatin1String("127.0.0.1"))
        return QStringLiteral("not a loopback address: ") + address;
    const Reply reply = get(url);
    if (reply.status != 200)
        return QStringLiteral("%1: status %2 %3").arg(address).arg(reply.status).arg(reply.error);
    QBuffer buffer;
    buffer.setData(reply.body);
    QImageReader reader(&buffer);
    // The format is judged from the bytes, not from the address or content type: a PNG under a
    // .jpg name fails.
    if (reader.format() != format)
        return QStringLiteral("%1: format %2, not %3")
            .arg(address, QString::fromLatin1(reader.format()), QString::fromLatin1(format));
    const QImage image = reader.read();
    // At least 64 × 48 pixels, so a tiny placeholder picture does not pass.
    if (image.isNull() || image.width() < 64 || image.height() < 48)
        return QStringLiteral("%1: does not decode (%2)").arg(address, reader.errorString());
    // An empty string means the picture passed; callers show anything else as the failure.
    return QString();
}

// Every address of the launcher, as its tables build them: host setting, scheme, path.
void DemoContentTest::launcherAddressesAreServed_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("page"); // opened in the browser: must be HTML

    // Channel mode: the main channel's base ends in "/", so its paths arrive doubled.
    const QStringList channelPaths{
        QStringLiteral("/desktop/program/version.json"), QStringLiteral("/desktop/game/kestrel/game.json"),
        QStringLiteral("/desktop/game/brook/game.json"), QStringLiteral("/desktop/game/tundra/game.json"),
        QStringLiteral("/desktop/game/kestrelv/game.json")};
    // Each version and manifest path is checked on both channels: main over https with a leading
    // slash added, reserve over http as is.
    for (const QString &path : channelPaths) {
        QTest::addRow("main %s", qPrintable(path))
            << Host::Content << Scheme::Https << (QLatin1Char('/') + path) << false;
        QTest::addRow("reserve %s", qPrintable(path)) << Host::Content << Scheme::Http << path << false;
    }
    struct Row
    {
        const char *name;
        Host host;
        Scheme scheme;
        const char *path;
        bool page;
    };
    // Row names carry the project numbers 0 to 3 in the order kestrel, brook, tundra, kestrelv, as
    // the status paths show; a name with several numbers covers projects that share the address.
    const Row rows[] = {
        {"status 0", Host::Content, Scheme::Http, "/desktop/ping/Kes/ping.json", false},
        {"status 1", Host::Content, Scheme::Http, "/desktop/ping/Brk/ping.json", false},
        {"status 2", Host::Content, Scheme::Http, "/desktop/ping/Tu/ping.json", false},
        {"status 3", Host::Content, Scheme::Http, "/desktop/ping/Kev-gta5/ping.json", false},
        {"news 0", Host::Content, Scheme::Http, "/desktop/nes/news.json", false},
        {"news 1", Host::Content, Scheme::Https, "/deskt/news.json", false},
        {"news 2", Host::Content, Scheme::Https, "/desktop/n/news.json", false},
        {"news 3", Host::GtavApi, Scheme::Http, "/post/get", false},
        {"shop 0", Host::Content, Scheme::Http, "/desktop/shop/kestrel/info.json", false},
        {"shop 1", Host::Content, Scheme::Http, "/desktop/shop/brook/info.json", false},
        {"shop 2", Host::Content, Scheme::Http, "/desktop/shop/tundra/info.json", false},
        {"shop 3", Host::Content, Scheme::Http, "/desktop/shop/gtav/info.json", false},
        {"factor 0", Host::Content, Scheme::Https, "/desk/factor.html", false},
        {"factor 1", Host::SaApi, Scheme::Http, "/lowmarsh/donate/factor", false},
        {"factor 2", Host::SaApi, Scheme::Http, "/tundra/donate/factor", false},
        {"factor 3", Host::GtavApi, Scheme::Http, "/pay/info/donate-factors", false},
        {"payday 0", Host::SaApi, Scheme::Http, "/manager/promo/xpayday-get?game_id=1", false},
        {"payday 1", Host::SaApi, Scheme::Http, "/manager/promo/xpayday-get?game_id=3", false},
        {"payday 2", Host::SaApi, Scheme::Http, "/manager/promo/xpayday-get?game_id=2", false},
        {"payday 3", Host::Content2, Scheme::Http, "/desktop/xpayday/gtav.json", false},
        {"site 0 2 3", Host::Bonus, Scheme::Http, "/r", true},
        {"site 1", Host::Bonus, Scheme::Http, "/r/", true},
        {"forum 0 2 3", Host::Bonus, Scheme::Http, "/rwe.php", true},
        {"forum 1", Host::Payment, Scheme::Http, "/h.php", true},
        {"shop site 2 3", Host::Tundra, Scheme::Http, "", true},
        {"shop forum 2 3", Host::Bonus, Scheme::Https, "/r", true},
        {"package 0", Host::Payment, Scheme::Https, "/t/launcher_pay.php?username=Test_Kestrel&server_id=2&packet_id=7",
         true},
        {"package 1", Host::Payment, Scheme::Https, "/t/launcher_p.php?username=Brook_Test&server_id=1&packet_id=4",
         true},
        {"package 2 3", Host::Payment, Scheme::Https, "/t/launcher_pp.php?username=a%20b&server_id=0&packet_id=1",
         true},
        {"sum 0", Host::Payment, Scheme::Https, "/t/launcher_bay.php?username=Test_Kestrel&server_id=2&sum=1500", true},
        {"sum 1", Host::Payment, Scheme::Https, "/t/launcher_t.php?username=Brook_Test&server_id=1&sum=", true},
        {"sum 2 3", Host::Payment, Scheme::Https, "/t/launcher_day.php?username=x&server_id=3&sum=2500", true},
        {"error report", Host::Content, Scheme::Http, "/red", true},
    };
    // Paths go in as Latin-1; their query strings are already percent-encoded, as a%20b shows.
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.host << row.scheme << QString::fromLatin1(row.path) << row.page;
}

void DemoContentTest::launcherAddressesAreServed()
{
    QFETCH(Host, host);
    QFETCH(Scheme, scheme);
    QFETCH(QString, path);
    QFETCH(bool, page);
    const Reply reply = get(host, scheme, path);
    QVERIFY2(reply.status == 200, qPrintable(QStringLiteral("%1 %2").arg(reply.status).arg(reply.error)));
    QVERIFY(!reply.body.isEmpty());
    // A page must be HTML with a <title> and no "{{", which would be a template placeholder the
    // builder left unfilled.
    if (page) {
        QVERIFY2(reply.contentType.startsWith("text/html"), reply.contentType.constData());
        const QString text = QString::fromUtf8(reply.body);
        QVERIFY2(!text.contains(QLatin1String("{{")), "a placeholder was left in the page");
        QVERIFY(text.contains(QLatin1String("<title>")));
    }
}

void DemoContentTest::versionDocumentNeedsNoUpdate()
{
    const QJsonObject root =
        getJson(Host::Content, Scheme::Http, QStringLiteral("/desktop/program/version.json")).object();
    // Compared as qint16 after isInt32, so only the low 16 bits count: 65673 (65536 + 137) would
    // pass as well as 137.
    QVERIFY(isInt32(root.value(QLatin1String("version"))));
    QCOMPARE(qint16(root.value(QLatin1String("version")).toInt()), qint16(137));
    // path_updater stays an array even when no update is offered.
    QVERIFY(root.value(QLatin1String("path_updater")).isArray());
}

void DemoContentTest::updateVariantOffersSignedUpdater()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // The key pair lives only in the scratch folder; keygen prints the public key on standard
    // output, trimmed below.
    const QString key = scratch.filePath(QStringLiteral("demo.key"));
    QProcess keygen;
    keygen.start(QStringLiteral(KESTREL_SIGN_TOOL), {QStringLiteral("keygen"), key});
    QVERIFY(keygen.waitForFinished(patience::ms()));
    QCOMPARE(keygen.exitCode(), 0);
    const QString publicKey = QString::fromLatin1(keygen.readAllStandardOutput()).trimmed();
    QVERIFY(!publicKey.isEmpty());

    const QString out = scratch.filePath(QStringLiteral("served"));
    QString error;
    // A second tree is built into scratch with --update, the new key and the sign tool, leaving
    // the served tree from initTestCase untouched.
    QVERIFY2(buildTree(out,
                       {QStringLiteral("--update"), QStringLiteral("--key"), key, QStringLiteral("--sign-tool"),
                        QStringLiteral(KESTREL_SIGN_TOOL)},
                       &error),
             qPrintable(error));

    // Read from disk, not fetched: this tree is not the one the server serves.
    const QJsonObject root = readJson(out + QStringLiteral("/content/desktop/program/version.json"), &error).object();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(isInt32(root.value(QLatin1String("version"))));
    // The version must differ from 137 in the same low 16 bits that versionDocumentNeedsNoUpdate
    // compares.
    QVERIFY(qint16(root.value(QLatin1String("version")).toInt()) != qint16(137));

    const QJsonArray files = root.value(QLatin1String("path_updater")).toArray();
    QString updater;
    for (const QJsonValue &v : files) {
        const QJsonObject entry = v.toObject();
        const QString name = entry.value(QLatin1String("name")).toString();
        // A name must be a single path component: not empty, no / or \, not . or ..; the url must
        // be an absolute path under the content folder.
        QVERIFY2(!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                     name != QLatin1String(".") && name != QLatin1String(".."),
                 qPrintable(name));
        const QString path = entry.value(QLatin1String("url")).toString();
        QVERIFY2(path.startsWith(QLatin1Char('/')), qPrintable(path));
        const QFileInfo file(out + QStringLiteral("/content") + path);
        QVERIFY2(file.isFile(), qPrintable(path));
        QVERIFY(isInt32(entry.value(QLatin1String("size"))));
        // The declared size must equal the file's bytes on disk.
        QCOMPARE(qint64(entry.value(QLatin1String("size")).toInt()), file.size());
        if (name == QLatin1String("kestrel-launcher-updater.exe"))
            updater = file.filePath();
    }
    QVERIFY2(!updater.isEmpty(), "no kestrel-launcher-updater.exe listed");
    // Like the served tree, this one must be readable by another user despite the umask 077 build.
    QCOMPARE(notReadableByAll(out), QStringList());

    // Signed with the demo key, and the signature block leaves it runnable.
    QProcess verify;
    verify.start(QStringLiteral(KESTREL_SIGN_TOOL), {QStringLiteral("verify"), updater, publicKey});
    QVERIFY(verify.waitForFinished(patience::ms()));
    QVERIFY2(verify.exitCode() == 0, verify.readAllStandardOutput().constData());
    QProcess run;
    run.setWorkingDirectory(scratch.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    run.setProcessEnvironment(env);
    // Run from scratch with no DISPLAY and the single argument start; it writes launched.txt into
    // its working folder, and that record's command line must read start.
    run.start(updater, {QStringLiteral("start")});
    QVERIFY(run.waitForFinished(patience::ms()));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(readRecord(scratch.filePath(QStringLiteral("launched.txt"))).value(QStringLiteral("command_line")),
             QStringLiteral("start"));

    // The game folders and their manifests are the same in both variants: times do not drift.
    for (const char *project : {"kestrel", "brook", "tundra", "kestrelv"}) {
        const QString relative = QStringLiteral("/content/desktop/game/%1/game.json").arg(QLatin1String(project));
        QFile a(m_server.root() + relative), b(out + relative);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Both manifests are read whole and compared byte for byte; a missing one already fails at
        // the open check.
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(relative));
    }
}

void DemoContentTest::manifestMatchesGameFolder_data()
{
    QTest::addColumn<QString>("project");
    for (const char *project : {"kestrel", "brook", "tundra", "kestrelv"})
        QTest::newRow(project) << QString::fromLatin1(project);
}

void DemoContentTest::manifestMatchesGameFolder()
{
    QFETCH(QString, project);
    const QJsonDocument doc =
        getJson(Host::Content, Scheme::Http, QStringLiteral("/desktop/game/%1/game.json").arg(project));
    QVERIFY(doc.object().value(QLatin1String("data")).isArray());
    // Manifest paths are built on this folder in the same root + "/" + name form the disk walk at
    // the end produces, so the two sets compare as plain strings.
    const QString root = servedPath(QStringLiteral("content"), QStringLiteral("desktop/game/%1/game").arg(project));
    QVERIFY(QFileInfo(root).isDir());

    QSet<QString> listed;
    int files = 0;
    // A std::function so the lambda can call itself for each dir item. QVERIFY and QCOMPARE inside
    // it return from the current call only, so outer levels keep walking after a failure.
    std::function<void(const QJsonArray &, const QString &)> walk = [&](const QJsonArray &items,
                                                                        const QString &parent) {
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QString type = item.value(QLatin1String("type")).toString();
            const QString name = item.value(QLatin1String("name")).toString();
            QVERIFY2(!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
                         name != QLatin1String(".."),
                     qPrintable(parent + QLatin1Char('/') + name));
            const QString path = parent + QLatin1Char('/') + name;
            const QFileInfo info(path);
            // A path listed twice would hide a missing entry from the disk check at the end.
            QVERIFY2(!listed.contains(path), qPrintable(path));
            listed.insert(path);
            // date_change must be a whole qint32 equal to fixedTime, for folders as well as files.
            QVERIFY2(isInt32(item.value(QLatin1String("date_change"))), qPrintable(path));
            QCOMPARE(qint64(item.value(QLatin1String("date_change")).toDouble()), fixedTime);
            // A dir item must be a folder on disk; its data array is walked with the folder as
            // parent, and it adds nothing to the file count.
            if (type == QLatin1String("dir")) {
                QVERIFY2(info.isDir(), qPrintable(path));
                walk(item.value(QLatin1String("data")).toArray(), path);
                continue;
            }
            // Any other type fails with the type in the message; file, res and check items all
            // need a regular file with matching size, hash and time.
            QVERIFY2(type == QLatin1String("file") || type == QLatin1String("res") || type == QLatin1String("check"),
                     qPrintable(path + QStringLiteral(": type ") + type));
            QVERIFY2(info.isFile(), qPrintable(path));
            ++files;
            QCOMPARE(qint64(item.value(QLatin1String("size")).toDouble()), info.size());
            const QString hash = item.value(QLatin1String("hash")).toString();
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(hash).hasMatch(), qPrintable(hash));
            QCOMPARE(hash, fileMd5(path));
            // What the launcher compares: whole seconds since 1970, UTC.
            QCOMPARE(info.lastModified().toSecsSinceEpoch(), fixedTime);
        }
    };
    walk(doc.object().value(QLatin1String("data")).toArray(), root);
    // Stops here when a check inside the walk failed, since those failures did not leave this
    // function.
    if (QTest::currentTestFailed())
        return;
    // At least four files, so an almost empty game folder fails.
    QVERIFY(files >= 4);

    // Anything on disk that is not listed would be served but deleted by the auto-clean.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Hidden and system entries are walked too, so a stray dotfile fails as well.
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(listed.contains(path), qPrintable(path + QStringLiteral(" is not in the manifest")));
    }
}

void DemoContentTest::gameFolderHasWhatTheLauncherStarts_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("sanAndreas");
    // sanAndreas rows start the program GameStart::gameExecutable finds in the folder; the other
    // starts updater.exe.
    QTest::newRow("kestrel") << QStringLiteral("kestrel") << true;
    QTest::newRow("brook") << QStringLiteral("brook") << true;
    QTest::newRow("tundra") << QStringLiteral("tundra") << true;
    QTest::newRow("kestrelv") << QStringLiteral("kestrelv") << false;
}

void DemoContentTest::gameFolderHasWhatTheLauncherStarts()
{
    QFETCH(QString, project);
    QFETCH(bool, sanAndreas);
    const QString root = servedPath(QStringLiteral("content"), QStringLiteral("desktop/game/%1/game").arg(project));
    const QString program = sanAndreas ? GameStart::gameExecutable(root) : root + QStringLiteral("/updater.exe");
    const QFileInfo info(program);
    // The file must exist and carry execute permission.
    QVERIFY2(info.isFile() && info.isExecutable(), qPrintable(program));
    if (sanAndreas)
        QCOMPARE(info.fileName(), QStringLiteral("gta_sa.exe"));

    // Served as the download step asks for it: the file base plus the relative path.
    const Reply reply =
        get(Host::Content, Scheme::Http, QStringLiteral("/desktop/game/%1/game/%2").arg(project, info.fileName()));
    // Fetched at the game folder's address plus the file name, the body must be the whole file.
    QCOMPARE(reply.status, 200);
    QCOMPARE(qint64(reply.body.size()), info.size());

    // Only the sanAndreas folders have the modloader files and frontend.zip.
    if (!sanAndreas)
        return;
    for (const char *file : {"modloader/modloader.ini", "modloader/.data/config.ini"})
        QVERIFY2(QFileInfo(root + QLatin1Char('/') + QLatin1String(file)).isFile(), file);
    // frontend.zip is extracted over the folder before every start.
    QTemporaryDir scratch;
    // Unzipped in a copy inside a temporary folder, so the served game folder is not touched.
    QVERIFY(QFile::copy(root + QStringLiteral("/frontend.zip"), scratch.filePath(QStringLiteral("frontend.zip"))));
    GameManager::unzip(scratch.path(), QStringLiteral("frontend.zip"));
    const QStringList extracted = QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    // The copied frontend.zip is one entry itself, so more than one means at least one item came
    // out of it.
    QVERIFY2(extracted.size() > 1, qPrintable(extracted.join(QLatin1Char(' '))));
}

void DemoContentTest::serverStatusLists_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("icons"); // server numbers 1..icons have an icon in the bundle
    QTest::newRow("kestrel") << QStringLiteral("/desktop/ping/Kes/ping.json") << 17;
    QTest::newRow("brook") << QStringLiteral("/desktop/ping/Brk/ping.json") << 2;
    QTest::newRow("tundra") << QStringLiteral("/desktop/ping/Tu/ping.json") << 4;
    QTest::newRow("kestrelv") << QStringLiteral("/desktop/ping/Kev-gta5/ping.json") << 2;
}

void DemoContentTest::serverStatusLists()
{
    QFETCH(QString, path);
    QFETCH(int, icons);
    const QJsonArray query =
        getJson(Host::Content, Scheme::Http, path).object().value(QLatin1String("query")).toArray();
    // At least two servers in every list.
    QVERIFY(query.size() >= 2);
    QSet<int> numbers;
    for (const QJsonValue &value : query) {
        const QJsonObject server = value.toObject();
        const QString name = server.value(QLatin1String("name")).toString();
        QVERIFY(!name.isEmpty());
        // Each of these four must be a whole qint32 before its value is range-checked.
        for (const char *member : {"online", "maxplayers", "port", "number"})
            QVERIFY2(isInt32(server.value(QLatin1String(member))),
                     qPrintable(name + QLatin1Char(' ') + QLatin1String(member)));
        // online lies between 0 and maxplayers, the port between 1 and 65535, and the address must
        // be a loopback one.
        QVERIFY(server.value(QLatin1String("online")).toInt() >= 0);
        QVERIFY(server.value(QLatin1String("online")).toInt() <= server.value(QLatin1String("maxplayers")).toInt());
        const int port = server.value(QLatin1String("port")).toInt();
        QVERIFY(port > 0 && port <= 65535);
        QVERIFY(QHostAddress(server.value(QLatin1String("ip")).toString()).isLoopback());
        const int number = server.value(QLatin1String("number")).toInt();
        // Numbers must lie in 1..icons and not repeat within a list; kestrel allows 1 to 17.
        QVERIFY2(number >= 1 && number <= icons, qPrintable(name));
        QVERIFY2(!numbers.contains(number), qPrintable(name));
        numbers.insert(number);
    }
}

void DemoContentTest::newsItemsWithPicturesAndPages_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<Scheme>("scheme");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("list");    // "" for a root array
    QTest::addColumn<QString>("picture"); // the member the launcher reads the picture address from
    QTest::newRow("kestrel") << Host::Content << Scheme::Http << QStringLiteral("/desktop/nes/news.json") << QString()
                             << QStringLiteral("image");
    QTest::newRow("brook") << Host::Content << Scheme::Https << QStringLiteral("/deskt/news.json") << QString()
                           << QStringLiteral("image");
    QTest::newRow("tundra") << Host::Content << Scheme::Https << QStringLiteral("/desktop/n/news.json") << QString()
                            << QStringLiteral("image");
    QTest::newRow("kestrelv") << Host::GtavApi << Scheme::Http << QStringLiteral("/post/get") << QStringLiteral("posts")
                              << QStringLiteral("image_url");
}

void DemoContentTest::newsItemsWithPicturesAndPages()
{
    QFETCH(Host, host);
    QFETCH(Scheme, scheme);
    QFETCH(QString, path);
    QFETCH(QString, list);
    QFETCH(QString, picture);
    const QJsonDocument doc = getJson(host, scheme, path);
    // An empty list means the document itself is the array; otherwise the array sits under that
    // member, posts for kestrelv.
    const QJsonArray items = list.isEmpty() ? doc.array() : doc.object().value(list).toArray();
    QCOMPARE(items.size(), 4);
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString title = item.value(QLatin1String("title")).toString();
        QVERIFY(!title.isEmpty());
        QVERIFY2(item.value(QLatin1String("clear_text")).toString().size() > 180, qPrintable(title));
        // The picture must be a decodable JPEG from the loopback server; the member holding its
        // address differs per feed.
        const QString error = checkedImage(item.value(picture).toString(), "jpeg");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Reply page = get(QUrl(item.value(QLatin1String("url")).toString(), QUrl::TolerantMode));
        QVERIFY2(page.status == 200 && page.contentType.startsWith("text/html"), qPrintable(title));
        // The linked page must contain the title HTML-escaped, so a title with & or < still
        // matches the page text.
        QVERIFY2(QString::fromUtf8(page.body).contains(title.toHtmlEscaped()), qPrintable(title));
    }
}

void DemoContentTest::shopPackagesWithPictures_data()
{
    QTest::addColumn<QString>("path");
    for (const char *project : {"kestrel", "brook", "tundra", "gtav"})
        QTest::newRow(project) << QStringLiteral("/desktop/shop/%1/info.json").arg(QLatin1String(project));
}

void DemoContentTest::shopPackagesWithPictures()
{
    QFETCH(QString, path);
    const QJsonObject root = getJson(Host::Content, Scheme::Http, path).object();
    QStringList keys = root.keys(); // sorted as the launcher takes them
    QVERIFY(keys.size() >= 6);
    // Only the first six keys in sorted order are checked, so later packages may differ.
    keys = keys.mid(0, 6);
    int cash = 0;
    for (const QString &key : keys) {
        const QJsonObject package = root.value(key).toObject();
        QVERIFY2(!package.value(QLatin1String("name")).toString().isEmpty(), qPrintable(key));
        QVERIFY2(package.value(QLatin1String("type")).isString(), qPrintable(key));
        for (const char *member : {"sum", "economy", "price"})
            QVERIFY2(isInt32(package.value(QLatin1String(member))),
                     qPrintable(key + QLatin1Char(' ') + QLatin1String(member)));
        // price must be positive; sum and economy only need to be whole qint32 values.
        QVERIFY(package.value(QLatin1String("price")).toInt() > 0);
        if (package.value(QLatin1String("type")).toString() == QLatin1String("cash"))
            ++cash;
        const QString error = checkedImage(package.value(QLatin1String("image")).toString(), "png");
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QVERIFY(cash > 0 && cash < 6); // both looks of the shop page
}

void DemoContentTest::factorAndPaydayArrays_data()
{
    QTest::addColumn<Host>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Scheme>("scheme");
    // factor 2 is absent here: its body is a plain number, checked in tundraFactorIsPlainInteger.
    QTest::newRow("factor 0") << Host::Content << QStringLiteral("/desk/factor.html") << Scheme::Https;
    QTest::newRow("factor 1") << Host::SaApi << QStringLiteral("/lowmarsh/donate/factor") << Scheme::Http;
    QTest::newRow("factor 3") << Host::GtavApi << QStringLiteral("/pay/info/donate-factors") << Scheme::Http;
    QTest::newRow("payday 0") << Host::SaApi << QStringLiteral("/manager/promo/xpayday-get?game_id=1") << Scheme::Http;
    QTest::newRow("payday 1") << Host::SaApi << QStringLiteral("/manager/promo/xpayday-get?game_id=3") << Scheme::Http;
    QTest::newRow("payday 2") << Host::SaApi << QStringLiteral("/manager/promo/xpayday-get?game_id=2") << Scheme::Http;
    QTest::newRow("payday 3") << Host::Content2 << QStringLiteral("/desktop/xpayday/gtav.json") << Scheme::Http;
}

void DemoContentTest::factorAndPaydayArrays()
{
    QFETCH(Host, host);
    QFETCH(QString, path);
    QFETCH(Scheme, scheme);
    const QJsonDocument doc = getJson(host, scheme, path);
    QVERIFY(doc.isArray());
    const QJsonArray values = doc.array();
    QVERIFY(values.size() >= 17);
    // Every element must be a whole qint32: a string or a fraction anywhere fails the row.
    for (const QJsonValue &v : values)
        QVERIFY(isInt32(v));
    // Element 0 marks the array as loaded; the launcher keeps the low 8 bits.
    QVERIFY(qint8(values.at(0).toInt()) != 0);
}

void DemoContentTest::tundraFactorIsPlainInteger()
{
    const Reply reply = get(Host::SaApi, Scheme::Http, QStringLiteral("/tundra/donate/factor"));
    QCOMPARE(reply.status, 200);
    // The whole body must be one integer, optionally signed and surrounded by whitespace: " -3\n"
    // passes, "3.0" and "[3]" fail.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^\\s*([+-]?\\d+)\\s*$")).match(QString::fromLatin1(reply.body));
    QVERIFY2(match.hasMatch(), reply.body.constData());
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    QVERIFY(ok);
    // The same low-8-bit rule as element 0 of the arrays: 256 fails, since its low byte is 0.
    QVERIFY(qint8(value) != 0);
}

void DemoContentTest::standinRecordsItsStart_data()
{
    QTest::addColumn<QString>("commandLine"); // in the environment, as the platform layer hands it; null: none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("from");
    // The exact line, with its doubled and trailing blanks, wins over the split arguments.
    const QString line =
        QStringLiteral("-kestrel -c -h 127.0.0.1 -p 7777 -mem 2048 -n Test_Kestrel -x secret1 -ldo  -seasons ");
    // The record must keep the line exactly, while the arguments are passed split without empty
    // parts, so the two differ and show which one was used.
    QTest::newRow("environment") << line << line.split(QLatin1Char(' '), Qt::SkipEmptyParts) << line
                                 << QStringLiteral("environment");
    // No environment value: the arguments joined by single spaces, so "two words" loses its
    // grouping in the record.
    QTest::newRow("arguments") << QString() << QStringList{QStringLiteral("start"), QStringLiteral("two words")}
                               << QStringLiteral("start two words") << QStringLiteral("arguments");
    // Set but empty still counts as the environment and records an empty command line.
    QTest::newRow("empty") << QStringLiteral("") << QStringList() << QString() << QStringLiteral("environment");
}

void DemoContentTest::standinRecordsItsStart()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);
    QFETCH(QString, recorded);
    QFETCH(QString, from);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("gta_sa.exe"));
    QVERIFY(QFile::copy(QStringLiteral(KESTREL_DEMO_STANDIN), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess run;
    run.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    // Cleared first, so a value from the test's own environment cannot reach the row without one.
    env.remove(QStringLiteral("KESTREL_COMMAND_LINE"));
    if (!commandLine.isNull())
        env.insert(QStringLiteral("KESTREL_COMMAND_LINE"), commandLine);
    run.setProcessEnvironment(env);
    run.start(program, arguments);
    QVERIFY(run.waitForFinished(patience::ms()));
    QCOMPARE(run.exitCode(), 0);
    // secret1 sits in the command line after -x; it must not appear on standard output.
    QVERIFY2(!run.readAllStandardOutput().contains("secret1"), "the password was printed");

    const QString path = folder.filePath(QStringLiteral("launched.txt"));
    const auto record = readRecord(path);
    QCOMPARE(record.value(QStringLiteral("program")), program);
    // The recorded folder is the canonical path, since the temporary folder may be reached through
    // a symbolic link.
    QCOMPARE(record.value(QStringLiteral("folder")), QFileInfo(folder.path()).canonicalFilePath());
    QCOMPARE(record.value(QStringLiteral("command_line")), recorded);
    QCOMPARE(record.value(QStringLiteral("command_line_from")), from);
    // arguments holds the count; argument_1, argument_2 and so on hold each one, numbered from 1.
    QCOMPARE(record.value(QStringLiteral("arguments")).toInt(), arguments.size());
    for (int i = 0; i < arguments.size(); ++i)
        QCOMPARE(record.value(QStringLiteral("argument_%1").arg(i + 1)), arguments.at(i));
    // It can hold the account password: only the owner reads it.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
}

void DemoContentTest::servedTreeReadableByAll()
{
    // The served tree was built under umask 077, so passing shows its modes do not come from the
    // builder's umask.
    QCOMPARE(notReadableByAll(m_server.root()), QStringList());
}

QTEST_MAIN(DemoContentTest)
#include "tst_democontent.moc"
