/*
 * Qt Test suite that drives the donate page against a local content server. initTestCase starts
 * the server and makes a temporary folder the working directory. It then creates the shared
 * GameManager and URL recorder, and publishes a shop document with pictures for two projects.
 * Before each test, init resets the configuration and empties the recorder; cleanup destroys the
 * page and restores the native style, so no state passes between rows. Each test opens a fresh
 * page through openPage, feeds it shop data, bonus factors or clicks, and checks label text,
 * geometry and the URLs the recorder captured. fetchShop asks the FactorThread worker for a
 * project's shop and waits for the answer.
 */
#include "ContentServer.h"
#include "FactorThread.h"
#include "FormKit.h"
#include "GameManager.h"
#include "HostSettings.h"
#include "PageSupport.h"
#include "Patience.h"
#include "PictureBombs.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "WidgetInput.h"
#include "WidgetStyles.h"
#include "WorkerThreads.h"
#include "donate.h"
#include "msgBox.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// Draws a filled circle with a white outline on a 170x120 transparent canvas and returns it
// PNG-encoded; packagesFromServer expects the shown pixmap at 85x60, half these sizes.
QByteArray pngOf(const QColor &colour)
{
    // ARGB32 keeps the alpha channel, so the transparent background survives into the PNG.
    QImage image(170, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QRect(35, 10, 100, 100));
    // Painting is finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One shop entry as the served document lists it; serve turns each field into the JSON key of the
// same name, with colour becoming the picture.
struct Package
{
    const char *name;
    int sum;
    int economy;
    int price;
    // Only the exact string "cash" makes a cash card: the "Cash" package in the kestrel list shows
    // as a non-cash one.
    const char *type;
    QColor colour;
};

} // namespace

class tst_donate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formAndDesign();
    void packagesFromServer_data();
    void packagesFromServer();
    void partialRecord();
    void oversizedPictureLeftOut();
    void sumField_data();
    void sumField();
    void bonusPreview();
    void paymentUrls_data();
    void paymentUrls();
    void nicknameStaysOneValue_data();
    void nicknameStaysOneValue();
    void refusals_data();
    void refusals();
    void navigationLinks();
    void hoverGeometry();
    void noFocusFrames_data();
    void noFocusFrames();

private:
    // The page of project `game` alone as a window, as the main window shows it.
    void openPage(qint8 game);
    // Asks the worker for one project's shop and blocks until it answers or patience runs out.
    ShopInfo fetchShop(qint8 game);
    // The label that shows the player's nickname, or nullptr when the page does not hold exactly
    // two "nick" labels.
    QLabel *nickValue() const;
    QString text(const QString &name) const { return child<QLabel>(m_page.get(), name)->text(); }
    QLineEdit *sumInput() const { return child<QLineEdit>(m_page.get(), QStringLiteral("sum_input")); }
    QPushButton *button(const QString &name) const { return child<QPushButton>(m_page.get(), name); }

    // Serves the shop documents and pictures, and supplies the base addresses that payment and
    // navigation URLs are compared against.
    ContentServer m_server;
    // Becomes the current directory, so relative paths used during the run resolve inside this
    // throwaway folder.
    QTemporaryDir m_dir;
    std::unique_ptr<GameManager> m_store;
    std::unique_ptr<donate> m_page;
    // Collects the URLs the page asks to open; take() returns them and empties the list, which is
    // why every check calls it once per press.
    std::unique_ptr<UrlRecorder> m_urls;
    // Worker owned by WorkerThreads, not by the test; cleanupTestCase stops it through stopAll.
    FactorThread *m_factor = nullptr;
};

void tst_donate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.useSettings();
    // The working directory is switched before the GameManager is created.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_store = std::make_unique<GameManager>();
    m_urls = std::make_unique<UrlRecorder>();
    WidgetStyles::native();

    const QString content = QStringLiteral("content");
    // For each package, uploads its picture as /desktop/shop/<project>/<k>.png and adds an entry
    // "p<k>" pointing at it; for example, the second kestrel package becomes key "p1" with image
    // .../kestrel/1.png. The whole object is then uploaded as info.json. A failing QVERIFY here
    // returns only from the lambda, but the failure is still recorded.
    const auto serve = [&](const char *project, const QList<Package> &packages) {
        QJsonObject document;
        int k = 0;
        for (const Package &p : packages) {
            const QString picture = QStringLiteral("/desktop/shop/%1/%2.png").arg(QLatin1String(project)).arg(k);
            QVERIFY(m_server.putFile(content, picture, pngOf(p.colour)));
            document.insert(QStringLiteral("p%1").arg(k++),
                            QJsonObject{{QStringLiteral("name"), QString::fromUtf8(p.name)},
                                        {QStringLiteral("sum"), p.sum},
                                        {QStringLiteral("economy"), p.economy},
                                        {QStringLiteral("price"), p.price},
                                        {QStringLiteral("type"), QLatin1String(p.type)},
                                        {QStringLiteral("image"),
                                         m_server.url(content, ContentServer::Scheme::Http, picture).toString()}});
        }
        QVERIFY(m_server.putFile(content, QStringLiteral("/desktop/shop/%1/info.json").arg(QLatin1String(project)),
                                 QJsonDocument(document).toJson()));
    };
    // The kestrel list holds markup in a name to check plain-text display, and a "Cash" type to
    // check the exact type match.
    serve("kestrel", {{"Стартовый", 1500, 0, 99, "cash", QColor(230, 160, 40)},
                      {"Бизнес", 1500000, 1000, 1499, "cash", QColor(60, 170, 90)},
                      {"VIP <b>Gold</b>", 0, 0, 299, "vip", QColor(220, 190, 40)},
                      {"Большой", 50000, 5000, 499, "Cash", QColor(70, 120, 220)},
                      {"Дом", 0, 0, 2500, "house", QColor(170, 70, 200)},
                      {"Машина", 0, 0, 12000, "car", QColor(200, 60, 60)}});
    serve("tundra", {{"Снежок", 3000, 300, 150, "cash", QColor(120, 200, 240)},
                     {"Метель", 30000, 0, 900, "cash", QColor(80, 140, 220)},
                     {"Северный VIP", 0, 0, 450, "vip", QColor(200, 230, 250)},
                     {"Сани", 0, 0, 700, "car", QColor(150, 150, 160)},
                     {"Избушка", 0, 0, 5000, "house", QColor(140, 100, 60)},
                     {"Премия", 100000, 10000, 1990, "cash", QColor(240, 200, 80)}});
    m_factor = WorkerThreads::instance<FactorThread>();
}

// Each test starts from a default configuration, with no chosen server or account name left by an
// earlier row.
void tst_donate::init()
{
    m_store->m_config = GameManager::ConfigInfo();
    // Throws away any URLs left from the previous test.
    m_urls->take();
}

void tst_donate::cleanup()
{
    m_page.reset();
    QTest::qWait(20); // deferred deletion of a closed box
    // Restores the native style in case noFocusFrames switched it.
    QVERIFY(WidgetStyles::use(WidgetStyles::native()));
}

void tst_donate::cleanupTestCase()
{
    m_store.reset();
    WorkerThreads::stopAll();
}

void tst_donate::openPage(qint8 game)
{
    // game_id is set before the page is built, since the page receives the store.
    m_store->game_id = game;
    m_page = std::make_unique<donate>(m_store.get());
    FormKit::makeFrameless(m_page.get());
    // Every geometry the tests compare assumes this 961x721 window.
    m_page->resize(961, 721);
    m_page->move(60, 60);
    m_page->setupDesign(game);
    m_page->show();
    // Waiting for exposure makes geometry and the enter and leave events that follow act on a
    // real, shown window.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Tests that change the account name or server afterwards call onPageOpened again, as
    // nicknameStaysOneValue and refusals do.
    m_page->onPageOpened(0);
}

ShopInfo tst_donate::fetchShop(qint8 game)
{
    ShopInfo result;
    bool arrived = false;
    // The connection lives only as long as this object, so the lambda, which captures locals by
    // reference, cannot fire after the function returns.
    QObject context;
    connect(m_factor, &FactorThread::finished_shop, &context, [&](const ShopInfo &info, qint8 project) {
        // Answers for other projects are ignored.
        if (project == game) {
            result = info;
            arrived = true;
        }
    });
    // Queued so the request runs in the worker's own thread rather than the test's.
    QMetaObject::invokeMethod(m_factor, "toUpdateShop", Qt::QueuedConnection, Q_ARG(qint8, game));
    // On timeout the warning is logged and a default ShopInfo is returned, so the caller's
    // complete() check fails instead of hanging.
    if (!QTest::qWaitFor([&] { return arrived; }, patience::ms()))
        qWarning("no shop answer");
    return result;
}

QLabel *tst_donate::nickValue() const
{
    // Two labels are named "nick": the caption and, created later, the value.
    const QList<QLabel *> labels = m_page->findChildren<QLabel *>(QStringLiteral("nick"));
    return labels.size() == 2 ? labels.at(1) : nullptr;
}

void tst_donate::formAndDesign()
{
    // Project 0 is kestrel, as the object name and nickname checks show.
    openPage(0);
    QCOMPARE(m_page->objectName(), QStringLiteral("kestrel_donate"));
    QVERIFY(nickValue());
    QCOMPARE(nickValue()->geometry(), QRect(444, 420, 289, 37));
    QCOMPARE(nickValue()->text(), QStringLiteral("Test_Kestrel"));
    QCOMPARE(text(QStringLiteral("server_text")), QStringLiteral("Сервер:"));
    QCOMPARE(sumInput()->text(), QStringLiteral("0"));
    QCOMPARE(button(QStringLiteral("buy"))->text(), QStringLiteral("Купить KZ"));
    QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("box_5"))->geometry(), QRect(263, 399, 145, 205));
    QCOMPARE(button(QStringLiteral("button_4"))->geometry(), QRect(107, 556, 120, 36));
    QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("name_4"))->geometry(), QRect(95, 490, 145, 12));
    QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("gift_5"))->geometry(), QRect(263, 387, 145, 24));

    // The same page is reskinned for project 1: the buy button takes that project's currency and
    // picture.
    m_page->setupDesign(1);
    QCOMPARE(button(QStringLiteral("buy"))->text(), QStringLiteral("Купить BQ"));
    QCOMPARE(button(QStringLiteral("buy"))->styleSheet(),
             QStringLiteral("border-image: url(:/donate/recource/donate/img/donatelist/buy_brook.png); color: black;"));
    QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("main_box"))->geometry(), QRect(-48, -12, 961, 697));
    m_page->setupDesign(3);
    QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("navigation_active"))->styleSheet(),
             QStringLiteral("border-image: url(:/mainwindow/recource/mainwindow/img/2.progressbar_active.png);"));
    // With 7, main_box keeps the geometry the project 3 design gave it.
    m_page->setupDesign(7); // outside the projects: nothing changes
    QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("main_box"))->geometry(), QRect(-48, -24, 960, 709));

    // The server's name is shown as it is.
    m_page->setServerName(QStringLiteral("<i>Server</i> #1"));
    QCOMPARE(text(QStringLiteral("server")), QStringLiteral("<i>Server</i> #1"));
    // Plain text format makes the markup show literally instead of being rendered.
    QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("server"))->textFormat(), Qt::PlainText);
}

void tst_donate::packagesFromServer_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QStringList>("expected"); // per package: price, name, sum, format, gift, sum style

    // Worked example, second kestrel package: price 1499 shows as "1 499 руб.", sum 1500000 as "$
    // 1 500 000", and economy 1000 as the gift "[$ 1 000]"; economy 0 leaves the gift empty.
    // Non-cash cards show "Навсегда" with an empty format and a gold style.
    QTest::newRow("kestrel") << 0
                             << QStringList{
                                    "99 руб.|Стартовый|$ 1 500|Наличными||color: green;"_q,
                                    "1 499 руб.|Бизнес|$ 1 500 000|Наличными|[$ 1 000]|color: green;"_q,
                                    "299 руб.|VIP <b>Gold</b>|Навсегда|||color: gold;"_q,
                                    // Only "cash" exactly is a cash package.
                                    "499 руб.|Большой|Навсегда|||color: gold;"_q,
                                    "2 500 руб.|Дом|Навсегда|||color: gold;"_q,
                                    "12 000 руб.|Машина|Навсегда|||color: gold;"_q,
                                };
    QTest::newRow("tundra") << 2
                            << QStringList{
                                   "150 руб.|Снежок|$ 3 000|Наличными|[$ 300]|color: green;"_q,
                                   "900 руб.|Метель|$ 30 000|Наличными||color: green;"_q,
                                   "450 руб.|Северный VIP|Навсегда|||color: gold;"_q,
                                   "700 руб.|Сани|Навсегда|||color: gold;"_q,
                                   "5 000 руб.|Избушка|Навсегда|||color: gold;"_q,
                                   "1 990 руб.|Премия|$ 100 000|Наличными|[$ 10 000]|color: green;"_q,
                               };
}

void tst_donate::packagesFromServer()
{
    QFETCH(int, game);
    QFETCH(QStringList, expected);
    openPage(static_cast<qint8>(game));
    const ShopInfo info = fetchShop(static_cast<qint8>(game));
    // complete() confirms all six packages arrived before the page is filled.
    QVERIFY(info.complete());
    m_page->showShopInfo(info);
    m_page->setServerName(QStringLiteral("Server 01"));

    for (int k = 0; k < 6; ++k) {
        // The six values of a card are joined with "|" so that one comparison shows the whole card
        // on failure.
        const QString shown = QStringList{button(QStringLiteral("button_%1").arg(k))->text(),
                                          text(QStringLiteral("name_%1").arg(k)),
                                          text(QStringLiteral("sum_%1").arg(k)),
                                          text(QStringLiteral("format_%1").arg(k)),
                                          text(QStringLiteral("gift_%1").arg(k)),
                                          child<QLabel>(m_page.get(), QStringLiteral("sum_%1").arg(k))->styleSheet()}
                                  .join(QLatin1Char('|'));
        QCOMPARE(shown, expected.at(k));
        QCOMPARE(child<QLabel>(m_page.get(), QStringLiteral("name_%1").arg(k))->textFormat(), Qt::PlainText);
        const QPixmap picture =
            child<QLabel>(m_page.get(), QStringLiteral("image_%1").arg(k))->pixmap(Qt::ReturnByValue);
        QVERIFY(!picture.isNull());
        // The 170x120 picture appears at 85x60.
        QCOMPARE(picture.size(), QSize(85, 60));
    }
    QVERIFY(!saveScreenshot(m_page.get(), QStringLiteral("donate-%1").arg(game)).isEmpty());
    // The package names and the server and player names are the server's to size.
    QStringList skipped{QStringLiteral("server"), QStringLiteral("nick")};
    for (int k = 0; k < 6; ++k)
        skipped << QStringLiteral("name_%1").arg(k);
    // cutTexts lists labels whose text does not fit; apart from the skipped ones, none may be cut.
    QCOMPARE(cutTexts(m_page.get(), skipped), QStringList());
}

void tst_donate::partialRecord()
{
    openPage(0);
    // A full shop is shown first, so the partial record below must overwrite every old value.
    m_page->showShopInfo(fetchShop(0));
    ShopInfo info;
    // Only the first three packages are marked ready; 3 to 5 stay default.
    for (int k = 0; k < 3; ++k) {
        info.ready[k] = true;
        info.name[k] = QStringLiteral("P%1").arg(k);
        info.price[k] = QStringLiteral("10");
        info.type[k] = QStringLiteral("cash");
        info.sum[k] = QStringLiteral("5");
        info.economy[k] = QStringLiteral("0");
        // Card 0 gets bytes that are not a picture, cards 1 and 2 a real PNG.
        info.image[k] = k == 0 ? QByteArray("not a picture") : pngOf(Qt::red);
    }
    m_page->showShopInfo(info);
    // Every package is filled, the ones that did not arrive with empty values.
    for (int k = 3; k < 6; ++k) {
        // An empty price leaves only the currency suffix; an empty type is not "cash", so the sum
        // reads "Навсегда".
        QCOMPARE(button(QStringLiteral("button_%1").arg(k))->text(), QStringLiteral(" руб."));
        QCOMPARE(text(QStringLiteral("name_%1").arg(k)), QString());
        QCOMPARE(text(QStringLiteral("sum_%1").arg(k)), QStringLiteral("Навсегда"));
        QVERIFY(child<QLabel>(m_page.get(), QStringLiteral("image_%1").arg(k))->pixmap(Qt::ReturnByValue).isNull());
    }
    // Undecodable bytes leave the picture empty, and the rest of the card is still filled, as the
    // "$ 5" check shows.
    QVERIFY(child<QLabel>(m_page.get(), QStringLiteral("image_0"))->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!child<QLabel>(m_page.get(), QStringLiteral("image_1"))->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(text(QStringLiteral("sum_0")), QStringLiteral("$ 5"));
}

void tst_donate::oversizedPictureLeftOut()
{
    // Captures log output so the refusal message can be counted.
    LogCapture::install();
    LogCapture::clear();
    openPage(0);
    ShopInfo info = fetchShop(0);
    QVERIFY(info.complete());
    // 1.6 GB once decoded: the card shows as when its picture is missing.
    info.image[1] = pngDeclaring(QSize(20000, 20000));
    m_page->showShopInfo(info);
    QVERIFY(child<QLabel>(m_page.get(), QStringLiteral("image_1"))->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!child<QLabel>(m_page.get(), QStringLiteral("image_0"))->pixmap(Qt::ReturnByValue).isNull());
    // The refused picture does not stop the card's name and price from showing.
    QCOMPARE(text(QStringLiteral("name_1")), QStringLiteral("Бизнес"));
    QCOMPARE(button(QStringLiteral("button_1"))->text(), QStringLiteral("1 499 руб."));
    QCOMPARE(LogCapture::countStartingWith(QStringLiteral("[pictures] picture refused: declared 20000 x 20000")), 1);
}

void tst_donate::sumField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");

    // The field starts as "0" and the cursor is put at its end, so typing "5" must give "5", not
    // "05".
    QTest::newRow("zero replaced") << "5"_q
                                   << "5"_q;
    QTest::newRow("digits") << "1500"_q
                            << "1500"_q;
    // The field holds at most seven digits: the eighth keystroke is dropped.
    QTest::newRow("eighth digit refused") << "12345678"_q
                                          << "1234567"_q;
    QTest::newRow("letters refused") << "1a2"_q
                                     << "12"_q;
    QTest::newRow("above the limit while typed") << "9999999"_q
                                                 << "9999999"_q;
    // Two backspaces on "0" empty the field, and it shows "0" again.
    QTest::newRow("cleared") << "\b\b"_q
                             << "0"_q;
}

void tst_donate::sumField()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    openPage(0);
    QLineEdit *input = sumInput();
    input->setFocus();
    // The cursor goes to the end without selecting, so keystrokes append after the initial "0".
    input->end(false);
    // "\b" in the data stands for a Backspace key press; any other character is typed as is.
    for (const QChar c : typed) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(input, Qt::Key_Backspace);
        else
            QTest::keyClicks(input, QString(c));
    }
    QCOMPARE(input->text(), result);
    QCOMPARE(input->alignment(), Qt::AlignCenter);
}

void tst_donate::bonusPreview()
{
    openPage(0);
    // Project 0's chosen server is 5.
    m_store->m_config.last_serverid[0] = 5;
    ServerInfo info;
    info.factor.fill(1);
    info.factor[4] = 3; // server 5
    sumInput()->setText(QStringLiteral("1500"));
    // Before any factor arrives the preview multiplies by nothing and shows 0.
    QCOMPARE(text(QStringLiteral("sum_result")), QStringLiteral("*0 KZ"));
    m_page->showBonusFactor(info);
    // 1500 times the factor 3 of server 5 gives 4500, formatted with a space as "4 500".
    QCOMPARE(text(QStringLiteral("sum_result")), QStringLiteral("*4 500 KZ"));
    sumInput()->setText(QStringLiteral("1000000"));
    // Setting the text alone recomputes the preview: 1000000 times 3 gives "3 000 000".
    QCOMPARE(text(QStringLiteral("sum_result")), QStringLiteral("*3 000 000 KZ"));

    // No server chosen: no factor.
    m_store->m_config.last_serverid[0] = 0;
    m_page->showBonusFactor(info);
    QCOMPARE(text(QStringLiteral("sum_result")), QStringLiteral("*0 KZ"));

    // Switching to project 1 with server 1, whose factor is now 2: 1000 times 2 gives "2 000", in
    // BQ.
    m_store->game_id = 1;
    m_store->m_config.last_serverid[1] = 1;
    info.factor[0] = 2;
    sumInput()->setText(QStringLiteral("1000"));
    m_page->showBonusFactor(info);
    QCOMPARE(text(QStringLiteral("sum_result")), QStringLiteral("*2 000 BQ"));
}

void tst_donate::paymentUrls_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("press"); // a package button, or "buy" with the sum
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("expected");

    // Package buttons send packet_id and the buy button sends sum, each to its own script path per
    // project; a package's id need not be its index plus one, as kestrel's button_4 giving 8
    // shows.
    QTest::newRow("kestrel package 4") << 0 << 5 << "button_4"_q
                                       << ""_q
                                       << "/t/launcher_pay.php?username=Test_Kestrel&server_id=5&packet_id=8";
    QTest::newRow("kestrel package 0") << 0 << 17 << "button_0"_q
                                       << ""_q
                                       << "/t/launcher_pay.php?username=Test_Kestrel&server_id=17&packet_id=1";
    QTest::newRow("tundra package 5") << 2 << 3 << "button_5"_q
                                      << ""_q
                                      << "/t/launcher_pp.php?username=Test_Tundra&server_id=3&packet_id=6";
    QTest::newRow("kestrel sum") << 0 << 2 << "buy"_q
                                 << "700"_q
                                 << "/t/launcher_bay.php?username=Test_Kestrel&server_id=2&sum=700";
    QTest::newRow("tundra sum") << 2 << 3 << "buy"_q
                                << "2500"_q
                                << "/t/launcher_day.php?username=Test_Tundra&server_id=3&sum=2500";
    QTest::newRow("brook sum") << 1 << 1 << "buy"_q
                               << "9999999"_q
                               << "/t/launcher_t.php?username=Test_Brook&server_id=1&sum=9999999";
}

void tst_donate::paymentUrls()
{
    QFETCH(int, game);
    QFETCH(int, server);
    QFETCH(QString, press);
    QFETCH(QString, sum);
    QFETCH(QString, expected);
    openPage(static_cast<qint8>(game));
    // The server is set after the page opens, so the press must read it at that moment.
    m_store->m_config.last_serverid[game] = static_cast<qint8>(server);
    if (!sum.isEmpty())
        sumInput()->setText(sum);
    QTest::mousePress(button(press), Qt::LeftButton);
    QTest::mouseRelease(button(press), Qt::LeftButton);
    // answerBox returns the lines of an open message box and an empty list when none is open; here
    // no refusal may appear.
    QCOMPARE(answerBox(), QStringList());
    const QList<QUrl> urls = m_urls->take();
    QCOMPARE(urls.size(), 1); // one press, one page
    // Payment pages are expected under the HTTPS base of the "payment" service.
    QCOMPARE(urls.at(0).toString(), m_server.base(QStringLiteral("payment"), ContentServer::Scheme::Https) + expected);
}

void tst_donate::nicknameStaysOneValue_data()
{
    QTest::addColumn<QString>("nickname");
    // The name as the address carries it: a reader that takes "+" for a
    // blank, or "%2B" for "+", cannot tell the rows apart.
    QTest::addColumn<QString>("encoded");
    QTest::newRow("ampersand and equals") << "Evil&server_id=1"_q
                                          << "Evil%26server_id%3D1"_q;
    QTest::newRow("hash") << "Name#frag"_q
                          << "Name%23frag"_q;
    // "+" must become %2B and "%" %25, so the literal "%2F" in the name turns into %252F rather
    // than being taken as an encoded slash.
    QTest::newRow("plus and percent") << "a+b%2Fc%"_q
                                      << "a%2Bb%252Fc%25"_q;
    QTest::newRow("marker") << "%2%3"_q
                            << "%252%253"_q;
    // Non-Latin letters are percent-encoded as UTF-8 bytes, and the space as %20.
    QTest::newRow("non-latin") << "Игрок 1"_q
                               << "%D0%98%D0%B3%D1%80%D0%BE%D0%BA%201"_q;
}

void tst_donate::nicknameStaysOneValue()
{
    QFETCH(QString, nickname);
    QFETCH(QString, encoded);
    openPage(0);
    m_store->m_config.account_name[0] = nickname;
    m_store->m_config.last_serverid[0] = 5;
    // Reopening the page makes it take the nickname just written into the configuration.
    m_page->onPageOpened(0);
    // Both the package path and the sum path are checked with the same nickname.
    for (const char *press : {"button_2", "buy"}) {
        // A sum of 300 keeps the buy press from being refused.
        sumInput()->setText(QStringLiteral("300"));
        QTest::mousePress(button(QLatin1String(press)), Qt::LeftButton);
        const QList<QUrl> urls = m_urls->take();
        QCOMPARE(urls.size(), 1);
        const QUrlQuery query(urls.at(0));
        // Exactly three items prove the nickname did not split into extra parameters.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 3);
        QCOMPARE(query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), nickname);
        // The raw encoded text must match too, not only the decoded value.
        QVERIFY2(urls.at(0)
                     .toString(QUrl::FullyEncoded)
                     .contains(QStringLiteral("?username=") + encoded + QStringLiteral("&server_id=5&")),
                 qPrintable(urls.at(0).toString(QUrl::FullyEncoded)));
        QCOMPARE(query.queryItemValue(QStringLiteral("server_id")), QStringLiteral("5"));
        // An empty fragment shows a "#" in the name did not cut the address short.
        QVERIFY(urls.at(0).fragment().isEmpty());
    }
}

void tst_donate::refusals_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("sum");
    // Package rows expect two problem lines and buy rows three, since only a sum press adds the
    // sum line.
    QTest::addColumn<int>("lines");

    QTest::newRow("package without server") << "button_0"_q << 0 << "Test_Kestrel"_q
                                            << "0"_q << 2;
    QTest::newRow("package without nickname") << "button_3"_q << 4 << ""_q
                                              << "0"_q << 2;
    QTest::newRow("sum 0") << "buy"_q << 4 << "Test_Kestrel"_q
                           << "0"_q << 3;
    QTest::newRow("sum without server") << "buy"_q << 0 << "Test_Kestrel"_q
                                        << "100"_q << 3;
    QTest::newRow("sum without nickname") << "buy"_q << 4 << ""_q
                                          << "100"_q << 3;
}

void tst_donate::refusals()
{
    QFETCH(QString, press);
    QFETCH(int, server);
    QFETCH(QString, nickname);
    QFETCH(QString, sum);
    QFETCH(int, lines);
    openPage(0);
    m_store->m_config.account_name[0] = nickname;
    m_store->m_config.last_serverid[0] = static_cast<qint8>(server);
    m_page->onPageOpened(0);
    sumInput()->setText(sum);

    QTest::mousePress(button(press), Qt::LeftButton);
    // A second press while the box is open is dropped.
    QTest::mousePress(button(press), Qt::LeftButton);
    // The box lists every possible cause, not only the one that failed; the sum line appears only
    // for buy presses.
    QStringList expected{QStringLiteral("Ошибка при покупке!"), QStringLiteral("Возможные проблемы:"),
                         QStringLiteral("Не указано имя пользователя;")};
    if (lines == 3)
        expected << QStringLiteral("Указана не корректная сумма;");
    expected << QStringLiteral("Не выбран сервер;");
    QCOMPARE(answerBox(), expected);
    // The second press opened no second box.
    QCOMPARE(answerBox(), QStringList());
    // A refused press opens no address.
    QCOMPARE(m_urls->take(), QList<QUrl>());
}

void tst_donate::navigationLinks()
{
    struct Case
    {
        int game;
        int label;
        QString expected; // empty: nothing opens
    };
    // Each case opens a fresh page for its project; label 3 on kestrel opens nothing.
    const Case cases[] = {
        {0, 1, m_server.base(QStringLiteral("bonus"), ContentServer::Scheme::Http) + QStringLiteral("/r")},
        {0, 2, m_server.base(QStringLiteral("bonus"), ContentServer::Scheme::Http) + QStringLiteral("/rwe.php")},
        {1, 2, m_server.base(QStringLiteral("payment"), ContentServer::Scheme::Http) + QStringLiteral("/h.php")},
        {2, 1, m_server.base(QStringLiteral("tundra"), ContentServer::Scheme::Http)},
        {2, 2, m_server.base(QStringLiteral("bonus"), ContentServer::Scheme::Https) + QStringLiteral("/r")},
        {0, 3, QString()},
    };
    for (const Case &c : cases) {
        openPage(static_cast<qint8>(c.game));
        leftPress(child<QLabel>(m_page.get(), QStringLiteral("navigation_%1").arg(c.label)));
        const QList<QUrl> urls = m_urls->take();
        if (c.expected.isEmpty()) {
            QCOMPARE(urls, QList<QUrl>());
        } else {
            QCOMPARE(urls.size(), 1);
            // A trailing slash is stripped because the tundra case expects the bare base address.
            QCOMPARE(urls.at(0).toString(QUrl::StripTrailingSlash), c.expected);
        }
    }
    // navigation_0 emits openmain instead of opening an address; it is pressed on the page left by
    // the last case.
    QSignalSpy main(m_page.get(), &donate::openmain);
    leftPress(child<QLabel>(m_page.get(), QStringLiteral("navigation_0")));
    QCOMPARE(main.count(), 1);
}

void tst_donate::hoverGeometry()
{
    openPage(0);
    QPushButton *package = button(QStringLiteral("button_5"));
    sendEnter(package);
    // Hovering shrinks a 120x36 button to 108x32 and moves its left edge right by 8, keeping the
    // top; leaving restores it.
    QCOMPARE(package->geometry(), QRect(283, 556, 108, 32));
    sendLeave(package);
    QCOMPARE(package->geometry(), QRect(275, 556, 120, 36));
    QPushButton *buy = button(QStringLiteral("buy"));
    sendEnter(buy);
    QCOMPARE(buy->geometry(), QRect(620, 556, 108, 32));
    sendLeave(buy);
    QCOMPARE(buy->geometry(), QRect(612, 556, 120, 36));
}

void tst_donate::noFocusFrames_data()
{
    // Adds one row per available widget style in a "style" column.
    WidgetStyles::addRows();
}

void tst_donate::noFocusFrames()
{
    QFETCH(QString, style);
    // The style is switched before the page is built, so the page is created under it; cleanup
    // switches back.
    QVERIFY(WidgetStyles::use(style));
    openPage(0);
    QCOMPARE(WidgetStyles::focusFrames(m_page.get()), QStringList());
}

QTEST_MAIN(tst_donate)
#include "tst_donate.moc"
