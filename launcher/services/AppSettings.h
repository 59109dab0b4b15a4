#pragma once

#include <QByteArray>
#include <QString>

// Host names and the scrambler's fallback key: compiled-in defaults that an
// optional override file can replace at start.
class AppSettings
{
public:
    static const AppSettings &get();

    QString contentHost() const { return m_contentHost; }   // both download channels, news 0-2, status, shop
    QString content2Host() const { return m_content2Host; } // PayDay of project 3
    QString saApiHost() const { return m_saApiHost; }
    QString gtavApiHost() const { return m_gtavApiHost; }
    QString bonusHost() const { return m_bonusHost; }
    QString paymentHost() const { return m_paymentHost; }
    QString tundraHost() const { return m_tundraHost; }
    QByteArray fallbackKey() const { return m_fallbackKey; }
    QString caCertificate() const { return m_caCertificate; } // extra CA to trust for HTTPS, or empty

private:
    AppSettings();

    QString m_contentHost;
    QString m_content2Host;
    QString m_saApiHost;
    QString m_gtavApiHost;
    QString m_bonusHost;
    QString m_paymentHost;
    QString m_tundraHost;
    QByteArray m_fallbackKey;
    QString m_caCertificate;
};
