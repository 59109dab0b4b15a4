#include "Ui_msgBox.h"

#include "FormKit.h"
#include "Resources.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

// An empty alignment leaves QLabel's default alignment in place.
QLabel *label(QWidget *parent, const QString &name, const QRect &rect, const QString &style,
              Qt::Alignment alignment = Qt::Alignment())
{
    auto *widget = FormKit::create<QLabel>(parent, name, rect, style);
    if (alignment)
        widget->setAlignment(alignment);
    return widget;
}

} // namespace

// Builds a fixed-size 531 x 321 message dialog: a background label covering it all, a heading, a
// subtitle, three text rows each with a small icon, and accept, cancel and close buttons.
void Ui_msgBox::setupUi(QWidget *msgBox)
{
    if (msgBox->objectName().isEmpty())
        msgBox->setObjectName(QStringLiteral("msgBox"));
    msgBox->resize(531, 321);

    const QString white = QStringLiteral("color: rgb(255, 255, 255);");
    box = label(msgBox, QStringLiteral("box"), QRect(0, 0, 531, 321), QString());
    heading = label(msgBox, QStringLiteral("heading"), QRect(50, 80, 431, 61), white, Qt::AlignCenter);
    subtitle = label(msgBox, QStringLiteral("subtitle"), QRect(130, 140, 351, 16),
                     QStringLiteral("color: rgb(255, 255, 255); "), Qt::AlignLeft | Qt::AlignVCenter);
    // Rows are 25 pixels apart: text at y 170, 195 and 220 from x 160, icons 3 pixels lower at
    // 173, 198 and 223 from x 140, left of the text.
    for (int i = 0; i < 3; ++i) {
        act[i] = label(msgBox, QStringLiteral("act_%1").arg(i), QRect(160, 170 + 25 * i, 351, 21), white,
                       Qt::AlignLeft | Qt::AlignVCenter);
        icon[i] = label(
            msgBox, QStringLiteral("icon_%1").arg(i), QRect(140, 173 + 25 * i, 16, 16),
            Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/6.news_slide(active).png")));
    }
    // Accept and cancel get neither geometry nor style here; only close is styled, as a title
    // button.
    accept = new QPushButton(msgBox);
    accept->setObjectName(QStringLiteral("accept"));
    cancel = new QPushButton(msgBox);
    cancel->setObjectName(QStringLiteral("cancel"));
    close = new QPushButton(msgBox);
    close->setObjectName(QStringLiteral("close"));
    close->setStyleSheet(FormKit::titleButtonStyle(QStringLiteral("close")));

    FormKit::dropFocusFrames(msgBox);
    retranslateUi(msgBox);
}

void Ui_msgBox::retranslateUi(QWidget *msgBox)
{
    // The title goes through Qt's translation with the context msgBox.
    msgBox->setWindowTitle(QCoreApplication::translate("msgBox", "msgBox"));
}
