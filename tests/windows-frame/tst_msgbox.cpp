/*
 * Checks msgBox and MessageHost. msgBox is a frameless, translucent top-level window with a
 * heading, a subtitle, up to three bulleted lines, and accept, cancel and close buttons.
 * MessageHost opens at most one box per owner, placed on that owner's anchor widget. Most tests
 * build a box directly through one of the two setContent overloads and find its children by object
 * name. The positional overload takes the position first, the style index fifth and the line count
 * sixth, then button texts, heading, subtitle, the cancel callback, the accept callback and the
 * lines. The later tests drive boxes through an Owner's showMsg and MessageHost::dismissAll, and
 * check which callbacks run and when a box goes away.
 */
#include "Await.h"
#include "MessageHost.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "WidgetInput.h"
#include "WidgetStyles.h"
#include "msgBox.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A window with a message-box call, anchored on a label of its own.
class Owner : public QWidget, public MessageHost
{
public:
    // The width divisor goes to MessageHost and sets the box's horizontal offset from the anchor's
    // corner: callPlacesBoxOnAnchor expects 400 / divisor / 2 pixels, which is 100 for a divisor
    // of 2 and 28 for 7.
    explicit Owner(int widthDivisor = 2) : MessageHost(widthDivisor), anchor(new QLabel(this))
    {
        // The 400 by 300 size is what callPlacesBoxOnAnchor computes its expected offsets from;
        // the vertical one is 300 / 2 / 2 = 75.
        anchor->setGeometry(10, 20, 400, 300);
    }
    // MessageHost places a box relative to the global position of this widget, not the window's
    // own corner.
    QWidget *messageAnchor() const override { return anchor; }

    using MessageHost::messageBoxOpen;
    using MessageHost::showMsg;

    // A child of the window, public so tests can map its corner to global coordinates.
    QLabel *anchor;
};

// Searches all descendants by object name and returns null when no button has that name; callers
// use the result without a check.
QPushButton *buttonOf(msgBox *box, const char *name)
{
    return box->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Same lookup for labels, taking the name as a QString so names like act_%1 can be built with arg.
QLabel *labelOf(msgBox *box, const QString &name)
{
    return box->findChild<QLabel *>(name);
}

} // namespace

// QtTest runs the slots in declaration order; each _data slot feeds the test of the same name one
// row at a time.
class tst_msgbox : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void buttonsAndPlaces_data();
    void buttonsAndPlaces();
    void linesAndBullets();
    void contentLines_data();
    void contentLines();
    void projectStyles();
    void hoverShrinksAndRestores_data();
    void hoverShrinksAndRestores();
    void answersOnce_data();
    void answersOnce();
    void callPlacesBoxOnAnchor_data();
    void callPlacesBoxOnAnchor();
    void callDropsSecondBoxAndDeletesAnswered();
    void callbackCannotOpenAnotherBox();
    void dismissRunsNoCallback();
    void screenshot();
    void noFocusFrames_data();
    void noFocusFrames();
};

// Runs after every test function, so a style switched by noFocusFrames does not carry over into
// the next test.
void tst_msgbox::cleanup()
{
    QVERIFY(WidgetStyles::use(WidgetStyles::native()));
}

void tst_msgbox::buttonsAndPlaces_data()
{
    // Each row pairs the texts handed to setContent with where the buttons must land; an empty
    // text means that button must be hidden.
    QTest::addColumn<QString>("accept");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QRect>("acceptRect"); // null: hidden
    QTest::addColumn<QRect>("cancelRect");

    // A lone button takes the same 141 by 41 slot at x 210, whichever of the two it is; with both
    // shown, they sit at x 100 and x 300.
    QTest::newRow("accept only") << QStringLiteral("Закрыть") << QString() << QRect(210, 250, 141, 41) << QRect();
    QTest::newRow("cancel only") << QString() << QStringLiteral("Нет") << QRect() << QRect(210, 250, 141, 41);
    QTest::newRow("both") << QStringLiteral("Принять") << QStringLiteral("Закрыть") << QRect(100, 250, 141, 41)
                          << QRect(300, 250, 141, 41);
    // With neither text, both answer buttons are hidden and only the close button remains.
    QTest::newRow("none") << QString() << QString() << QRect() << QRect();
}

void tst_msgbox::buttonsAndPlaces()
{
    QFETCH(QString, accept);
    QFETCH(QString, cancel);
    QFETCH(QRect, acceptRect);
    QFETCH(QRect, cancelRect);

    // The box has no parent, so it is its own top-level window; setContent shows it, as the next
    // check requires.
    msgBox box;
    // The first two values are the position (100, 50) and the fifth is style index 0; no lines are
    // requested, and the line list is empty.
    box.setContent(
        100, 50, 0, 0, 0, 0, accept, cancel, QStringLiteral("h"), QStringLiteral("s"), [] {}, [] {}, {});
    QVERIFY(box.isVisible());
    // The size is 531 by 321 in every row here.
    QCOMPARE(box.size(), QSize(531, 321));
    QCOMPARE(box.pos(), QPoint(100, 50));
    // The same flag set the start-up window is checked for in the updater suite.
    QCOMPARE(box.windowFlags(),
             Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    QVERIFY(box.testAttribute(Qt::WA_TranslucentBackground));

    QPushButton *acceptButton = buttonOf(&box, "accept");
    QPushButton *cancelButton = buttonOf(&box, "cancel");
    QCOMPARE(acceptButton->isVisible(), !acceptRect.isNull());
    QCOMPARE(cancelButton->isVisible(), !cancelRect.isNull());
    if (!acceptRect.isNull()) {
        QCOMPARE(acceptButton->geometry(), acceptRect);
        QCOMPARE(acceptButton->text(), accept);
    }
    if (!cancelRect.isNull()) {
        QCOMPARE(cancelButton->geometry(), cancelRect);
        QCOMPARE(cancelButton->text(), cancel);
    }
    // The close button stays near the top right corner in every row, whatever the answer buttons
    // do.
    QCOMPARE(buttonOf(&box, "close")->geometry(), QRect(490, 17, 16, 16));
    QVERIFY(buttonOf(&box, "close")->isVisible());
}

void tst_msgbox::linesAndBullets()
{
    msgBox box;
    // A count of 1 with two lines handed over: only the first line is read.
    box.setContent(
        0, 0, 0, 0, 0, 1, QStringLiteral("Закрыть"), QString(), QStringLiteral("Заголовок"),
        QStringLiteral("Возможные проблемы:"), [] {}, [] {}, {"Строка;", "never read"});
    // Labels are named heading and subtitle, plus act_N and icon_N for the N-th bullet line, with
    // N from 0 to 2.
    QCOMPARE(labelOf(&box, QStringLiteral("heading"))->text(), QStringLiteral("Заголовок"));
    QCOMPARE(labelOf(&box, QStringLiteral("subtitle"))->text(), QStringLiteral("Возможные проблемы:"));
    QCOMPARE(labelOf(&box, QStringLiteral("act_0"))->text(), QStringLiteral("Строка;"));
    QVERIFY(labelOf(&box, QStringLiteral("icon_0"))->isVisible());
    // The unused slots 1 and 2 keep empty text and hidden bullets.
    for (int i = 1; i < 3; ++i) {
        QVERIFY(labelOf(&box, QStringLiteral("act_%1").arg(i))->text().isEmpty());
        QVERIFY(!labelOf(&box, QStringLiteral("icon_%1").arg(i))->isVisible());
    }

    // A count above the lines handed over reads no further; a null line is empty.
    msgBox short_;
    // The nullptr entry still counts as a line, so icon_1 shows with empty text. Slot 2 lies
    // beyond the two entries handed over, so its bullet stays hidden.
    short_.setContent(
        0, 0, 0, 0, 0, 3, QString(), QString(), QString(), QString(), [] {}, [] {}, {"a", nullptr});
    QCOMPARE(labelOf(&short_, QStringLiteral("act_0"))->text(), QStringLiteral("a"));
    QVERIFY(labelOf(&short_, QStringLiteral("act_1"))->text().isEmpty());
    QVERIFY(labelOf(&short_, QStringLiteral("icon_1"))->isVisible());
    QVERIFY(!labelOf(&short_, QStringLiteral("icon_2"))->isVisible());
}

void tst_msgbox::contentLines_data()
{
    // lines goes into Content, and shown is what the three act labels must hold;
    // QStringList::value gives an empty string past the end.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("shown");

    const QString a = QStringLiteral("Строка;");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("two") << QStringList{a, QStringLiteral("b")} << QStringList{a, QStringLiteral("b")};
    QTest::newRow("three") << QStringList{a, QStringLiteral("b"), QStringLiteral("c")}
                           << QStringList{a, QStringLiteral("b"), QStringLiteral("c")};
    // Only three slots exist, so the fourth line is dropped.
    QTest::newRow("four: three shown") << QStringList{a, QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}
                                       << QStringList{a, QStringLiteral("b"), QStringLiteral("c")};
    // A null first line still takes slot 0 with a visible bullet, which pushes the real line into
    // slot 1.
    QTest::newRow("an empty one keeps its bullet") << QStringList{QString(), a} << QStringList{QString(), a};
}

void tst_msgbox::contentLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, shown);

    // Only the fields set here are filled; cancel is left empty, so the cancel button must stay
    // hidden.
    msgBox::Content content;
    content.accept = QStringLiteral("Закрыть");
    content.heading = QStringLiteral("Заголовок");
    content.lines = lines;
    msgBox box;
    // The four positional values come before the content; the first two are the position.
    box.setContent(0, 0, 0, 0, content);
    QCOMPARE(labelOf(&box, QStringLiteral("heading"))->text(), QStringLiteral("Заголовок"));
    QVERIFY(buttonOf(&box, "accept")->isVisible());
    QVERIFY(!buttonOf(&box, "cancel")->isVisible());
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(labelOf(&box, QStringLiteral("act_%1").arg(i))->text(), shown.value(i));
        // A bullet shows exactly for the slots that shown covers. For example, two lines show
        // icon_0 and icon_1 and leave icon_2 hidden.
        QCOMPARE(labelOf(&box, QStringLiteral("icon_%1").arg(i))->isVisible(), i < shown.size());
    }
}

void tst_msgbox::projectStyles()
{
    // Each row maps a style index to the box label's background image, plus the image and text
    // colour shared by both answer buttons.
    const struct
    {
        quint8 game;
        const char *background;
        const char *button;
        const char *colour;
    } cases[] = {{0, "msg_kst.png", "buy_kz.png", "rgb(255, 255, 255)"},
                 {1, "msg_brook.png", "buy_brook.png", "rgb(0, 0, 0)"},
                 {2, "msg_tundra.png", "buy_tundra.png", "rgb(255, 255, 255)"},
                 {3, "msg_gtav.png", "buy_tundra.png", "rgb(255, 255, 255)"}};
    // Index 3 reuses index 2's button image with its own background, and only index 1 uses black
    // text.
    for (const auto &c : cases) {
        msgBox box;
        box.setContent(
            0, 0, 0, 0, c.game, 0, QStringLiteral("a"), QStringLiteral("b"), QString(), QString(), [] {}, [] {}, {});
        // The expected sheet is built exactly, including the newline between the two declarations,
        // so any change in spacing breaks the comparison.
        const QString button = QStringLiteral("border-image: url(:/donate/recource/donate/img/donatelist/") +
                               QLatin1String(c.button) + QStringLiteral(");\ncolor: ") + QLatin1String(c.colour) +
                               QStringLiteral(";");
        QCOMPARE(labelOf(&box, QStringLiteral("box"))->styleSheet(),
                 QStringLiteral("border-image: url(:/mainwindow/recource/mainwindow/img/") +
                     QLatin1String(c.background) + QStringLiteral(");"));
        QCOMPARE(buttonOf(&box, "accept")->styleSheet(), button);
        QCOMPARE(buttonOf(&box, "cancel")->styleSheet(), button);
    }
}

void tst_msgbox::hoverShrinksAndRestores_data()
{
    // twoButtons decides whether a cancel text is passed; button names the child that is hovered.
    QTest::addColumn<bool>("twoButtons");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QRect>("hovered");
    QTest::addColumn<QRect>("normal");

    // Hovering moves an answer button 7 right and 1 up and shrinks it from 141 by 41 to 126 by 36.
    // The close button goes from 490,17 at 16 by 16 to 497,16 at 14 by 14.
    QTest::newRow("single accept") << false << QStringLiteral("accept") << QRect(217, 249, 126, 36)
                                   << QRect(210, 250, 141, 41);
    QTest::newRow("cancel of two") << true << QStringLiteral("cancel") << QRect(307, 249, 126, 36)
                                   << QRect(300, 250, 141, 41);
    QTest::newRow("accept of two") << true << QStringLiteral("accept") << QRect(107, 249, 126, 36)
                                   << QRect(100, 250, 141, 41);
    QTest::newRow("close") << false << QStringLiteral("close") << QRect(497, 16, 14, 14) << QRect(490, 17, 16, 16);
}

void tst_msgbox::hoverShrinksAndRestores()
{
    QFETCH(bool, twoButtons);
    QFETCH(QString, button);
    QFETCH(QRect, hovered);
    QFETCH(QRect, normal);

    msgBox box;
    box.setContent(
        0, 0, 0, 0, 0, 0, QStringLiteral("Да"), twoButtons ? QStringLiteral("Нет") : QString(), QString(), QString(),
        [] {}, [] {}, {});
    // The row's name picks accept, cancel or close among the box's descendants.
    auto *widget = box.findChild<QPushButton *>(button);
    // Enter and leave events are sent directly, so no real pointer is involved and the rect must
    // return exactly to the normal one.
    sendEnter(widget);
    QCOMPARE(widget->geometry(), hovered);
    sendLeave(widget);
    QCOMPARE(widget->geometry(), normal);
}

void tst_msgbox::answersOnce_data()
{
    // how names the way the box is answered; accepted says whether the accept callback or the
    // cancel callback must have run.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("accept pressed") << QStringLiteral("accept") << true;
    QTest::newRow("cancel pressed") << QStringLiteral("cancel") << false;
    // The close button, Escape and closing the window all count as a cancel.
    QTest::newRow("close pressed") << QStringLiteral("close") << false;
    QTest::newRow("escape") << QStringLiteral("escape") << false;
    QTest::newRow("window closed") << QStringLiteral("window") << false;
}

void tst_msgbox::answersOnce()
{
    QFETCH(QString, how);
    QFETCH(bool, accepted);

    int accepts = 0;
    int cancels = 0;
    msgBox box;
    // Counts emissions of answer, which must reach exactly one for the box's lifetime.
    QSignalSpy answers(&box, &msgBox::answer);
    // The cancel callback is the eleventh argument and the accept callback the twelfth, as the
    // checks on accepts and cancels below confirm.
    box.setContent(
        0, 0, 0, 0, 0, 0, QStringLiteral("Принять"), QStringLiteral("Закрыть"), QString(), QString(),
        [&] { ++cancels; }, [&] { ++accepts; }, {});

    // Other keys and other buttons answer nothing.
    QTest::keyClick(&box, Qt::Key_Return);
    // A right-button press is ignored like Return; only a left press answers.
    sendMouse(buttonOf(&box, "accept"), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    QCOMPARE(answers.count(), 0);

    // box.close() delivers a close event to the window itself; the other two ways reach the box
    // through key and mouse events.
    if (how == QLatin1String("escape"))
        QTest::keyClick(&box, Qt::Key_Escape);
    else if (how == QLatin1String("window"))
        box.close();
    else
        sendMouse(box.findChild<QPushButton *>(how), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton,
                  Qt::LeftButton);

    // Exactly one of the two callbacks has run, once.
    QCOMPARE(accepts, accepted ? 1 : 0);
    QCOMPARE(cancels, accepted ? 0 : 1);
    QCOMPARE(answers.count(), 1);

    // Whatever comes later, including the owner's close, is no new answer.
    leftPress(buttonOf(&box, "accept"));
    leftPress(buttonOf(&box, "cancel"));
    QTest::keyClick(&box, Qt::Key_Escape);
    // Showing the box again and closing it must not be read as a second cancel.
    box.show();
    box.close();
    QCOMPARE(accepts + cancels, 1);
    QCOMPARE(answers.count(), 1);
}

void tst_msgbox::callPlacesBoxOnAnchor_data()
{
    // The divisor becomes MessageHost's width divisor; 7 matches the box placement checked in the
    // updater suite's failedCheckRepeatsOnAccept.
    QTest::addColumn<int>("divisor");
    QTest::newRow("page") << 2;
    QTest::newRow("start-up window") << 7;
}

void tst_msgbox::callPlacesBoxOnAnchor()
{
    QFETCH(int, divisor);
    Owner owner(divisor);
    owner.resize(500, 400);
    owner.move(200, 100);
    owner.show();
    // The anchor is mapped to global coordinates only after the window has been placed and
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    // Opens a box through the host; it is then reachable through openMessageBox.
    owner.showMsg(
        2, 0, QStringLiteral("Закрыть"), QString(), QString(), QString(), [] {}, [] {});
    msgBox *box = owner.openMessageBox();
    QVERIFY(box);
    const QPoint corner = owner.anchor->mapToGlobal(QPoint(0, 0));
    // Integer arithmetic on the anchor's 400 by 300 size: a divisor of 2 gives (100, 75), and 7
    // gives (28, 75).
    QCOMPARE(box->pos(), corner + QPoint(400 / divisor / 2, 300 / 2 / 2));
    QVERIFY(box->isWindow());
    // With no parent, the box is a top-level window positioned in global coordinates.
    QVERIFY(!box->parent());
}

void tst_msgbox::callDropsSecondBoxAndDeletesAnswered()
{
    // A second owner shows that the one-box limit applies per owner, not across the program.
    Owner owner;
    Owner other;
    owner.show();
    other.show();
    int first = 0;
    int dropped = 0;
    // The single trailing string is the only line, matching the line count of 1.
    owner.showMsg(
        0, 1, QStringLiteral("Закрыть"), QString(), QStringLiteral("один"), QString(), [&] { ++first; },
        [&] { ++first; }, "line");
    QPointer<msgBox> box = owner.openMessageBox();
    QVERIFY(box);
    QVERIFY(owner.messageBoxOpen());

    // A second call while the first box is open is dropped: the open box and its heading stay
    // those of the first call.
    owner.showMsg(
        0, 0, QStringLiteral("Принять"), QStringLiteral("Закрыть"), QStringLiteral("два"), QString(),
        [&] { ++dropped; }, [&] { ++dropped; });
    QCOMPARE(owner.openMessageBox(), box.data());
    QCOMPARE(labelOf(box, QStringLiteral("heading"))->text(), QStringLiteral("один"));

    // Another window opens a box of its own beside the first.
    other.showMsg(
        0, 0, QStringLiteral("Закрыть"), QString(), QStringLiteral("три"), QString(), [] {}, [] {});
    QVERIFY(other.openMessageBox());
    QVERIFY(other.openMessageBox() != box.data());

    // Accepting runs the first call's accept callback once, clears the owner's open box at once
    // and hides the box; deletion waits for the event loop.
    leftPress(buttonOf(box, "accept"));
    QCOMPARE(first, 1);
    QVERIFY(!owner.openMessageBox());
    QVERIFY(!owner.messageBoxOpen());
    QVERIFY(box && !box->isVisible());
    AWAIT_VERIFY(!box); // deleted on the return to the event loop
    // Checked after the old box is gone: the dropped call did not come back to open later, and its
    // callbacks never ran.
    QCOMPARE(dropped, 0);

    // Once the previous box is cleared, the owner can open another.
    owner.showMsg(
        0, 0, QStringLiteral("Закрыть"), QString(), QStringLiteral("снова"), QString(), [] {}, [] {});
    QVERIFY(owner.openMessageBox());
}

void tst_msgbox::callbackCannotOpenAnotherBox()
{
    Owner owner;
    owner.show();
    int nested = 0;
    // The nested showMsg runs inside the accept callback, while the first box is still answering.
    owner.showMsg(
        0, 0, QStringLiteral("Закрыть"), QString(), QString(), QString(), [] {},
        [&] {
            owner.showMsg(
                0, 0, QStringLiteral("x"), QString(), QString(), QString(), [&] { ++nested; }, [&] { ++nested; });
        });
    leftPress(buttonOf(owner.openMessageBox(), "accept"));
    // The nested request opens nothing, even after the first box has closed, and its callbacks
    // never run.
    QVERIFY(!owner.openMessageBox());
    QCOMPARE(nested, 0);
}

void tst_msgbox::dismissRunsNoCallback()
{
    // Two owners with a box each, and one without: all of them are dismissed.
    Owner first;
    Owner second;
    Owner idle;
    int callbacks = 0;
    // Each of the two owners gets a box with both buttons; idle never calls showMsg.
    for (Owner *owner : {&first, &second}) {
        owner->show();
        owner->showMsg(
            0, 0, QStringLiteral("Принять"), QStringLiteral("Закрыть"), QString(), QString(), [&] { ++callbacks; },
            [&] { ++callbacks; });
    }
    QPointer<msgBox> box = first.openMessageBox();
    // Spies on the first box's answer signal to show that dismissal emits nothing.
    QSignalSpy answers(box.data(), &msgBox::answer);
    // A static call: it reaches the boxes of both owners and leaves the idle one as it was.
    MessageHost::dismissAll();
    QVERIFY(!first.openMessageBox() && !second.openMessageBox() && !idle.openMessageBox());
    // Hidden but still alive right after dismissAll; it is deleted later, from the event loop.
    QVERIFY(box && !box->isVisible());
    // Nothing that reaches the closed box answers it any more.
    QTest::keyClick(box.data(), Qt::Key_Escape);
    leftPress(buttonOf(box, "accept"));
    // A close by hand would count as a cancel on a live box, as answersOnce shows; here it must
    // not.
    box->close();
    QCOMPARE(callbacks, 0);
    QCOMPARE(answers.count(), 0);
    AWAIT_VERIFY(!box);
    // The owner opens a new box as before.
    first.showMsg(
        0, 0, QStringLiteral("Закрыть"), QString(), QString(), QString(), [] {}, [] {});
    QVERIFY(first.openMessageBox());
}

void tst_msgbox::screenshot()
{
    // Three long lines fill every slot, the longest content the box is shown with in this suite.
    msgBox box;
    box.setContent(
        0, 0, 0, 0, 0, 3, QStringLiteral("Принять"), QStringLiteral("Закрыть"), QStringLiteral("Ошибка подключения!"),
        QStringLiteral("Возможные проблемы:"), [] {}, [] {},
        {"Недостаточно прав на файл;", "Технические работы на оборудовании;", "Нестабильное интернет-подключение;"});
    // Waits for the window to be exposed so the capture shows the painted box.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(!saveScreenshot(&box, QStringLiteral("msgbox")).isEmpty());
    QCOMPARE(cutTexts(&box), QStringList());
}

void tst_msgbox::noFocusFrames_data()
{
    // One row per widget style, with the style's name in a column named style.
    WidgetStyles::addRows();
}

void tst_msgbox::noFocusFrames()
{
    QFETCH(QString, style);
    // The inner block destroys the box before cleanup switches back to the native style.
    QVERIFY(WidgetStyles::use(style));
    {
        msgBox box;
        box.setContent(
            0, 0, 0, 0, 0, 1, QStringLiteral("Принять"), QStringLiteral("Закрыть"), QStringLiteral("Ошибка!"),
            QString(), [] {}, [] {}, {"Строка;"});
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // No child of the box may draw a focus frame in this style.
        QCOMPARE(WidgetStyles::focusFrames(&box), QStringList());
    }
}

QTEST_MAIN(tst_msgbox)
#include "tst_msgbox.moc"
