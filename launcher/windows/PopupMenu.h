#pragma once

#include <QMenu>

// The Play button's menu: opens a quarter of its button's height higher
// than the toolkit places it, over the button's lower edge.
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    using QMenu::QMenu;

    virtual void setButton(QWidget *button);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_button = nullptr;
};
