#include "HostSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace {

const std::array<const char *, 7> hostKeys = {"content", "content2", "saapi", "gtavapi", "bonus", "payment", "tundra"};
const std::array<const char *, 2> schemeNames = {"http", "https"};
constexpr int fallbackKeyLength = 99;

// Letters, digits and punctuation: no blank, no control character.
bool isVisibleAscii(const QByteArray &text)
{
    for (const char c : text) {
        if (c <= 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace

const HostSettings &HostSettings::get()
{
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
    if (!QCoreApplication::instance())
        return QString();
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/kestrel-settings.ini");
    return QFileInfo::exists(beside) ? beside : QString();
}

HostSettings::HostSettings() : m_fallbackKey(KESTREL_FALLBACK_KEY)
{
    const std::array<const char *, hostCount> defaults = {
        KESTREL_CONTENT_HOST, KESTREL_CONTENT2_HOST, KESTREL_SA_API_HOST, KESTREL_GTAV_API_HOST,
        KESTREL_BONUS_HOST,   KESTREL_PAYMENT_HOST,  KESTREL_TUNDRA_HOST};
    for (int i = 0; i < hostCount; ++i)
        m_authorities[i] = {QString::fromLatin1(defaults[i]), QString::fromLatin1(defaults[i])};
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
        ++lineNumber;
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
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
            m_caCertificate =
                value.isEmpty() ? QString() : QFileInfo(path).absoluteDir().absoluteFilePath(QString::fromUtf8(value));
        } else {
            const int dot = key.indexOf('.');
            const QByteArray name = dot < 0 ? key : key.left(dot);
            const QByteArray scheme = dot < 0 ? QByteArray() : key.mid(dot + 1);
            int host = -1;
            for (int i = 0; i < hostCount; ++i) {
                if (name == hostKeys[i])
                    host = i;
            }
            const int schemeIndex = scheme == schemeNames[0] ? 0 : scheme == schemeNames[1] ? 1 : -1;
            if (host < 0 || (dot >= 0 && schemeIndex < 0)) {
                qDebug() << "[settings] unknown key" << key.constData() << "in line" << lineNumber;
                continue;
            }
            const QString text = QString::fromUtf8(value);
            if (schemeIndex >= 0) {
                ok = setAuthority(static_cast<Host>(host), schemeIndex, text);
            } else {
                ok = setAuthority(static_cast<Host>(host), 0, text);
                ok = ok && setAuthority(static_cast<Host>(host), 1, text);
            }
        }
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
    m_authorities[static_cast<int>(host)][scheme] = url.authority(QUrl::FullyEncoded);
    return true;
}

QString HostSettings::hostName(Host host) const
{
    return QUrl(QStringLiteral("http://") + authority(host, Scheme::Http)).host(QUrl::FullyEncoded);
}

QString HostSettings::authority(Host host, Scheme scheme) const
{
    return m_authorities[static_cast<int>(host)][scheme == Scheme::Https ? 1 : 0];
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
