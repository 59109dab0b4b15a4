/*
 * Builds the updater window's widgets on one central widget and owns the status font. Widgets
 * created later lie above earlier siblings, so pb_unactive, created last with pb_active's rect,
 * covers the active progress bar. fitStatusFont reuses that same font object for the status label.
 */
#include "Ui_ProgramUpdater.h"

#include "FormKit.h"
#include "Resources.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>

#include <algorithm>

namespace {

// Turns the Latin-1 object name into a QString for FormKit::create.
template <class W> W *create(QWidget *parent, const char *name, const QRect &rect, const QString &style)
{
    return FormKit::create<W>(parent, QString::fromLatin1(name), rect, style);
}

} // namespace

Ui_ProgramUpdater::~Ui_ProgramUpdater()
{
    // The font is created in setupUi and belongs to this object, not to any widget.
    delete font;
}

void Ui_ProgramUpdater::setupUi(QMainWindow *window)
{
    // A name the window already has is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("kestrel_updater"));
    window->resize(600, 650);

    wigget = new QWidget(window);
    wigget->setObjectName(QStringLiteral("wigget"));
    font = new QFont(FormKit::fontFamily());
    font->setPixelSize(21);

    box = create<QLabel>(wigget, "box", QRect(0, 120, 601, 481),
                         Resources::borderImage(QStringLiteral(":/loader/recource/loader/img/background.bg.png")));
    pb_active = create<QLabel>(wigget, "pb_active", QRect(156, 0, 261, 309),
                               QStringLiteral("background:url(:/loader/recource/loader/img/progressbar_active.png);"));
    key_update = create<QPushButton>(wigget, "key_update", QRect(216, 468, 157, 61),
                                     Resources::borderImage(QStringLiteral(":/loader/recource/loader/img/update.png")));
    text = create<QLabel>(wigget, "text", QRect(156, 384, 313, 25), QStringLiteral("color: white;"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(*font);
    key_close = create<QPushButton>(wigget, "key_close", QRect(564, 156, 19, 19),
                                    FormKit::titleButtonStyle(QStringLiteral("close")));
    key_minimize = create<QPushButton>(wigget, "key_minimize", QRect(540, 156, 19, 19),
                                       FormKit::titleButtonStyle(QStringLiteral("minimize")));
    // Created after pb_active with the same rect, so it is drawn over it.
    pb_unactive = create<QLabel>(wigget, "pb_unactive", QRect(156, 0, 261, 309),
                                 QStringLiteral("background:url(:/loader/recource/loader/img/progressbar_load.png);"));

    FormKit::dropFocusFrames(window);
    window->setCentralWidget(wigget);
    retranslateUi(window);
}

void Ui_ProgramUpdater::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(QCoreApplication::translate("ProgramUpdater", "ProgramUpdater"));
}

// Tries pixel sizes from the label's height (25 px) downward and stops at the first size where
// every text fits the label's width of 313 px. An empty list fits at once and keeps 25. If no size
// down to 2 fits, the loop ends with the font at 2 px, since 1 is never tried.
void Ui_ProgramUpdater::fitStatusFont(const QStringList &texts)
{
    int pixels = text->height();
    for (; pixels > 1; --pixels) {
        font->setPixelSize(pixels);
        const QFontMetrics metrics(*font);
        if (std::all_of(texts.cbegin(), texts.cend(),
                        [&](const QString &line) { return metrics.horizontalAdvance(line) <= text->width(); }))
            break;
    }
    // setFont stores a copy of the font, so a later change to the font needs this call again.
    text->setFont(*font);
}
