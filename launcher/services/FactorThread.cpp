/*
 * Fetches each project's shop packages, bonus factors and PayDay multipliers in a worker thread
 * and caches them per project for the run. The constructor takes every project's addresses from
 * the services table. Each slot repeats a pass up to passLimit times until one succeeds or
 * shut-down begins; a pass answers from the cache when it is loaded and fetches only what is
 * missing otherwise. Results go out by signal with the project index.
 */
#include "FactorThread.h"

#include "HostSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace {

// Keeps the low 8 bits as signed: 200 gives -56, 300 gives 44.
qint8 lowByte(int value)
{
    return static_cast<qint8>(static_cast<quint8>(value & 0xff));
}

// The whole body as one decimal integer, blanks around it allowed; anything
// else, or a value beyond 32 bits, is 0. The toolkit's reader would stop at
// a NUL and take what stands before it.
int readPlainInt(const QByteArray &body)
{
    return body.contains('\0') ? 0 : body.toInt(nullptr, 10);
}

void storeArray(const QByteArray &body, std::array<qint8, ServerInfo::count> &target)
{
    // A body that is no JSON array stores nothing; surplus elements are ignored, and slots without
    // an element keep their values.
    const QJsonArray elements = QJsonDocument::fromJson(body).array();
    const int n = std::min<int>(elements.size(), ServerInfo::count);
    for (int k = 0; k < n; ++k)
        target[k] = lowByte(elements.at(k).toInt());
}

} // namespace

FactorThread::FactorThread()
{
    // Addresses are fixed at construction, one of each kind per project.
    for (int project = 0; project < Project::count; ++project) {
        const Project::Services &services = Project::services(project);
        m_factorUrls[project] = Project::url(services.factor);
        m_shopUrls[project] = Project::url(services.shop);
        m_paydayUrls[project] = Project::url(services.payday);
    }
}

QString FactorThread::groupDigits(int value)
{
    QString text = QString::number(value);
    // Inserting from the right leaves the positions still to come unchanged: "1234567" becomes
    // "1234 567", then "1 234 567".
    for (int pos = text.size() - 3; pos > 0; pos -= 3)
        text.insert(pos, QLatin1Char(' '));
    return text;
}

void FactorThread::toUpdateShop(qint8 game)
{
    if (!Project::isValid(game))
        return;
    // After passLimit failed passes, or at shut-down, nothing is emitted.
    for (int pass = 0; pass < passLimit && !isShuttingDown(); ++pass)
        if (shopPass(game))
            return;
}

void FactorThread::toUpdateXSetting(qint8 game)
{
    if (!Project::isValid(game))
        return;
    for (int pass = 0; pass < passLimit && !isShuttingDown(); ++pass)
        if (settingPass(game))
            return;
}

bool FactorThread::shopPass(qint8 game)
{
    // Once the cached record reports complete, it is answered without a request.
    if (m_shops[game].complete()) {
        emit finished_shop(m_shops[game], game);
        return true;
    }

    QByteArray document;
    if (!fetch(QUrl(m_shopUrls[game], QUrl::TolerantMode), document))
        return false;

    const QJsonObject packages = QJsonDocument::fromJson(document).object();
    // Packages go in key order, at most ShopInfo::count of them.
    QStringList names = packages.keys();
    std::sort(names.begin(), names.end());
    const int n = std::min<int>(names.size(), ShopInfo::count);
    for (int k = 0; k < n; ++k) {
        const QJsonObject package = packages.value(names[k]).toObject();
        QByteArray picture;
        // A failed picture ends the pass; packages stored so far stay, and the next pass fetches
        // the document again.
        if (!fetch(QUrl(package.value(QLatin1String("image")).toString(), QUrl::TolerantMode), picture))
            return false;
        // A request nested in the wait may have stored into this cache too.
        ShopInfo &shop = m_shops[game];
        shop.ready[k] = true;
        shop.name[k] = package.value(QLatin1String("name")).toString();
        // A missing number reads as 0 and shows as "0".
        shop.sum[k] = groupDigits(package.value(QLatin1String("sum")).toInt());
        shop.economy[k] = groupDigits(package.value(QLatin1String("economy")).toInt());
        shop.price[k] = groupDigits(package.value(QLatin1String("price")).toInt());
        shop.image[k] = picture;
        shop.type[k] = package.value(QLatin1String("type")).toString();
    }
    emit finished_shop(m_shops[game], game);
    return true;
}

bool FactorThread::settingPass(qint8 game)
{
    // A reference, so what a failed pass loaded stays for the next pass.
    ServerInfo &server = m_servers[game];
    if (server.paydayLoaded() && server.factorLoaded()) {
        emit finished(server, game);
        return true;
    }

    QByteArray body;
    // A failed PayDay fetch does not stop the factor fetch in the same pass.
    if (!server.paydayLoaded() && fetch(QUrl(m_paydayUrls[game], QUrl::TolerantMode), body))
        storeArray(body, server.xpayday);
    if (!server.factorLoaded() && fetch(QUrl(m_factorUrls[game], QUrl::TolerantMode), body)) {
        // Projects with plainFactor serve one plain integer, copied into the first four slots.
        if (Project::services(game).plainFactor)
            std::fill_n(server.factor.begin(), 4, lowByte(readPlainInt(body)));
        else
            storeArray(body, server.factor);
    }

    // False while either half is missing, so the caller repeats the pass.
    if (server.paydayLoaded() && server.factorLoaded()) {
        emit finished(server, game);
        return true;
    }
    return false;
}
