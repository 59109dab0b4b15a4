/*
 * Resolves the launcher's host addresses, fallback key and extra CA certificate. The constructor
 * gives each host both schemes' compiled-in default, readFile replaces them from the override
 * file, and get() builds one shared instance on first use and installs the CA there. The
 * static_asserts keep table row i equal to host i, so authority() and setAuthority() index
 * m_authorities by the enum value directly.
 */
#include "HostSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {

using Host = HostSettings::Host;

// The host table: one row per host, in the order of HostSettings::Host.
struct HostRow
{
    Host host;
    const char *key;              // in the override file
    const char *defaultAuthority; // set by the build
};
constexpr HostRow hostTable[] = {
    {Host::Content, "content", KESTREL_CONTENT_HOST}, {Host::Content2, "content2", KESTREL_CONTENT2_HOST},
    {Host::SaApi, "saapi", KESTREL_SA_API_HOST},      {Host::GtavApi, "gtavapi", KESTREL_GTAV_API_HOST},
    {Host::Bonus, "bonus", KESTREL_BONUS_HOST},       {Host::Payment, "payment", KESTREL_PAYMENT_HOST},
    {Host::Tundra, "tundra", KESTREL_TUNDRA_HOST},
};

// Row i must hold host i; this is evaluated only by the static_assert below.
constexpr bool inHostOrder()
{
    for (std::size_t i = 0; i < std::size(hostTable); ++i) {
        if (static_cast<std::size_t>(hostTable[i].host) != i)
            return false;
    }
    return true;
}
static_assert(std::size(hostTable) == static_cast<std::size_t>(Host::count),
              "the host table has a row for each host of HostSettings::Host");
static_assert(inHostOrder(), "the host table's rows follow HostSettings::Host");

// The row of a host, or null for a value that is no host (Host::count).
const HostRow *rowOf(Host host)
{
    const auto index = static_cast<std::size_t>(host);
    // Host::count or any out-of-range value returns null instead of reading past the table.
    return index < std::size(hostTable) ? &hostTable[index] : nullptr;
}

const std::array<const char *, 2> schemeNames = {"http", "https"};
// A fallback_key of any other length is refused and the compiled-in key kept.
constexpr int fallbackKeyLength = 99;

// Letters, digits and punctuation: no blank, no control character.
bool isVisibleAscii(const QByteArray &text)
{
    for (const char c : text) {
        // Any byte outside 0x21–0x7e is refused, whether char is signed (high bytes are negative)
        // or unsigned.
        if (c <= 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace

const HostSettings &HostSettings::get()
{
    // A function-local static is initialised once, so the file is read and the certificate
    // installed only on the first call; later changes to the file or environment are not seen.
    static const HostSettings settings = [] {
        HostSettings s = read(overrideFile());
        s.installCaCertificate();
        return s;
    }();
    return settings;
}

HostSettings HostSettings::read(const QString &overrideFile)
{
    HostSettings settings;
    if (!overrideFile.isEmpty())
        settings.readFile(overrideFile);
    return settings;
}

QString HostSettings::overrideFile()
{
    const QString fromEnvironment = qEnvironmentVariable("KESTREL_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // applicationDirPath needs an application object; before one exists only the environment
    // variable can name the file.
    if (!QCoreApplication::instance())
        return QString();
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/kestrel-settings.ini");
    return QFileInfo::exists(beside) ? beside : QString();
}

HostSettings::HostSettings() : m_fallbackKey(KESTREL_FALLBACK_KEY)
{
    // One pair per table row in table order, so m_authorities[i] belongs to host i, with both
    // schemes starting at the same default.
    for (const HostRow &row : hostTable)
        m_authorities.push_back({QString::fromLatin1(row.defaultAuthority), QString::fromLatin1(row.defaultAuthority)});
}

void HostSettings::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "[settings] override file not readable:" << path;
        return;
    }
    qDebug() << "[settings] override file:" << path;
    int lineNumber = 0;
    while (!file.atEnd()) {
        // Lines are counted before any are skipped, so the logged numbers match the file's lines.
        ++lineNumber;
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        // Only the first '=' splits, so "content = a=b" gives key "content" and value "a=b".
        const int equals = line.indexOf('=');
        if (equals < 0) {
            qDebug() << "[settings] line without '=':" << lineNumber;
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        bool ok = true;

        if (key == "fallback_key") {
            // Never logged: it is a secret.
            ok = value.size() == fallbackKeyLength && isVisibleAscii(value);
            if (ok)
                m_fallbackKey = value;
        } else if (key == "ca_certificate") {
            // An empty value clears the certificate; a relative name such as "ca.pem" is resolved
            // against the override file's folder.
            m_caCertificate =
                value.isEmpty() ? QString() : QFileInfo(path).absoluteDir().absoluteFilePath(QString::fromUtf8(value));
        } else {
            const int dot = key.indexOf('.');
            const QByteArray name = dot < 0 ? key : key.left(dot);
            // "content.https" gives name "content" and scheme "https"; a key without a dot has no
            // scheme and sets both.
            const QByteArray scheme = dot < 0 ? QByteArray() : key.mid(dot + 1);
            const auto row = std::find_if(std::begin(hostTable), std::end(hostTable),
                                          [&name](const HostRow &r) { return name == r.key; });
            // Any other suffix gives -1, so "content.ftp" is logged as an unknown key.
            const int schemeIndex = scheme == schemeNames[0] ? 0 : scheme == schemeNames[1] ? 1 : -1;
            if (row == std::end(hostTable) || (dot >= 0 && schemeIndex < 0)) {
                qDebug() << "[settings] unknown key" << key.constData() << "in line" << lineNumber;
                continue;
            }
            const QString text = QString::fromUtf8(value);
            if (schemeIndex >= 0) {
                ok = setAuthority(row->host, schemeIndex, text);
            } else {
                // If the value is refused for http, https is not tried; it is the same text and
                // would be refused too.
                ok = setAuthority(row->host, 0, text);
                ok = ok && setAuthority(row->host, 1, text);
            }
        }
        // A refused value leaves the default, or an earlier line's value, in place.
        if (!ok)
            qDebug() << "[settings] bad value for" << key.constData() << "in line" << lineNumber << "- default kept";
    }
}

bool HostSettings::setAuthority(Host host, int scheme, const QString &value)
{
    // host[:port] only: no user, path, query or fragment.
    const QUrl url(QStringLiteral("http://") + value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty() ||
        url.hasQuery() || url.hasFragment() || value.contains(QLatin1Char('/')) || url.port() == 0)
        return false;
    if (!rowOf(host))
        return false;
    // The stored text is QUrl's fully encoded form, which may be spelled differently from the
    // file's text.
    m_authorities[static_cast<std::size_t>(host)][scheme] = url.authority(QUrl::FullyEncoded);
    return true;
}

QString HostSettings::hostName(Host host) const
{
    // The http authority is reparsed so that QUrl drops the port: "host:8080" yields "host".
    return QUrl(QStringLiteral("http://") + authority(host, Scheme::Http)).host(QUrl::FullyEncoded);
}

QString HostSettings::authority(Host host, Scheme scheme) const
{
    if (!rowOf(host))
        return QString();
    return m_authorities[static_cast<std::size_t>(host)][scheme == Scheme::Https ? 1 : 0];
}

QString HostSettings::base(Host host, Scheme scheme) const
{
    return QLatin1String(scheme == Scheme::Https ? "https://" : "http://") + authority(host, scheme);
}

bool HostSettings::installCaCertificate() const
{
    if (m_caCertificate.isEmpty())
        return true;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_caCertificate, QSsl::Pem);
    if (certificates.isEmpty()) {
        qDebug() << "[settings] no certificate read from" << m_caCertificate;
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Setting the list replaces the system's roots, so they go in first.
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    qDebug() << "[settings] extra CA certificate trusted:" << m_caCertificate;
    return true;
}
