/*
 * Shows a frameless message box in a chosen project's look and turns the first press, key or close
 * into a single answer. The constructor prepares a style for every project, sets the fonts and
 * installs an event filter on the accept, cancel and close buttons. setContent picks the style,
 * texts, callbacks and button places each time the box is shown. The filter shrinks a hovered
 * button and answers on a left press. Escape and closing the window answer as cancel, and finish
 * lets only the first answer run a callback and emit answer().
 */
#include "msgBox.h"

#include "FormKit.h"
#include "ProjectLook.h"
#include "Resources.h"
#include "Ui_msgBox.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>

namespace {

msgBox::GameStyle styleOf(const QString &background, const QString &button, const QString &textColour)
{
    const QString buttonSheet = Resources::borderImage(Resources::shopList + button) + QStringLiteral("\ncolor: ") +
                                textColour + QLatin1Char(';');
    return {Resources::borderImage(Resources::mainImages + background), buttonSheet, buttonSheet};
}

QRect truncated(float x, float y, float w, float h)
{
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

} // namespace

msgBox::msgBox(QWidget *parent) : QWidget(parent), ui(new Ui_msgBox)
{
    // Entry 0 holds a lone button, entries 1 and 2 the left and right buttons of a pair, and entry
    // 3 the close button.
    m_layout = {{{210, 250, 141, 41}, {100, 250, 141, 41}, {300, 250, 141, 41}, {490, 17, 16, 16}}};
    for (int p = 0; p < Project::count; ++p) {
        const ProjectLook::Message &look = ProjectLook::of(p).message;
        m_styles[p] =
            styleOf(QLatin1String(look.background), QLatin1String(look.button), QLatin1String(look.textColour));
    }

    FormKit::makeFrameless(this);
    ui->setupUi(this);
    // The filter lets the box see enter, leave and press events on these three buttons.
    for (QWidget *button :
         {static_cast<QWidget *>(ui->accept), static_cast<QWidget *>(ui->cancel), static_cast<QWidget *>(ui->close)})
        button->installEventFilter(this);

    // One font object is reused. setFont keeps its own copy, so each later size change affects
    // only the widgets set after it: 16 px for lines, 21 for the heading, 18 for the subtitle and
    // buttons.
    m_font = new QFont(FormKit::fontFamily());
    m_font->setPixelSize(16);
    for (QLabel *line : ui->act)
        line->setFont(*m_font);
    m_font->setPixelSize(21);
    ui->heading->setFont(*m_font);
    m_font->setPixelSize(18);
    ui->subtitle->setFont(*m_font);
    ui->accept->setFont(*m_font);
    ui->cancel->setFont(*m_font);
}

msgBox::~msgBox()
{
    delete m_font;
    delete ui;
}

// Any index other than 0 and 1, including a negative one, gives the close button.
QWidget *msgBox::button(int index) const
{
    switch (index) {
    case 0:
        return ui->accept;
    case 1:
        return ui->cancel;
    default:
        return ui->close;
    }
}

msgBox::Content msgBox::content(quint8 game, quint8 count, const QString &accept, const QString &cancel,
                                const QString &heading, const QString &subtitle, Callback onCancel, Callback onAccept,
                                std::initializer_list<const char *> lines)
{
    Content content{game, accept, cancel, heading, subtitle, {}, std::move(onCancel), std::move(onAccept)};
    // Never more lines than were handed over, whatever the count says.
    for (auto next = lines.begin(); next != lines.end() && content.lines.size() < count; ++next)
        content.lines.append(*next ? QString::fromUtf8(*next) : QString());
    return content;
}

void msgBox::setContent(int x, int y, int halfWidth, int halfHeight, quint8 game, quint8 count, const QString &accept,
                        const QString &cancel, const QString &heading, const QString &subtitle, Callback onCancel,
                        Callback onAccept, std::initializer_list<const char *> lines)
{
    setContent(
        x, y, halfWidth, halfHeight,
        content(game, count, accept, cancel, heading, subtitle, std::move(onCancel), std::move(onAccept), lines));
}

void msgBox::setContent(int x, int y, int halfWidth, int halfHeight, Content content)
{
    m_onCancel = std::move(content.onCancel);
    m_onAccept = std::move(content.onAccept);

    // The styles exist for the projects only.
    const GameStyle &style = m_styles[Project::isValid(content.game) ? int(content.game) : int(Project::Kestrel)];
    ui->box->setStyleSheet(style.background);
    ui->accept->setStyleSheet(style.accept);
    ui->cancel->setStyleSheet(style.cancel);

    ui->heading->setText(content.heading);
    ui->subtitle->setText(content.subtitle);
    // This is integer division. Example: x 100 and halfWidth 301 give a left edge of 250.
    move(x + halfWidth / 2, y + halfHeight / 2);

    const bool hasAccept = content.accept != QLatin1String("");
    const bool hasCancel = content.cancel != QLatin1String("");
    if (!hasAccept) {
        ui->accept->hide();
    } else {
        ui->accept->setText(content.accept);
        ui->accept->show();
        // With both captions, accept takes entry 1 and cancel entry 2. A lone button takes entry
        // 0.
        placeButton(ui->accept, hasCancel ? 1 : 0, 0);
    }
    if (!hasCancel) {
        ui->cancel->hide();
    } else {
        ui->cancel->setText(content.cancel);
        ui->cancel->show();
        placeButton(ui->cancel, hasAccept ? 2 : 0, 1);
    }
    const Place &close = m_layout[3];
    ui->close->setGeometry(truncated(close.x, close.y, close.w, close.h));

    // There are three line slots, and any further lines are never shown. A slot's icon appears
    // only when the slot has a line.
    for (int i = 0; i < 3; ++i) {
        const bool shown = i < content.lines.size();
        ui->act[i]->setText(shown ? content.lines.at(i) : QString());
        ui->icon[i]->setVisible(shown);
    }
    show();
}

void msgBox::placeButton(QWidget *button, int entry, int index)
{
    const Place &place = m_layout[entry];
    button->setGeometry(truncated(place.x, place.y, place.w, place.h));
    // The place is kept so that hover starts from it and Leave restores it.
    m_btnX[index] = place.x;
    m_btnY[index] = place.y;
    m_btnW[index] = place.w;
    m_btnH[index] = place.h;
}

// Example: the place {210, 250, 141, 41} becomes (217, 249, 126, 36) after truncation.
void msgBox::hover(QWidget *button, const Place &from)
{
    // 90 % around a point slightly right of the left edge.
    button->setGeometry(static_cast<int>(from.x - 0.9 + 8), static_cast<int>(from.y - 0.9),
                        static_cast<int>(0.9 * from.w), static_cast<int>(0.9 * from.h));
}

void msgBox::finish(bool accepted)
{
    // The flag is set before the callback runs. A callback that closes the box then reaches
    // closeEvent with the box already answered, so no second answer follows.
    if (m_answered)
        return;
    m_answered = true;
    const Callback &callback = accepted ? m_onAccept : m_onCancel;
    if (callback)
        callback();
    emit answer();
}

void msgBox::dismiss()
{
    // The flag is set and both callbacks cleared before close(), so closeEvent finds nothing left
    // to run.
    m_answered = true;
    m_onAccept = nullptr;
    m_onCancel = nullptr;
    close();
}

bool msgBox::eventFilter(QObject *watched, QEvent *event)
{
    // Buttons are recognised by object name.
    const QString name = watched->objectName();
    int index = -1;
    if (name == ui->accept->objectName())
        index = 0;
    else if (name == ui->cancel->objectName())
        index = 1;
    else if (name == ui->close->objectName())
        index = 2;

    if (index >= 0) {
        auto *widget = static_cast<QWidget *>(watched);
        // The close button is never moved by placeButton, so its place always comes from entry 3.
        const Place current =
            index < 2 ? Place{m_btnX[index], m_btnY[index], m_btnW[index], m_btnH[index]} : m_layout[3];
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Only the accept button answers true. A press on cancel or close answers as cancel.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !m_answered)
                finish(index == 0);
            break;
        case QEvent::Enter:
            hover(widget, current);
            break;
        case QEvent::Leave:
            widget->setGeometry(truncated(current.x, current.y, current.w, current.h));
            break;
        case QEvent::WindowActivate:
            setFocus(Qt::OtherFocusReason);
            break;
        default:
            break;
        }
    }
    // Every event is passed on afterwards, so the buttons still get their own handling.
    return QWidget::eventFilter(watched, event);
}

void msgBox::keyPressEvent(QKeyEvent *event)
{
    // All other keys are ignored here.
    if (event->key() == Qt::Key_Escape && !m_answered)
        finish(false);
}

void msgBox::closeEvent(QCloseEvent *event)
{
    if (!m_answered)
        finish(false);
    // The close always goes ahead, after the cancel answer if none came before.
    event->accept();
}
