#include "Bundle.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

// Draws the launcher's pictures: kestrel-imagegen --out launcher/recource
// [--qrc] [--only TEXT], or a contact sheet with --sheet out.png.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
    parser.addOptions({out, qrc, sheet, only});
    parser.process(app);
    if (!parser.isSet(out) && !parser.isSet(sheet)) {
        std::fprintf(stderr, "nothing to do: give --out <dir> or --sheet <file>\n");
        return 2;
    }
    const QVector<imagegen::ImageSpec> images = imagegen::selectImages(parser.value(only));
    if (images.isEmpty()) {
        std::fprintf(stderr, "no picture matches \"%s\"\n", qPrintable(parser.value(only)));
        return 2;
    }
    QString error;
    if (parser.isSet(out)) {
        const QString dir = parser.value(out);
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
