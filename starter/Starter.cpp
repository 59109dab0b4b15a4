#include "Starter.h"

#include "platform.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace starter {

static_assert(sizeof(probeFile) - 1 == 21, "the probe file name has 21 characters");

namespace {

// "starter.txt" in the working folder until the starter knows its own folder.
std::string starterLogPath = logFileName;

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    const std::tm *local = std::localtime(&now);
    if (!local)
        return "[0:0:0]";
    return "[" + std::to_string(local->tm_hour) + ":" + std::to_string(local->tm_min) + ":" +
           std::to_string(local->tm_sec) + "]";
}

void startLauncher(const std::string &folder)
{
    // Always by full path: a bare name would be looked up by the shell, which
    // might find another program of that name and run it, elevated on the runas road.
    const std::string launcher = folder + launcherFile;

    std::unique_ptr<platform::ProbeFile> probe = platform::ProbeFile::create(folder + probeFile);
    if (!probe) {
        writeLog("[starter] failed to create file. request admin panel");
        const std::intptr_t result = platform::shellExecute("runas", launcher, launcherParameter, folder);
        if (result > 32)
            writeLog("[starter] Run [runas::launcher]");
        else
            writeLog("[starter] error ShellExecute: " + std::to_string(static_cast<long long>(result)));
    } else {
        writeLog("[starter] excellent. were able to create the file. Just run\t the program");
        const std::intptr_t result = platform::shellExecute("open", launcher, launcherParameter, folder);
        if (result > 32) {
            writeLog("[starter] Run [open::launcher]");
        } else if (result == 31) {
            writeLog("[starter] error assoc for exe files - ShellExecute is FAIL. Fallback to CreateProcess");
            platform::StartRequest request;
            request.program = launcher;
            request.commandLine = launcherParameter;
            request.workDir = folder;
            const platform::StartResult started = platform::startProcess(request);
            if (started.ok)
                writeLog("[starter] Run [open::launcher via CreateProcess]");
            else
                writeLog("[starter] error CreateProcess: " + std::to_string(started.error));
        } else {
            writeLog("[starter] error ShellExecute: " + std::to_string(static_cast<long long>(result)));
        }
    }

    if (probe)
        probe->remove();
}

} // namespace

void writeLog(const std::string &message)
{
    // Never through a link or into a file with another name: the starter's
    // folder is the launcher's.
    platform::appendToFile(starterLogPath, timeStamp() + "\t" + message + "\r\n");
}

int run()
{
    writeLog("[starter] Run");

    platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
    // Held until the process ends.
    const std::unique_ptr<platform::NamedMutex> own = platform::NamedMutex::create(starterMutex, &state);
    if (state == platform::NamedMutex::State::AlreadyExists) {
        writeLog("[starter] attempt to start duplicate [starter]");
        return 0;
    }

    // Only looked at: creating it, even for a moment, could make a launcher
    // that starts just then take itself for a duplicate.
    if (platform::mutexExists(launcherMutex)) {
        writeLog("[starter] attempt to start duplicate [launcher]");
        return 0;
    }

    writeLog("[starter] attempt to start duplicate [updater]");
    while (platform::mutexExists(updaterMutex)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(updaterPauseMs));
        writeLog("[starter] attempt to start duplicate [updater]");
    }

    const std::string folder = platform::programDir();
    starterLogPath = folder + logFileName;

    startLauncher(folder);

    writeLog("[starter] finish the starter");
    return 0;
}

} // namespace starter
