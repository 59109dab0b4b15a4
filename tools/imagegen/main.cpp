/*
 * Draws the launcher's picture bundle in a fixed rendering setup and runs up to three jobs on one
 * selection. It points Qt at the offscreen platform and fontconfig at an empty configuration in a
 * temporary folder. Only then does it build the QGuiApplication, because both settings are read
 * when the application starts. The pictures from selectImages then go, in order, to the folder
 * check, to writing the folder with an optional resources.qrc, and to the contact sheet. Exit code
 * 2 means nothing to do or no match; 1 means a failure or a difference.
 */
#include "Bundle.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

// Draws the launcher's pictures: kestrel-imagegen --out launcher/recource
// [--qrc] [--only TEXT], a contact sheet with --sheet out.png, or compares
// the drawing with the files under a folder with --check launcher/recource.
int main(int argc, char *argv[])
{
    // The same bytes wherever it runs: the offscreen platform's font database
    // (the minimal platform's gives other glyph outlines), and a font
    // configuration without the machine's fonts and rendering rules, so that
    // only the bundled fonts are drawn.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it and the fonts.conf inside it outlive the
    // QGuiApplication and are removed only when main returns.
    QTemporaryDir fontConfig;
    QFile fontsConf(fontConfig.filePath(QStringLiteral("fonts.conf")));
    // A folder, open, write or flush failure each ends the run with 1 before Qt starts.
    if (!fontConfig.isValid() || !fontsConf.open(QIODevice::WriteOnly) ||
        fontsConf.write("<?xml version=\"1.0\"?>\n<fontconfig/>\n") < 0 || !fontsConf.flush()) {
        std::fprintf(stderr, "cannot write a font configuration in %s\n", qPrintable(fontConfig.path()));
        return 1;
    }
    fontsConf.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(fontsConf.fileName()));
    // Must come after both qputenv calls; set later, the variables would not reach the platform
    // plugin or the font setup.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws every picture of the launcher's resource bundle."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Write the pictures into the recource folder <dir>."),
                                 QStringLiteral("dir"));
    const QCommandLineOption qrc(QStringLiteral("qrc"), QStringLiteral("Also write <dir>/resources.qrc."));
    const QCommandLineOption sheet(QStringLiteral("sheet"), QStringLiteral("Write a contact sheet of the pictures."),
                                   QStringLiteral("file"));
    const QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Only pictures whose path contains <text>."),
                                  QStringLiteral("text"));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("List the pictures (and with --qrc the .qrc) of the recource folder <dir> that differ from "
                       "the drawing; exit code 1 if any does."),
        QStringLiteral("dir"));
    parser.addOptions({out, qrc, sheet, only, check});
    parser.process(app);
    // --qrc and --only only modify the three jobs, so given alone they are a usage error.
    if (!parser.isSet(out) && !parser.isSet(sheet) && !parser.isSet(check)) {
        std::fprintf(stderr, "nothing to do: give --out <dir>, --sheet <file> or --check <dir>\n");
        return 2;
    }
    const QVector<imagegen::ImageSpec> images = imagegen::selectImages(parser.value(only));
    if (images.isEmpty()) {
        std::fprintf(stderr, "no picture matches \"%s\"\n", qPrintable(parser.value(only)));
        return 2;
    }
    QString error;
    // A check that fails or finds a difference returns 1 here, so --out and --sheet write nothing;
    // a passing check goes on to them.
    if (parser.isSet(check)) {
        QStringList differing;
        if (!imagegen::checkImages(images, parser.value(check), parser.isSet(qrc), &differing, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        for (const QString &path : differing)
            std::printf("differs from the drawing: %s\n", qPrintable(path));
        if (!differing.isEmpty()) {
            std::printf("%d of %d files differ: draw them again with the target regenerate-resources\n",
                        int(differing.size()), int(images.size() + (parser.isSet(qrc) ? 1 : 0)));
            return 1;
        }
        std::printf("the %d pictures in %s are as drawn\n", int(images.size()), qPrintable(parser.value(check)));
    }
    if (parser.isSet(out)) {
        const QString dir = parser.value(out);
        // The .qrc is written only once writeImages has succeeded, and both report through the
        // same error string.
        if (!imagegen::writeImages(images, dir, &error) ||
            (parser.isSet(qrc) && !imagegen::writeQrc(dir + QStringLiteral("/resources.qrc"), &error))) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("wrote %d pictures into %s\n", int(images.size()), qPrintable(dir));
    }
    if (parser.isSet(sheet)) {
        if (!imagegen::writeSheet(images, parser.value(sheet), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("wrote the contact sheet %s\n", qPrintable(parser.value(sheet)));
    }
    return 0;
}
