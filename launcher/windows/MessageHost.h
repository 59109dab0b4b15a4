#pragma once

#include "msgBox.h"

#include <QHash>
#include <QString>

#include <functional>
#include <initializer_list>

class QObject;
class QWidget;

// The message-box call of a window or page: at most one box at a time,
// placed relative to the owner's anchor widget, closed and deleted when it
// answers.
class MessageHost
{
public:
    using Callback = std::function<void()>;

    // The owner's background widget, relative to which boxes are placed.
    virtual QWidget *messageAnchor() const = 0;
    msgBox *openMessageBox() const { return m_msgBox; }

    // Closes the open box unanswered: neither of its callbacks ever runs.
    void dismissMessage();
    // The same for every owner in the process, for a close after which the
    // callbacks would find their state gone.
    static void dismissAll();

    // First step of every owner's event filter: while a box is open, bring
    // it to the front and report true, so the owner handles nothing else.
    bool messageBoxOpen() const;

    // Enter (true) or Leave on a widget of the owner's hover effects. While
    // a box is open the effect waits, so that a pointer that moved meanwhile
    // is not lost: the last state of each widget is applied when it closes.
    void hoverChanged(QObject *widget, bool entered, const std::function<void(bool)> &effect);

protected:
    // The box lands widthDivisor-th of the anchor's width from its left edge
    // halved: 2 on the pages (a quarter), 7 on the start-up window.
    explicit MessageHost(int widthDivisor = 2);
    virtual ~MessageHost();
    MessageHost(const MessageHost &) = delete;
    MessageHost &operator=(const MessageHost &) = delete;

    // Dropped while a box is open: neither callback of the dropped call runs.
    void showMsg(msgBox::Content content);
    // An entry point kept by its name, forwarding to the one above: the
    // content by position (msgBox::content).
    template <typename... Lines>
    void showMsg(quint8 game, quint8 count, const QString &accept, const QString &cancel, const QString &heading,
                 const QString &subtitle, Callback onCancel, Callback onAccept, Lines... lines)
    {
        showMsg(msgBox::content(game, count, accept, cancel, heading, subtitle, std::move(onCancel),
                                std::move(onAccept), {static_cast<const char *>(lines)...}));
    }

    // Closes the answered box and schedules its deletion.
    void onMessageAnswer();

    msgBox *m_msgBox = nullptr;

private:
    // Forgets the open box and schedules its deletion: closed after its
    // answer, or dismissed without running its callbacks.
    void releaseBox(bool answered);

    int m_widthDivisor;
    struct PendingHover
    {
        bool entered;
        std::function<void(bool)> effect;
    };
    QHash<QObject *, PendingHover> m_pendingHover;
};
