/*
 * Checks the launcher's compiled resource bundle from several sides. A hand-written list of
 * folders and names is compared both ways with what the bundle holds under its six prefixes, and
 * with the paths the image generator's table and font list produce. Each ':/' path found in the
 * launcher's C++ and style sheet sources must resolve. Images must decode as PNG at the size the
 * table gives, and the bundled font must have its own glyphs for a Latin and Cyrillic sample.
 */
#include "ImageTable.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Resource roots walked by bundleHoldsOnlyTheListedFiles; a file placed under any other prefix
// escapes that check.
const QStringList kPrefixes = {QStringLiteral("font"),   QStringLiteral("mainwindow"),   QStringLiteral("donate"),
                               QStringLiteral("loader"), QStringLiteral("gameselecter"), QStringLiteral("settings")};

// The bundle's contents as the launcher's windows expect them, written out
// independently of the generator's table.
QStringList expectedFiles()
{
    // One resource folder: root is the full path ending in '/', and files is a blank-separated
    // list of the names directly in it, parentheses included as written.
    struct Folder
    {
        const char *root;
        const char *files;
    };
    const Folder folders[] = {
        {":/font/recource/font/", "Arrows.ttf GothamPro.ttf"},
        {":/loader/recource/loader/img/", "background.bg.png progressbar_active.png progressbar_load.png update.png"},
        {":/mainwindow/recource/", "cursor_PNG51.png"},
        {":/mainwindow/recource/mainwindow/img/",
         "2.progressbar_active.png 2.progressbar_main.png 3.nickname_main.png 4.button_play(update).png "
         "4.button_play.png 6.news_image.png 6.news_main.png 6.news_slide(active).png 6.news_slide.png "
         "7.server_main(active).png 7.server_main.png 7.server_slide_active.png 7.server_slide_main.png "
         "8.navigation_active.png 8.navigation_main.png bg_kst_move.png bg_main_brook.png bg_main_kestrel.png "
         "bg_main_kzv.png bg_main_tundra.png brook_logo.png brook_logo_hover.png button_play_active_brook.png "
         "button_play_brook.png buttonscrollnews_main_brook.png close.png close_hover.png edit_memory.png "
         "edit_memory_hover.png edit_route.png edit_route_hover.png game_menu_play.png icon_disable.png "
         "icon_enable.png icon_folder.png icon_launcher.png icon_lock.png icon_memory.png kestrel_logo.png "
         "kestrel_logo_hover.png kzv_logo.png kzv_logo_hover.png menu_disable.png menu_enable.png minimize.png "
         "minimize_hover.png msg_brook.png msg_gtav.png msg_kst.png msg_tundra.png news_main_brook.png "
         "news_slide_brook.png ped_brook.png ped_kestrel.png ped_kzv.png ped_tundra.png "
         "progress_bar_active_brook.png progress_bar_main_brook.png repair_game.png scroll_active_brook.png "
         "scroll_main_brook.png server_active_brook.png server_main_brook.png setting.png setting_hover.png "
         "start.png tundra_logo.png tundra_logo_hover.png"},
        {":/mainwindow/recource/mainwindow/img/servers_icon/",
         "1.png 2.png 3.png 4.png 5.png 6.png 7.png 8.png 9.png 10.png 11.png 12.png 13.png 14.png 15.png 16.png "
         "17.png 1_brook.png 2_brook.png 1_tundra.png 2_tundra.png 3_tundra.png 4_tundra.png 1_gtav.png 2_gtav.png"},
        {":/donate/recource/donate/img/", "bg.png bg_brook.png bg_kzv.png bg_tundra.png"},
        {":/donate/recource/donate/img/donatelist/",
         "bg_shop.png buy_brook.png buy_kz.png buy_tundra.png kestrel-cash-1.png"},
        {":/gameselecter/recource/gameselecter/img/",
         "bg_brook_off.png bg_brook_on.png bg_kz_off.png bg_kz_on.png bg_kzv_off.png bg_kzv_on.png "
         "bg_tundra_off.png bg_tundra_on.png button_coming.png button_play_brook.png button_play_nobrook.png "
         "header_text.png icon_online.png"},
        {":/settings/recource/setting/img/",
         "BG_setting_kestrel.png BG_shadow.png bg_setting_brook.png bg_setting_tundra.png button_off.png "
         "button_on.png button_switchgame.png close_button.png place_install.png place_rcon.png place_server.png"},
    };
    QStringList out;
    for (const Folder &f : folders) {
        // Splitting on blanks with SkipEmptyParts lets the long literals wrap with double or
        // trailing blanks without producing empty names; it also means no listed name can contain
        // a blank. Each name is joined straight onto its root.
        for (const QString &name : QString::fromUtf8(f.files).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out.append(QString::fromUtf8(f.root) + name);
    }
    return out;
}

// Resource paths as they stand in C++ string literals and style sheets: after
// a quote or "url(", up to the closing quote, blank or semicolon.
QStringList resourcePathsIn(const QString &text)
{
    // Group 1 starts at ":/" right after a double quote or an opening parenthesis and runs up to
    // the next quote, whitespace or semicolon. A drive path such as "C:/Games" has a letter
    // between the quote and the colon, so it is not taken. The expression is static and is built
    // once for all lines.
    static const QRegularExpression re(QStringLiteral("[\"(](:/[^\"\\s;]+)"));
    QStringList out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        // For "url(:/a/x.png);}" the capture stops at the semicolon as ":/a/x.png)": one ')'
        // against no '(' means one character is chopped. For "url(:/a/6.news_slide(active).png)"
        // the capture holds two ')' and one '(', so only the last one goes and the name's own pair
        // stays.
        QString path = it.next().captured(1);
        // "url(...)" leaves its closing parenthesis (and a rule's brace) on the
        // match; names such as "6.news_slide(active).png" keep their own.
        while (path.endsWith(QLatin1Char('}')) ||
               (path.endsWith(QLatin1Char(')')) && path.count(QLatin1Char(')')) > path.count(QLatin1Char('('))))
            path.chop(1);
        out.append(path);
    }
    return out;
}

// What the windows can open: a file, a folder that code appends names to,
// a pattern with %1 that at least one bundle file fits, or an image named
// without its extension (the image reader then tries the known ones).
bool resolvable(const QString &path, QString *why)
{
    // For a pattern, the folder is everything up to the last '/'. Each literal piece around %1 is
    // escaped and the pieces are rejoined with "[^/]+", anchored to the whole path. So
    // ".../servers_icon/%1_brook.png" accepts "1_brook.png" in that folder, but not "_brook.png"
    // or anything in a subfolder.
    if (path.contains(QLatin1String("%1"))) {
        const QString dir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        QStringList parts = path.split(QLatin1String("%1"));
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        const QRegularExpression fits(QRegularExpression::anchoredPattern(parts.join(QLatin1String("[^/]+"))));
        QDirIterator it(dir);
        while (it.hasNext()) {
            if (fits.match(it.next()).hasMatch())
                return true;
        }
        *why = QStringLiteral("no bundle file fits the pattern");
        return false;
    }
    // The reason is written before each final check and means something only when false comes
    // back, which is the only case in which callers read it.
    const QFileInfo info(path);
    if (path.endsWith(QLatin1Char('/'))) {
        *why = QStringLiteral("no such folder");
        return info.isDir();
    }
    if (info.isFile())
        return true;
    // Only a name with no suffix gets the image reader's extension search. So "close_hover2" fails
    // when no file of that name exists with any known image extension, while "close_hover2.png" is
    // judged by isFile alone.
    if (info.suffix().isEmpty() && QImageReader(path).canRead())
        return true;
    *why = QStringLiteral("no such file");
    return false;
}

} // namespace

class tst_resources : public QObject
{
    Q_OBJECT

private slots:
    void everyListedFileIsInTheBundle_data();
    void everyListedFileIsInTheBundle();
    void bundleHoldsOnlyTheListedFiles();
    void pathsInTheLauncherSourcesExist_data();
    void pathsInTheLauncherSourcesExist();
    void sourceScanUnderstandsStyleSheets();
    void imagesLoadAtTheirDrawnSize_data();
    void imagesLoadAtTheirDrawnSize();
    void fontCoversLatinAndCyrillic();
};

void tst_resources::everyListedFileIsInTheBundle_data()
{
    // One row per listed path, named by the path itself, so a failing row shows which file is
    // missing.
    QTest::addColumn<QString>("path");
    for (const QString &path : expectedFiles())
        QTest::newRow(qPrintable(path)) << path;
}

void tst_resources::everyListedFileIsInTheBundle()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // Opening proves the entry exists; the size check also rejects an empty file in the bundle.
    QVERIFY(file.size() > 0);
}

void tst_resources::bundleHoldsOnlyTheListedFiles()
{
    const QStringList expected = expectedFiles();
    // Pinning the count catches a slip in the literals above, for instance a lost blank that fuses
    // two names into one.
    QCOMPARE(expected.size(), 133);
    QStringList found;
    for (const QString &prefix : kPrefixes) {
        // Files only, recursing under each prefix root; the paths come back in the same
        // ":/prefix/..." form as the list, so the two can be compared as sets.
        QDirIterator it(QStringLiteral(":/") + prefix, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
    }
    const QSet<QString> want(expected.cbegin(), expected.cend()), have(found.cbegin(), found.cend());
    // Set differences in both directions, turned into lists so that a failure prints the paths:
    // first the files the bundle has but the list lacks, then the listed files the bundle lacks.
    QCOMPARE(QStringList((have - want).values()), QStringList());
    QCOMPARE(QStringList((want - have).values()), QStringList());
    // The generator's table describes the same files.
    QStringList table;
    for (const imagegen::ImageSpec &s : imagegen::imageTable())
        table.append(s.resourcePath());
    // Fonts are not in the image table, so their paths are built from the generator's font prefix
    // and file names.
    for (const QString &font : imagegen::fontFiles())
        table.append(QStringLiteral(":/") + imagegen::fontPrefix() + QLatin1Char('/') + font);
    QCOMPARE(QSet<QString>(table.cbegin(), table.cend()), want);
    // The set comparison ignores a path listed twice; comparing the sizes as well catches a table
    // that repeats an entry while the hand list does not.
    QCOMPARE(table.size(), expected.size());
}

void tst_resources::pathsInTheLauncherSourcesExist_data()
{
    QTest::addColumn<QString>("path");
    // The source root is a string-literal macro pasted onto "/launcher" at compile time, so the
    // scan reads the source tree, not the bundle.
    const QString root = QStringLiteral(KESTREL_SOURCE_DIR "/launcher");
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qss")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int found = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Splitting into lines lets each row name the line its path came from; a path never spans
        // lines anyway, because the expression stops at whitespace.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            for (const QString &path : resourcePathsIn(lines[i])) {
                // Row names look like "relative/file.cpp:12 :/path". The same path found in two
                // places yields two rows, each pointing at its own line.
                const QString where = QDir(root).relativeFilePath(file.fileName()) + QLatin1Char(':') +
                                      QString::number(i + 1) + QLatin1Char(' ') + path;
                QTest::newRow(qPrintable(where)) << path;
                ++found;
            }
        }
    }
    // The start-up code loads the font, so the scan always finds something.
    QVERIFY(found > 0);
}

void tst_resources::pathsInTheLauncherSourcesExist()
{
    QFETCH(QString, path);
    QString why;
    // The reason is appended to the path so a failure tells a missing folder apart from a missing
    // file or an unmatched pattern.
    QVERIFY2(resolvable(path, &why), qPrintable(path + QStringLiteral(": ") + why));
}

void tst_resources::sourceScanUnderstandsStyleSheets()
{
    // The sample mixes several cases. A style sheet carries two url() values, one of them a name
    // with its own parentheses. There is also a %1 pattern, an extensionless image inside url(),
    // and a drive path that must not be taken.
    const QString source = QStringLiteral(
        "w->setStyleSheet(\"QPushButton:hover {border-image: "
        "url(:/mainwindow/recource/mainwindow/img/close_hover.png);} QPushButton {border-image: "
        "url(:/mainwindow/recource/mainwindow/img/6.news_slide(active).png);}\");\n"
        "icon = QStringLiteral(\":/mainwindow/recource/mainwindow/img/servers_icon/%1_brook.png\").arg(n);\n"
        "sheet = \"border-image: url(:/mainwindow/recource/mainwindow/img/progress_bar_active_brook)\";\n"
        "QDir::setCurrent(\"C:/Games\"); // not a resource\n");
    const QStringList expected = {
        QStringLiteral(":/mainwindow/recource/mainwindow/img/close_hover.png"),
        QStringLiteral(":/mainwindow/recource/mainwindow/img/6.news_slide(active).png"),
        QStringLiteral(":/mainwindow/recource/mainwindow/img/servers_icon/%1_brook.png"),
        QStringLiteral(":/mainwindow/recource/mainwindow/img/progress_bar_active_brook"),
    };
    // Paths come back in the order they appear in the text.
    QCOMPARE(resourcePathsIn(source), expected);
    QString why;
    for (const QString &path : expected)
        QVERIFY2(resolvable(path, &why), qPrintable(path));
    // Each refused path exercises one branch of resolvable: a pattern no file fits, a missing file
    // with an extension, a missing name without one, and a missing folder.
    QVERIFY(!resolvable(QStringLiteral(":/mainwindow/recource/mainwindow/img/servers_icon/%1_nowhere.png"), &why));
    QVERIFY(!resolvable(QStringLiteral(":/mainwindow/recource/mainwindow/img/close_hover2.png"), &why));
    QVERIFY(!resolvable(QStringLiteral(":/mainwindow/recource/mainwindow/img/close_hover2"), &why));
    QVERIFY(!resolvable(QStringLiteral(":/mainwindow/recource/nowhere/"), &why));
}

void tst_resources::imagesLoadAtTheirDrawnSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    for (const imagegen::ImageSpec &s : imagegen::imageTable())
        QTest::newRow(qPrintable(s.file)) << s.resourcePath() << s.size;
}

void tst_resources::imagesLoadAtTheirDrawnSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QImageReader reader(path);
    // format reports what the reader detects from the data, so a file named .png but stored in
    // another encoding fails the comparison below even if it decodes.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
    QCOMPARE(format, QByteArray("png"));
    QCOMPARE(image.size(), size);
}

void tst_resources::fontCoversLatinAndCyrillic()
{
    // A negative id means the font data could not be loaded.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/font/recource/font/GothamPro.ttf"));
    QVERIFY(id >= 0);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    QVERIFY(!families.isEmpty());
    // These are the writing systems the font declares for its family; that alone does not prove
    // every character is present, hence the per-character check below.
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase().writingSystems(families.first());
    QVERIFY(systems.contains(QFontDatabase::Latin));
    QVERIFY(systems.contains(QFontDatabase::Cyrillic));
    // Every character of the windows' kind of text is in the font itself, not a fallback.
    QFile file(QStringLiteral(":/font/recource/font/GothamPro.ttf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Loaded from the raw bytes at pixel size 16, which only sets scaling. supportsCharacter then
    // answers from this font's own character map, with no substitution from other fonts.
    const QRawFont font(file.readAll(), 16);
    QVERIFY(font.isValid());
    const QString sample = QStringLiteral("ЗАПУСКАЕМ ЛАУНЧЕР... Ошибка подключения! Ёё №5 «Phoenix» 512 из 1000 •");
    for (const QChar c : sample)
        QVERIFY2(c.isSpace() || font.supportsCharacter(c), qPrintable(QString(c)));
}

QTEST_MAIN(tst_resources)
#include "tst_resources.moc"
