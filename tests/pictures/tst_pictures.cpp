/*
 * Runs PictureReader::read over pictures made by the PictureBombs helpers and checks both what it
 * returns and what it logs. Each bounds row gives the bytes, the format the caller asks for and
 * the size the picture is shown at. It expects either an image of a given size with no line of the
 * reader's own, or a null image with exactly one "[pictures]" line. LogCapture is installed once
 * for the run and cleared before each case, so every take() sees only that case's lines; text
 * chunks must be gone from a decoded PNG, and empty input must log nothing.
 */
#include "LogCapture.h"
#include "PictureBombs.h"
#include "PictureReader.h"

#include <QtTest>

class tst_pictures : public QObject
{
    Q_OBJECT

private slots:
    // Installed once before any case; each case reads back what it gathered through take().
    void initTestCase() { LogCapture::install(); }
    // QtTest runs this before every data row as well as every function, so a refusal logged by an
    // earlier row never shows in a later row's comparison.
    void init() { LogCapture::clear(); }

    void bounds_data();
    void bounds();
    void textChunksDropped_data();
    void textChunksDropped();
    void noPicture();
};

void tst_pictures::bounds_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("expected"); // empty: refused
    QTest::addColumn<QString>("line");   // the log line of a refusal

    // The places the pictures are shown in: a shop card and the news.
    const QSize shop(85, 60);
    // The refusal lines put the pixel bound at 64 times the shown area: 85 x 60 x 64 = 326400 for
    // the shop card and 229 x 169 x 64 = 2476864 for the news. So 680 x 480 = 326400 sits exactly
    // at the shop bound, and one more row, 327080, is over it.
    const QSize news(229, 169);
    QTest::newRow("shop picture at the bound")
        << encodedPicture(QSize(680, 480), "PNG") << QByteArray("PNG") << shop << QSize(680, 480) << QString();
    QTest::newRow("shop picture a row above")
        << encodedPicture(QSize(680, 481), "PNG") << QByteArray("PNG") << shop << QSize()
        << QStringLiteral("[pictures] picture refused: declared 680 x 481 pixels, bound 326400");
    QTest::newRow("shop picture declaring 20000 x 20000")
        << pngDeclaring(QSize(20000, 20000)) << QByteArray("PNG") << shop << QSize()
        << QStringLiteral("[pictures] picture refused: declared 20000 x 20000 pixels, bound 326400");
    // Refused as "no readable size", not by the pixel bound: the expected line carries no bound,
    // so the reader never had a size to compare.
    QTest::newRow("shop picture declaring what the decoder rejects")
        << pngDeclaring(QSize(0x7FFFFFFF, 0x7FFFFFFF)) << QByteArray("PNG") << shop << QSize()
        << QStringLiteral("[pictures] picture refused: no readable size");
    // 1920 x 1080 = 2073600 pixels, under the news bound of 2476864 though far over the shop one,
    // so the bound follows where the picture is shown.
    QTest::newRow("full-HD news photo") << encodedPicture(QSize(1920, 1080), "JPG") << QByteArray("JPG") << news
                                        << QSize(1920, 1080) << QString();
    QTest::newRow("news picture declaring 20000 x 20000")
        << jpegDeclaring(QSize(20000, 20000)) << QByteArray("JPG") << news << QSize()
        << QStringLiteral("[pictures] picture refused: declared 20000 x 20000 pixels, bound 2476864");
    QTest::newRow("news picture declaring the largest JPEG")
        << jpegDeclaring(QSize(65535, 65535)) << QByteArray("JPG") << news << QSize()
        << QStringLiteral("[pictures] picture refused: no readable size");
    // A picture exactly the size it is shown at.
    QTest::newRow("package picture") << encodedPicture(shop, "PNG") << QByteArray("PNG") << shop << shop << QString();

    // Ancillary chunks other than text, together.
    const QByteArray small = plainPng(QSize(8, 8));
    // The refusal lines give this limit as 65536 bytes, counted over the ancillary chunks other
    // than text.
    const int ancillary = int(PictureReader::s_pngAncillaryLimit);
    QTest::newRow("private chunk at the bound") << pngWithChunk(small, "prVt", QByteArray(ancillary, 'p'))
                                                << QByteArray("PNG") << shop << QSize(8, 8) << QString();
    QTest::newRow("private chunk a byte over")
        << pngWithChunk(small, "prVt", QByteArray(ancillary + 1, 'p')) << QByteArray("PNG") << shop << QSize()
        << QStringLiteral("[pictures] picture refused: ancillary chunks of "
                          "65537 bytes, bound 65536");
    // 32769 bytes each: either chunk alone is under the limit, but together they make 65538, so
    // the chunks are summed, not taken one by one.
    const QByteArray half(ancillary / 2 + 1, 'p');
    QTest::newRow("two chunks together over")
        << pngWithChunk(pngWithChunk(small, "prVt", half), "exTr", half) << QByteArray("PNG") << shop << QSize()
        << QStringLiteral("[pictures] picture refused: ancillary chunks of 65538 bytes, bound 65536");

    // Each scan is a pass over the whole picture.
    const QByteArray progressive = progressiveJpeg(QSize(229, 169));
    // The scans that can still be added: with the limit of 100 from the refusal line and the 10 of
    // the base picture, more is 90, so "scans at the bound" has 100 scans and "a scan over" 101.
    const int more = PictureReader::s_jpegScanLimit - jpegScans(progressive);
    // Checked here so that the arithmetic of more, 100 - 10 = 90, rests on a known count.
    QCOMPARE(jpegScans(progressive), 10);
    QTest::newRow("progressive news picture")
        << progressive << QByteArray("JPG") << news << QSize(229, 169) << QString();
    QTest::newRow("scans at the bound") << progressiveJpeg(QSize(229, 169), more) << QByteArray("JPG") << news
                                        << QSize(229, 169) << QString();
    QTest::newRow("a scan over") << progressiveJpeg(QSize(229, 169), more + 1) << QByteArray("JPG") << news << QSize()
                                 << QStringLiteral("[pictures] picture refused: more than 100 scans");

    // Only the format asked for is decoded.
    const QString notJpeg = QStringLiteral("[pictures] picture refused: not a JPEG file");
    // Each row below hands bytes of one format with another format named; the reader refuses by
    // the format asked for.
    const QString notPng = QStringLiteral("[pictures] picture refused: not a PNG file");
    QTest::newRow("GIF as JPEG") << gifPicture(QSize(8, 8)) << QByteArray("JPG") << news << QSize() << notJpeg;
    QTest::newRow("GIF as PNG") << gifPicture(QSize(8, 8)) << QByteArray("PNG") << shop << QSize() << notPng;
    QTest::newRow("BMP as PNG") << encodedPicture(QSize(8, 8), "BMP") << QByteArray("PNG") << shop << QSize() << notPng;
    QTest::newRow("ICO as JPEG") << encodedPicture(QSize(8, 8), "ICO") << QByteArray("JPG") << news << QSize()
                                 << notJpeg;
    // small is a valid 8 x 8 PNG, yet asked for as JPEG it is refused like any foreign bytes.
    QTest::newRow("PNG as JPEG") << small << QByteArray("JPG") << news << QSize() << notJpeg;
    QTest::newRow("JPEG as PNG") << encodedPicture(QSize(8, 8), "JPG") << QByteArray("PNG") << shop << QSize()
                                 << notPng;
}

void tst_pictures::bounds()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, format);
    QFETCH(QSize, shown);
    QFETCH(QSize, expected);
    QFETCH(QString, line);
    // Empty data is the no-picture case, which logs nothing; this guards that each generator
    // produced bytes.
    QVERIFY(!data.isEmpty());
    // The decoders' own warnings aside.
    const auto ours = [] { return LogCapture::startingWith(LogCapture::take(), QStringLiteral("[pictures]")); };

    // constData() of a QByteArray is NUL-terminated, so it serves as the C string the reader
    // takes.
    const QImage image = PictureReader::read(data, format.constData(), shown);
    // The expected column holds QSize() for a refusal; QSize() is -1 x -1, which counts as empty.
    if (expected.isEmpty()) {
        QVERIFY(image.isNull());
        // Exactly one line, the refusal itself; any second line or other text fails the row.
        QCOMPARE(ours(), QStringList{line});
    } else {
        QCOMPARE(image.size(), expected);
        QCOMPARE(ours(), QStringList());
    }
}

// Text chunks are never needed; the toolkit would inflate them while it reads the size.
void tst_pictures::textChunksDropped_data()
{
    QTest::addColumn<QByteArray>("png");
    const QByteArray small = encodedPicture(QSize(8, 8), "PNG");
    // 7 << 20 is 7340032 bytes, handed with a count of 3 to the generator; the picture must still
    // decode at 8 x 8.
    QTest::newRow("zTXt, 3 of 7 MiB") << pngWithTexts(small, "zTXt", 3, 7 << 20);
    QTest::newRow("iTXt, 3 of 7 MiB") << pngWithTexts(small, "iTXt", 3, 7 << 20);
    // The chunk's data is the keyword "Comment", a NUL, then 1048576 bytes (1 << 20) of 't'.
    QTest::newRow("tEXt of 1 MiB") << pngWithChunk(small, "tEXt",
                                                   QByteArray("Comment\0", 8) + QByteArray(1 << 20, 't'));
}

void tst_pictures::textChunksDropped()
{
    QFETCH(QByteArray, png);
    const QImage image = PictureReader::read(png, "PNG", QSize(85, 60));
    QCOMPARE(image.size(), QSize(8, 8));
    // No keys at all shows the text never reached the image, not merely that the picture decoded.
    QCOMPARE(image.textKeys(), QStringList());
    QCOMPARE(LogCapture::startingWith(LogCapture::take(), QStringLiteral("[pictures]")), QStringList());
}

void tst_pictures::noPicture()
{
    // A missing picture is no event; bytes that are no picture are logged.
    QVERIFY(PictureReader::read(QByteArray(), "PNG", QSize(85, 60)).isNull());
    // Not just filtered: empty input adds no line of any kind, the decoders' included.
    QCOMPARE(LogCapture::take(), QStringList());
    // A web error page in place of a picture, asked for as JPEG.
    QVERIFY(PictureReader::read(QByteArray("<html>not found</html>"), "JPG", QSize(229, 169)).isNull());
    QCOMPARE(LogCapture::startingWith(LogCapture::take(), QStringLiteral("[pictures]")),
             QStringList{QStringLiteral("[pictures] picture refused: not a JPEG file")});
}

QTEST_MAIN(tst_pictures)
#include "tst_pictures.moc"
