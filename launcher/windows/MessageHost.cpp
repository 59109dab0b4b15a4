/*
 * Keeps a process-wide list of live owners, so that dismissAll can reach every open box. Each
 * owner holds at most one box: showMsg makes one only when none is open, and releaseBox forgets it
 * before closing it. After that, releaseBox applies the hover states that were held back while the
 * box was open.
 */
#include "MessageHost.h"

#include <utility>

#include <QVector>
#include <QWidget>

namespace {

// Every owner alive, GUI thread only.
QVector<MessageHost *> &hosts()
{
    static QVector<MessageHost *> list;
    return list;
}

} // namespace

MessageHost::MessageHost(int widthDivisor) : m_widthDivisor(widthDivisor)
{
    hosts().append(this);
}

MessageHost::~MessageHost()
{
    hosts().removeOne(this);
    // Its callbacks point at the owner: the box must not outlive it.
    delete m_msgBox;
}

void MessageHost::dismissMessage()
{
    releaseBox(false);
}

void MessageHost::dismissAll()
{
    for (MessageHost *host : hosts())
        host->dismissMessage();
}

void MessageHost::showMsg(msgBox::Content content)
{
    if (m_msgBox)
        return;
    QWidget *anchor = messageAnchor();
    const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
    m_msgBox = new msgBox();
    m_msgBox->setContent(corner.x(), corner.y(), anchor->width() / m_widthDivisor, anchor->height() / 2,
                         std::move(content));
    // The anchor is the connection's context, so the answer is not delivered once the anchor is
    // gone.
    QObject::connect(m_msgBox, &msgBox::answer, anchor, [this] { onMessageAnswer(); });
}

void MessageHost::onMessageAnswer()
{
    releaseBox(true);
}

void MessageHost::releaseBox(bool answered)
{
    // Forgotten first, so anything run by close or dismiss finds no box open and may open a new
    // one.
    msgBox *box = std::exchange(m_msgBox, nullptr);
    if (!box)
        return;
    if (answered)
        box->close();
    else
        box->dismiss();
    box->deleteLater();
    // Taken out of the member before the replay, so a hover arriving during an effect is applied
    // at once and not lost in a table that is then cleared.
    const QHash<QObject *, PendingHover> pending = std::exchange(m_pendingHover, {});
    for (const PendingHover &hover : pending)
        hover.effect(hover.entered);
}

void MessageHost::hoverChanged(QObject *widget, bool entered, const std::function<void(bool)> &effect)
{
    if (m_msgBox)
        m_pendingHover.insert(widget, {entered, effect});
    else
        effect(entered);
}

bool MessageHost::messageBoxOpen() const
{
    if (!m_msgBox)
        return false;
    // A box that lost the focus is brought back to the front on every filtered event.
    if (!m_msgBox->isActiveWindow())
        m_msgBox->activateWindow();
    return true;
}
