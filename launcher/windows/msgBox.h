#pragma once

#include "Project.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>

class QFont;
class Ui_msgBox;

// The launcher's own message dialog: heading, subtitle, up to three lines and
// up to two buttons in the selected project's look. It answers exactly once,
// by running one of its two callbacks and emitting answer().
class msgBox : public QWidget
{
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    struct GameStyle
    {
        QString background;
        QString accept;
        QString cancel;
    };

    // What one box shows and does: the project whose look it takes, the
    // captions (an empty one hides its button), the texts (of the lines the
    // first three are shown) and the callbacks (none does nothing).
    struct Content
    {
        quint8 game = 0;
        QString accept;
        QString cancel;
        QString heading;
        QString subtitle;
        QStringList lines;
        Callback onCancel;
        Callback onAccept;
    };

    explicit msgBox(QWidget *parent = nullptr);
    ~msgBox() override;

    // Fills, places and shows the box: its top-left corner at
    // (x + halfWidth / 2, y + halfHeight / 2).
    void setContent(int x, int y, int halfWidth, int halfHeight, Content content);
    // An entry point kept by its name, forwarding to the one above: the
    // content by position, of `lines` the first min(count, 3) shown (UTF-8,
    // null gives an empty line).
    void setContent(int x, int y, int halfWidth, int halfHeight, quint8 game, quint8 count, const QString &accept,
                    const QString &cancel, const QString &heading, const QString &subtitle, Callback onCancel,
                    Callback onAccept, std::initializer_list<const char *> lines);
    // The first `count` of `lines` (UTF-8, null gives an empty line) with the rest of a box by position.
    static Content content(quint8 game, quint8 count, const QString &accept, const QString &cancel,
                           const QString &heading, const QString &subtitle, Callback onCancel, Callback onAccept,
                           std::initializer_list<const char *> lines);
    // The one way the box answers; later calls do nothing.
    void finish(bool accepted);
    // Closes the box without an answer: no callback runs, no answer() comes,
    // and later presses, keys and closes do nothing.
    void dismiss();

    bool isAnswered() const { return m_answered; }
    QWidget *button(int index) const; // 0 accept, 1 cancel, 2 close

signals:
    void answer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Place
    {
        float x, y, w, h;
    };

    void placeButton(QWidget *button, int entry, int index);
    void hover(QWidget *button, const Place &from);

    Ui_msgBox *ui;
    bool m_answered = false;
    float m_btnX[2] = {0, 0};
    float m_btnY[2] = {0, 0};
    float m_btnW[2] = {0, 0};
    float m_btnH[2] = {0, 0};
    QFont *m_font = nullptr;
    std::array<Place, 4> m_layout;
    std::array<GameStyle, Project::count> m_styles;
    Callback m_onCancel;
    Callback m_onAccept;
};
