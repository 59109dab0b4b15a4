#pragma once

#include <QMenu>

// The pages' drop-down menu. With an anchor button (the Play menu) it opens
// a quarter of its button's height higher than the toolkit places it, over
// the button's lower edge. When it closes, the widgets of its window learn
// where the pointer is.
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    using QMenu::QMenu;

    virtual void setButton(QWidget *button);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void settlePointer();

    QWidget *m_button = nullptr;
};
