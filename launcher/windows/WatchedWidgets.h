#pragma once

#include <QHash>
#include <QPoint>

#include <functional>

class MessageHost;
class QEvent;
class QObject;
class QWidget;

// What a window or page does with each widget its form set it to watch,
// declared once in its constructor, and the step of its event filter that
// carries it out. The owner is the object the form installed as those
// widgets' event filter; in test builds a widget declared here that does not
// have that filter fails at once, as its reaction would wait for events that
// never come. A widget the form filters and nothing declares is no fault:
// while a message box is open, an event on it still brings the box to the
// front.
class WatchedWidgets
{
public:
    using Press = std::function<void()>;
    using Hover = std::function<void(bool entered)>;

    explicit WatchedWidgets(QObject *owner) : m_owner(owner) {}
    WatchedWidgets(const WatchedWidgets &) = delete;
    WatchedWidgets &operator=(const WatchedWidgets &) = delete;

    // A press is the left button's, after its position is recorded; a hover
    // gets Enter (true) and Leave (false); a drag surface moves the window
    // with exactly the left button held.
    void press(QObject *widget, Press onPress);
    void hover(QObject *widget, Hover onHover);
    void drag(QObject *widget);
    // `target` takes the focus when the window is activated.
    void focusOnActivation(QWidget *target) { m_focusTarget = target; }

    // Every event of the owner's filter. While a box of `host` (none when
    // null) is open, the owner reacts to nothing but brings the box to the
    // front, and hover effects wait for it to close. Consumes nothing.
    void filter(QObject *watched, QEvent *event, QPoint &pressPos, MessageHost *host);

private:
    struct Watch
    {
        Press press;
        Hover hover;
        bool drag = false;
    };

    // The widget's entry, made at its first declaration.
    Watch &watch(QObject *widget);

    QObject *m_owner;
    QHash<QObject *, Watch> m_watched;
    QWidget *m_focusTarget = nullptr;
    // The widget being asked whether the owner filters it, and the answer.
    QObject *m_asked = nullptr;
    bool m_filtered = false;
};
