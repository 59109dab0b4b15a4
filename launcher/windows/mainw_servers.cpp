// The main page's server list and bonus badges.
#include "mainw.h"

#include "FormKit.h"
#include "GameManager.h"
#include "ProjectLook.h"
#include "Ui_mainw.h"

#include <QFont>
#include <QIcon>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>

#include <array>

namespace {

// The path comes from the project's look: its serverIcons text with the server number put in place
// of %1.
QString serverIcon(int game, int number)
{
    return QString::fromLatin1(ProjectLook::of(Project::clamped(game)).serverIcons).arg(number);
}

} // namespace

void mainw::showServers(const QJsonArray &servers)
{
    // Without a valid project, the list, the total label and the remembered server are all left as
    // they were.
    const qint8 game = m_gameManager->game_id;
    if (!Project::isValid(game))
        return;
    QListWidget *list = ui->serverlist;
    const int oldCount = list->count();
    int total = 0;

    for (int row = 0; row < servers.size(); ++row) {
        const QJsonObject server = servers.at(row).toObject();
        const QString name = server.value(QLatin1String("name")).toString();
        const int online = server.value(QLatin1String("online")).toInt();
        const int maxplayers = server.value(QLatin1String("maxplayers")).toInt();
        const QString ip = server.value(QLatin1String("ip")).toString();
        // A port outside 0..65535 wraps modulo 65536 in this cast. StartGame refuses a row whose
        // port is 0.
        const quint16 port = static_cast<quint16>(server.value(QLatin1String("port")).toInt());
        const int number = server.value(QLatin1String("number")).toInt();
        // The total label shows the sum of the online counts of every row in this reply.
        total += online;

        const QIcon icon(serverIcon(game, number));
        // Item texts are never rich text, so a server name shows as it is.
        const QString text = QStringLiteral("%1\n%2 из %3").arg(name).arg(online).arg(maxplayers);
        // Existing items are reused. Their icon and text are rewritten only when a cached field of
        // that row differs, so an unchanged refresh touches no item. Rows beyond the old count get
        // new items instead.
        if (row < oldCount) {
            const bool same = m_lists.port.value(row) == port && m_lists.ip.value(row) == ip &&
                              m_lists.online.value(row) == online && m_lists.maxplayers.value(row) == maxplayers &&
                              m_lists.name.value(row) == name && m_lists.number.value(row) == number;
            if (!same) {
                QListWidgetItem *item = list->item(row);
                item->setIcon(icon);
                item->setText(text);
            }
        } else {
            // The shared font is set to 14 px with kerning before each new item takes it.
            ui->font->setPixelSize(14);
            ui->font->setKerning(true);
            auto *item = new QListWidgetItem(icon, text);
            list->addItem(item);
            item->setFont(*ui->font);
        }
        // The cache is refreshed for every row, including the project. StartGame compares that
        // project with the current one before it trusts the row's port.
        m_lists.ip[row] = ip;
        m_lists.port[row] = port;
        m_lists.number[row] = number;
        m_lists.online[row] = online;
        m_lists.maxplayers[row] = maxplayers;
        m_lists.name[row] = name;
        m_lists.game[row] = game;

        // A stored value of 0 means no server is remembered. Every row whose number matches the
        // remembered one becomes current and is announced by name.
        const qint8 remembered = m_gameManager->m_config.last_serverid[game];
        if (remembered != 0 && remembered == number) {
            list->setCurrentRow(row);
            emit selectserver(name);
        }
    }

    const QString totalText = QStringLiteral("<b>%1<b>").arg(total);
    if (ui->totalonline->text() != totalText)
        ui->totalonline->setText(totalText);

    // When nothing is remembered yet, the first row is chosen and its number is stored. The next
    // refresh then selects that row through the match above.
    if (m_gameManager->m_config.last_serverid[game] == 0) {
        list->setCurrentRow(0);
        m_gameManager->m_config.last_serverid[game] = static_cast<qint8>(m_lists.number[0]);
        emit selectserver(m_lists.name[0]);
    }

    // Surplus items are collected before any is deleted, because each deletion shifts the rows
    // after it. Deleting a QListWidgetItem also removes it from its list. Example: with 5 old rows
    // and 3 servers, rows 3 and 4 go.
    if (oldCount > servers.size()) {
        QList<QListWidgetItem *> surplus;
        for (int row = servers.size(); row < oldCount; ++row)
            surplus.append(list->item(row));
        qDeleteAll(surplus);
    }
}

// A chosen row becomes the project's remembered server, and its name is announced. Nothing happens
// without a valid project.
void mainw::selectServerRow(int row)
{
    const qint8 game = m_gameManager->game_id;
    if (!Project::isValid(game))
        return;
    m_gameManager->m_config.last_serverid[game] = static_cast<qint8>(m_lists.number[row]);
    emit selectserver(m_lists.name[row]);
}

// Returns the value that occurs most often among the entries the loops scan, or values[0] when
// none repeats. Because count must beat best strictly, the earliest value wins a tie. Example:
// scanned entries 2, 3, 3 give 3, since two beats one.
qint8 mainw::mostCommonFactor(const qint8 *values) const
{
    const int n = Project::services(Project::clamped(m_gameManager->game_id)).serverCount;
    qint8 result = values[0];
    int best = 1;
    for (int i = 0; i <= n - 3; ++i) {
        int count = 1;
        for (int j = i + 1; j <= n - 2; ++j) {
            if (values[j] == values[i])
                ++count;
        }
        if (count > best) {
            best = count;
            result = values[i];
        }
    }
    return result;
}

// PayDay gets a badge only above x1, and Donate only above x2.
void mainw::showBonusFactor(const ServerInfo &info)
{
    static const std::array<QString, 2> bonusNames = {QStringLiteral("PayDay"), QStringLiteral("Donate")};
    const std::array<int, 2> values = {mostCommonFactor(info.xpayday.data()), mostCommonFactor(info.factor.data())};
    const std::array<int, 2> thresholds = {1, 2};
    int shown = 0;
    for (int i = 0; i < 2; ++i) {
        if (values[i] > thresholds[i]) {
            // Badges start at design x 560, and each badge already shown moves the next one 53
            // further. So a hidden PayDay lets Donate take the first slot. Example: PayDay x1 and
            // Donate x3 put Donate at 560; with both shown they sit at 560 and 613.
            const int x = FormKit::designScale(560 + 53 * shown);
            ui->shared_label[i]->setText(QStringLiteral("x%1 %2").arg(values[i]).arg(bonusNames[i]));
            ui->shared_label[i]->show();
            ui->shared_box[i]->show();
            ui->shared_box[i]->setGeometry(x, 188, 84, 18);
            // The label lies one pixel lower than its box, over an area of the same 84x18 size.
            ui->shared_label[i]->setGeometry(x, 189, 84, 18);
            ++shown;
        } else {
            ui->shared_box[i]->hide();
            ui->shared_label[i]->hide();
        }
    }
}
