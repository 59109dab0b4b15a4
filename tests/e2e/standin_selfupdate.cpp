// Stands in for the self-update program in the self-update run. It records
// how it was started ("updater-record.txt" in its working folder, one
// key=value a line), then does what the real one is to do: holds the
// "kestrel_updater" mutex, waits for the launcher to end, puts the launcher
// copy that came with it ("kestrel-launcher.exe.chache") in the launcher's
// place, starts the starter and ends; how each step went, with the time in
// milliseconds since 1970, lands in "updater-handover.txt".
#include "ResultFile.h"
#include "platform.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

// Bounds for the two waits; the run itself times out much later.
constexpr auto launcherExitLimit = std::chrono::seconds(60);
constexpr auto replaceLimit = std::chrono::seconds(30);
constexpr auto pause = std::chrono::milliseconds(50);

long long now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

template <class Done> bool waitUntil(Done done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const long long started = now();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    const std::string dir = folder.u8string() + "/";
    std::ostringstream record;
    record << "folder=" << folder.u8string() << "\ncommand_line=" << platform::rawCommandLine()
           << "\narguments=" << argc - 1 << '\n';
    for (int i = 1; i < argc; ++i)
        record << "argument_" << i << '=' << argv[i] << '\n';
    record << "started_ms=" << started << '\n';
    resultfile::write(folder / "updater-record.txt", record.str());

    std::ostringstream steps;
    platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
    const auto own = platform::NamedMutex::create("kestrel_updater", &state);
    steps << "mutex=" << (own ? "held" : "failed") << '\n';

    const bool gone = waitUntil([] { return !platform::mutexExists("kestrel_program"); }, launcherExitLimit);
    steps << "launcher_gone=" << (gone ? "yes" : "no") << "\nlauncher_gone_ms=" << now() << '\n';

    // The launcher's program stays in use for a moment after its mutex is gone.
    const auto here = platform::Folder::open(folder.u8string());
    const bool replaced =
        gone && here &&
        waitUntil([&] { return here->rename("kestrel-launcher.exe.chache", *here, "kestrel-launcher.exe"); },
                  replaceLimit);
    steps << "replaced=" << (replaced ? "yes" : "no") << "\nreplaced_ms=" << now() << '\n';

    platform::StartResult starter;
    if (replaced) {
        platform::StartRequest request;
        request.program = dir + "kestrel-starter.exe";
        request.workDir = folder.u8string();
        starter = platform::startProcess(request);
    }
    steps << "starter=" << (starter.ok ? "started" : "not started") << "\nstarter_error=" << starter.error
          << "\nstarter_ms=" << now() << '\n';
    resultfile::write(folder / "updater-handover.txt", steps.str());
    // The mutex goes with the process, and the starter, which waits for that, goes on.
    return 0;
}
