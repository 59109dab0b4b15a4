/*
 * Drives the launcher's main page (mainw) against a local ContentServer that serves news lists,
 * pictures and link targets, with a UrlRecorder catching every link the page opens. Each test
 * calls open(), which makes a fresh GameManager and page. cleanup() destroys both, deletes the
 * settings file, closes any leftover message box and empties the recorder, so every test starts
 * from the same defaults. initTestCase() must run first: it starts the server, moves into a
 * temporary folder and puts the news of all four projects. News and progress reach the page
 * through the worker singletons' signals, emitted directly.
 */
#include "Await.h"
#include "ContentServer.h"
#include "FormKit.h"
#include "MainPageSupport.h"
#include "PictureBombs.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "WidgetStyles.h"

#include "NewsThread.h"
#include "UpdateService.h"
#include "WorkerThreads.h"

#include <QBuffer>
#include <QIconEngine>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolTip>

namespace {

// Host name under which news files and pictures are put on the server.
const QString content = QStringLiteral("content");

// A 320 x 240 JPEG made in memory: the colour with a darker ellipse on it, so each news item has a
// picture of its own.
QByteArray jpeg(const QColor &colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setBrush(colour.darker(160));
    painter.drawEllipse(60, 40, 200, 160);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// The letters a to z, repeated up to the length: longText(28) is a to z, then "ab".
QString longText(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(QLatin1Char('a' + i % 26));
    return text;
}

// An icon that notes the size it is drawn at.
class DrawnSize : public QIconEngine
{
public:
    // Writes into a QSize the test owns, which must outlive the icon and its clones.
    explicit DrawnSize(QSize *drawn) : m_drawn(drawn) {}
    // Draws nothing; it keeps only the size of the rectangle it is asked to fill.
    void paint(QPainter *, const QRect &rect, QIcon::Mode, QIcon::State) override { *m_drawn = rect.size(); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        return pixmap;
    }
    // A clone reports into the same QSize, so the size is seen whichever copy the list draws.
    QIconEngine *clone() const override { return new DrawnSize(m_drawn); }

private:
    QSize *m_drawn;
};

// The ways the Play menu is closed in playAfterMenuCloses, passed through the test data as int.
enum class MenuClose
{
    // Escape, with the pointer still on the Play button.
    EscapeOnButton,
    // As the Windows platform reports it when the click's release reaches the
    // open menu: the main window told the pointer left it, and the next move
    // told as the window's Enter.
    EscapeOnButtonWindowLeft,
    // Escape after the pointer has moved off the button.
    EscapeElsewhere,
    // A press outside the menu, on the page.
    ClickElsewhere,
    // Choosing the menu's second entry.
    Entry
};

} // namespace

class tst_mainpage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void design_data();
    void design();
    void newsAndHeadline();
    void newsTextHasTheWholeBox();
    void newsLinkSchemes_data();
    void newsLinkSchemes();
    void links_data();
    void links();
    void refusals();
    void nickname();
    void hoverAndMessageBox();
    void playAfterMenuCloses_data();
    void playAfterMenuCloses();
    void formatSize_data();
    void formatSize();
    void progressDisplay();
    void progressSpeed_data();
    void progressSpeed();
    void serverList();
    void remembered();
    void mostCommonFactor_data();
    void mostCommonFactor();
    void badges_data();
    void badges();
    void lookUnderStyles_data();
    void lookUnderStyles();
    void screenshots();

private:
    // Replaces the manager and the page with new ones for `game`, then shows the page.
    mainw *open(qint8 game);
    // Puts a news list where the page's worker fetches it for `game`.
    void putNews(int game, const QJsonArray &items);

    // Local server for every news, picture and link request; useSettings() points the page at it.
    ContentServer m_server;
    // The current folder during the tests, so the settings file the page writes lands there.
    QTemporaryDir m_work;
    std::unique_ptr<GameManager> m_gm;
    // Reset before m_gm in cleanup(), because the page is built on the manager.
    std::unique_ptr<mainw> m_page;
    // Created in initTestCase() and deleted in cleanupTestCase().
    UrlRecorder *m_urls = nullptr;
    // The four projects' news lists as first put, kept so a test that changes one can put it back.
    QJsonArray m_items[4];
};

void tst_mainpage::initTestCase()
{
    QVERIFY(m_work.isValid());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.useSettings();
    // Relative file names now resolve in the temporary folder, where cleanup() removes the
    // settings file.
    QVERIFY(QDir::setCurrent(m_work.path()));
    m_urls = new UrlRecorder;
    LogCapture::install();
    WidgetStyles::native();
    // One colour per project. Each item is 20 % lighter than the one before: 100 % for item 0, 160
    // % for item 3.
    const QColor colours[4] = {QColor(150, 20, 20), QColor(180, 150, 20), QColor(20, 90, 160), QColor(30, 120, 60)};
    for (int game = 0; game < 4; ++game) {
        QJsonArray items;
        for (int i = 0; i < 4; ++i) {
            // For game 2, item 3 this is /img/news_2_3.jpg on the content host.
            const QString image = QStringLiteral("/img/news_%1_%2.jpg").arg(game).arg(i);
            QVERIFY(m_server.putFile(content, image, jpeg(colours[game].lighter(100 + 20 * i))));
            // Title, text, link and picture URL. Project 3 names the picture "image_url", the
            // others "image".
            items.append(QJsonObject{
                {QStringLiteral("title"), QStringLiteral("Новость %1 проекта %2").arg(i + 1).arg(game)},
                {QStringLiteral("clear_text"), QStringLiteral("Текст новости %1: обновление сервера, новые события и "
                                                              "награды для игроков.")
                                                   .arg(i + 1)},
                {QStringLiteral("url"), QStringLiteral("https://news.example/%1/%2").arg(game).arg(i)},
                {game == 3 ? QStringLiteral("image_url") : QStringLiteral("image"),
                 m_server.url(content, ContentServer::Scheme::Http, image).toString()}});
        }
        m_items[game] = items;
        putNews(game, items);
    }
}

// Project 3's items go inside a "posts" object on the gtavapi host. Projects 0 to 2 get the bare
// array at their own path, e.g. project 1 at /deskt/news.json.
void tst_mainpage::putNews(int game, const QJsonArray &items)
{
    static const char *const paths[3] = {"/desktop/nes/news.json", "/deskt/news.json", "/desktop/n/news.json"};
    if (game == 3)
        QVERIFY(m_server.putFile(QStringLiteral("gtavapi"), QStringLiteral("/post/get"),
                                 QJsonDocument(QJsonObject{{QStringLiteral("posts"), items}}).toJson()));
    else
        QVERIFY(m_server.putFile(content, QString::fromLatin1(paths[game]), QJsonDocument(items).toJson()));
}

void tst_mainpage::cleanup()
{
    // The page goes first, because it was built on the manager.
    m_page.reset();
    m_gm.reset();
    // Every test starts from the default settings.
    QFile::remove(m_work.filePath(QStringLiteral("QQ6zIxDCb5E5hLZRXZ9N7.ini")));
    // Boxes left open by a test are deleted, so visibleTopLevel<msgBox>() in the next test finds
    // only its own.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<msgBox *>(widget))
            delete widget;
    }
    // Drops the links the test did not take.
    m_urls->take();
    // Puts the native style back after a row that switched styles.
    QVERIFY(WidgetStyles::use(WidgetStyles::native()));
}

void tst_mainpage::cleanupTestCase()
{
    // The same clearing as after each test, then the worker threads are ended.
    cleanup();
    WorkerThreads::stopAll();
    delete m_urls; // and its folder
    m_urls = nullptr;
}

mainw *tst_mainpage::open(qint8 game)
{
    // game_id is set before the page is built on the manager.
    m_gm = std::make_unique<GameManager>();
    m_gm->game_id = game;
    m_page = std::make_unique<mainw>(m_gm.get());
    // 961 x 721 before the design is laid out; screenshots() resizes afterwards.
    m_page->resize(961, 721);
    m_page->setupDesign(game);
    // Opening the page fetches news and starts at item 0, as newsAndHeadline checks.
    m_page->onPageOpened(2);
    m_page->show();
    return m_page.get();
}

void tst_mainpage::design_data()
{
    // For each project: the box's geometry, the logo button's geometry, and the background image
    // named in the box's style sheet.
    QTest::addColumn<int>("game");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRect>("logo");
    QTest::addColumn<QString>("background");
    QTest::newRow("kestrel") << 0 << QRect(-48, -12, 961, 721) << QRect(72, 90, 61, 61)
                             << QStringLiteral("bg_main_kestrel.png");
    QTest::newRow("brook") << 1 << QRect(-48, -12, 961, 697) << QRect(84, 96, 61, 61)
                           << QStringLiteral("bg_main_brook.png");
    QTest::newRow("tundra") << 2 << QRect(-13, -24, 853, 708) << QRect(84, 108, 61, 61)
                            << QStringLiteral("bg_main_tundra.png");
    QTest::newRow("gtav") << 3 << QRect(-48, -24, 960, 709) << QRect(66, 96, 108, 61)
                          << QStringLiteral("bg_main_kzv.png");
}

void tst_mainpage::design()
{
    QFETCH(int, game);
    QFETCH(QRect, box);
    QFETCH(QRect, logo);
    QFETCH(QString, background);
    mainw *page = open(static_cast<qint8>(game));
    QCOMPARE(label(page, "box")->geometry(), box);
    QVERIFY(label(page, "box")->styleSheet().contains(background));
    QCOMPARE(child<QPushButton>(page, "logo")->geometry(), logo);
    // Rows computed from design units: 580 gives 695, not 696.
    QCOMPARE(child<QPushButton>(page, "context_0")->x(), 695);
    QCOMPARE(child<QRadioButton>(page, "newsindex_3")->x(), 491);
    // Every image the look names lies in the bundle (two names lack their extension).
    const QRegularExpression url(QStringLiteral("url\\((:[^;}\\s]*)\\)"));
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        auto it = url.globalMatch(widget->styleSheet());
        while (it.hasNext()) {
            QString path = it.next().captured(1);
            // A captured ":/img/bg" is looked up as ":/img/bg.png".
            if (!path.endsWith(QLatin1String(".png")))
                path += QLatin1String(".png");
            QVERIFY2(QFile::exists(path), qPrintable(widget->objectName() + QLatin1Char(' ') + path));
        }
    }
    // Outside 0 to 3 nothing changes.
    page->setupDesign(7);
    // Still the geometry of the project actually shown.
    QCOMPARE(label(page, "box")->geometry(), box);
}

void tst_mainpage::newsAndHeadline()
{
    mainw *page = open(0);
    QLabel *headline = label(page, "newsurl");
    // Waits for the worker's first item of project 0.
    AWAIT_COMPARE(headline->text(), QStringLiteral("Новость 1 проекта 0"));
    AWAIT_VERIFY(!label(page, "newsimage")->pixmap(Qt::ReturnByValue).isNull());
    // The picture is scaled to 229 x 169.
    QCOMPARE(label(page, "newsimage")->pixmap(Qt::ReturnByValue).size(), QSize(229, 169));
    QCOMPARE(m_gm->m_config.news_index[0], qint8(0));

    // A picture that declares 20000 x 20000 pixels is left out, the item shown without it.
    LogCapture::clear();
    // finished carries the title, the text, the picture bytes, then the item and the project the
    // answer is for: here item 0 of project 0, the ones shown.
    emit WorkerThreads::instance<NewsThread>()->finished(QStringLiteral("Большая"), QStringLiteral("Текст"),
                                                         jpegDeclaring(QSize(20000, 20000)), 0, 0);
    QCOMPARE(headline->text(), QStringLiteral("Большая"));
    QVERIFY(label(page, "newsimage")->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(LogCapture::countStartingWith(QStringLiteral("[pictures] picture refused: declared 20000 x 20000")), 1);

    // Server strings are text: markup shows as typed, links in the text are not followed.
    const QString title = QStringLiteral("<b>Жирный</b> <a href=\"http://x.example\">ссылка</a>");
    // 200 letters are cut to the first 180 and end in "...".
    emit WorkerThreads::instance<NewsThread>()->finished(title, longText(200), QByteArray(), 0, 0);
    QCOMPARE(headline->text(), title);
    QCOMPARE(headline->textFormat(), Qt::PlainText);
    auto *text = child<QTextBrowser>(page, "newstext");
    QCOMPARE(text->toPlainText(), longText(180) + QStringLiteral("..."));
    // A short text also gets "...", after its markup as typed.
    emit WorkerThreads::instance<NewsThread>()->finished(title, QStringLiteral("<a href=\"http://x.example\">x</a>"),
                                                         QByteArray(), 0, 0);
    QCOMPARE(text->toPlainText(), QStringLiteral("<a href=\"http://x.example\">x</a>..."));
    QVERIFY(!text->toHtml().contains(QLatin1String("<a ")));
    QVERIFY(!text->openLinks());

    // An answer for another item or project is dropped.
    emit WorkerThreads::instance<NewsThread>()->finished(QStringLiteral("stale"), QString(), QByteArray(), 0, 2);
    emit WorkerThreads::instance<NewsThread>()->finished(QStringLiteral("stale"), QString(), QByteArray(), 1, 0);
    QCOMPARE(headline->text(), title);

    // The headline opens the link of the item last asked for.
    leftPress(headline);
    QCOMPARE(m_urls->take(), QList<QUrl>{QUrl(QStringLiteral("https://news.example/0/0"))});
    // Choosing item 2 stores the index and fetches that item.
    leftPress(child<QRadioButton>(page, "newsindex_2"));
    QCOMPARE(m_gm->m_config.news_index[0], qint8(2));
    AWAIT_COMPARE(headline->text(), QStringLiteral("Новость 3 проекта 0"));
    leftPress(headline);
    QCOMPARE(m_urls->take(), QList<QUrl>{QUrl(QStringLiteral("https://news.example/0/2"))});

    // Every opening of the page starts again at item 0.
    page->onPageOpened(2);
    QCOMPARE(m_gm->m_config.news_index[0], qint8(0));
    QVERIFY(child<QRadioButton>(page, "newsindex_0")->isChecked());
}

// The box's 216 x 126 pixels are the text's room: seven lines of the page's
// 13 px font fit there (a margin of the document's own would cut the last).
void tst_mainpage::newsTextHasTheWholeBox()
{
    // Waits for the worker's own first item, so it cannot replace the seven lines emitted below.
    mainw *page = open(0);
    AWAIT_COMPARE(label(page, "newsurl")->text(), QStringLiteral("Новость 1 проекта 0"));
    emit WorkerThreads::instance<NewsThread>()->finished(QStringLiteral("Семь строк"),
                                                         QStringLiteral("1\n2\n3\n4\n5\n6\n7"), QByteArray(), 0, 0);
    // The text box keeps 216 x 126 at (360, 378).
    QCOMPARE(child<QTextBrowser>(page, "newstext")->geometry(), QRect(360, 378, 216, 126));
    // No text on the page is cut, the headline aside.
    QCOMPARE(cutTexts(page, {QStringLiteral("newsurl")}), QStringList());
}

void tst_mainpage::newsLinkSchemes_data()
{
    // Only http and https links with a host, in any letter case, are opened.
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << QStringLiteral("http://forum.example/t/1") << true;
    QTest::newRow("https upper case") << QStringLiteral("HTTPS://forum.example/t/1") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("http without host") << QStringLiteral("http:///path") << false;
    QTest::newRow("relative") << QStringLiteral("/news/1") << false;
    QTest::newRow("mailto") << QStringLiteral("mailto:a@b.example") << false;
}

void tst_mainpage::newsLinkSchemes()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    // The worker keeps every item it delivered for the run: each row takes an
    // item that no other test asks for (items 1 to 3 of projects 1 to 3).
    static int row = 0;
    // Row r maps to project 1 + r / 3 and item 1 + r % 3: row 0 is item 1 of project 1, row 5 is
    // item 3 of project 2, and the seventh row (row 6) is item 1 of project 3.
    const int game = 1 + row / 3;
    const int item = 1 + row % 3;
    ++row;
    // A tenth row would leave projects 1 to 3.
    QVERIFY(game <= 3);
    QJsonArray items = m_items[game];
    QJsonObject entry = items.at(item).toObject();
    entry[QStringLiteral("url")] = link;
    // Each row gets a title of its own, so AWAIT_COMPARE knows the changed item is shown.
    entry[QStringLiteral("title")] = QStringLiteral("T%1").arg(row);
    items[item] = entry;
    putNews(game, items);
    mainw *page = open(static_cast<qint8>(game));
    leftPress(child<QRadioButton>(page, qPrintable(QStringLiteral("newsindex_%1").arg(item))));
    AWAIT_COMPARE(label(page, "newsurl")->text(), QStringLiteral("T%1").arg(row));
    // The original list goes back once the item is shown, for the tests that follow.
    putNews(game, m_items[game]);
    leftPress(label(page, "newsurl"));
    // One link for an accepted scheme, none otherwise.
    QCOMPARE(m_urls->take().size(), opened ? 1 : 0);
}

void tst_mainpage::links_data()
{
    QTest::addColumn<int>("game");
    // Both columns are "host/path" on the local server.
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("forum");
    QTest::newRow("kestrel") << 0 << QStringLiteral("bonus/r") << QStringLiteral("bonus/rwe.php");
    QTest::newRow("brook") << 1 << QStringLiteral("bonus/r/") << QStringLiteral("payment/h.php");
    QTest::newRow("tundra") << 2 << QStringLiteral("bonus/r") << QStringLiteral("bonus/rwe.php");
    QTest::newRow("gtav") << 3 << QStringLiteral("bonus/r") << QStringLiteral("bonus/rwe.php");
}

void tst_mainpage::links()
{
    QFETCH(int, game);
    QFETCH(QString, site);
    QFETCH(QString, forum);
    // Splits at the first "/": "bonus/rwe.php" becomes the server's base for host "bonus", then
    // "/rwe.php".
    const auto expected = [this](const QString &hostAndPath) {
        const QString host = hostAndPath.section(QLatin1Char('/'), 0, 0);
        return QUrl(m_server.base(host, ContentServer::Scheme::Http) + QLatin1Char('/') +
                    hostAndPath.section(QLatin1Char('/'), 1));
    };
    mainw *page = open(static_cast<qint8>(game));
    // navigation_1 opens the site and navigation_2 the forum, in that order; navigation_0 opens no
    // link.
    leftPress(label(page, "navigation_1"));
    leftPress(label(page, "navigation_2"));
    leftPress(label(page, "navigation_0"));
    QCOMPARE(m_urls->take(), (QList<QUrl>{expected(site), expected(forum)}));
}

void tst_mainpage::refusals()
{
    struct Case
    {
        qint8 game;
        const char *widget;
        bool lock;
        const char *heading; // null: the signal is emitted
        // The single line of the box's text.
        const char *line;
    };
    // For each case: the project, the widget pressed, the manager's lock, and the box expected.
    const Case cases[] = {
        {0, "navigation_3", false, nullptr, nullptr},
        {2, "navigation_3", false, nullptr, nullptr},
        {1, "navigation_3", false, "Заблокированный контент!", "Покупка пакетов не доступна Вам;"},
        {3, "navigation_3", false, "Заблокированный контент!", "Покупка пакетов не доступна Вам;"},
        {1, "context_0", false, nullptr, nullptr},
        {3, "context_0", false, "Заблокированный контент!", "Настройки Вам не доступны;"},
        {0, "logo", false, nullptr, nullptr},
        {0, "logo", true, "Ошибка смены игры!", "Запущена проверка файлов;"},
    };
    for (const Case &c : cases) {
        const QString what = QStringLiteral("%1 %2 %3").arg(c.game).arg(QLatin1String(c.widget)).arg(c.lock);
        mainw *page = open(c.game);
        // The lock is set after open(), on the new manager.
        m_gm->m_lock = c.lock;
        QSignalSpy shop(page, &mainw::openshop);
        QSignalSpy settings(page, &mainw::usetting);
        QSignalSpy selection(page, &mainw::opengselect);
        QWidget *widget = child<QWidget>(page, c.widget);
        // Buttons get their pressed() signal, labels a mouse press.
        if (auto *button = qobject_cast<QPushButton *>(widget))
            emit button->pressed();
        else
            leftPress(widget);
        msgBox *box = visibleTopLevel<msgBox>();
        // When allowed, exactly one of the three signals fires; when refused, none does.
        QCOMPARE(shop.count() + settings.count() + selection.count(), c.heading ? 0 : 1);
        if (!c.heading) {
            QVERIFY2(!box, qPrintable(what));
        } else {
            QVERIFY2(box, qPrintable(what));
            const BoxContent shown = boxContent(box);
            QCOMPARE(shown.heading, QString::fromUtf8(c.heading));
            QCOMPARE(shown.lines, QStringList{QString::fromUtf8(c.line)});
            // The box offers only a confirming button.
            QVERIFY(shown.accept && !shown.cancel);
            answerBox(box, true);
        }
        // Closes the box and drops the page before the next case.
        cleanup();
    }
}

void tst_mainpage::nickname()
{
    mainw *page = open(1);
    auto *field = child<QLineEdit>(page, "name_box");
    // The default nickname of project 1.
    QCOMPARE(field->text(), QStringLiteral("Test_Brook"));
    field->clear();
    // The game takes the nickname on its command line: what the start would
    // refuse is refused where typed, in the start's words.
    for (const QString &refused : {QStringLiteral(" "), QStringLiteral("\"")}) {
        // Hides any tooltip first, so the wait below sees the one this typing raised.
        QToolTip::hideText();
        QTest::keyClicks(field, QStringLiteral("Ivan") + refused + QStringLiteral("Petrov"));
        // The refused character is dropped, and the rest is kept and stored at once.
        QCOMPARE(field->text(), QStringLiteral("IvanPetrov"));
        QCOMPARE(m_gm->m_config.account_name[1], QStringLiteral("IvanPetrov"));
        AWAIT_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Недопустимые символы в никнейме;"));
        field->clear();
    }
    QTest::keyClicks(field, QStringLiteral("Ivan_Petrov"));
    // A comma would split the stored list of four nicknames: it is refused where typed, and said so.
    QToolTip::hideText();
    // From ",x" only the x is added.
    QTest::keyClicks(field, QStringLiteral(",x"));
    QCOMPARE(field->text(), QStringLiteral("Ivan_Petrovx"));
    QCOMPARE(m_gm->m_config.account_name[1], QStringLiteral("Ivan_Petrovx"));
    AWAIT_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QStringLiteral("запят")));
    field->selectAll();
    // Pasting "a,b" over the whole field leaves the stored name as it was.
    field->insert(QStringLiteral("a,b"));
    QCOMPARE(m_gm->m_config.account_name[1], QStringLiteral("Ivan_Petrovx"));
    // The other projects' nicknames are untouched.
    QCOMPARE(m_gm->m_config.account_name[0], QStringLiteral("Test_Kestrel"));

    // The GTA V client gets it through the registry: a blank is its to take.
    m_gm->game_id = 3;
    // Reopening the page loads project 3's nickname into the field.
    page->onPageOpened(2);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Kev Player"));
    // The blank is kept for project 3.
    QCOMPARE(m_gm->m_config.account_name[3], QStringLiteral("Kev Player"));
}

void tst_mainpage::hoverAndMessageBox()
{
    mainw *page = open(0);
    auto *play = child<QPushButton>(page, "play");
    auto *selector = child<QRadioButton>(page, "newsindex_1");
    sendEnter(play);
    // Hovered, the Play button is 205 x 87 at (584, 548); at rest it is 228 x 97 at (576, 540).
    QCOMPARE(play->geometry(), QRect(584, 548, 205, 87));
    sendLeave(play);
    QCOMPARE(play->geometry(), QRect(576, 540, 228, 97));
    sendEnter(selector);
    // A news selector is 17 px hovered and 19 px at rest.
    QCOMPARE(selector->size(), QSize(17, 17));
    sendLeave(selector);
    QCOMPARE(selector->size(), QSize(19, 19));

    // While a box is open the page's own reactions pause; where the pointer
    // went meanwhile shows once the box is gone.
    sendEnter(play);
    m_gm->game_id = 1;
    // For project 1, navigation_3 is refused with a message box, as in refusals.
    leftPress(label(page, "navigation_3"));
    msgBox *box = visibleTopLevel<msgBox>();
    QVERIFY(box);
    sendLeave(play);
    sendEnter(selector);
    // Under the box, the button stays hovered and the selector stays at rest.
    QCOMPARE(play->geometry(), QRect(584, 548, 205, 87));
    QCOMPARE(selector->size(), QSize(19, 19));
    leftPress(label(page, "navigation_1"));
    // A link press under the box opens nothing.
    QCOMPARE(m_urls->take().size(), 0);
    answerBox(box, true);
    AWAIT_VERIFY(!visibleTopLevel<msgBox>());
    // After the box, Play is at rest (the pointer left it) and the selector hovered (the pointer
    // entered it).
    QCOMPARE(play->geometry(), QRect(576, 540, 228, 97));
    QCOMPARE(selector->size(), QSize(17, 17));
    leftPress(label(page, "navigation_1"));
    QCOMPARE(m_urls->take().size(), 1);
}

void tst_mainpage::playAfterMenuCloses_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("close");
    // Every style is combined with each of the five ways.
    const std::pair<const char *, MenuClose> ways[] = {
        {"escape on the button", MenuClose::EscapeOnButton},
        {"escape on the button, window left", MenuClose::EscapeOnButtonWindowLeft},
        {"escape elsewhere", MenuClose::EscapeElsewhere},
        {"click elsewhere", MenuClose::ClickElsewhere},
        {"entry", MenuClose::Entry}};
    for (const QString &style : WidgetStyles::names()) {
        for (const auto &way : ways)
            QTest::addRow("%s, %s", qPrintable(style), way.first) << style << int(way.second);
    }
}

// While the Play menu is open the toolkit hands it every mouse event; once
// it has closed, however it closed, the button is at rest unless the pointer
// is on it, and it follows the pointer again.
void tst_mainpage::playAfterMenuCloses()
{
    QFETCH(QString, style);
    QFETCH(int, close);
    QVERIFY(WidgetStyles::use(style));
    mainw *page = open(0);
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QWindow *window = page->windowHandle();
    auto *play = child<QPushButton>(page, "play");
    auto *menu = page->findChild<PopupMenu *>();
    // Both rectangles contain onPlay, the centre of the hovered one.
    const QRect atRest(576, 540, 228, 97);
    const QRect hovered(584, 548, 205, 87);
    const QPoint onPlay = hovered.center();
    const QPoint elsewhere = label(page, "newsimage")->geometry().center();
    // Any button still down from an earlier row is released, so the press below opens the menu
    // afresh.
    releaseButtons(window);
    QTest::mouseMove(page, elsewhere);
    // From elsewhere onto Play, so the button sees the pointer enter.
    QTest::mouseMove(page, onPlay);
    QCOMPARE(play->geometry(), hovered);

    bool shown = false;
    // Runs once the menu's own event loop has started, while the menu shows.
    QTimer::singleShot(0, menu, [&] {
        shown = menu->isVisible();
        // The release of the press that opened the menu comes first.
        releaseAtCursor(window);
        switch (MenuClose(close)) {
        case MenuClose::EscapeOnButton:
            QTest::keyClick(menu, Qt::Key_Escape);
            break;
        case MenuClose::EscapeOnButtonWindowLeft: {
            // A Leave reaches the main window before the Escape.
            QEvent left(QEvent::Leave);
            QCoreApplication::sendEvent(window, &left);
            QTest::keyClick(menu, Qt::Key_Escape);
            break;
        }
        case MenuClose::EscapeElsewhere:
            QTest::mouseMove(page, elsewhere);
            QTest::keyClick(menu, Qt::Key_Escape);
            break;
        case MenuClose::ClickElsewhere:
            QTest::mouseMove(page, elsewhere);
            // Only the press; its release comes after the menu has closed.
            pressAtCursor(window);
            break;
        case MenuClose::Entry:
            // "Починить игру" asks first.
            QTest::mouseMove(menu, menu->actionGeometry(menu->actions().at(1)).center());
            pressAtCursor(menu->windowHandle());
            releaseAtCursor(menu->windowHandle());
            break;
        }
    });
    pressAtCursor(window); // opens the menu and returns once it has closed
    QVERIFY(shown);
    QVERIFY(!menu->isVisible());
    if (MenuClose(close) == MenuClose::ClickElsewhere) {
        QCoreApplication::processEvents(); // the press the menu passes on
        releaseAtCursor(window);
    }
    if (MenuClose(close) == MenuClose::Entry) {
        // The entry's question box, which is answered No.
        msgBox *box = visibleTopLevel<msgBox>();
        QVERIFY(box);
        QCOMPARE(boxContent(box).heading, QStringLiteral("Починить игру?"));
        answerBox(box, false);
    }
    QCoreApplication::processEvents();
    // Whether the pointer is over the button's resting area.
    const bool onButton = atRest.contains(page->mapFromGlobal(QCursor::pos()));
    // Only the two Escape-on-button ways leave the pointer on the button.
    QCOMPARE(onButton,
             MenuClose(close) == MenuClose::EscapeOnButton || MenuClose(close) == MenuClose::EscapeOnButtonWindowLeft);
    QCOMPARE(play->geometry(), onButton ? hovered : atRest);

    // 5 px off from elsewhere, so the move below is a real move.
    const QPoint away = elsewhere + QPoint(5, 5);
    if (MenuClose(close) == MenuClose::EscapeOnButtonWindowLeft) {
        // Here the move reaches the window as an Enter at the new position.
        QCursor::setPos(page->mapToGlobal(away));
        QEnterEvent entered(away, away, page->mapToGlobal(away));
        QCoreApplication::sendEvent(window, &entered);
        QCoreApplication::processEvents();
    } else {
        QTest::mouseMove(page, away);
    }
    QCOMPARE(play->geometry(), atRest);
    QTest::mouseMove(page, onPlay);
    QCOMPARE(play->geometry(), hovered);
    QTest::mouseMove(page, elsewhere);
    QCOMPARE(play->geometry(), atRest);
}

void tst_mainpage::formatSize_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("text");
    // A negative size gives "0 B" without decimals; every other size has two.
    QTest::newRow("negative") << -1.0 << QStringLiteral("0 B");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.00 B");
    QTest::newRow("1023") << 1023.0 << QStringLiteral("1023.00 B");
    QTest::newRow("1 KB") << 1024.0 << QStringLiteral("1.00 KB");
    QTest::newRow("1 MB") << 1048576.0 << QStringLiteral("1.00 MB");
    // 1610612736 is 1.5 x 1024 x 1024 x 1024.
    QTest::newRow("1.5 GB") << 1610612736.0 << QStringLiteral("1.50 GB");
    // 2199023255552 is 2 x 1024^4.
    QTest::newRow("2 TB") << 2199023255552.0 << QStringLiteral("2.00 TB");
}

void tst_mainpage::formatSize()
{
    QFETCH(double, bytes);
    QFETCH(QString, text);
    QCOMPARE(mainw::formatSize(bytes), text);
}

void tst_mainpage::progressDisplay()
{
    mainw *page = open(0);
    UpdateService *service = WorkerThreads::instance<UpdateService>();
    QLabel *status = label(page, "game_status");
    QLabel *bar = label(page, "progress_active");
    // Waits for the next clock second, so the report after it is not held back.
    const auto nextSecond = [] {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        AWAIT_VERIFY(QDateTime::currentSecsSinceEpoch() > now);
    };

    nextSecond();
    // The arguments are the download flag, the bytes done, the total and the project.
    emit service->progress(true, 33, 100, 0);
    // 98 px for 33 %; a report short of 100 % reaches at most 299 px.
    QCOMPARE(bar->width(), 98);
    QVERIFY2(status->text().startsWith(QStringLiteral("Загрузка: 33% (")), qPrintable(status->text()));
    // At most one change per clock second.
    emit service->progress(true, 50, 100, 0);
    QCOMPARE(bar->width(), 98);

    nextSecond();
    // 1048576 of 2097153 bytes is 49.99998 %, shown as 49; the 1048577 bytes left show as 1.00 MB.
    emit service->progress(false, 1048576, 2 * 1048576 + 1, 0);
    QVERIFY2(status->text().startsWith(QStringLiteral("Проверка файлов: 49% (")), qPrintable(status->text()));
    QVERIFY2(status->text().endsWith(QStringLiteral("*остаток: 1.00 MB)")), qPrintable(status->text()));

    // More than the total (the server's sizes disagree) stays within the bar and
    // is no completion; a total of 0 is ignored.
    nextSecond();
    emit service->progress(true, 150, 100, 0);
    QCOMPARE(bar->width(), 299); // 250 design units, as every bar short of a 100 % report
    QVERIFY2(status->text().startsWith(QStringLiteral("Загрузка: 100% (")), qPrintable(status->text()));
    QVERIFY(status->text().endsWith(QStringLiteral("*остаток: 0 B)")));
    // More than the total is no completion: the project stays unchecked.
    QCOMPARE(m_gm->m_config.checked[0], qint8(0));
    nextSecond();
    emit service->progress(true, -5, 100, 0);
    QCOMPARE(bar->width(), 0);
    QVERIFY(status->text().startsWith(QStringLiteral("Загрузка: 0% (")));
    const QString before = status->text();
    nextSecond();
    // A total of 0 changes nothing, even in a new second.
    emit service->progress(true, 0, 0, 0);
    emit service->progress(true, 10, 0, 0);
    QCOMPARE(status->text(), before);

    // 100 % of a check, then of a download.
    emit service->progress(false, 100, 100, 0);
    // This report comes in the same second as the last, yet it shows: a 100 % report is not held
    // back. A finished check is followed by a download, with a full 300 px bar, and the project is
    // still unchecked.
    QCOMPARE(status->text(), QStringLiteral("Инициализация загрузки!"));
    QCOMPARE(bar->width(), 300);
    QCOMPARE(m_gm->m_config.checked[0], qint8(0));
    emit service->progress(true, 100, 100, 0);
    // A finished download marks project 0 checked, and the menu offers to start the game.
    QCOMPARE(status->text(), QStringLiteral("Игра готова!"));
    QCOMPARE(menuAction(page, 0)->text(), QStringLiteral("Запустить игру"));
    QCOMPARE(m_gm->m_config.checked[0], qint8(1));
}

void tst_mainpage::progressSpeed_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<qlonglong>("first");
    QTest::addColumn<qlonglong>("second");
    QTest::addColumn<int>("seconds"); // between the two reports
    QTest::addColumn<QString>("firstText");
    // Texts as the page shows them after each report. The speed is the bytes since the last report
    // per second, in whole bytes.
    QTest::addColumn<QString>("secondText");

    // Download row: 4 of 22 MiB is 18 %, with 18 MiB left; 6 MiB more in 4 s is 1.5 MiB/s, and 10
    // of 22 is 45 %. Check row: 9000 bytes left show as 8.79 KB, 8989 bytes as 8.78 KB. Last row:
    // 100 after 900 is -800 B/s, which shows as "0 B", like the negative row of formatSize.
    const qlonglong mib = 1048576;
    // The first report of a run measures against 1970, so it shows no speed.
    QTest::newRow("download") << true << 22 * mib << 4 * mib << 10 * mib << 4
                              << QStringLiteral("Загрузка: 18% (0.00 B/s *остаток: 18.00 MB)")
                              << QStringLiteral("Загрузка: 45% (1.50 MB/s *остаток: 12.00 MB)");
    // Whole bytes per second: 11 bytes in 2 s are 5.
    QTest::newRow("check") << false << qlonglong(10000) << qlonglong(1000) << qlonglong(1011) << 2
                           << QStringLiteral("Проверка файлов: 10% (0.00 B/s *остаток: 8.79 KB)")
                           << QStringLiteral("Проверка файлов: 10% (5.00 B/s *остаток: 8.78 KB)");
    // A run after a stop measures against the stopped run's count.
    QTest::newRow("fewer bytes than before") << true << qlonglong(1000) << qlonglong(900) << qlonglong(100) << 1
                                             << QStringLiteral("Загрузка: 90% (0.00 B/s *остаток: 100.00 B)")
                                             << QStringLiteral("Загрузка: 10% (0 B/s *остаток: 900.00 B)");
}

void tst_mainpage::progressSpeed()
{
    QFETCH(bool, download);
    QFETCH(qlonglong, total);
    QFETCH(qlonglong, first);
    QFETCH(qlonglong, second);
    QFETCH(int, seconds);
    QFETCH(QString, firstText);
    QFETCH(QString, secondText);

    mainw *page = open(0);
    // A fixed starting second. The page reads the time through the lambda, which sees `now` as it
    // changes.
    qint64 now = 1700000000;
    page->setClock([&now] { return now; });
    UpdateService *service = WorkerThreads::instance<UpdateService>();
    QLabel *status = label(page, "game_status");

    emit service->progress(download, first, total, 0);
    QCOMPARE(status->text(), firstText);
    now += seconds;
    emit service->progress(download, second, total, 0);
    QCOMPARE(status->text(), secondText);
    // Within the same second nothing changes.
    emit service->progress(download, second + 1, total, 0);
    QCOMPARE(status->text(), secondText);
}

void tst_mainpage::serverList()
{
    mainw *page = open(0);
    auto *list = child<QListWidget>(page, "serverlist");
    QSignalSpy chosen(page, &mainw::selectserver);
    const QJsonArray first = {server(QStringLiteral("Phoenix"), 512, 1000, 3),
                              server(QStringLiteral("<b>Tucson</b>"), 20, 500, 4),
                              server(QStringLiteral("Scottdale"), 7, 300, 5)};
    // Phoenix becomes current and its number, 3, is remembered; selectserver fires twice on this
    // first fill.
    page->showServers(first);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Phoenix\n512 из 1000"));
    // The name is shown as typed, markup included.
    QCOMPARE(list->item(1)->text(), QStringLiteral("<b>Tucson</b>\n20 из 500"));
    QVERIFY(!list->item(0)->icon().isNull());
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(m_gm->m_config.last_serverid[0], qint8(3));
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.last().first().toString(), QStringLiteral("Phoenix"));
    // 512 + 20 + 7 = 539.
    QCOMPARE(label(page, "totalonline")->text(), QStringLiteral("<b>539<b>"));

    // Only the changed row is touched; the others keep their items.
    QListWidgetItem *kept = list->item(2);
    // A row rebuilt by the refresh would lose this text.
    kept->setText(QStringLiteral("marker"));
    QJsonArray second = first;
    second[1] = server(QStringLiteral("<b>Tucson</b>"), 21, 500, 4);
    page->showServers(second);
    QCOMPARE(list->item(1)->text(), QStringLiteral("<b>Tucson</b>\n21 из 500"));
    QCOMPARE(list->item(2), kept);
    QCOMPARE(kept->text(), QStringLiteral("marker"));

    // The player's choice becomes the remembered server.
    chosen.clear();
    // The chosen row's number, 5, is remembered.
    list->setCurrentRow(2);
    QCOMPARE(m_gm->m_config.last_serverid[0], qint8(5));
    QCOMPARE(chosen.count(), 1);

    // A shorter document deletes exactly the surplus rows; missing members read as empty or 0.
    page->showServers(QJsonArray{server(QStringLiteral("Phoenix"), 512, 1000, 3),
                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("Odd")},
                                             {QStringLiteral("online"), QStringLiteral("12")}}});
    // "online" given as a string reads 0, and the missing maxplayers reads 0, giving "Odd\n0 из
    // 0". The total is 512 + 0.
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(1)->text(), QStringLiteral("Odd\n0 из 0"));
    QCOMPARE(label(page, "totalonline")->text(), QStringLiteral("<b>512<b>"));
    page->showServers(QJsonArray());
    QCOMPARE(list->count(), 0);
    QCOMPARE(label(page, "totalonline")->text(), QStringLiteral("<b>0<b>"));
}

void tst_mainpage::remembered()
{
    mainw *page = open(2);
    auto *list = child<QListWidget>(page, "serverlist");
    // The servers are numbered 3 to 8, so the remembered 7 is row 4.
    m_gm->m_config.last_serverid[2] = 7;
    QSignalSpy chosen(page, &mainw::selectserver);
    QJsonArray servers;
    for (int i = 0; i < 6; ++i)
        servers.append(server(QStringLiteral("S%1").arg(i + 3), i, 100, i + 3));
    page->showServers(servers);
    QCOMPARE(list->currentRow(), 4);
    page->showServers(servers);
    QCOMPARE(chosen.count(), 3); // the row change, then once per refresh
    QCOMPARE(chosen.last().first().toString(), QStringLiteral("S7"));
    // Gone from the document: nothing is chosen anew and the number stays.
    servers.removeAt(4);
    chosen.clear();
    // Without server 7, the current row is not moved to another server.
    page->showServers(servers);
    QCOMPARE(m_gm->m_config.last_serverid[2], qint8(7));
    QCOMPARE(chosen.count(), 0);

    // A number above 127 is remembered as its low 8 bits.
    list->clear();
    m_gm->m_config.last_serverid[2] = 0;
    // Number 200 becomes -56 in a qint8.
    page->showServers(QJsonArray{server(QStringLiteral("Big"), 1, 2, 200)});
    QCOMPARE(m_gm->m_config.last_serverid[2], qint8(200 - 256));
}

void tst_mainpage::mostCommonFactor_data()
{
    // Kestrel takes the most frequent of the first 16 values, a tie going to the earliest. Brook
    // and gtav take value 0. Tundra takes the most frequent of the first three.
    QTest::addColumn<int>("game");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("result");
    // In the first 16 values, five 5s beat four 1s and three 3s; the 9 is the 17th and is not
    // counted.
    QTest::newRow("kestrel: most frequent of 16")
        << 0 << QList<int>{1, 2, 2, 3, 3, 3, 1, 1, 1, 5, 5, 5, 5, 5, 0, 0, 9} << 5;
    // In the first 16 values each appears once, since 16's second copy is the 17th, so the first
    // value, 4, wins.
    QTest::newRow("kestrel: 17th element ignored")
        << 0 << QList<int>{4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16} << 4;
    // 2 and 3 both appear twice, and 2 comes first.
    QTest::newRow("kestrel: tie goes to the first")
        << 0 << QList<int>{2, 3, 3, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0} << 2;
    QTest::newRow("brook: element 0") << 1 << QList<int>{3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2} << 3;
    // Of 1, 4, 4, the 4 is most frequent; the many 1s after them are not counted.
    QTest::newRow("tundra: first three") << 2 << QList<int>{1, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1} << 4;
    QTest::newRow("gtav: element 0") << 3 << QList<int>{-2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3} << -2;
}

void tst_mainpage::mostCommonFactor()
{
    QFETCH(int, game);
    QFETCH(QList<int>, values);
    QFETCH(int, result);
    open(static_cast<qint8>(game));
    // 17 values, as the page's function takes them.
    qint8 array[17];
    for (int i = 0; i < 17; ++i)
        array[i] = static_cast<qint8>(values.at(i));
    QCOMPARE(int(m_page->mostCommonFactor(array)), result);
}

void tst_mainpage::badges_data()
{
    // PayDay shows above 1 and Donate above 2. A single badge sits at x 671; with both shown,
    // Donate moves to 735.
    QTest::addColumn<int>("payday");
    QTest::addColumn<int>("donate");
    QTest::addColumn<QString>("paydayText"); // empty: hidden
    QTest::addColumn<int>("paydayX");
    QTest::addColumn<QString>("donateText");
    QTest::addColumn<int>("donateX");
    QTest::newRow("payday 2, donate 2") << 2 << 2 << QStringLiteral("x2 PayDay") << 671 << QString() << 0;
    QTest::newRow("payday 1, donate 3") << 1 << 3 << QString() << 0 << QStringLiteral("x3 Donate") << 671;
    QTest::newRow("payday 3, donate 4") << 3 << 4 << QStringLiteral("x3 PayDay") << 671 << QStringLiteral("x4 Donate")
                                        << 735;
    QTest::newRow("none") << 1 << 2 << QString() << 0 << QString() << 0;
}

void tst_mainpage::badges()
{
    QFETCH(int, payday);
    QFETCH(int, donate);
    QFETCH(QString, paydayText);
    QFETCH(int, paydayX);
    QFETCH(QString, donateText);
    QFETCH(int, donateX);
    mainw *page = open(1);
    QVERIFY(label(page, "shared_box_0")->isHidden() && label(page, "shared_box_1")->isHidden());
    ServerInfo info;
    // Every entry gets the same factor.
    info.xpayday.fill(static_cast<qint8>(payday));
    info.factor.fill(static_cast<qint8>(donate));
    page->showBonusFactor(info);
    // A box label and a text label per badge: the text one pixel lower, both 84 x 18.
    const struct
    {
        const char *box;
        const char *text;
        QString expected;
        int x;
    } badges[] = {{"shared_box_0", "shared_label_0", paydayText, paydayX},
                  {"shared_box_1", "shared_label_1", donateText, donateX}};
    for (const auto &badge : badges) {
        QCOMPARE(label(page, badge.box)->isVisible(), !badge.expected.isEmpty());
        QCOMPARE(label(page, badge.text)->isVisible(), !badge.expected.isEmpty());
        if (badge.expected.isEmpty())
            continue;
        QCOMPARE(label(page, badge.text)->text(), badge.expected);
        QCOMPARE(label(page, badge.box)->geometry(), QRect(badge.x, 188, 84, 18));
        QCOMPARE(label(page, badge.text)->geometry(), QRect(badge.x, 189, 84, 18));
    }
}

void tst_mainpage::lookUnderStyles_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("game");
    static const char *const names[4] = {"kestrel", "brook", "tundra", "gtav"};
    // Every style is combined with each of the four projects.
    for (const QString &style : WidgetStyles::names()) {
        for (int game = 0; game < 4; ++game)
            QTest::addRow("%s %s", qPrintable(style), names[game]) << style << game;
    }
}

void tst_mainpage::lookUnderStyles()
{
    QFETCH(QString, style);
    QFETCH(int, game);
    QVERIFY(WidgetStyles::use(style));
    const WidgetStyles::PlatformMenuFont menuFont;
    mainw *page = open(static_cast<qint8>(game));
    QVERIFY(QTest::qWaitForWindowExposed(page));
    // Screenshots are taken only under the native style.
    const bool native = style == WidgetStyles::native();

    // Rows of 40 pixels, the server number drawn 24 pixels across at 96 dpi;
    // the third number has no icon in every project but kestrel and tundra.
    auto *list = child<QListWidget>(page, "serverlist");
    QJsonArray servers;
    for (int i = 0; i < 3; ++i)
        servers.append(server(QStringLiteral("Сервер %1").arg(i + 1), 100 + i, 1000, i + 1));
    page->showServers(servers);
    auto *menu = page->findChild<PopupMenu *>();
    menu->popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    if (native) {
        QVERIFY(!saveScreenshot(page, QStringLiteral("look_%1").arg(game)).isEmpty());
        QVERIFY(!saveScreenshot(menu, QStringLiteral("look_%1_menu").arg(game)).isEmpty());
    }
    for (int row = 0; row < list->count(); ++row)
        QCOMPARE(list->visualItemRect(list->item(row)), QRect(0, 40 * row, 205, 40));
    QSize drawn;
    list->item(1)->setIcon(QIcon(new DrawnSize(&drawn)));
    // Grabbing paints the list, so the icon records its size.
    list->viewport()->grab();
    // 24 px at 96 dpi, 36 px at 144 dpi.
    const int side = 24 * list->logicalDpiX() / 96;
    QCOMPARE(drawn, QSize(side, side));

    // The Play menu: two entries of 25 pixels, one below the other, from
    // the menu's top left corner and as wide as the menu.
    const QList<QAction *> entries = menu->actions();
    QCOMPARE(entries.size(), 2);
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(menu->actionGeometry(entries[i]), QRect(0, 25 * i, menu->width(), 25));
    QCOMPARE(menu->height(), 50);
    // In the launcher's font, as every other text, not in the platform's menu font.
    QCOMPARE(QFontInfo(menu->font()).family(), FormKit::fontFamily());
    QCOMPARE(QFontInfo(menu->font()).pixelSize(), FormKit::menuFontPixels);
    // Closed before cleanup deletes the page.
    menu->hide();

    // The Play button, the logo and the title buttons look the same with the focus.
    QCOMPARE(WidgetStyles::focusFrames(page), QStringList());
}

void tst_mainpage::screenshots()
{
    // Per project, the page's size and a server count of 6, 4 or 2; the online numbers run 120,
    // 157, 194 and on.
    static const QSize sizes[4] = {{961, 721}, {961, 697}, {938, 721}, {959, 709}};
    static const char *const names[4] = {"kestrel", "brook", "tundra", "gtav"};
    for (qint8 game = 0; game < 4; ++game) {
        mainw *page = open(game);
        page->resize(sizes[game]);
        QJsonArray servers;
        const int count = game == 0 ? 6 : game == 2 ? 4 : 2;
        for (int i = 0; i < count; ++i)
            servers.append(server(QStringLiteral("Сервер %1").arg(i + 1), 120 + 37 * i, 1000, i + 1));
        page->showServers(servers);
        ServerInfo info;
        info.xpayday.fill(2);
        info.factor.fill(3);
        page->showBonusFactor(info);
        AWAIT_VERIFY(!label(page, "newsimage")->pixmap(Qt::ReturnByValue).isNull());
        // Waits for a new second, so the progress below is shown.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        AWAIT_VERIFY(QDateTime::currentSecsSinceEpoch() > now);
        emit WorkerThreads::instance<UpdateService>()->namefile(QStringLiteral("models/gta3.img"), game);
        // 45 of 100 MiB downloaded for this project.
        emit WorkerThreads::instance<UpdateService>()->progress(true, 45 * 1048576, 100 * 1048576, game);
        // The stop label is shown for the picture.
        label(page, "stop")->show();
        QVERIFY(!saveScreenshot(page, QStringLiteral("mainpage_%1").arg(QLatin1String(names[game]))).isEmpty());
        QCOMPARE(cutTexts(page, {QStringLiteral("newsurl")}), QStringList());
        // Each project's page goes before the next one opens.
        cleanup();
    }
}

// QTEST_MAIN makes a full application, which the page's widgets need.
QTEST_MAIN(tst_mainpage)
#include "tst_mainpage.moc"
