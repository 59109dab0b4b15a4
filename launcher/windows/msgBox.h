#pragma once

#include "Project.h"

#include <QString>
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

    explicit msgBox(QWidget *parent = nullptr);
    ~msgBox() override;

    // Fills, places and shows the box: its top-left corner at
    // (x + halfWidth / 2, y + halfHeight / 2). A button whose caption is empty
    // is hidden; of `lines` the first min(count, 3) are shown (UTF-8, null
    // gives an empty line).
    void setContent(int x, int y, int halfWidth, int halfHeight, quint8 game, quint8 count, const QString &accept,
                    const QString &cancel, const QString &heading, const QString &subtitle, Callback onCancel,
                    Callback onAccept, std::initializer_list<const char *> lines);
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
