#include "LogCapture.h"
#include "PictureBombs.h"
#include "PictureReader.h"

#include <QtTest>

class tst_pictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::install(); }
    void init() { LogCapture::clear(); }

    void declaredSizeBound_data();
    void declaredSizeBound();
    void noPicture();
};

void tst_pictures::declaredSizeBound_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("expected"); // empty: refused
    QTest::addColumn<QString>("line");   // the log line of a refusal

    // The places the pictures are shown in: a shop card and the news.
    const QSize shop(85, 60);
    const QSize news(229, 169);
    QTest::newRow("shop picture at the bound")
        << encodedPicture(QSize(680, 480), "PNG") << QByteArray("PNG") << shop << QSize(680, 480) << QString();
    QTest::newRow("shop picture a row above")
        << encodedPicture(QSize(680, 481), "PNG") << QByteArray("PNG") << shop << QSize()
        << QStringLiteral("[pictures] picture refused: declared 680 x 481 pixels, bound 326400");
    QTest::newRow("shop picture declaring 20000 x 20000")
        << pngDeclaring(QSize(20000, 20000)) << QByteArray("PNG") << shop << QSize()
        << QStringLiteral("[pictures] picture refused: declared 20000 x 20000 pixels, bound 326400");
    QTest::newRow("shop picture declaring what the decoder rejects")
        << pngDeclaring(QSize(0x7FFFFFFF, 0x7FFFFFFF)) << QByteArray("PNG") << shop << QSize()
        << QStringLiteral("[pictures] picture refused: no readable size");
    QTest::newRow("full-HD news photo") << encodedPicture(QSize(1920, 1080), "JPG") << QByteArray("JPG") << news
                                        << QSize(1920, 1080) << QString();
    QTest::newRow("news picture declaring 20000 x 20000")
        << jpegDeclaring(QSize(20000, 20000)) << QByteArray("JPG") << news << QSize()
        << QStringLiteral("[pictures] picture refused: declared 20000 x 20000 pixels, bound 2476864");
    QTest::newRow("news picture declaring the largest JPEG")
        << jpegDeclaring(QSize(65535, 65535)) << QByteArray("JPG") << news << QSize()
        << QStringLiteral("[pictures] picture refused: no readable size");
}

void tst_pictures::declaredSizeBound()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, format);
    QFETCH(QSize, shown);
    QFETCH(QSize, expected);
    QFETCH(QString, line);
    QVERIFY(!data.isEmpty());
    // The decoders' own warnings aside.
    const auto ours = [] { return LogCapture::startingWith(LogCapture::take(), QStringLiteral("[pictures]")); };

    const QImage image = PictureReader::read(data, format.constData(), shown);
    if (expected.isEmpty()) {
        QVERIFY(image.isNull());
        QCOMPARE(ours(), QStringList{line});
    } else {
        QCOMPARE(image.size(), expected);
        QCOMPARE(ours(), QStringList());
    }
}

void tst_pictures::noPicture()
{
    // A missing picture is no event; bytes that are no picture are logged.
    QVERIFY(PictureReader::read(QByteArray(), "PNG", QSize(85, 60)).isNull());
    QCOMPARE(LogCapture::take(), QStringList());
    QVERIFY(PictureReader::read(QByteArray("<html>not found</html>"), "JPG", QSize(229, 169)).isNull());
    QCOMPARE(LogCapture::startingWith(LogCapture::take(), QStringLiteral("[pictures]")),
             QStringList{QStringLiteral("[pictures] picture refused: no readable size")});
}

QTEST_MAIN(tst_pictures)
#include "tst_pictures.moc"
