/*
 * Qt Test suite for the FormKit helpers and the frameless pages built on them: design-to-pixel
 * scaling, the pictures on title buttons in their normal and hover states, per-game menu style
 * sheets, single font registration, the arrow fallback font, and how pages treat presses, hover
 * and window drags, including while a message box is open. initTestCase moves the working
 * directory into a temporary directory before it creates the shared GameManager, and every real
 * page is built on that manager. Drag tests open the main page through showMainPage at 100, 100
 * and compare the window position against that start. cleanupTestCase stops the worker threads the
 * pages started.
 */
#include "Await.h"
#include "FormKit.h"
#include "GameManager.h"
#include "MessageHost.h"
#include "PageBase.h"
#include "ProgramUpdater.h"
#include "WidgetInput.h"
#include "WorkerThreads.h"
#include "donate.h"
#include "mainw.h"
#include "msgBox.h"
#include "setting.h"

#include <QDir>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A page that watches four widgets: one for presses, one for hover, one
// drag surface, and one it reacts to in no way.
class WatchingPage : public PageBase, public MessageHost
{
public:
    WatchingPage()
    {
        // 400 x 200 leaves room for the four 90-pixel labels the loop lays out 100 pixels apart,
        // at x = 0, 100, 200 and 300.
        resize(400, 200);
        int x = 0;
        for (QLabel *label : {pressed, hovered, surface, other}) {
            label->setGeometry(x, 0, 90, 90);
            // All four labels, including the unwatched one, send their events through the page's
            // filter, so the "elsewhere" rows in pageFilter check that the filter ignores widgets
            // it was not told to watch.
            label->installEventFilter(this);
            x += 100;
        }
        // pageFilter compares how much this counter changes, not its absolute value.
        watchPress(pressed, [this] { ++presses; });
        // Hover changes are kept as an ordered list of "in" and "out" so a test can check both the
        // order and whether a change was held back.
        watchHover(hovered,
                   [this](bool entered) { hovers << (entered ? QStringLiteral("in") : QStringLiteral("out")); });
        // No callback is given, so a drag can only be seen as a change in the page's position.
        watchDrag(surface);
    }

    void onPageOpened(int) override {}
    QWidget *messageAnchor() const override { return other; }
    // Only opens a box. Its content is never checked.
    void openBox() { showMsg(0, 0, QString(), QString(), QString(), QString(), {}, {}); }

    // Default member initializers run before the constructor body, so these labels already exist
    // when the loop places them and installs the filter.
    QLabel *pressed = new QLabel(this);
    QLabel *hovered = new QLabel(this);
    QLabel *surface = new QLabel(this);
    QLabel *other = new QLabel(this);
    int presses = 0;
    QStringList hovers;

protected:
    // The page is both PageBase and MessageHost, so it serves as its own host.
    MessageHost *messageHost() override { return this; }
};

} // namespace

class tst_formkit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void designScale_data();
    void designScale();
    void titleButtonPictures_data();
    void titleButtonPictures();
    void menuStyle_data();
    void menuStyle();
    void fontRegisteredOnce();
    void arrowDrawnFromTheBundle();
    void dragMovesWindowWithLeftButtonOnly_data();
    void dragMovesWindowWithLeftButtonOnly();
    void dragOnlyOnDragSurfaces();
    void pressStillReachesButton();
    void openBoxFreezesPage();
    void pageFilter_data();
    void pageFilter();

private:
    // The main page of project `game` alone as a window at 100, 100.
    std::unique_ptr<mainw> showMainPage(qint8 game);

    // Becomes the working directory for the whole run, so files opened by relative path land here
    // and are removed together with the directory.
    QTemporaryDir m_dir;
    std::unique_ptr<GameManager> m_store;
};

void tst_formkit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // This must come before GameManager is created so that any relative paths it opens resolve
    // inside the temporary directory.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_store = std::make_unique<GameManager>();
}

void tst_formkit::cleanupTestCase()
{
    // The pages and the start-up window started their workers' threads.
    WorkerThreads::stopAll();
}

// Pixels are compared as exact integers, and the growth is not a single ratio: 5 stays 5 while 50
// becomes 59, and 800 becomes 959 but 801 becomes 961.
void tst_formkit::designScale_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("pixels");

    QTest::newRow("0") << 0.0 << 1.0 << 0;
    QTest::newRow("1") << 1.0 << 1.0 << 1;
    QTest::newRow("5") << 5.0 << 1.0 << 5;
    QTest::newRow("50") << 50.0 << 1.0 << 59;
    QTest::newRow("125") << 125.0 << 1.0 << 149;
    QTest::newRow("510") << 510.0 << 1.0 << 611;
    QTest::newRow("580") << 580.0 << 1.0 << 695;
    QTest::newRow("601") << 601.0 << 1.0 << 721;
    QTest::newRow("800") << 800.0 << 1.0 << 959;
    QTest::newRow("801") << 801.0 << 1.0 << 961;
    QTest::newRow("-50 mirrors 50") << -50.0 << 1.0 << -59;
    // The value goes through float first, so the input carries float rounding, as 130.3 would when
    // it arrives from a float.
    QTest::newRow("130.3") << double(130.3f) << 1.0 << 156;
    // The factors 0.9 and 1.1 scale the result. For example, 125 gives 149 at 1.0 but 134 at 0.9.
    QTest::newRow("125 pressed in") << 125.0 << 0.9 << 134;
    QTest::newRow("40 pressed in") << 40.0 << 0.9 << 43;
    QTest::newRow("131 enlarged") << 131.0 << 1.1 << 172;
    QTest::newRow("51 enlarged") << 51.0 << 1.1 << 67;
}

void tst_formkit::designScale()
{
    QFETCH(double, value);
    QFETCH(double, factor);
    QFETCH(int, pixels);
    QCOMPARE(FormKit::designScale(value, factor), pixels);
}

void tst_formkit::titleButtonPictures_data()
{
    // The main and shop pages name their title buttons context_0 to context_2 (settings, minimize,
    // close). The settings page has only two, so context_0 there is minimize. The start-up window
    // and the box use their own names.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("picture");

    const QString setting = QStringLiteral("setting");
    const QString minimize = QStringLiteral("minimize");
    const QString close = QStringLiteral("close");
    const QString title = QStringLiteral("context_%1");
    for (const QString &page : {QStringLiteral("main"), QStringLiteral("shop")}) {
        QTest::addRow("%s settings", qPrintable(page)) << page << title.arg(0) << setting;
        QTest::addRow("%s minimize", qPrintable(page)) << page << title.arg(1) << minimize;
        QTest::addRow("%s close", qPrintable(page)) << page << title.arg(2) << close;
    }
    QTest::newRow("settings minimize") << QStringLiteral("settings") << title.arg(0) << minimize;
    QTest::newRow("settings close") << QStringLiteral("settings") << title.arg(1) << close;
    QTest::newRow("start-up minimize") << QStringLiteral("start-up") << QStringLiteral("key_minimize") << minimize;
    QTest::newRow("start-up close") << QStringLiteral("start-up") << QStringLiteral("key_close") << close;
    QTest::newRow("message box close") << QStringLiteral("box") << QStringLiteral("close") << close;
}

// The picture a title button shows, and under the cursor its "_hover" twin.
void tst_formkit::titleButtonPictures()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, picture);

    // Every page built below with the shared manager sees game 0.
    m_store->game_id = 0;
    std::unique_ptr<QWidget> shown;
    if (window == QLatin1String("main")) {
        auto page = std::make_unique<mainw>(m_store.get());
        page->setupDesign(0);
        shown = std::move(page);
    } else if (window == QLatin1String("shop")) {
        shown = std::make_unique<donate>(m_store.get());
    } else if (window == QLatin1String("settings")) {
        auto page = std::make_unique<setting>(m_store.get());
        page->setupDesign(0);
        shown = std::move(page);
    } else if (window == QLatin1String("start-up")) {
        shown = std::make_unique<ProgramUpdater>();
    } else {
        auto box = std::make_unique<msgBox>();
        box->setContent(
            100, 50, 0, 0, 0, 1, QStringLiteral("Принять"), QString(), QStringLiteral("h"), QStringLiteral("s"), [] {},
            [] {}, {"line"});
        shown = std::move(box);
    }
    // A missing button fails only this row.
    auto *widget = child<QPushButton>(shown.get(), button);
    QVERIFY(widget);

    // The bundle's title picture that the button paints alone, over nothing,
    // each drawn to the button's size as a border image is, smoothly scaled
    // (the message box's is 16 x 16).
    const auto shownPicture = [widget] {
        // Both sides are drawn under the same conditions: a transparent ARGB image of the button's
        // size with smooth scaling. This lets the pixel-for-pixel comparison below succeed only on
        // an exact match.
        const auto draw = [widget](const std::function<void(QPainter &)> &paint) {
            QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            paint(painter);
            painter.end();
            return image;
        };
        // Only DrawChildren is passed, not DrawWindowBackground, so no background is painted under
        // the button's own picture.
        const QImage painted =
            draw([widget](QPainter &painter) { widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren); });
        // The first bundle picture whose scaled drawing equals the button's pixels wins. Plain
        // names are tried before their hover twins.
        for (const char *name : {"setting", "minimize", "close", "setting_hover", "minimize_hover", "close_hover"}) {
            const QImage picture(
                QStringLiteral(":/mainwindow/recource/mainwindow/img/%1.png").arg(QLatin1String(name)));
            if (draw([&](QPainter &painter) { painter.drawImage(QRect(QPoint(), widget->size()), picture); }) ==
                painted)
                return QString::fromLatin1(name);
        }
        // Not a picture name, so a button matching nothing shows up as a readable mismatch in
        // QCOMPARE.
        return QStringLiteral("none of them");
    };
    QCOMPARE(shownPicture(), picture);

    // The start-up window's event loop would start its version check, so it
    // is never shown here.
    if (window == QLatin1String("start-up"))
        return;
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    // From a point beside it: a move to where the cursor already is enters nothing.
    QTest::mouseMove(shown.get(), QPoint(1, 1));
    QTest::mouseMove(widget, widget->rect().center());
    // underMouse is set only once the enter event has been delivered, and this waits for that
    // before the picture is sampled again.
    AWAIT_VERIFY(widget->underMouse());
    QCOMPARE(shownPicture(), picture + QStringLiteral("_hover"));
}

void tst_formkit::menuStyle_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("selected");

    // Games 0 and 2 share this selection rule. 1 and 3 each have their own.
    const QString blue = QStringLiteral(
        "QMenu::item:selected {border-color: darkblue;background: rgba(53, 120, 191, 150);color:white;}");
    QTest::newRow("kestrel") << 0 << blue;
    QTest::newRow("brook") << 1
                           << QStringLiteral(
                                  "QMenu::item:selected {border-color: darkyellow;background: yellow;color:black;}");
    QTest::newRow("tundra") << 2 << blue;
    QTest::newRow("kzv") << 3
                         << QStringLiteral(
                                "QMenu::item:selected {border-color: darkblue;background: lightblue;color:black;}");
}

void tst_formkit::menuStyle()
{
    QFETCH(int, game);
    QFETCH(QString, selected);
    // The whole sheet is compared as one exact string: the fixed prefix with the font family, then
    // the game's selection rule, then the fixed suffix. Spacing and the embedded CSS comment must
    // match character for character.
    const QString expected =
        QStringLiteral("QMenu {background: black;color: white;border: 0px;padding: 0px;font-family: \"%1\";"
                       "font-size: 14px;}QMenu::item {padding: 2px 10px 2px 10px;border: 1px solid transparent; /* "
                       "reserve space for selection border */spacing: 10px;height: 19px;}")
            .arg(FormKit::fontFamily()) +
        selected +
        QStringLiteral("QMenu::separator {height: 2px;margin: 2px 5px 2px 4px;}QMenu::indicator {width: "
                       "10px;height: 13px;}");
    QCOMPARE(FormKit::menuStyle(game), expected);

    // Both pages with a drop-down menu use it.
    m_store->game_id = static_cast<qint8>(game);
    mainw page(m_store.get());
    page.setupDesign(static_cast<qint8>(game));
    // The first QMenu child found on each page must carry exactly the sheet menuStyle returns.
    QCOMPARE(page.findChild<QMenu *>()->styleSheet(), expected);
    setting settings(m_store.get());
    settings.setupDesign(static_cast<qint8>(game));
    QCOMPARE(settings.findChild<QMenu *>()->styleSheet(), expected);

    // Ids outside 0 to 3 on either side give an empty sheet.
    QVERIFY(FormKit::menuStyle(-1).isEmpty());
    QVERIFY(FormKit::menuStyle(4).isEmpty());
}

void tst_formkit::fontRegisteredOnce()
{
    const QString family = FormKit::fontFamily();
    QVERIFY(!family.isEmpty());
    // Registrations take the next free id: one taken in between would show as a gap.
    const QString file = QStringLiteral(":/font/recource/font/GothamPro.ttf");
    // Registering the file directly reveals the next free id. The three fontFamily calls in
    // between must not register it again, so the next id is before + 1.
    const int before = QFontDatabase::addApplicationFont(file);
    QVERIFY(before >= 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(FormKit::fontFamily(), family);
    const int after = QFontDatabase::addApplicationFont(file);
    QCOMPARE(after, before + 1);
    // Both test registrations are removed to leave the font database as fontFamily left it.
    QFontDatabase::removeApplicationFont(after);
    QFontDatabase::removeApplicationFont(before);
}

// The bundle's font has no arrows; its fallback in the bundle draws them on
// every system, whatever fonts the system has.
void tst_formkit::arrowDrawnFromTheBundle()
{
    QFont font(FormKit::fontFamily());
    font.setPixelSize(16);
    // The text mixes an arrow with Cyrillic letters, so the layout needs the main font and its
    // fallback.
    QTextLayout layout(QStringLiteral("← Назад"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        // Glyph index 0 is a font's missing-glyph mark, so no run may contain it.
        QVERIFY(!run.glyphIndexes().contains(0u));
        families << run.rawFont().familyName();
    }
    // On failure the message lists every family the runs used.
    QVERIFY2(families.contains(QStringLiteral("Kestrel Arrows")), qPrintable(families.join(QLatin1String(" | "))));
}

// game_id is set before construction and then matches the design that is applied. The caller waits
// for exposure where the test needs it.
std::unique_ptr<mainw> tst_formkit::showMainPage(qint8 game)
{
    m_store->game_id = game;
    auto page = std::make_unique<mainw>(m_store.get());
    page->setupDesign(game);
    page->move(100, 100);
    page->show();
    return page;
}

void tst_formkit::dragMovesWindowWithLeftButtonOnly_data()
{
    QTest::addColumn<int>("pressButton");
    QTest::addColumn<int>("heldButtons");
    QTest::addColumn<QPoint>("moved");

    // Only a press with the left button alone drags. Pressing at 50, 50 and moving to 70, 60 is an
    // offset of (20, 10), taking the window from 100, 100 to 120, 110.
    QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::LeftButton) << QPoint(120, 110);
    QTest::newRow("right") << int(Qt::RightButton) << int(Qt::RightButton) << QPoint(100, 100);
    QTest::newRow("left and right held") << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton)
                                         << QPoint(100, 100);
}

void tst_formkit::dragMovesWindowWithLeftButtonOnly()
{
    QFETCH(int, pressButton);
    QFETCH(int, heldButtons);
    QFETCH(QPoint, moved);

    auto page = showMainPage(0);
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // On the main page the label named "box" is a drag surface.
    auto *box = page->findChild<QLabel *>(QStringLiteral("box"));
    sendMouse(box, QEvent::MouseButtonPress, QPoint(50, 50), Qt::MouseButton(pressButton),
              Qt::MouseButtons(pressButton));
    // The move carries no button of its own. The held buttons decide whether it drags.
    sendMouse(box, QEvent::MouseMove, QPoint(70, 60), Qt::NoButton, Qt::MouseButtons(heldButtons));
    QCOMPARE(page->pos(), moved);
}

void tst_formkit::dragOnlyOnDragSurfaces()
{
    auto page = showMainPage(0);
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // The logo button is not a drag surface, so the same press and move leave the page at 100,
    // 100.
    auto *logo = page->findChild<QPushButton *>(QStringLiteral("logo"));
    sendMouse(logo, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(logo, QEvent::MouseMove, QPoint(25, 25), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(page->pos(), QPoint(100, 100));

    // The settings page drags on its background too.
    setting settings(m_store.get());
    settings.setupDesign(0);
    settings.move(100, 100);
    settings.show();
    auto *background = settings.findChild<QLabel *>(QStringLiteral("box"));
    // Pressing at 300, 300 and moving to 290, 310 is an offset of (-10, 10), so the page goes from
    // 100, 100 to 90, 110.
    sendMouse(background, QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
    sendMouse(background, QEvent::MouseMove, QPoint(290, 310), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(settings.pos(), QPoint(90, 110));
}

void tst_formkit::pressStillReachesButton()
{
    auto page = showMainPage(0);
    QSignalSpy settingsWanted(page.get(), &mainw::usetting);
    QSignalSpy closeWanted(page.get(), &mainw::uclose);
    auto *settingsButton = page->findChild<QPushButton *>(QStringLiteral("context_0"));
    // These geometries follow from designScale, with 19 x 19 buttons 48 pixels apart.
    QCOMPARE(settingsButton->geometry(), QRect(695, 108, 19, 19));
    QCOMPARE(page->findChild<QPushButton *>(QStringLiteral("context_2"))->geometry(), QRect(743, 108, 19, 19));
    QTest::mousePress(settingsButton, Qt::LeftButton);
    // Exactly one emission: the page's handling of presses neither swallows nor repeats the
    // button's signal.
    QCOMPARE(settingsWanted.count(), 1);
    QTest::mousePress(page->findChild<QPushButton *>(QStringLiteral("context_2")), Qt::LeftButton);
    QCOMPARE(closeWanted.count(), 1);
}

void tst_formkit::openBoxFreezesPage()
{
    // Brook has no shop: pressing it opens the refusal box.
    auto page = showMainPage(1);
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QSignalSpy shopWanted(page.get(), &mainw::openshop);
    auto *shop = page->findChild<QLabel *>(QStringLiteral("navigation_3"));
    // With game 1 the shop label opens a box instead of emitting openshop.
    leftPress(shop);
    msgBox *box = page->openMessageBox();
    QVERIFY(box);
    QCOMPARE(shopWanted.count(), 0);

    page->activateWindow();
    auto *background = page->findChild<QLabel *>(QStringLiteral("box"));
    // While the box is open, a drag on the page's surface must leave it at 100, 100.
    sendMouse(background, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
    sendMouse(background, QEvent::MouseMove, QPoint(90, 90), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(page->pos(), QPoint(100, 100));
    // Activating the page is not enough. The box must become active again.
    AWAIT_VERIFY(box->isActiveWindow());
    leftPress(shop);
    // A second press while the box is open yields the same box, not a new one, and still no
    // openshop.
    QCOMPARE(page->openMessageBox(), box);
    QCOMPARE(shopWanted.count(), 0);
}

// Each row names a widget, an event and whether a box is open. Hover changes made while a box is
// open are held back and appear only after dismissal, hence the two hover columns.
void tst_formkit::pageFilter_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("boxOpen");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("hovers");      // while the box is open, if one is
    QTest::addColumn<QStringList>("hoversAfter"); // once it closed
    QTest::addColumn<QPoint>("moved");

    const QStringList none;
    const QStringList in{QStringLiteral("in")};
    const QStringList out{QStringLiteral("out")};
    const QPoint still(100, 100);
    QTest::newRow("press") << "pressed"
                           << "press" << false << 1 << none << none << still;
    QTest::newRow("press, box open") << "pressed"
                                     << "press" << true << 0 << none << none << still;
    QTest::newRow("press elsewhere") << "other"
                                     << "press" << false << 0 << none << none << still;
    QTest::newRow("right press") << "pressed"
                                 << "right" << false << 0 << none << none << still;
    QTest::newRow("enter") << "hovered"
                           << "enter" << false << 0 << in << in << still;
    QTest::newRow("leave") << "hovered"
                           << "leave" << false << 0 << out << out << still;
    QTest::newRow("enter, box open: waits") << "hovered"
                                            << "enter" << true << 0 << none << in << still;
    QTest::newRow("leave, box open: waits") << "hovered"
                                            << "leave" << true << 0 << none << out << still;
    QTest::newRow("enter elsewhere") << "pressed"
                                     << "enter" << false << 0 << none << none << still;
    // Pressing at 5, 5 and moving to 15, 25 is an offset of (10, 20), so the page ends at 110,
    // 120.
    QTest::newRow("drag") << "surface"
                          << "move" << false << 0 << none << none << QPoint(110, 120);
    QTest::newRow("drag, box open") << "surface"
                                    << "move" << true << 0 << none << none << still;
    QTest::newRow("drag elsewhere") << "other"
                                    << "move" << false << 0 << none << none << still;
    // The drag surface is not watched for presses, so a press there counts nothing.
    QTest::newRow("press on the surface") << "surface"
                                          << "press" << false << 0 << none << none << still;
}

void tst_formkit::pageFilter()
{
    QFETCH(QString, widget);
    QFETCH(QString, event);
    QFETCH(bool, boxOpen);
    QFETCH(int, presses);
    QFETCH(QStringList, hovers);
    QFETCH(QStringList, hoversAfter);
    QFETCH(QPoint, moved);

    WatchingPage page;
    page.move(100, 100);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QHash<QString, QLabel *> widgets{{QStringLiteral("pressed"), page.pressed},
                                           {QStringLiteral("hovered"), page.hovered},
                                           {QStringLiteral("surface"), page.surface},
                                           {QStringLiteral("other"), page.other}};
    QLabel *target = widgets.value(widget);
    // Move rows start the drag before any box opens, so "drag, box open" checks that an open box
    // stops a drag that is already under way.
    if (event == QLatin1String("move"))
        sendMouse(target, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    // Taken after the drag's starting press so only the event under test is counted.
    const int pressesBefore = page.presses;
    if (boxOpen) {
        page.openBox();
        // Confirms the box actually opened before the event is sent.
        QVERIFY(page.openMessageBox());
    }

    if (event == QLatin1String("press"))
        leftPress(target);
    else if (event == QLatin1String("right"))
        sendMouse(target, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    else if (event == QLatin1String("enter"))
        sendEnter(target);
    else if (event == QLatin1String("leave"))
        sendLeave(target);
    else
        sendMouse(target, QEvent::MouseMove, QPoint(15, 25), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(page.presses - pressesBefore, presses);
    QCOMPARE(page.hovers, hovers);
    QCOMPARE(page.pos(), moved);

    // In rows without a box, hoversAfter equals hovers, so dismissing must change nothing there.
    page.dismissMessage();
    QCOMPARE(page.hovers, hoversAfter);
}

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_formkit)
#include "tst_formkit.moc"
