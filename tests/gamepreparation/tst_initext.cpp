// The game's INI files as plain text (IniText): for files of plain values
// the bytes written are those the toolkit's settings object writes for the
// same changes, on this system (natively and under wine); values it would
// decode or write otherwise stay the text they were.
#include "FileContent.h"
#include "IniText.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// One edit, as a list of changes both ways can make.
struct Change
{
    // Set and Complete both end in a write of the key in each helper. Complete first reads the
    // key, so a key that is already there is written back with the value it holds, and only a
    // missing key gets `text`. Remove ignores `text`.
    enum Kind
    {
        Set,
        Remove,
        Complete // sets the key to its value when it is there, else to `text`
    } kind;
    // The section, passed as the group to the settings object and as the section to IniText.
    QString section;
    QString key;
    // The value as bytes. The toolkit gets it through QString::fromLatin1, so each byte is one
    // character and both sides store the same text.
    QByteArray text;
};
using Changes = QVector<Change>;

// Gives the bytes the toolkit's settings object leaves in a file after `changes`, applied in
// order. The file starts out holding `before`, or does not exist when `exists` is false. This is
// the expected output every IniText result is compared against. A failed first write returns a
// marker text, which then shows up as a mismatch.
QByteArray byToolkit(const QByteArray &before, bool exists, const Changes &changes)
{
    // A name of its own each time: the toolkit keeps what it read of a file
    // by name and size.
    static int count = 0;
    // The folder and the file in it go when the function returns, after the result has been read.
    QTemporaryDir dir;
    // With the counter, successive calls write "1.ini", "2.ini" and so on, never the same name
    // twice within a run.
    const QString path = dir.filePath(QStringLiteral("%1.ini").arg(++count));
    // With `exists` false nothing is written, so the toolkit starts with no file at all, as the
    // "-" rows of asTheToolkitWrites ask.
    if (exists && !writeFile(path, before))
        return "<not written>";
    {
        // The settings object lives in this block only. Its destruction writes the pending changes
        // to the file, which readFile below must see.
        QSettings settings(path, QSettings::IniFormat);
        for (const Change &change : changes) {
            // Each change opens its own group and closes it after, so its key lies in its own
            // section and never within the section of the change before.
            settings.beginGroup(change.section);
            // Complete passes `text` as the default of value(). An existing key yields its own
            // value, which is then set again unchanged.
            if (change.kind == Change::Remove)
                settings.remove(change.key);
            else if (change.kind == Change::Set)
                settings.setValue(change.key, QString::fromLatin1(change.text));
            else
                settings.setValue(change.key, settings.value(change.key, QString::fromLatin1(change.text)));
            settings.endGroup();
        }
    }
    // Read after the block, so the bytes include every change.
    return readFile(path);
}

// Applies the same changes, in the same order, to the text of `before` and returns the bytes. It
// is the counterpart of byToolkit in every comparison.
QByteArray byText(const QByteArray &before, const Changes &changes)
{
    // IniText is built from bytes, not from a file: the "no file" rows give it empty bytes and
    // compare it with the toolkit starting from no file.
    IniText text(before);
    for (const Change &change : changes) {
        // For Complete, value() gives nothing only when the key is missing. So value_or keeps any
        // value found, even an empty one, and falls back to `text` otherwise.
        if (change.kind == Change::Remove)
            text.remove(change.section, change.key);
        else if (change.kind == Change::Set)
            text.setValue(change.section, change.key, change.text);
        else
            text.setValue(change.section, change.key, text.value(change.section, change.key).value_or(change.text));
    }
    // The whole file, which the tests compare byte for byte.
    return text.toBytes();
}

// What the preparation does to the profile.
Changes profile(bool simpleTextures)
{
    // Four Set changes come first in both variants.
    Changes changes{{Change::Set, QStringLiteral("Folder.Config"), QStringLiteral("Profile"), "Default"},
                    {Change::Set, QStringLiteral("Profiles.Default.Config"), QStringLiteral("IgnoreAllMods"), "false"},
                    {Change::Set, QStringLiteral("Profiles.Default.Config"), QStringLiteral("ExcludeAllMods"), "false"},
                    {Change::Set, QStringLiteral("Profiles.Default.Config"), QStringLiteral("Parents"), "$None"}};
    const QString ignored = QStringLiteral("Profiles.Default.IgnoreMods");
    // The flag picks between setting "custom" to 1 and removing it, so rows with profile(true) and
    // profile(false) cover both a Set and a Remove in the same section. A Remove carries empty
    // text, which neither helper reads.
    changes << (simpleTextures ? Change{Change::Set, ignored, QStringLiteral("custom"), "1"}
                               : Change{Change::Remove, ignored, QStringLiteral("custom"), {}});
    // The rest is the same in both variants: "customveh" is removed from the same section even
    // where it was never set, and two Priority keys are set to 1.
    changes << Change{Change::Remove, ignored, QStringLiteral("customveh"), {}}
            << Change{Change::Set, QStringLiteral("Profiles.Default.Priority"), QStringLiteral("custom"), "1"}
            << Change{Change::Set, QStringLiteral("Profiles.Default.Priority"), QStringLiteral("customveh"), "1"};
    return changes;
}

// Four Complete changes in section Config. Each key keeps a value the file already has and gets
// the listed default otherwise: a file with EnableLog=true keeps true, not false.
Changes config()
{
    Changes changes;
    // QLatin1String turns each key into the QString of the change; the values stay bytes.
    for (const auto &[key, value] : {std::pair<const char *, const char *>{"AutoRefresh", "true"},
                                     {"EnableLog", "false"},
                                     {"MaxLogSize", "5242880"},
                                     {"RefreshKey", "113"}})
        changes << Change{Change::Complete, QStringLiteral("Config"), QLatin1String(key), value};
    return changes;
}

// What a file must give for a key: its value, or nothing.
struct Found
{
    // An empty section names the top level.
    QString section;
    QString key;
    // nullopt means the key must not be found in that section at all. An empty array would instead
    // require a key with an empty value.
    std::optional<QByteArray> value;
};
using Founds = QVector<Found>;

// A value for a message: its beginning and its size when it is long.
QString shown(const std::optional<QByteArray> &value)
{
    if (!value)
        return QStringLiteral("<none>");
    return value->size() > 60
               ? QStringLiteral("%1... (%2 bytes)").arg(QString::fromLatin1(value->left(60))).arg(value->size())
               : QString::fromLatin1(*value);
}

// What the toolkit's settings object reads for the key.
std::optional<QByteArray> readByToolkit(const QString &path, const Found &found)
{
    // A settings object is made for each key looked up. The group is the section, and an empty
    // name stays at the top level.
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(found.section);
    // contains() tells a missing key from one with an empty value, matching the nullopt and empty
    // cases of Found.
    if (!settings.contains(found.key))
        return std::nullopt;
    // The decoded value as Latin-1 bytes, comparable with the bytes IniText returns.
    return settings.value(found.key).toString().toLatin1();
}

} // namespace

// Both list types travel through QTest::addColumn and QFETCH, which need them declared as meta
// types.
Q_DECLARE_METATYPE(Changes)
Q_DECLARE_METATYPE(Founds)

class tst_initext : public QObject
{
    Q_OBJECT

private slots:
    // Files of plain values, as the settings object finds their lines.
    void asTheToolkitWrites_data()
    {
        // An empty array is a file of zero bytes ("empty file"), a different case from no file.
        QTest::addColumn<QByteArray>("before"); // "-": no file
        QTest::addColumn<Changes>("changes");

        // Without a file both sides build every section from nothing; profile(true) adds the Set
        // of "custom".
        QTest::newRow("no file, profile") << QByteArray("-") << profile(true);
        QTest::newRow("no file, settings") << QByteArray("-") << config();
        QTest::newRow("empty file") << QByteArray() << profile(false);
        // Comments, an empty line, CR LF endings, and blanks around a key and its value. Profile
        // is set to Default, and the rest of the shape must end as the toolkit leaves it.
        QTest::newRow("blanks, comments, CR LF")
            << QByteArray("; head\r\n[Folder.Config]\r\n  Profile = Mine  \r\n\r\n; tail\r\n") << profile(false);
        // The value line carries a trailing "; mine", and Complete reads EnableLog back before
        // writing it.
        QTest::newRow("comment after a value") << QByteArray("[Config]\nEnableLog=true ; mine\n") << config();
        // "junk" has no "=" and "=" has no key; neither names a key that a change touches.
        QTest::newRow("lines without a key") << QByteArray("[Config]\njunk\nEnableLog=true\n=\n") << config();
        // Config is opened twice with Other between: B is in the first part, EnableLog in the
        // second, and A is in both Other and the second Config part. The toolkit's file decides
        // where the Complete changes land.
        QTest::newRow("a section named twice")
            << QByteArray("[Config]\nB=1\n[Other]\nA=2\n[Config]\nEnableLog=true\nA=3\n") << config();
        // EnableLog twice with different values. Complete reads one of them and writes it back,
        // and the bytes must agree with the toolkit's on which one.
        QTest::newRow("a key named twice") << QByteArray("[Config]\nEnableLog=true\nEnableLog=false\n") << config();
        // "top" and "other" precede any section header, so they belong to the top level.
        QTest::newRow("keys before any section")
            << QByteArray("top=1\nother=2\n[Folder.Config]\nProfile=Mine\n") << profile(true);
        // [General] named in the file, after another section, with a key of its own.
        QTest::newRow("the general section named, last")
            << QByteArray("[Folder.Config]\nProfile=Mine\n[General]\nlate=1\n") << profile(false);
        // Two sections spelled near to General: one in small letters, one with a leading "%".
        QTest::newRow("general in other letters") << QByteArray("[general]\nx=1\n[%General]\ny=2\n") << profile(false);
        // A header with no keys under it, which the Set of "custom" then fills.
        QTest::newRow("an empty section") << QByteArray("[Profiles.Default.IgnoreMods]\n[Config]\n") << profile(true);
        // Removing "custom" also takes custom\sub, as the toolkit removes a key with its subkeys.
        // "customs" only shares the first letters and stays.
        QTest::newRow("keys below a removed one")
            << QByteArray("[Profiles.Default.IgnoreMods]\ncustom=1\ncustom\\sub=2\ncustoms=3\n") << profile(false);
        // Section and key names in a different letter case from the changes, with the profile and
        // settings changes applied together.
        QTest::newRow("names in other letters")
            << QByteArray("[folder.config]\nprofile=Mine\n[CONFIG]\nenablelog=true\n") << profile(false) + config();
        // A header for Config in small letters, with no keys, before another section.
        QTest::newRow("a section in other letters without keys") << QByteArray("[config]\n[Other]\nz=1\n") << config();
        // A section header without "]".
        QTest::newRow("a bracket left open") << QByteArray("[Config\nEnableLog=true\n") << config();
    }

    // The expected bytes come from the toolkit itself, not from a fixed text, so the comparison
    // holds on whichever system the test runs.
    void asTheToolkitWrites()
    {
        QFETCH(QByteArray, before);
        QFETCH(Changes, changes);
        // Rows with "-" run with no file; every other row, the empty one included, writes its
        // bytes first.
        const bool exists = before != "-";
        const QByteArray content = exists ? before : QByteArray();
        const QByteArray expected = byToolkit(content, exists, changes);
        QCOMPARE(byText(content, changes), expected);
        // What was written, read and written again.
        QCOMPARE(byText(expected, changes), byToolkit(expected, true, changes));
    }

    // Where the settings object would decode a value or spell it anew, the
    // text stays: the game reads these files, not the toolkit.
    void textStays_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("written"); // empty: the line as it was
        // An empty `written` means the line comes out exactly as it was.
        const QByteArray same;
        // Values in the toolkit's @Type(...) spelling. The toolkit would read them as typed
        // values; IniText must keep their bytes untouched.
        QTest::newRow("a picture") << QByteArray("pic=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\aQImage\\0\\x89PNG)") << same;
        QTest::newRow("a date") << QByteArray("when=@DateTime(\\0\\0\\0\\x10\\0)") << same;
        QTest::newRow("bytes") << QByteArray("raw=@ByteArray(a\\x1b)") << same;
        // Two at signs start the value, where the toolkit treats a leading @ as the mark of a
        // typed value.
        QTest::newRow("an at sign") << QByteArray("at=@@plain") << same;
        QTest::newRow("a rectangle") << QByteArray("box=@Rect(1 2 3 4)") << same;
        // A value with commas, which the toolkit reads as a list of strings; the blanks after the
        // second comma must stay.
        QTest::newRow("a list") << QByteArray("list=a,b,  c") << same;
        // Quotes, with a ";" inside them.
        QTest::newRow("quotes") << QByteArray("q=\"a;b\" \"c\"") << same;
        // Backslash escapes in the value.
        QTest::newRow("escapes") << QByteArray("e=tab\\there\\x41") << same;
        // Bytes outside ASCII.
        QTest::newRow("UTF-8") << QByteArray("name=\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0") << same;
        // A blank inside the key.
        QTest::newRow("a key with a blank") << QByteArray("my key=1") << same;
        // A percent sign followed by hex digits inside the key.
        QTest::newRow("an escaped key") << QByteArray("x%41y=1") << same;
        // The key ends at the first "=" outside quotes; blanks around it go.
        QTest::newRow("an equals sign in quotes") << QByteArray("a\" = z\" = 1") << QByteArray("a\" = z\"=1");
        // A backslash at the end of the line carries the value on to the next line; the check in
        // textStays looks for both lines together.
        QTest::newRow("a line continued") << QByteArray("long=a\\\nb") << same;
    }

    // The line sits in [Other], which no change of profile(false) touches. What IniText writes for
    // it must be the line unchanged, or its `written` spelling.
    void textStays()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, written);
        // For "a list" the file is "[Other]\nlist=a,b,  c\n[Folder.Config]\nProfile=Mine\n".
        const QByteArray before = "[Other]\n" + line + "\n[Folder.Config]\nProfile=Mine\n";
        const QByteArray after = byText(before, profile(false));
        const QByteArray expected = written.isEmpty() ? line : written;
        // The line must stand whole, after a line break and before one. The ending looked for is
        // CR LF if the output has any, else LF. On failure the whole output is shown.
        QVERIFY2(after.contains("\n" + expected + (after.contains("\r\n") ? "\r\n" : "\n")), after.constData());
        // Proves the change itself was made, so an IniText that wrote nothing new cannot pass.
        QVERIFY(after.contains("Profile=Default"));
    }

    // Shapes of a file made to be slow to read. Each line is read from
    // itself alone, and gives what the toolkit's settings object finds:
    // what it reads, and what it writes back where it cannot read its own
    // lines (a "[" line with no name). What is written reads the same again.
    void hostileShapes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<Founds>("found");
        // The toolkit reads the same values; it writes the same after the settings' changes.
        QTest::addColumn<bool>("readsAsToolkit");
        // writesAsToolkit compares the whole file after config() with the toolkit's result for the
        // same file.
        QTest::addColumn<bool>("writesAsToolkit");

        // 4000 repeated lines, and lines of 262144 bytes.
        const int lines = 4000;
        const int longLine = 256 * 1024;
        const QString config = QStringLiteral("Config");
        const QString enableLog = QStringLiteral("EnableLog");
        // inConfig: EnableLog must read "true" in Config.
        const Found inConfig{config, enableLog, QByteArray("true")};
        // notInGeneral: EnableLog must not be found at the top level.
        const Found notInGeneral{QString(), enableLog, std::nullopt};

        // Each "[Config" line without "]" still names Config, so EnableLog after 4000 of them lies
        // in Config and not at the top level.
        QTest::newRow("\"[\" lines without \"]\"") << QByteArray("[Config\n").repeated(lines) + "EnableLog=true\n"
                                                   << Founds{inConfig, notInGeneral} << true << true;
        // A lone "]" as the last line, after the key.
        QTest::newRow("\"[\" lines, one \"]\" at the end")
            << QByteArray("[Config\n").repeated(lines) + "EnableLog=true\n]" << Founds{inConfig, notInGeneral} << true
            << true;
        // A "]" at the start of the next line does not close "[Other": the section is Other and
        // the key is "x]". The toolkit reads the same but writes differently.
        QTest::newRow("\"]\" on the next line")
            << QByteArray("[Other\nx]=1\n").repeated(lines)
            << Founds{{QStringLiteral("Other"), QStringLiteral("x]"), QByteArray("1")}} << true << false;
        // A ";" ends the header's name: EnableLog lies in Config, and "Config ; note" holds no
        // such key.
        QTest::newRow("\"]\" after a \";\"")
            << QByteArray("[Config ; note]\nEnableLog=true\n").repeated(lines)
            << Founds{inConfig, {QStringLiteral("Config ; note"), enableLog, std::nullopt}} << true << true;
        // A "[" with no name leaves the key at the top level. The toolkit reads that differently,
        // yet writes the same bytes.
        QTest::newRow("\"[\" lines alone") << QByteArray("[\n").repeated(lines) + "EnableLog=true\n"
                                           << Founds{{QString(), enableLog, QByteArray("true")}} << false << true;
        {
            // A quote makes one line of many, and the name runs on with it.
            const QByteArray inside = "Con\"fig\n" + QByteArray("EnableLog=true\n").repeated(lines) + "\"";
            // The quote pulls 4000 EnableLog lines and the closing quote into the name. The
            // section's name is all of `inside`, AutoRefresh below the "]" belongs to it, and
            // neither Config nor the top level holds EnableLog.
            QTest::newRow("a quote in a \"[\" line")
                << "[" + inside + "]\nAutoRefresh=false\n"
                << Founds{{QString::fromLatin1(inside), QStringLiteral("AutoRefresh"), QByteArray("false")},
                          {config, enableLog, std::nullopt},
                          notInGeneral}
                << true << false;
        }
        {
            const QByteArray name(longLine, 's');
            // Without "]", the whole rest of a 262144-byte line is the section's name.
            QTest::newRow("a long \"[\" line without \"]\"")
                << "[" + name + "\nk=1\n"
                << Founds{{QString::fromLatin1(name), QStringLiteral("k"), QByteArray("1")}} << true << true;
        }
        // 87381 escapes of three bytes each (262144 / 3, rounded down) read as as many A's. The
        // toolkit reads the same but writes the file differently.
        QTest::newRow("a long escaped section name")
            << "[" + QByteArray("%41").repeated(longLine / 3) + "]\nk=1\n"
            << Founds{{QString(longLine / 3, QLatin1Char('A')), QStringLiteral("k"), QByteArray("1")}} << true << false;
        // 43690 escapes of six bytes each (262144 / 6) make a key of 43690 A's.
        QTest::newRow("a long escaped key")
            << "[Config]\n" + QByteArray("%U0041").repeated(longLine / 6) + "=1\n"
            << Founds{{config, QString(longLine / 6, QLatin1Char('A')), QByteArray("1")}} << true << false;
        // A 262144-byte value is read whole.
        QTest::newRow("a long value") << "[Config]\nk=" + QByteArray(longLine, 'v') + "\n"
                                      << Founds{{config, QStringLiteral("k"), QByteArray(longLine, 'v')}} << true
                                      << true;
        {
            // Sections s0 to s3999, each with k set to its own number. The first, the middle
            // (2000) and the last are checked.
            QByteArray text;
            for (int i = 0; i < lines; ++i)
                text += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
            const auto at = [](int i) {
                return Found{QStringLiteral("s%1").arg(i), QStringLiteral("k"), QByteArray::number(i)};
            };
            QTest::newRow("many sections") << text << Founds{at(0), at(lines / 2), at(lines - 1)} << true << true;
        }
        {
            // Config is named again in every second header, each time with the next key, k0 to
            // k3999. All the keys gather in Config, and Other, named as often, holds none of them.
            QByteArray text;
            for (int i = 0; i < lines; ++i)
                text += "[Config]\nk" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n[Other]\n";
            const auto at = [&](int i) { return Found{config, QStringLiteral("k%1").arg(i), QByteArray::number(i)}; };
            QTest::newRow("a section named on many lines")
                << text << Founds{at(0), at(lines - 1), {QStringLiteral("Other"), QStringLiteral("k0"), std::nullopt}}
                << true << true;
        }
        {
            // The value stays as it was written; the toolkit would join its lines.
            const QByteArray value = "a\\\n" + QByteArray("b\\\n").repeated(lines) + "c";
            // The value keeps its 4001 backslash line breaks as written, and EnableLog after it
            // still reads in Config.
            QTest::newRow("a value continued on many lines")
                << "[Config]\nk=" + value + "\nEnableLog=true\n"
                << Founds{{config, QStringLiteral("k"), value}, inConfig} << false << false;
        }
    }

    // Reads every Found three ways: from the text, from the text's own output read again, and,
    // where the row allows, from the toolkit reading the same file. It then compares the whole
    // output after config() with the toolkit's.
    void hostileShapes()
    {
        QFETCH(QByteArray, before);
        QFETCH(Founds, found);
        QFETCH(bool, readsAsToolkit);
        QFETCH(bool, writesAsToolkit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile.ini"));
        // The file exists only for readByToolkit; byToolkit writes a copy of its own.
        QVERIFY(writeFile(path, before));
        const IniText text(before);
        // The round trip: what IniText writes must read the same.
        const IniText again(text.toBytes());
        for (const Found &expected : found) {
            // Long names are cut to 60 characters, so a failure message stays short.
            const QString what = expected.section.left(60) + QLatin1Char('/') + expected.key.left(60) +
                                 QStringLiteral(": expected ") + shown(expected.value) + QStringLiteral(", ");
            const std::optional<QByteArray> read = text.value(expected.section, expected.key);
            QVERIFY2(read == expected.value, qPrintable(what + QStringLiteral("read ") + shown(read)));
            const std::optional<QByteArray> reread = again.value(expected.section, expected.key);
            QVERIFY2(reread == expected.value, qPrintable(what + QStringLiteral("read again ") + shown(reread)));
            if (readsAsToolkit) {
                const std::optional<QByteArray> toolkit = readByToolkit(path, expected);
                QVERIFY2(toolkit == expected.value,
                         qPrintable(what + QStringLiteral("the toolkit read ") + shown(toolkit)));
            }
        }
        if (writesAsToolkit)
            QCOMPARE(byText(before, config()), byToolkit(before, true, config()));
    }

    // The three byte order mark bytes stay at the very start, before the first header, and the
    // Complete change keeps EnableLog=true.
    void byteOrderMarkStays()
    {
        const QByteArray after = byText("\xEF\xBB\xBF[Config]\nEnableLog=true\n", config());
        QVERIFY(after.startsWith("\xEF\xBB\xBF[Config]"));
        QVERIFY(after.contains("EnableLog=true"));
    }
};

// No widgets are needed: the settings object and IniText work with the core application alone.
QTEST_GUILESS_MAIN(tst_initext)
#include "tst_initext.moc"
