#include "Constants.h"
#include "GameFolder.h"
#include "LogHandler.h"
#include "ProgramNames.h"
#include "ProgramUpdater.h"
#include "Resources.h"
#include "TestProbe.h"
#include "WindowPlacement.h"
#include "WorkerThreads.h"
#include "platform.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include <vector>

#if defined(Q_OS_WIN) && defined(QT_STATIC)
#include <QtPlugin>
Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
Q_IMPORT_PLUGIN(QJpegPlugin)
Q_IMPORT_PLUGIN(QICOPlugin)
Q_IMPORT_PLUGIN(QGifPlugin)
#endif

int main(int argc, char *argv[])
{
    // Through the one file unit: a link planted at the folder's name stays a link, and nothing is logged through it.
    const GameFolder programFolder(QDir::currentPath());
    programFolder.makeFolders(QDir::cleanPath(programFolder.root() + QLatin1Char('/') + logPath));
    qInstallMessageHandler(messageHandler);
    qDebug("main program launched");

    if (platform::rawCommandLine().find(programs::runParameter) == std::string::npos) {
        // By full path: a file of that name elsewhere on the search path never runs.
        platform::StartRequest request;
        request.program = platform::pathInProgramDir(starterName.toStdString());
        request.programFirst = true;
        const platform::StartResult started = platform::startProcess(request);
        qDebug(started.ok ? "successfully" : "error");
        return 0;
    }

    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    std::vector<char *> arguments(argv, argv + argc);
#ifdef Q_OS_WIN
    // Texts are drawn with the toolkit's FreeType engine, as in the native
    // build. The Windows engine takes the bundled font's taller Windows line
    // metrics (19 pixels a line at 14 px, against 17), so a server row would
    // not hold its two lines in 40 pixels; under wine it measures the
    // system's menu font 46 pixels high. A platform given by the caller stays.
    static char platformSwitch[] = "-platform";
    static char freetype[] = "windows:fontengine=freetype";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), {platformSwitch, freetype});
#endif
    // Both outlive the application object, which keeps them.
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QApplication app(count, arguments.data());
    QApplication::setApplicationName(appName);
    QApplication::setApplicationVersion(appVersion);

    platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
    // Held, never closed, for the whole life of the process.
    static std::unique_ptr<platform::NamedMutex> instance =
        platform::NamedMutex::create(mutexName.toStdString(), &state);
    if (state == platform::NamedMutex::State::AlreadyExists) {
        qDebug("attempt to start a duplicate program");
        return 0;
    }

    QFontDatabase::addApplicationFont(Resources::font);
    qDebug("duplicate not found. initialize");

    TestProbe::startIfAsked();
    auto *window = new ProgramUpdater();
    window->show();
    centerOnScreen(window);
    const int code = app.exec();
    // Before any function-local static worker is destroyed.
    WorkerThreads::stopAll();
    return code;
}
