/*
 * Tests HostSettings, which reads an override file of key = value lines into base addresses for
 * each host and scheme, plus a fallback key and a CA certificate path. Each test writes its text
 * into the same file in a temporary folder through readText. The result is compared with
 * m_defaults, which are read from an empty path. LogCapture collects log lines, and init drains
 * them, so each test sees only the lines it caused. The last test points HostSettings::get at a
 * live ContentServer and makes an HTTPS request trusted through the server's CA.
 */
#include "ContentServer.h"
#include "HostSettings.h"
#include "LogCapture.h"
#include "Patience.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

using Host = HostSettings::Host;
using Scheme = HostSettings::Scheme;

namespace {

// Both compareHosts and perSchemeAddress walk this list, so a Host left out of it is never
// checked.
const QList<Host> allHosts = {Host::Content, Host::Content2, Host::SaApi, Host::GtavApi,
                              Host::Bonus,   Host::Payment,  Host::Tundra};

} // namespace

// This declaration lets Host be used as a QTest data column.
Q_DECLARE_METATYPE(HostSettings::Host)

class tst_hostsettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Reading an empty path gives the built-in values, which serve as the baseline for every
    // comparison.
    const HostSettings m_defaults = HostSettings::read(QString());

    HostSettings readText(const QByteArray &text)
    {
        // Each call rewrites the same file. Truncate keeps a shorter text from leaving the tail of
        // a longer earlier one.
        const QString path = m_dir.filePath(QStringLiteral("kestrel-settings.ini"));
        QFile file(path);
        // A file that cannot be written makes every later result meaningless, so the whole run is
        // aborted.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("settings file not written");
        file.close();
        return HostSettings::read(path);
    }

    void compareHosts(const HostSettings &actual, const HostSettings &expected)
    {
        for (Host host : allHosts) {
            QCOMPARE(actual.base(host, Scheme::Http), expected.base(host, Scheme::Http));
            QCOMPARE(actual.base(host, Scheme::Https), expected.base(host, Scheme::Https));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        LogCapture::install();
    }

    // This drains lines logged by the previous test, so log counts start from zero.
    void init() { LogCapture::take(); }

    void defaults()
    {
        // A file that does not exist gives exactly the defaults.
        const HostSettings missing = HostSettings::read(m_dir.filePath(QStringLiteral("missing.ini")));
        compareHosts(missing, m_defaults);
        QCOMPARE(m_defaults.base(Host::Content, Scheme::Https), QStringLiteral("https://") + m_defaults.contentHost());
        QCOMPARE(m_defaults.base(Host::Content, Scheme::Http), QStringLiteral("http://") + m_defaults.contentHost());
        QVERIFY(!m_defaults.contentHost().isEmpty());
        // The default key is 99 bytes long, the only length that fallbackKey_data accepts.
        QCOMPARE(m_defaults.fallbackKey().size(), 99);
        QVERIFY(m_defaults.caCertificate().isEmpty());
    }

    void perSchemeAddress_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<Host>("host");
        QTest::newRow("content") << QByteArray("content") << Host::Content;
        QTest::newRow("content2") << QByteArray("content2") << Host::Content2;
        QTest::newRow("saapi") << QByteArray("saapi") << Host::SaApi;
        QTest::newRow("gtavapi") << QByteArray("gtavapi") << Host::GtavApi;
        QTest::newRow("bonus") << QByteArray("bonus") << Host::Bonus;
        QTest::newRow("payment") << QByteArray("payment") << Host::Payment;
        QTest::newRow("tundra") << QByteArray("tundra") << Host::Tundra;
    }

    void perSchemeAddress()
    {
        QFETCH(QByteArray, key);
        QFETCH(Host, host);
        // The key is the host name plus ".http" or ".https". Spaces around '=' are optional, and
        // the '#' line is skipped.
        const HostSettings settings =
            readText("# local server\n" + key + ".http = 127.0.0.1:41080\n" + key + ".https=127.0.0.1:41443\n");

        QCOMPARE(settings.base(host, Scheme::Http), QStringLiteral("http://127.0.0.1:41080"));
        QCOMPARE(settings.base(host, Scheme::Https), QStringLiteral("https://127.0.0.1:41443"));
        // hostName is the host part without the port, taken from the override.
        QCOMPARE(settings.hostName(host), QStringLiteral("127.0.0.1"));
        for (Host other : allHosts) {
            if (other != host)
                QCOMPARE(settings.base(other, Scheme::Http), m_defaults.base(other, Scheme::Http));
        }
        // Valid lines must log no "bad value" complaint.
        QVERIFY(LogCapture::take().filter(QStringLiteral("bad value")).isEmpty());
    }

    void oneValueForBothSchemes()
    {
        // A key without a scheme sets both schemes. The host is lowercased ("LocalHost" becomes
        // "localhost"), and a bracketed IPv6 address with no port is kept as "[::1]".
        const HostSettings settings = readText("content = LocalHost:8080\ntundra = [::1]\n");
        QCOMPARE(settings.base(Host::Content, Scheme::Http), QStringLiteral("http://localhost:8080"));
        QCOMPARE(settings.base(Host::Content, Scheme::Https), QStringLiteral("https://localhost:8080"));
        QCOMPARE(settings.contentHost(), QStringLiteral("localhost"));
        QCOMPARE(settings.base(Host::Tundra, Scheme::Https), QStringLiteral("https://[::1]"));
        // A later line for one scheme refines the earlier one.
        const HostSettings refined = readText("content = 127.0.0.1:8080\ncontent.https = 127.0.0.1:8443\n");
        // The plain line set both schemes to 8080, and then only https was moved to 8443.
        QCOMPARE(refined.base(Host::Content, Scheme::Http), QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(refined.base(Host::Content, Scheme::Https), QStringLiteral("https://127.0.0.1:8443"));
    }

    // Anything but host[:port] would let the file change more than the host.
    void badLinesKeepDefaults_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("logged");
        // Among these rows, port 0 and port 70000 are both rejected. An empty value is rejected
        // the same way as a malformed one.
        const QString bad = QStringLiteral("[settings] bad value for content");
        QTest::newRow("path") << QByteArray("content = evil.example/x") << bad;
        QTest::newRow("user") << QByteArray("content = user@evil.example") << bad;
        QTest::newRow("query") << QByteArray("content = evil.example?x") << bad;
        QTest::newRow("fragment") << QByteArray("content = evil.example#x") << bad;
        QTest::newRow("scheme") << QByteArray("content = http://evil.example") << bad;
        QTest::newRow("port 0") << QByteArray("content = evil.example:0") << bad;
        QTest::newRow("port too large") << QByteArray("content = evil.example:70000") << bad;
        QTest::newRow("blank inside") << QByteArray("content = evil example") << bad;
        QTest::newRow("empty") << QByteArray("content =") << bad;
        // An unknown scheme suffix or host name is reported as an unknown key, not as a bad value.
        QTest::newRow("unknown scheme") << QByteArray("content.ftp = evil.example")
                                        << QStringLiteral("[settings] unknown key content.ftp");
        QTest::newRow("unknown host") << QByteArray("forum = evil.example")
                                      << QStringLiteral("[settings] unknown key forum");
        QTest::newRow("no equals sign") << QByteArray("content evil.example")
                                        << QStringLiteral("[settings] line without");
        // Comment lines log nothing, including an indented one that starts with ';'.
        QTest::newRow("comment #") << QByteArray("# content = evil.example") << QString();
        QTest::newRow("comment ;") << QByteArray("  ; content = evil.example") << QString();
    }

    void badLinesKeepDefaults()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, logged);
        compareHosts(readText("\n" + line + "\n\n"), m_defaults);
        const QStringList log = LogCapture::take().filter(QStringLiteral("[settings]"));
        // Beside the "override file:" line, only the complaint.
        QCOMPARE(log.size(), logged.isEmpty() ? 1 : 2);
        if (!logged.isEmpty())
            QCOMPARE(log.filter(logged).size(), 1);
    }

    void caCertificatePath()
    {
        // A relative path is resolved against the settings file's folder, and an absolute path is
        // kept as written.
        QCOMPARE(readText("ca_certificate = certs/ca.pem\n").caCertificate(),
                 QDir(m_dir.path()).absoluteFilePath(QStringLiteral("certs/ca.pem")));
        QCOMPARE(readText("ca_certificate = /etc/ca.pem\n").caCertificate(), QStringLiteral("/etc/ca.pem"));
    }

    // The README's example, as written, is a file that the reader takes whole.
    void readmeExample()
    {
        // The README is read from the folder named by KESTREL_SOURCE_DIR.
        QFile readme(QStringLiteral(KESTREL_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
        const QList<QByteArray> lines = readme.readAll().split('\n');
        int at = lines.indexOf("## Settings and the override file");
        QVERIFY(at >= 0);
        QByteArray example;
        // This collects the four-space-indented code lines of that section, with the indent
        // removed, up to the next "## " heading.
        for (++at; at < lines.size() && !lines[at].startsWith("## "); ++at) {
            if (lines[at].startsWith("    "))
                example += lines[at].mid(4) + '\n';
        }
        QVERIFY(example.contains("content = "));

        const HostSettings settings = readText(example);
        QCOMPARE(LogCapture::take().size(), 1); // only the file's name
        QCOMPARE(settings.base(Host::Content, Scheme::Http), QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(settings.base(Host::Content, Scheme::Https), QStringLiteral("https://127.0.0.1:8443"));
        QCOMPARE(settings.base(Host::SaApi, Scheme::Http), QStringLiteral("http://127.0.0.1:8081"));
        // A single saapi value applies to both schemes, so https also uses port 8081.
        QCOMPARE(settings.base(Host::SaApi, Scheme::Https), QStringLiteral("https://127.0.0.1:8081"));
        QCOMPARE(settings.caCertificate(), QDir(m_dir.path()).absoluteFilePath(QStringLiteral("ca.pem")));
    }

    void fallbackKey_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("taken");
        // This key is 97 'k' plus "#=", 99 bytes in all. The '#' and '=' must stay part of the
        // value and not be taken as a comment or a separator.
        const QByteArray good = QByteArray(97, 'k') + "#=";
        QTest::newRow("99 printable") << good << true;
        // Both 98 and 100 bytes are rejected, so only a key of exactly 99 bytes is taken.
        QTest::newRow("98") << good.left(98) << false;
        QTest::newRow("100") << good + 'x' << false;
        QTest::newRow("blank inside") << QByteArray(49, 'k') + ' ' + QByteArray(49, 'k') << false;
        QTest::newRow("control character") << QByteArray(49, 'k') + '\x01' + QByteArray(49, 'k') << false;
        // The é adds two bytes, making 99 in all, but a byte outside ASCII is still rejected.
        QTest::newRow("not ASCII") << QByteArray(97, 'k') + "\xc3\xa9" << false;
    }

    void fallbackKey()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, taken);
        const HostSettings settings = readText("fallback_key = " + key + "\n");
        // A rejected key leaves the default in place.
        QCOMPARE(settings.fallbackKey(), taken ? key : m_defaults.fallbackKey());
        const QStringList log = LogCapture::take();
        QCOMPARE(log.filter(QStringLiteral("[settings] bad value for fallback_key in line 1 - default kept")).size(),
                 taken ? 0 : 1);
        // Never written to the log, whether it was taken or not.
        for (const QString &line : log)
            QVERIFY(!line.contains(QString::fromLatin1(key.left(20))));
    }

    void overrideFileLocation()
    {
        // The variable names the file directly, and it is returned as given.
        qputenv("KESTREL_SETTINGS", "/somewhere/settings.ini");
        QCOMPARE(HostSettings::overrideFile(), QStringLiteral("/somewhere/settings.ini"));
        qunsetenv("KESTREL_SETTINGS");
        QCOMPARE(HostSettings::overrideFile(), QString()); // nothing beside the test program
    }

    // Last: get() reads once per process.
    void getTrustsTheExtraCa()
    {
        ContentServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.putFile(QStringLiteral("content"), QStringLiteral("/ok.txt"), "ok"));
        // This must come before the first HostSettings::get, which reads its settings only once
        // per process.
        server.useSettings();

        const HostSettings &settings = HostSettings::get();
        QCOMPARE(settings.base(Host::Content, Scheme::Https),
                 server.base(QStringLiteral("content"), ContentServer::Scheme::Https));
        QCOMPARE(settings.base(Host::Payment, Scheme::Http),
                 server.base(QStringLiteral("payment"), ContentServer::Scheme::Http));

        // The server's CA file must hold one certificate. get adds it to the default SSL
        // configuration while keeping every system CA.
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(server.caCertificate());
        QCOMPARE(extra.size(), 1);
        const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
        QVERIFY(trusted.contains(extra.first()));
        for (const QSslCertificate &system : QSslConfiguration::systemCaCertificates())
            QVERIFY(trusted.contains(system));

        QNetworkAccessManager access;
        // A real HTTPS request checks that the server's certificate chain is accepted through the
        // added CA.
        QNetworkReply *reply =
            access.get(QNetworkRequest(QUrl(settings.base(Host::Content, Scheme::Https) + QStringLiteral("/ok.txt"))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(patience::ms()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        // The reply is deleted by hand, while the access manager is still alive.
        delete reply;
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(tst_hostsettings)
#include "tst_hostsettings.moc"
