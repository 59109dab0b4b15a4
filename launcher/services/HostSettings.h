#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// Host names and the scrambler's fallback key: compiled-in defaults that an
// optional override file can replace at start (see overrideFile()).
//
// Override file: one "key = value" per line; blank lines and lines starting
// with '#' or ';' are ignored. Keys:
//   <host key>       host[:port] for both schemes; the keys stand in the host
//                    table (HostSettings.cpp)
//   <host key>.http, <host key>.https
//       host[:port] for one scheme
//   ca_certificate   PEM file of an extra CA to trust for HTTPS, added to the
//                    system's certificates; relative to the override file's folder
//   fallback_key     exactly 99 printable ASCII characters
// A bad value is logged and the default kept.
class HostSettings
{
public:
    // Each host has its row in the host table (HostSettings.cpp), in this
    // order, and its compiled-in default in launcher/CMakeLists.txt; a host
    // without its row does not compile.
    enum class Host
    {
        Content,  // both download channels, news 0-2, status, shop, factor 0, error report
        Content2, // PayDay of project 3
        SaApi,
        GtavApi,
        Bonus,
        Payment,
        Tundra,
        count // stays last: the number of hosts, no host
    };
    enum class Scheme
    {
        Http,
        Https
    };

    // Read once, at first use; also installs the extra CA certificate.
    static const HostSettings &get();
    // The defaults with what `overrideFile` sets (nothing when empty or missing).
    static HostSettings read(const QString &overrideFile);
    // $KESTREL_SETTINGS when set, else "kestrel-settings.ini" beside the program
    // when it exists, else empty.
    static QString overrideFile();

    // Host names without a port; build addresses with base().
    QString contentHost() const { return hostName(Host::Content); }
    QString hostName(Host host) const;

    // host[:port] of that host for that scheme.
    QString authority(Host host, Scheme scheme) const;
    // "http://host[:port]" or "https://host[:port]", without a trailing slash:
    // base(...) + "/path" is the address of a document.
    QString base(Host host, Scheme scheme) const;

    QByteArray fallbackKey() const { return m_fallbackKey; }
    QString caCertificate() const { return m_caCertificate; } // extra CA to trust for HTTPS, or empty

    // Adds the extra CA to the default TLS configuration, keeping the system's
    // certificates. True when there is none to add or it was added.
    bool installCaCertificate() const;

private:
    HostSettings();
    void readFile(const QString &path);
    bool setAuthority(Host host, int scheme, const QString &value);

    // Per row of the host table, per scheme (0 http, 1 https).
    std::vector<std::array<QString, 2>> m_authorities;
    QByteArray m_fallbackKey;
    QString m_caCertificate;
};
