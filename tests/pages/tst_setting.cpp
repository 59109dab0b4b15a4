/*
 * Qt Test suite that drives the `setting` page against a GameManager store and checks the page's
 * layout per project, its eight switches, the memory menu, the password box, the folder choice,
 * and its links and buttons. initTestCase starts the content server, makes a temporary folder "L"
 * the working directory, and creates one store and one URL recorder that every test shares. init
 * resets the store's config and lock and clears the recorded URLs and dialog state before each
 * test, and cleanup destroys the page. Each test opens the page through openPage, which swaps the
 * folder dialog for a stub that records its calls. Several tests reset m_store so it saves, then
 * build a fresh one to check what the file kept.
 */
#include "ContentServer.h"
#include "FormKit.h"
#include "GameManager.h"
#include "HostSettings.h"
#include "PageSupport.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "WidgetInput.h"
#include "WidgetStyles.h"
#include "msgBox.h"
#include "setting.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Name of the settings file that passwordStoredScrambled reads back with QSettings, in INI format,
// from the working folder.
const QString iniName = QStringLiteral("QQ6zIxDCb5E5hLZRXZ9N7.ini");

// Builds the exact style sheet a switch carries, so a check can compare strings: true gives the
// icon_enable picture and false gives icon_disable.
QString switchStyle(bool enabled)
{
    return QStringLiteral("border-image: url(:/mainwindow/recource/mainwindow/img/icon_%1.png);")
        .arg(enabled ? QLatin1String("enable") : QLatin1String("disable"));
}

// Compares rendered 16×16 images rather than icon objects, so an action matches when its icon
// draws the same as the selected or unselected menu picture.
bool showsMenuIcon(const QAction *action, bool enabled)
{
    const QIcon expected(enabled ? QStringLiteral(":/mainwindow/recource/mainwindow/img/menu_enable.png")
                                 : QStringLiteral(":/mainwindow/recource/mainwindow/img/menu_disable.png"));
    return action->icon().pixmap(16, 16).toImage() == expected.pixmap(16, 16).toImage();
}

} // namespace

class tst_setting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formAndDesign_data();
    void formAndDesign();
    void switchesPerProject();
    void memorySize();
    void memoryButtonAfterMenuCloses_data();
    void memoryButtonAfterMenuCloses();
    void passwordShownAndStored();
    void passwordStoredScrambled();
    void passwordRefusesWhatCannotBeStored();
    void passwordRefusesWhatTheStartRefuses_data();
    void passwordRefusesWhatTheStartRefuses();
    void folderChoice_data();
    void folderChoice();
    void folderChoiceDuringCheck();
    void folderWithCommaRefused();
    void openGameFolder();
    void linksAndButtons();
    void openBoxFreezesPage();
    void lookUnderStyles_data();
    void lookUnderStyles();

private:
    // Builds a fresh page for project `game` (0 to 3, the range of its size table) and leaves it
    // shown and opened.
    void openPage(qint8 game);
    QPushButton *switchButton(int k) const
    {
        return child<QPushButton>(m_page.get(), QStringLiteral("button_%1").arg(k));
    }
    QLabel *label(const QString &name) const { return child<QLabel>(m_page.get(), name); }
    QLineEdit *password() const { return child<QLineEdit>(m_page.get(), QStringLiteral("passwd_box")); }

    // Started once in initTestCase; its base URL forms the report link that linksAndButtons
    // expects.
    ContentServer m_server;
    // Temporary root that holds the working folder "L".
    QTemporaryDir m_dir;
    // Working folder as QDir::currentPath reports it after the directory change, so paths built
    // from it have the same form the page compares against.
    QString m_work;
    // Shared store; tests reset it to force a save and recreate it to reload from the file, and
    // init rebuilds it if a test stopped while it was empty.
    std::unique_ptr<GameManager> m_store;
    // Page under test, destroyed by cleanup after every test.
    std::unique_ptr<setting> m_page;
    // Collects the URLs the page asks to open; take() returns them and empties the list.
    std::unique_ptr<UrlRecorder> m_urls;
    // Number of times the dialog stub was called; 0 means the page never opened the dialog.
    int m_dialogCalls = 0;
    // What the stub returns; empty acts as a cancelled dialog, as in the "cancelled" row of
    // folderChoice.
    QString m_dialogAnswer;
    // The stub's last arguments: "page" or "other" for the parent, then the caption and the start
    // folder.
    QStringList m_dialogArgs;
};

void tst_setting::initTestCase()
{
    // The working directory must exist and be current before the store is created, because the
    // settings file is later read from m_work.
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.useSettings();
    m_work = m_dir.filePath(QStringLiteral("L"));
    QVERIFY(QDir().mkpath(m_work));
    QVERIFY(QDir::setCurrent(m_work));
    m_work = QDir::currentPath();
    m_store = std::make_unique<GameManager>();
    m_urls = std::make_unique<UrlRecorder>();
    WidgetStyles::native();
}

// Runs before every test: the config goes back to a default ConfigInfo and the lock is cleared, so
// no switch, path or password carries over from an earlier test.
void tst_setting::init()
{
    if (!m_store)
        m_store = std::make_unique<GameManager>();
    m_store->m_config = GameManager::ConfigInfo();
    m_store->m_lock = false;
    m_urls->take();
    m_dialogCalls = 0;
    m_dialogAnswer.clear();
    m_dialogArgs.clear();
}

void tst_setting::cleanup()
{
    m_page.reset();
    // Lets the event loop run for 20 ms after the page is destroyed, before the native style is
    // restored.
    QTest::qWait(20);
    QVERIFY(WidgetStyles::use(WidgetStyles::native()));
}

void tst_setting::cleanupTestCase()
{
    m_page.reset();
    m_store.reset();
}

void tst_setting::openPage(qint8 game)
{
    // One window size per project, indexed by `game`.
    static const QSize sizes[4] = {{961, 721}, {961, 697}, {938, 721}, {959, 709}};
    m_store->game_id = game;
    m_page = std::make_unique<setting>(m_store.get());
    // The stub replaces the real folder dialog, so tests choose the answer and can check that the
    // dialog was never opened.
    m_page->setFolderDialog([this](QWidget *parent, const QString &caption, const QString &start) {
        ++m_dialogCalls;
        m_dialogArgs =
            QStringList{parent == m_page.get() ? QStringLiteral("page") : QStringLiteral("other"), caption, start};
        return m_dialogAnswer;
    });
    FormKit::makeFrameless(m_page.get());
    // The size is set before setupDesign and show, so the design is laid out at the project's
    // size.
    m_page->resize(sizes[game]);
    m_page->move(60, 60);
    m_page->setupDesign(game);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // 3 is this page's index: passwordShownAndStored shows that onPageOpened(2) leaves the
    // password box untouched.
    m_page->onPageOpened(3);
}

void tst_setting::formAndDesign_data()
{
    // Each row gives a project, the caption expected on text_7 and the geometry expected for the
    // "ped" label.
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("season");
    QTest::addColumn<QRect>("ped");

    QTest::newRow("kestrel") << 0 << "Времена года:"_q << QRect(464, 145, 360, 480);
    QTest::newRow("brook") << 1 << "Времена года:"_q << QRect(476, 145, 324, 468);
    QTest::newRow("tundra") << 2 << "Деревья:"_q << QRect(464, 157, 390, 456);
}

void tst_setting::formAndDesign()
{
    QFETCH(int, game);
    QFETCH(QString, season);
    QFETCH(QRect, ped);
    // Memory index 1 is shown as "2048": the labels run 0→1024, 1→2048, 2→3072, 3→4096, as
    // memorySize confirms.
    m_store->m_config.game_memory[game] = 1;
    m_store->m_config.graphic[game] = 1;
    m_store->m_config.game_path[game] = QStringLiteral("/bin/Somewhere");
    openPage(static_cast<qint8>(game));

    // The object name is the same for every project.
    QCOMPARE(m_page->objectName(), QStringLiteral("kestrel_setting"));
    QCOMPARE(label(QStringLiteral("text_7"))->text(), season);
    QCOMPARE(label(QStringLiteral("ped"))->geometry(), ped);
    QCOMPARE(label(QStringLiteral("memory_box"))->text(), QStringLiteral("2048"));
    QCOMPARE(child<QPushButton>(m_page.get(), QStringLiteral("path_box"))->text(), QStringLiteral("/bin/Somewhere"));
    // Two columns of switches at x 216 and 370, with rows 48 px apart from y 401; each caption
    // sits 6 px below its button's top, at x 96 or 270.
    const QPoint buttons[8] = {{216, 401}, {216, 449}, {216, 497}, {216, 545},
                               {370, 401}, {370, 449}, {370, 497}, {370, 545}};
    // Defaults: preload and season on, the rest off; graphic set above.
    const bool on[8] = {false, false, true, true, false, false, false, true};
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(switchButton(k)->geometry(), QRect(buttons[k], QSize(37, 25)));
        QCOMPARE(label(QStringLiteral("text_%1").arg(k))->pos(), QPoint(k < 4 ? 96 : 270, buttons[k].y() + 6));
        QCOMPARE(switchButton(k)->styleSheet(), switchStyle(on[k]));
    }
    // The memory menu holds four entries, and the last one reads "4096".
    const QList<QAction *> actions = m_page->findChild<QMenu *>()->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(3)->text(), QStringLiteral("4096"));
    // Saves a screenshot per project and expects both text helpers to report nothing for this
    // page.
    QVERIFY(!saveScreenshot(m_page.get(), QStringLiteral("setting-%1").arg(game)).isEmpty());
    QCOMPARE(cutTexts(m_page.get()), QStringList());
    QCOMPARE(undrawnTexts(m_page.get()), QStringList());

    // Another project's design afterwards: the trees caption only for project 2.
    m_page->setupDesign(game == 2 ? 0 : 2);
    QCOMPARE(label(QStringLiteral("text_7"))->text(),
             game == 2 ? QStringLiteral("Времена года:") : QStringLiteral("Деревья:"));
}

void tst_setting::switchesPerProject()
{
    openPage(1);
    GameManager::ConfigInfo &c = m_store->m_config;
    // Ordered like the switch buttons 0 to 7, so button k changes *fields[k].
    GameManager::Bytes *fields[8] = {&c.widescreen_fix, &c.simple_textures, &c.preload_objs,  &c.graphic,
                                     &c.unsleep_enable, &c.safe_mode,       &c.windowed_mode, &c.season};
    // Flattens all eight fields, four projects each, so field k of project p sits at index k*4+p;
    // graphic (k=3) for project 1 sits at 13.
    const auto snapshot = [&] {
        QList<int> values;
        for (GameManager::Bytes *field : fields)
            for (qint8 value : *field)
                values << value;
        return values;
    };
    c.safe_mode[1] = 2; // neither 0 nor 1: shown on, off after one press
    m_page->setupDesign(1);
    QCOMPARE(switchButton(5)->styleSheet(), switchStyle(true));

    for (int k = 0; k < 8; ++k) {
        const qint8 first = (*fields[k])[1];
        QList<int> expected = snapshot();
        // A press turns 0 into 1 and any other value into 0, and it changes only project 1's slot.
        expected[k * 4 + 1] = first == 0 ? 1 : 0;
        QTest::mousePress(switchButton(k), Qt::LeftButton);
        QCOMPARE(snapshot(), expected); // only this switch of this project
        QCOMPARE(switchButton(k)->styleSheet(), switchStyle(first == 0));

        // A second press goes back to 0 or to 1, so the 2 set above comes back as 1, not 2.
        QTest::mousePress(switchButton(k), Qt::LeftButton);
        QCOMPARE((*fields[k])[1], qint8(first == 0 ? 0 : 1));
        QCOMPARE(switchButton(k)->styleSheet(), switchStyle(first != 0));
    }
}

void tst_setting::memorySize()
{
    // Project 2 starts at memory index 3 by default, which shows as "4096" with only the last
    // entry marked.
    openPage(2);
    QMenu *menu = m_page->findChild<QMenu *>();
    const QList<QAction *> actions = menu->actions();
    QLabel *shown = label(QStringLiteral("memory_box"));
    QCOMPARE(m_store->m_config.game_memory[2], qint8(3));
    QCOMPARE(shown->text(), QStringLiteral("4096"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(showsMenuIcon(actions.at(i), i == 3));

    // Overwrites the label so the next check can tell whether re-selecting the current entry
    // refreshed it.
    shown->setText(QStringLiteral("untouched"));
    actions.at(3)->trigger(); // already selected: nothing
    QCOMPARE(shown->text(), QStringLiteral("untouched"));

    actions.at(0)->trigger();
    QCOMPARE(m_store->m_config.game_memory[2], qint8(0));
    // Project 0 keeps its own default of 3: choosing an entry changes only the open project.
    QCOMPARE(m_store->m_config.game_memory[0], qint8(3));
    QCOMPARE(shown->text(), QStringLiteral("1024"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(showsMenuIcon(actions.at(i), i == 0));
    actions.at(2)->trigger();
    QCOMPARE(shown->text(), QStringLiteral("3072"));
    QVERIFY(showsMenuIcon(actions.at(0), false));
    QVERIFY(showsMenuIcon(actions.at(2), true));
}

void tst_setting::memoryButtonAfterMenuCloses_data()
{
    // One row per widget style.
    WidgetStyles::addRows();
}

// The memory button's hover picture is the toolkit's: after its menu closed
// by the keyboard with the pointer on the button, the button is left when
// the pointer leaves.
void tst_setting::memoryButtonAfterMenuCloses()
{
    QFETCH(QString, style);
    // The style is applied before the page is built, so the button and menu are created under it.
    QVERIFY(WidgetStyles::use(style));
    openPage(0);
    QWindow *window = m_page->windowHandle();
    auto *button = child<QPushButton>(m_page.get(), QStringLiteral("memory_edit"));
    auto *menu = m_page->findChild<QMenu *>();
    const QPoint elsewhere = label(QStringLiteral("memory_text"))->geometry().center();
    // Clears any pressed buttons left over from earlier rows before the pointer is placed on the
    // memory button.
    releaseButtons(window);
    QTest::mouseMove(m_page.get(), elsewhere);
    QTest::mouseMove(button, button->rect().center());
    QVERIFY(button->underMouse());

    bool shown = false;
    // A zero-delay timer fires inside the menu's own event loop, which the press starts; it
    // records that the menu is visible, releases the mouse and closes the menu with Escape.
    QTimer::singleShot(0, menu, [&] {
        shown = menu->isVisible();
        releaseAtCursor(window);
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    pressAtCursor(window); // opens the menu and returns once it has closed
    QVERIFY(shown);
    // Lets the hover state settle after the menu closes before checking that the button is still
    // under the pointer.
    QCoreApplication::processEvents();
    QVERIFY(button->underMouse());
    QTest::mouseMove(m_page.get(), elsewhere);
    QVERIFY(!button->underMouse());
}

void tst_setting::passwordShownAndStored()
{
    // Distinct passwords per project show that edits reach only the open project's slot; slot 2 is
    // empty.
    m_store->m_config.account_password = {QStringLiteral("zero0"), QStringLiteral("one111"), QString(),
                                          QStringLiteral("three")};
    openPage(1);
    QCOMPARE(password()->text(), QStringLiteral("one111"));
    QCOMPARE(password()->echoMode(), QLineEdit::Password);

    password()->setFocus();
    // Moves the cursor to the end without selecting, so Backspace removes the last character:
    // "one111" becomes "one11".
    password()->end(false);
    QTest::keyClick(password(), Qt::Key_Backspace);
    QCOMPARE(m_store->m_config.account_password[1], QStringLiteral("one11"));
    // Each keystroke is stored at once; "é" is Latin-1 and is taken.
    typeText(password(), QStringLiteral("x!é"));
    QCOMPARE(m_store->m_config.account_password[1], QStringLiteral("one11x!é"));
    QCOMPARE(m_store->m_config.account_password[0], QStringLiteral("zero0"));

    // Another project's password on the next opening.
    m_store->game_id = 3;
    // The page reloads the password for the store's current game_id.
    m_page->onPageOpened(3);
    QCOMPARE(password()->text(), QStringLiteral("three"));
    m_page->onPageOpened(2); // not this page: nothing
    QCOMPARE(password()->text(), QStringLiteral("three"));
}

void tst_setting::passwordStoredScrambled()
{
    openPage(0);
    // The box is cleared so only "Secret_42" ends up in project 0's slot.
    password()->clear();
    QTest::keyClicks(password(), QStringLiteral("Secret_42"));
    m_page.reset();
    const QByteArray key = m_store->m_key;
    // The four passwords are stored as one string joined by tabs; projects 1 to 3 are empty, so
    // "Secret_42" plus three tabs is what gets scrambled.
    const QByteArray expected = m_store->scramble(QStringLiteral("Secret_42\t\t\t"));
    m_store.reset(); // saves the file

    // The scrambled value sits under program/account_password in the INI file.
    QSettings ini(m_work + QLatin1Char('/') + iniName, QSettings::IniFormat);
    const QByteArray stored = ini.value(QStringLiteral("program/account_password")).toByteArray();
    QVERIFY(!key.isEmpty());
    QCOMPARE(stored, expected);
    QVERIFY(!stored.contains("Secret_42"));

    // A new store reads the file and unscrambles slot 0 back to plain text.
    m_store = std::make_unique<GameManager>();
    QCOMPARE(m_store->m_config.account_password[0], QStringLiteral("Secret_42"));
}

void tst_setting::passwordRefusesWhatCannotBeStored()
{
    m_store->m_config.account_password = {QStringLiteral("keep00"), QStringLiteral("keep11"), QStringLiteral("keep22"),
                                          QStringLiteral("keep33")};
    openPage(2);
    QLabel *reason = label(QStringLiteral("passwd_error"));
    // The error label starts hidden and appears only after a refused input.
    QVERIFY(reason->isHidden());
    password()->setFocus();
    password()->end(false);

    struct Case
    {
        const char *what;
        QString input;
    };
    // Characters outside Latin-1, and the tab that separates stored passwords.
    const Case cases[] = {{"cyrillic letter", QStringLiteral("п")},
                          {"tab", QStringLiteral("a\tb")},
                          {"euro sign", QStringLiteral("€")},
                          {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80")}};
    for (const Case &c : cases) {
        // Hidden before each input so every case must show the label again on its own.
        reason->hide();
        // insert() and typed keys take different paths into the box, and both must be refused.
        password()->insert(c.input);
        QVERIFY2(password()->text() == QStringLiteral("keep22"), c.what);
        QVERIFY2(reason->isVisible(), c.what);
        if (c.input.contains(QLatin1Char('\t')))
            continue; // the box takes no typed TAB at all
        reason->hide();
        // The refused character must reach neither the box nor the store's slot.
        typeText(password(), c.input);
        QVERIFY2(password()->text() == QStringLiteral("keep22"), c.what);
        QVERIFY2(m_store->m_config.account_password[2] == QStringLiteral("keep22"), c.what);
        QVERIFY2(reason->isVisible(), c.what);
    }
    // It names what is refused: Latin-1 letters such as "é" are taken.
    QCOMPARE(reason->text(), QStringLiteral("Пароль: без табуляции и символов вне Latin-1"));
    QVERIFY(!saveScreenshot(m_page.get(), QStringLiteral("setting-password-refused")).isEmpty());
    QCOMPARE(cutTexts(m_page.get()), QStringList());
    // "ÿ" (U+00FF) is the last Latin-1 character, so it is taken and the error label goes away.
    typeText(password(), QStringLiteral("ÿ"));
    QCOMPARE(m_store->m_config.account_password[2], QStringLiteral("keep22ÿ"));
    QVERIFY(reason->isHidden());

    // What was stored survives the file.
    m_page.reset();
    m_store.reset();
    m_store = std::make_unique<GameManager>();
    QCOMPARE(m_store->m_config.account_password,
             (GameManager::Strings{QStringLiteral("keep00"), QStringLiteral("keep11"), QStringLiteral("keep22ÿ"),
                                   QStringLiteral("keep33")}));
}

// Only a password longer than five characters goes on the game's command
// line, unquoted: there a blank or a quote is refused where typed, in the
// words of the start; a shorter one is the store's alone to keep.
void tst_setting::passwordRefusesWhatTheStartRefuses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("refused");
    // Five characters never reach the command line, so a blank or a quote is kept.
    QTest::newRow("blank, five characters") << QStringLiteral("ab cd") << QStringLiteral("ab cd") << false;
    QTest::newRow("quote, five characters") << QStringLiteral("ab\"cd") << QStringLiteral("ab\"cd") << false;
    QTest::newRow("blank as the sixth") << QStringLiteral("abcde ") << QStringLiteral("abcde") << true;
    // Typing "e" would make six characters with a blank at the third, so it is refused and "ab cd"
    // stays.
    QTest::newRow("sixth after a blank") << QStringLiteral("ab cde") << QStringLiteral("ab cd") << true;
    QTest::newRow("quote in a long one") << QStringLiteral("secret\"") << QStringLiteral("secret") << true;
    QTest::newRow("no-break space") << QStringLiteral("secret\u00a0") << QStringLiteral("secret") << true;
    // Punctuation other than a blank or a quote passes on a long password.
    QTest::newRow("long and plain") << QStringLiteral("s3cr#t!$%&'()") << QStringLiteral("s3cr#t!$%&'()") << false;
}

void tst_setting::passwordRefusesWhatTheStartRefuses()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, refused);
    openPage(1);
    // Cleared first, so the length that decides refusal comes from the typed text alone.
    password()->clear();
    password()->setFocus();
    typeText(password(), typed);
    QCOMPARE(password()->text(), kept);
    QCOMPARE(m_store->m_config.account_password[1], kept);
    QLabel *reason = label(QStringLiteral("passwd_error"));
    QCOMPARE(reason->isVisible(), refused);
    if (refused) {
        QCOMPARE(reason->text(), QStringLiteral("Недопустимые символы в пароле;"));
        QCOMPARE(cutTexts(m_page.get()), QStringList());
    }
}

void tst_setting::folderChoice_data()
{
    QTest::addColumn<QString>("chosen"); // "<work>" stands for the working folder
    QTest::addColumn<QString>("stored"); // empty: refused with the two-line box; "same": no change, no box

    // A choice inside the working folder is stored relative to it with a leading slash, and a
    // trailing slash is dropped; the prefix must match a whole path part in the same letter case,
    // so "<work>_old", "<work>2/bin" and a path that climbs out with ".." are refused.
    QTest::newRow("inside") << "<work>/bin/Other"_q
                            << "/bin/Other"_q;
    QTest::newRow("deeper") << "<work>/games/a/b"_q
                            << "/games/a/b"_q;
    QTest::newRow("trailing slash") << "<work>/bin/Other/"_q
                                    << "/bin/Other"_q;
    QTest::newRow("current folder") << "<work>/bin/Tundra"_q
                                    << "same"_q;
    QTest::newRow("cancelled") << ""_q
                               << "same"_q;
    QTest::newRow("working folder") << "<work>"_q
                                    << ""_q;
    QTest::newRow("working folder with slash") << "<work>/"_q
                                               << ""_q;
    QTest::newRow("sibling") << "<work>2/bin"_q
                             << ""_q;
    QTest::newRow("sibling with same start") << "<work>_old"_q
                                             << ""_q;
    QTest::newRow("elsewhere") << "/tmp"_q
                               << ""_q;
    QTest::newRow("contains the path") << "/mnt<work>/bin"_q
                                       << ""_q;
    QTest::newRow("climbs out") << "<work>/bin/../../x"_q
                                << ""_q;
    QTest::newRow("other letter case") << "<WORK>/bin/Other"_q
                                       << ""_q;
    QTest::newRow("backslash") << "<work>/bin\\x"_q
                               << ""_q;
}

void tst_setting::folderChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    // Every project starts out checked, so a successful change shows up as project 2's flag
    // dropping to 0.
    m_store->m_config.checked = {1, 1, 1, 1};
    openPage(2);
    // Turns the row's placeholder into the real working folder, in upper case for the letter-case
    // row.
    m_dialogAnswer =
        QString(chosen).replace(QStringLiteral("<work>"), m_work).replace(QStringLiteral("<WORK>"), m_work.toUpper());
    QPushButton *path = child<QPushButton>(m_page.get(), QStringLiteral("path_box"));

    QTest::mousePress(child<QPushButton>(m_page.get(), QStringLiteral("path_edit")), Qt::LeftButton);
    QCOMPARE(m_dialogCalls, 1);
    // The dialog opens over the page and starts at the working folder plus project 2's default
    // "/bin/Tundra".
    QCOMPARE(m_dialogArgs, (QStringList{QStringLiteral("page"), QStringLiteral("Вам необходимо выбрать папку с игрой"),
                                        m_work + QStringLiteral("/bin/Tundra")}));
    if (stored.isEmpty()) {
        QCOMPARE(answerBox(),
                 (QStringList{QStringLiteral("Ошибка при смене каталога!"), QStringLiteral("Возможные проблемы:"),
                              QStringLiteral("Выбранный каталог не в корневой;"),
                              QStringLiteral("Сборка не имеет своего каталога;")}));
        // A refused choice is then checked like "same": path, label and flags unchanged.
        stored = QStringLiteral("same");
    } else {
        QCOMPARE(answerBox(), QStringList());
    }
    const bool unchanged = stored == QLatin1String("same");
    QCOMPARE(m_store->m_config.game_path[2], unchanged ? QStringLiteral("/bin/Tundra") : stored);
    QCOMPARE(path->text(), m_store->m_config.game_path[2]);
    QCOMPARE(m_store->m_config.checked, (GameManager::Bytes{1, 1, qint8(unchanged ? 1 : 0), 1}));
    // Project 0 keeps its default folder whatever project 2 chose.
    QCOMPARE(m_store->m_config.game_path[0], QStringLiteral("/bin/Kestrel"));
}

void tst_setting::folderChoiceDuringCheck()
{
    openPage(0);
    // While the lock is set the dialog is never opened; a box names the running check instead.
    m_store->m_lock = true;
    m_dialogAnswer = m_work + QStringLiteral("/bin/Other");
    QTest::mousePress(child<QPushButton>(m_page.get(), QStringLiteral("path_edit")), Qt::LeftButton);
    QCOMPARE(m_dialogCalls, 0);
    QCOMPARE(answerBox(),
             (QStringList{QStringLiteral("Ошибка при смене каталога!"), QStringLiteral("Возможные проблемы:"),
                          QStringLiteral("Запущена проверка игры;")}));
    QCOMPARE(m_store->m_config.game_path[0], QStringLiteral("/bin/Kestrel"));
}

// The store keeps the four game folders as one list split at ",": such a
// name would send all four back to their defaults at the next start.
void tst_setting::folderWithCommaRefused()
{
    const GameManager::Strings folders = {QStringLiteral("/games/Mine"), QStringLiteral("/bin/Brook2"),
                                          QStringLiteral("/bin/Tundra"), QStringLiteral("/x/KestrelV")};
    m_store->m_config.game_path = folders;
    m_store->m_config.checked = {1, 1, 1, 1};
    openPage(2);
    // The answer lies inside the working folder, so only the comma causes the refusal.
    m_dialogAnswer = m_work + QStringLiteral("/bin/Tundra,new");
    QTest::mousePress(child<QPushButton>(m_page.get(), QStringLiteral("path_edit")), Qt::LeftButton);
    QCOMPARE(answerBox(),
             (QStringList{QStringLiteral("Ошибка при смене каталога!"), QStringLiteral("Возможные проблемы:"),
                          QStringLiteral("Путь к каталогу содержит запятую;")}));
    QCOMPARE(m_store->m_config.game_path, folders);
    QCOMPARE(m_store->m_config.checked, (GameManager::Bytes{1, 1, 1, 1}));
    QCOMPARE(child<QPushButton>(m_page.get(), QStringLiteral("path_box"))->text(), QStringLiteral("/bin/Tundra"));

    // A reload from the file shows that the refused name was never written.
    m_page.reset();
    m_store.reset();
    m_store = std::make_unique<GameManager>();
    QCOMPARE(m_store->m_config.game_path, folders);
}

void tst_setting::openGameFolder()
{
    openPage(0);
    QPushButton *path = child<QPushButton>(m_page.get(), QStringLiteral("path_box"));
    struct Case
    {
        const char *what;
        QString gamePath;
        std::function<bool()> prepare;
        bool opens;
    };
    const Case cases[] = {
        {"a folder", QStringLiteral("/bin/Kestrel"), [&] { return QDir().mkpath(m_work + "/bin/Kestrel"_q); }, true},
        {"a file", QStringLiteral("/run.sh"),
         [&] {
             QFile file(m_work + "/run.sh"_q);
             return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n") > 0;
         },
         false},
        {"missing", QStringLiteral("/bin/Missing"), [] { return true; }, false},
    };
    for (const Case &c : cases) {
        // prepare creates each case's target inside the working folder before the press.
        QVERIFY2(c.prepare(), c.what);
        m_store->m_config.game_path[0] = c.gamePath;
        QTest::mousePress(path, Qt::LeftButton);
        const QList<QUrl> urls = m_urls->take();
        if (c.opens)
            // The trailing separator: only a folder can be what the shell opens.
            QVERIFY2(urls == QList<QUrl>{QUrl::fromLocalFile(m_work + c.gamePath + "/"_q)}, c.what);
        else
            QVERIFY2(urls.isEmpty(), c.what);
    }
}

void tst_setting::linksAndButtons()
{
    openPage(0);
    QSignalSpy back(m_page.get(), &setting::openback);
    QSignalSpy minimise(m_page.get(), &setting::uminimize);
    QSignalSpy close(m_page.get(), &setting::uclose);

    leftPress(label(QStringLiteral("report")));
    // The report label opens the content server's HTTP "content" base followed by "/red".
    QCOMPARE(m_urls->take(), (QList<QUrl>{QUrl(m_server.base(QStringLiteral("content"), ContentServer::Scheme::Http) +
                                               QStringLiteral("/red"))}));
    // Only the left button counts.
    sendMouse(label(QStringLiteral("back")), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    QCOMPARE(back.count(), 0);
    leftPress(label(QStringLiteral("back")));
    QCOMPARE(back.count(), 1);
    // context_0 minimises the page and context_1 closes it.
    QTest::mousePress(child<QPushButton>(m_page.get(), QStringLiteral("context_0")), Qt::LeftButton);
    QTest::mousePress(child<QPushButton>(m_page.get(), QStringLiteral("context_1")), Qt::LeftButton);
    QCOMPARE(minimise.count(), 1);
    QCOMPARE(close.count(), 1);

    // Hover shrinks a switch from 37×25 to 33×22, keeping its top-left corner; leaving restores
    // the size.
    sendEnter(switchButton(6));
    QCOMPARE(switchButton(6)->geometry(), QRect(370, 497, 33, 22));
    sendLeave(switchButton(6));
    QCOMPARE(switchButton(6)->geometry(), QRect(370, 497, 37, 25));

    const QPoint start = m_page->pos();
    for (const char *surface : {"box", "ped"}) {
        // Restores the start position so each surface's drag is measured from the same point.
        m_page->move(start);
        QWidget *widget = label(QLatin1String(surface));
        // Dragging the "box" or "ped" label moves the page by the pointer's offset: from (300,300)
        // to (320,310) gives +20,+10.
        sendMouse(widget, QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
        sendMouse(widget, QEvent::MouseMove, QPoint(320, 310), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(m_page->pos(), start + QPoint(20, 10));
    }
}

void tst_setting::openBoxFreezesPage()
{
    openPage(0);
    // The lock makes path_edit show the message box instead of the dialog.
    m_store->m_lock = true;
    QTest::mousePress(child<QPushButton>(m_page.get(), QStringLiteral("path_edit")), Qt::LeftButton);
    QVERIFY(visibleTopLevel<msgBox>());
    QSignalSpy back(m_page.get(), &setting::openback);
    // While the box is open, the back link, the report link and the hover effect do nothing.
    leftPress(label(QStringLiteral("back")));
    leftPress(label(QStringLiteral("report")));
    sendEnter(switchButton(0));
    QCOMPARE(back.count(), 0);
    QCOMPARE(m_urls->take(), QList<QUrl>());
    QCOMPARE(switchButton(0)->size(), QSize(37, 25));
    // The buttons themselves still work.
    QTest::mousePress(switchButton(0), Qt::LeftButton);
    // widescreen_fix for project 0 starts at 0 and one press sets it to 1, and the box keeps its
    // three lines.
    QCOMPARE(m_store->m_config.widescreen_fix[0], qint8(1));
    QCOMPARE(answerBox().size(), 3);
}

void tst_setting::lookUnderStyles_data()
{
    WidgetStyles::addRows();
}

void tst_setting::lookUnderStyles()
{
    QFETCH(QString, style);
    QVERIFY(WidgetStyles::use(style));
    // Constructed before the page and kept for the whole test.
    const WidgetStyles::PlatformMenuFont menuFont;
    openPage(0);
    // Expects no widget of the page to draw a focus frame under this style.
    QCOMPARE(WidgetStyles::focusFrames(m_page.get()), QStringList());

    // The memory menu has the Play menu's entries: 25 pixels each, one below the other.
    auto *menu = m_page->findChild<QMenu *>();
    // The menu is popped up so its entries are laid out and measurable.
    menu->popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QList<QAction *> entries = menu->actions();
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(menu->actionGeometry(entries[i]), QRect(0, 25 * i, menu->width(), 25));
    QCOMPARE(menu->height(), 25 * entries.size());
    // The menu uses the FormKit font family and pixel size under every style.
    QCOMPARE(QFontInfo(menu->font()).family(), FormKit::fontFamily());
    QCOMPARE(QFontInfo(menu->font()).pixelSize(), FormKit::menuFontPixels);
    menu->hide();
}

// QTEST_MAIN builds the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class is defined in this file.
QTEST_MAIN(tst_setting)
#include "tst_setting.moc"
