/*
 * Qt Test suite for the game-selection page, where four overlapping project cards show a play
 * button and an online counter once one is hovered. init gives each test a fresh page with no
 * project chosen (game_id -1). Tests drive it with synthetic enter, leave and mouse events and
 * check which card shows its lit picture, where the controls sit, the selectGame signal, cursor
 * placement when the page is shown again, and window dragging. totalsFromServerAndChoice builds
 * the whole main window against ping documents on the local server and checks the totals and the
 * choice from end to end.
 */
#include "Await.h"
#include "ContentServer.h"
#include "GameManager.h"
#include "PageSupport.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "WidgetInput.h"
#include "WidgetStyles.h"
#include "WorkerThreads.h"
#include "currentwindow.h"
#include "gselect.h"

#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Object names of the cards, indexed by project number; the picture tables below use the same
// order.
const char *const cardNames[4] = {"background.kestrel", "background.brook", "background.tundra", "background.kzv"};

// Builds the exact style sheet string a card carries for a given picture, so styles compare as
// whole strings.
QString cardStyle(const char *picture)
{
    return QStringLiteral("border-image: url(:/gameselecter/recource/gameselecter/img/%1);")
        .arg(QLatin1String(picture));
}

const char *const offPictures[4] = {"bg_kz_off.png", "bg_brook_off.png", "bg_tundra_off.png", "bg_kzv_off.png"};
const char *const onPictures[4] = {"bg_kz_on.png", "bg_brook_on.png", "bg_tundra_on.png", "bg_kzv_on.png"};

} // namespace

class tst_gselect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void freshPage();
    void hoverPlacesControls_data();
    void hoverPlacesControls();
    void hoverMovesBetweenCards();
    void overlappingCards();
    void totalsReachCounter();
    void playButton();
    void returnPutsCursorOnChosenCard();
    void dragSurfaces();
    void totalsFromServerAndChoice();
    void noFocusFrames_data();
    void noFocusFrames();

private:
    QLabel *card(int i) const { return child<QLabel>(m_page.get(), QLatin1String(cardNames[i])); }
    QPushButton *play() const { return child<QPushButton>(m_page.get(), QStringLiteral("play_button")); }
    QLabel *icon() const { return child<QLabel>(m_page.get(), QStringLiteral("icon_online")); }
    QLabel *counter() const { return child<QLabel>(m_page.get(), QStringLiteral("value_online")); }
    // Which cards show their lit picture.
    QList<int> litCards() const;

    ContentServer m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<GameManager> m_store;
    std::unique_ptr<gselect> m_page;
};

void tst_gselect::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // selectGame carries int8_t, and the type is registered under that name so QSignalSpy can
    // record the argument.
    qRegisterMetaType<signed char>("int8_t");
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.useSettings();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_store = std::make_unique<GameManager>();
    WidgetStyles::native();
}

void tst_gselect::init()
{
    // -1 means no project is chosen.
    m_store->game_id = -1;
    m_page = std::make_unique<gselect>(m_store.get());
    m_page->resize(1200, 709);
    m_page->move(100, 100);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void tst_gselect::cleanup()
{
    m_page.reset();
    QVERIFY(WidgetStyles::use(WidgetStyles::native()));
}

void tst_gselect::cleanupTestCase()
{
    m_store.reset();
    WorkerThreads::stopAll();
}

// Returns the indices of lit cards; a card showing neither picture appears as -100 minus its
// index, so an unknown style on card 2 yields -102 and fails every comparison.
QList<int> tst_gselect::litCards() const
{
    QList<int> lit;
    for (int i = 0; i < 4; ++i) {
        const QString style = card(i)->styleSheet();
        if (style == cardStyle(onPictures[i]))
            lit << i;
        else if (style != cardStyle(offPictures[i]))
            lit << -100 - i; // neither look: a fault
    }
    return lit;
}

void tst_gselect::freshPage()
{
    QCOMPARE(m_page->objectName(), QStringLiteral("kestrel_gselect"));
    // Cards are placed and sized individually; their overlaps are checked in overlappingCards.
    const QRect rects[4] = {{24, 46, 320, 685}, {459, 18, 385, 744}, {212, 33, 373, 714}, {711, 6, 324, 774}};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(card(i));
        QCOMPARE(card(i)->geometry(), rects[i]);
        // The centre of every card lies on no other card.
        const QPoint centre = card(i)->geometry().center();
        QCOMPARE(m_page->childAt(centre), card(i));
    }
    QCOMPARE(litCards(), QList<int>());
    QVERIFY(play()->isHidden());
    QVERIFY(icon()->isHidden());
    QVERIFY(counter()->isHidden());
    QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("text_select_game"))->geometry(), QRect(444, 48, 205, 61));

    // Before any hover the play button cannot choose anything.
    QSignalSpy chosen(m_page.get(), &gselect::selectGame);
    // Emitting pressed directly skips hover, which is what a fresh page would need to pick a card.
    emit play()->pressed();
    QCOMPARE(chosen.count(), 0);
    QVERIFY(!saveScreenshot(m_page.get(), QStringLiteral("gselect-fresh")).isEmpty());
    QCOMPARE(cutTexts(m_page.get()), QStringList());
}

void tst_gselect::hoverPlacesControls_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<QRect>("playRect");
    QTest::addColumn<QRect>("playHovered");
    QTest::addColumn<QPoint>("iconPos");
    QTest::addColumn<QPoint>("counterPos");

    // The icon sits at the play button's left edge on y 671 and the counter 20 px to its right;
    // hovered, the play button moves right by 8 and shrinks from 149x47 to 134x43.
    QTest::newRow("kestrel") << 0 << QRect(59, 611, 149, 47) << QRect(67, 611, 134, 43) << QPoint(59, 671)
                             << QPoint(79, 671);
    QTest::newRow("brook") << 1 << QRect(551, 611, 149, 47) << QRect(559, 611, 134, 43) << QPoint(551, 671)
                           << QPoint(571, 671);
    QTest::newRow("tundra") << 2 << QRect(287, 611, 149, 47) << QRect(295, 611, 134, 43) << QPoint(287, 671)
                            << QPoint(307, 671);
    QTest::newRow("gta v") << 3 << QRect(809, 611, 149, 47) << QRect(817, 611, 134, 43) << QPoint(809, 671)
                           << QPoint(829, 671);
}

void tst_gselect::hoverPlacesControls()
{
    QFETCH(int, card);
    QFETCH(QRect, playRect);
    QFETCH(QRect, playHovered);
    QFETCH(QPoint, iconPos);
    QFETCH(QPoint, counterPos);

    sendEnter(this->card(card));
    QCOMPARE(litCards(), QList<int>{card});
    QVERIFY(play()->isVisible());
    QCOMPARE(play()->geometry(), playRect);
    QCOMPARE(icon()->geometry(), QRect(iconPos, QSize(18, 18)));
    QCOMPARE(counter()->geometry(), QRect(counterPos, QSize(109, 25)));
    QVERIFY(icon()->isVisible() && counter()->isVisible());
    // Without totals the counter reads "0/0".
    QCOMPARE(counter()->text(), QStringLiteral("0/0"));
    // Controls lie above the cards.
    QCOMPARE(m_page->childAt(playRect.center()), play());

    sendEnter(play());
    QCOMPARE(play()->geometry(), playHovered);
    sendLeave(play());
    QCOMPARE(play()->geometry(), playRect);
}

void tst_gselect::hoverMovesBetweenCards()
{
    sendEnter(card(0));
    // Leaving a card keeps it lit; only entering another card moves the light.
    sendLeave(card(0));
    QCOMPARE(litCards(), QList<int>{0});
    sendEnter(card(2));
    QCOMPARE(litCards(), QList<int>{2});
    // Leaving for the empty background keeps the last card lit.
    sendEnter(card(3));
    sendLeave(card(3));
    QCOMPARE(litCards(), QList<int>{3});
    // The play button stays under the last lit card.
    QCOMPARE(play()->geometry(), QRect(809, 611, 149, 47));
    QVERIFY(play()->isVisible());
}

// Brook lies lowest, then Tundra, Kestrel, and the GTA V card on top.
void tst_gselect::overlappingCards()
{
    // Card indices ordered from the lowest to the topmost.
    const int bottomToTop[] = {1, 2, 0, 3};
    int overlaps = 0;
    for (int lower = 0; lower < 4; ++lower) {
        for (int upper = lower + 1; upper < 4; ++upper) {
            const QRect shared = card(bottomToTop[lower])->geometry().intersected(card(bottomToTop[upper])->geometry());
            if (shared.isEmpty())
                continue;
            ++overlaps;
            // At the centre of a shared area, the card higher in the order must be the one hit.
            QCOMPARE(m_page->childAt(shared.center()), card(bottomToTop[upper]));
        }
    }
    // From the rectangles, only kestrel and tundra, tundra and brook, and brook and GTA V overlap:
    // three pairs.
    QCOMPARE(overlaps, 3);
}

void tst_gselect::totalsReachCounter()
{
    ProjectInfo info;
    info.online = {120, 45, 300, 7};
    info.maxplayers = {1000, 500, 2000, 100};
    // Before any hover the totals are only kept.
    m_page->showOnline(info);
    QVERIFY(counter()->isHidden());
    sendEnter(card(1));
    // Hovering brook (index 1) shows its kept totals, 45 of 500.
    QCOMPARE(counter()->text(), QStringLiteral("45/500"));

    info.online[1] = 46;
    info.online[0] = 1;
    // New totals refresh the counter of the hovered card at once.
    m_page->showOnline(info);
    QCOMPARE(counter()->text(), QStringLiteral("46/500"));
    sendEnter(card(0));
    QCOMPARE(counter()->text(), QStringLiteral("1/1000"));
    QVERIFY(!saveScreenshot(m_page.get(), QStringLiteral("gselect-hovered")).isEmpty());
    QCOMPARE(cutTexts(m_page.get()), QStringList());
}

void tst_gselect::playButton()
{
    QSignalSpy chosen(m_page.get(), &gselect::selectGame);
    sendEnter(card(2));
    // The play button is hovered first, so the press lands on its hovered geometry; (5, 5) lies
    // inside it.
    sendEnter(play());
    QTest::mousePress(play(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(play(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(chosen.count(), 1);
    // The emitted value is the index of the lit card.
    QCOMPARE(chosen.at(0).at(0).value<int8_t>(), int8_t(2));
}

void tst_gselect::returnPutsCursorOnChosenCard()
{
    // Before any hover the cursor stays, even with a project chosen.
    m_store->game_id = 1;
    QCursor::setPos(5, 5);
    // Argument 1 is this page, as the "another page" case below shows.
    m_page->onPageOpened(1);
    QCOMPARE(QCursor::pos(), QPoint(5, 5));

    sendEnter(card(3));
    sendEnter(play());
    m_store->game_id = 0;
    m_page->onPageOpened(2); // another page: nothing
    QCOMPARE(QCursor::pos(), QPoint(5, 5));
    // The play button keeps its hovered, shrunken geometry until the page is shown again.
    QCOMPARE(play()->geometry(), QRect(817, 611, 134, 43));

    m_page->onPageOpened(1);
    QCOMPARE(play()->geometry(), QRect(809, 611, 149, 47));
    QCOMPARE(QCursor::pos(), card(0)->mapToGlobal(QPoint(160, 342)));
    // Each cursor target is half the card's size, rounded down: card 0 is 320x685, so (160, 342);
    // brook is 385x744, so (192, 372).
    const QPoint centres[4] = {{160, 342}, {192, 372}, {186, 357}, {162, 387}};
    for (int game = 1; game < 4; ++game) {
        m_store->game_id = static_cast<qint8>(game);
        m_page->onPageOpened(1);
        QCOMPARE(QCursor::pos(), card(game)->mapToGlobal(centres[game]));
    }
}

void tst_gselect::dragSurfaces()
{
    const QPoint start = m_page->pos();
    struct Case
    {
        const char *widget;
        Qt::MouseButtons held;
        bool moves;
    };
    // Left-dragging a card or the title moves the window; a right or combined button held during
    // the move, or a drag starting on the play button, does not.
    const Case cases[] = {
        {"background.tundra", Qt::LeftButton, true},    {"text_select_game", Qt::LeftButton, true},
        {"background.kestrel", Qt::RightButton, false}, {"background.brook", Qt::LeftButton | Qt::RightButton, false},
        {"play_button", Qt::LeftButton, false},
    };
    sendEnter(card(0)); // shows the play button
    for (const Case &c : cases) {
        // Each case starts from the same position so the offset check is absolute.
        m_page->move(start);
        auto *widget = child<QWidget>(m_page.get(), QLatin1String(c.widget));
        QVERIFY(widget);
        sendMouse(widget, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
        sendMouse(widget, QEvent::MouseMove, QPoint(40, 25), Qt::NoButton, c.held);
        // A move from (10, 10) to (40, 25) must shift the window by exactly (30, 15).
        QVERIFY2((m_page->pos() == start + QPoint(30, 15)) == c.moves, c.widget);
        sendMouse(widget, QEvent::MouseButtonRelease, QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
    }
}

void tst_gselect::totalsFromServerAndChoice()
{
    // The fixture's page is dropped so findChild below finds only the window's own page.
    m_page.reset();
    const QByteArray documents[4] = {
        R"({"query":[{"name":"A","online":10,"maxplayers":100},{"name":"B","online":5,"maxplayers":50}]})",
        R"({"query":[{"name":"A","online":33,"maxplayers":300}]})",
        R"({"query":[{"name":"A","online":7,"maxplayers":70},{"name":"B","online":8,"maxplayers":80}]})",
        R"({"query":[{"name":"A","online":1,"maxplayers":1000}]})"};
    // Ping folder per project, in card order.
    const char *const folders[4] = {"Kes", "Brk", "Tu", "Kev-gta5"};
    for (int i = 0; i < 4; ++i)
        QVERIFY(m_server.putFile(QStringLiteral("content"),
                                 QStringLiteral("/desktop/ping/%1/ping.json").arg(QLatin1String(folders[i])),
                                 documents[i]));
    {
        // game_id -1 is written to this ini in the working directory before the window exists, and
        // the stack index 1 check below confirms the window then starts on the selection page.
        QSettings ini(m_dir.filePath(QStringLiteral("QQ6zIxDCb5E5hLZRXZ9N7.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("program/game_id"), -1);
    }
    auto window = std::make_unique<currentwindow>();
    window->move(40, 30);
    window->show();
    auto *stack = window->findChild<QStackedWidget *>();
    QCOMPARE(stack->currentIndex(), 1);
    auto *page = window->findChild<gselect *>();
    auto *brook = child<QLabel>(page, QStringLiteral("background.brook"));
    auto *value = child<QLabel>(page, QStringLiteral("value_online"));
    sendEnter(brook);
    // Totals arrive asynchronously, so the first value is awaited.
    AWAIT_COMPARE(value->text(), QStringLiteral("33/300"));
    sendEnter(child<QLabel>(page, QStringLiteral("background.tundra")));
    // Tundra sums its two servers: 7 + 8 = 15 online of 70 + 80 = 150.
    QCOMPARE(value->text(), QStringLiteral("15/150"));
    QVERIFY(!saveScreenshot(window.get(), QStringLiteral("gselect-window")).isEmpty());
    QCOMPARE(cutTexts(window.get()), QStringList());

    // Pressing play while tundra is lit chooses project 2 and moves the stack to page 2.
    QTest::mousePress(child<QPushButton>(page, QStringLiteral("play_button")), Qt::LeftButton);
    QCOMPARE(window->gameManager()->game_id, qint8(2));
    QCOMPARE(stack->currentIndex(), 2);
    window->close();
    // Pending events after closing get time to run before the window is destroyed.
    QTest::qWait(200);
}

void tst_gselect::noFocusFrames_data()
{
    WidgetStyles::addRows();
}

void tst_gselect::noFocusFrames()
{
    QFETCH(QString, style);
    QVERIFY(WidgetStyles::use(style));
    // Hovering first makes the play button visible, so it is included in the focus check.
    sendEnter(card(0));
    QVERIFY(play()->isVisible());
    QCOMPARE(WidgetStyles::focusFrames(m_page.get()), QStringList());
}

QTEST_MAIN(tst_gselect)
#include "tst_gselect.moc"
