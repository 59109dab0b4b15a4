#include "FactorThread.h"

#include "HostSettings.h"
#include "JsonInt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

qint8 lowByte(int value)
{
    return static_cast<qint8>(static_cast<quint8>(value & 0xff));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The whole body as one decimal integer: optional blanks, an optional sign,
// digits, optional blanks. Anything else, or a value beyond 32 bits, is 0.
int readPlainInt(const QByteArray &body)
{
    int begin = 0;
    int end = body.size();
    while (begin < end && isBlank(body[begin]))
        ++begin;
    while (end > begin && isBlank(body[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (body[begin] == '+' || body[begin] == '-')) {
        negative = body[begin] == '-';
        ++begin;
    }
    if (begin == end)
        return 0;
    qint64 value = 0;
    for (int i = begin; i < end; ++i) {
        const char c = body[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return 0;
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

void storeArray(const QByteArray &body, std::array<qint8, ServerInfo::count> &target)
{
    const QJsonArray elements = QJsonDocument::fromJson(body).array();
    const int n = std::min<int>(elements.size(), ServerInfo::count);
    for (int k = 0; k < n; ++k)
        target[k] = lowByte(jsonInt32(elements.at(k)));
}

} // namespace

FactorThread::FactorThread()
{
    qRegisterMetaType<ServerInfo>("ServerInfo");
    qRegisterMetaType<ShopInfo>("ShopInfo");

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
    for (int pos = text.size() - 3; pos > 0; pos -= 3)
        text.insert(pos, QLatin1Char(' '));
    return text;
}

void FactorThread::toUpdateShop(qint8 game)
{
    if (!Project::isValid(game))
        return;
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
    if (m_shops[game].complete()) {
        emit finished_shop(m_shops[game], game);
        return true;
    }

    QByteArray document;
    if (!fetch(QUrl(m_shopUrls[game], QUrl::TolerantMode), document))
        return false;

    const QJsonObject packages = QJsonDocument::fromJson(document).object();
    QStringList names = packages.keys();
    std::sort(names.begin(), names.end());
    const int n = std::min<int>(names.size(), ShopInfo::count);
    for (int k = 0; k < n; ++k) {
        const QJsonObject package = packages.value(names[k]).toObject();
        QByteArray picture;
        if (!fetch(QUrl(package.value(QLatin1String("image")).toString(), QUrl::TolerantMode), picture))
            return false;
        // A request nested in the wait may have stored into this cache too.
        ShopInfo &shop = m_shops[game];
        shop.ready[k] = true;
        shop.name[k] = package.value(QLatin1String("name")).toString();
        shop.sum[k] = groupDigits(jsonInt32(package.value(QLatin1String("sum"))));
        shop.economy[k] = groupDigits(jsonInt32(package.value(QLatin1String("economy"))));
        shop.price[k] = groupDigits(jsonInt32(package.value(QLatin1String("price"))));
        shop.image[k] = picture;
        shop.type[k] = package.value(QLatin1String("type")).toString();
    }
    emit finished_shop(m_shops[game], game);
    return true;
}

bool FactorThread::settingPass(qint8 game)
{
    ServerInfo &server = m_servers[game];
    if (server.paydayLoaded() && server.factorLoaded()) {
        emit finished(server, game);
        return true;
    }

    QByteArray body;
    if (!server.paydayLoaded() && fetch(QUrl(m_paydayUrls[game], QUrl::TolerantMode), body))
        storeArray(body, server.xpayday);
    if (!server.factorLoaded() && fetch(QUrl(m_factorUrls[game], QUrl::TolerantMode), body)) {
        if (Project::services(game).plainFactor)
            std::fill_n(server.factor.begin(), 4, lowByte(readPlainInt(body)));
        else
            storeArray(body, server.factor);
    }

    if (server.paydayLoaded() && server.factorLoaded()) {
        emit finished(server, game);
        return true;
    }
    return false;
}
