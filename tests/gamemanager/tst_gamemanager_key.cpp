/*
 * Checks the machine key that the launcher derives from serial sources injected through
 * platform::testing::setSerialSources, and the scrambling built on that key. Each test installs a
 * made-up machine before anything reads the serials, and cleanup clears the injection so no test
 * sees another test's machine. machineKey compares both the static GameManager::machineKey and the
 * m_key that a newly built GameManager holds. The GameManager is built inside a WorkingFolder, so
 * it runs with a temporary working folder. scrambling then uses that m_key to check how scramble
 * and unscramble treat empty text, zeros, all of Latin-1 and characters above it.
 */
#include "GameManager.h"
#include "GameManagerSupport.h"
#include "HostSettings.h"

#include <QRegularExpression>
#include <QtTest>

Q_DECLARE_METATYPE(platform::testing::SerialSources)

namespace {

// Builds sources whose disk query fails with the given status, so the key has to come from the two
// volume serials or from the fallback.
platform::testing::SerialSources noDisk(std::uint32_t volumeC, std::uint32_t volumeCurrent)
{
    platform::testing::SerialSources sources;
    sources.diskStatus = 2; // ERROR_FILE_NOT_FOUND
    sources.volumeC = volumeC;
    sources.volumeCurrent = volumeCurrent;
    return sources;
}

} // namespace

class tst_gamemanager_key : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and data row. It removes the injected sources so the next
    // test starts without a made-up machine.
    void cleanup() { platform::testing::setSerialSources(std::nullopt); }

    // Expected keys computed apart from the launcher: SHA-256 of the text,
    // each digest byte as a signed decimal.
    void machineKey_data()
    {
        // Every row whose sources give no usable serial expects exactly this text.
        const QByteArray fallback = HostSettings::get().fallbackKey();
        QTest::addColumn<platform::testing::SerialSources>("sources");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("disk serial") << machineWithDisk("WD-WCC4N0123456")
                                     << QByteArray("2-1811577109519228-70-717-6830-22126-73582-5812237-78-52-978-785-"
                                                   "2598107-77-94");
        QTest::newRow("no disk, C: zero, other volume set")
            << noDisk(0, 0x1234)
            << QByteArray("126731-39-8035-19-1132469-1181159758852-103411-43-528053123-937360"
                          "9664-87-22-116");
        QTest::newRow("no disk, C: serial in upper case")
            << noDisk(0xABCDEF12, 0)
            << QByteArray("65-104108-80-6-3959-9-109-11498-52-124-118-8896-3045-44-21111"
                          "87-17-3869-681001233145104-64");
        // Both volume serials are zero, so nothing is left to hash and the fallback key is
        // expected.
        QTest::newRow("no disk, both volumes zero") << noDisk(0, 0) << fallback;
        platform::testing::SerialSources silentDisk = machineWithDisk(std::string());
        // The disk query succeeds (status 0) but reports no serial at all, which must also lead to
        // the fallback.
        silentDisk.diskSerial.reset();
        QTest::newRow("disk without serial") << silentDisk << fallback;
        // A disk whose serial is the fallback text itself still yields the fallback text. The row
        // checks that this equality case needs no special handling.
        QTest::newRow("disk serial equal to the fallback key") << machineWithDisk(fallback.toStdString()) << fallback;
    }

    void machineKey()
    {
        QFETCH(platform::testing::SerialSources, sources);
        QFETCH(QByteArray, key);
        platform::testing::setSerialSources(sources);
        // The static call and the constructor must agree, because m_key is what the scrambling
        // uses.
        const QByteArray made = GameManager::machineKey();
        QCOMPARE(made, key);
        WorkingFolder work;
        GameManager gm;
        QCOMPARE(gm.m_key, key);
        // Only hashed keys have a known shape. With 32 digest bytes, each written as one to four
        // characters ("0" to "-128"), the length lies between 32 and 128, and only digits and
        // minus signs can occur.
        if (key != HostSettings::get().fallbackKey()) {
            QVERIFY(made.size() >= 32 && made.size() <= 128);
            QVERIFY(QRegularExpression(QStringLiteral("^[-0-9]+$")).match(QString::fromLatin1(made)).hasMatch());
        }
    }

    void fallbackKeyIsPrintable()
    {
        const QByteArray fallback = HostSettings::get().fallbackKey();
        // The fallback is 99 characters, each printable ASCII above the space, so it contains no
        // blanks and no control bytes.
        QCOMPARE(fallback.size(), 99);
        for (char c : fallback)
            QVERIFY(c > ' ' && c < 127);
    }

    void diskSerialPassesThrough()
    {
        platform::testing::setSerialSources(machineWithDisk(" WD 42 "));
        QByteArray serial("untouched");
        // Status 0 and the serial returned byte for byte, with the leading, inner and trailing
        // spaces kept.
        QCOMPARE(GameManager::diskSerial(serial), 0u);
        QCOMPARE(serial, QByteArray(" WD 42 "));

        platform::testing::SerialSources silent = machineWithDisk(std::string());
        silent.diskSerial.reset();
        platform::testing::setSerialSources(silent);
        // A successful query without a serial still returns 0 and leaves the caller's buffer as it
        // was, here the value from the previous call.
        QCOMPARE(GameManager::diskSerial(serial), 0u);
        QCOMPARE(serial, QByteArray(" WD 42 "));

        platform::testing::setSerialSources(noDisk(1, 1));
        // A failed query hands its status through, here 2.
        QCOMPARE(GameManager::diskSerial(serial), 2u);
    }

    void scrambling()
    {
        platform::testing::setSerialSources(machineWithDisk("WD-WCC4N0123456"));
        WorkingFolder work;
        GameManager gm;
        const QByteArray key = gm.m_key;

        // Empty text in gives empty bytes out, and the reverse.
        QCOMPARE(gm.scramble(QString()), QByteArray());
        QCOMPARE(gm.unscramble(QByteArray()), QString());

        // Zeros scramble to the key itself, repeated from its first byte.
        const int length = 2 * key.size() + 5;
        // The length 2 * size + 5 wraps twice and then stops partway, which checks that the key
        // restarts at its first byte on every pass.
        QCOMPARE(gm.scramble(QString(length, QChar(0))), QByteArray(key + key + key).left(length));

        QString latin1;
        for (int c = 0; c <= 0xFF; ++c)
            latin1 += QChar(c);
        // All 256 Latin-1 code points give exactly one byte each, differ from plain Latin-1 and
        // come back unchanged.
        const QByteArray scrambled = gm.scramble(latin1);
        QCOMPARE(scrambled.size(), latin1.size());
        QVERIFY(scrambled != latin1.toLatin1());
        QCOMPARE(gm.unscramble(scrambled), latin1);

        // Two characters above Latin-1 sit at positions 1 and 3. They scramble like a zero, so
        // byte 1 equals key byte 1, and unscramble returns NUL characters in their place.
        const QString cyrillic = QStringLiteral("a\u0436b\u20acc");
        QCOMPARE(gm.scramble(cyrillic).size(), 5);
        QCOMPARE(gm.scramble(cyrillic).at(1), key.at(1));
        QCOMPARE(gm.unscramble(gm.scramble(cyrillic)),
                 QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0) + QStringLiteral("c"));
    }
};

// Runs the test class without a GUI application, since nothing here needs a window.
QTEST_GUILESS_MAIN(tst_gamemanager_key)
#include "tst_gamemanager_key.moc"
