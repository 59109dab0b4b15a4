/*
 * Holds the one process-wide AppSettings, built on the first call to get() from the compiled-in
 * host macros and fallback key; the CA certificate is left empty here.
 */
#include "AppSettings.h"

const AppSettings &AppSettings::get()
{
    static const AppSettings settings;
    return settings;
}

AppSettings::AppSettings()
    : m_contentHost(QStringLiteral(KESTREL_CONTENT_HOST)), m_content2Host(QStringLiteral(KESTREL_CONTENT2_HOST)),
      m_saApiHost(QStringLiteral(KESTREL_SA_API_HOST)), m_gtavApiHost(QStringLiteral(KESTREL_GTAV_API_HOST)),
      m_bonusHost(QStringLiteral(KESTREL_BONUS_HOST)), m_paymentHost(QStringLiteral(KESTREL_PAYMENT_HOST)),
      m_tundraHost(QStringLiteral(KESTREL_TUNDRA_HOST)), m_fallbackKey(KESTREL_FALLBACK_KEY)
{
}
