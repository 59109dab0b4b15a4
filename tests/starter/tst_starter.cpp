// Runs the real starter program in scratch folders beside a stand-in launcher
// and checks its log, what it started and where.
// Usage: tst_starter <kestrel-starter.exe> <stand-in launcher>
#include "Patience.h"
#include "PlainFile.h"
#include "ResultFile.h"
#include "StartLog.h"
#include "Starter.h"
#include "platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---- a child process that the test waits for ---------------------------------

#ifdef _WIN32
class Child
{
public:
    Child(const fs::path &program, const fs::path &workDir)
    {
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           workDir.wstring().c_str(), &startup, &info)) {
            CloseHandle(info.hThread);
            m_process = info.hProcess;
        }
    }
    ~Child()
    {
        if (m_process) {
            if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_process, 1);
            CloseHandle(m_process);
        }
    }
    bool started() const { return m_process != nullptr; }
    bool running() const { return m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT; }
    // Exit code, or -1 when it did not end in time.
    int wait(int timeoutMs)
    {
        if (!m_process || WaitForSingleObject(m_process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return static_cast<int>(code);
    }

private:
    HANDLE m_process = nullptr;
};

// Through the C runtime, which also sets the process environment, so both
// this process's platform layer and its children see the value.
void setEnv(const std::string &name, const std::string &value)
{
    _putenv_s(name.c_str(), value.c_str());
}

// Arguments arrive as the host's paths; wine maps the host's root to Z:.
fs::path hostPath(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return fs::u8path("Z:" + path).make_preferred();
    return fs::u8path(path);
}
#else
class Child
{
public:
    Child(const fs::path &program, const fs::path &workDir)
    {
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(workDir.c_str()) == 0)
                execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Child()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    bool running()
    {
        if (m_pid <= 0 || m_reaped)
            return false;
        return waitpid(m_pid, &m_status, WNOHANG) == 0 ? true : !(m_reaped = true);
    }
    int wait(int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (running() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!m_reaped)
            return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
};

void setEnv(const std::string &name, const std::string &value)
{
    setenv(name.c_str(), value.c_str(), 1);
}

fs::path hostPath(const std::string &path)
{
    return fs::u8path(path);
}
#endif

// ---- checks -------------------------------------------------------------------

int g_failedChecks = 0;
std::string g_case;
bool g_skipped = false;

[[maybe_unused]] void skip(const std::string &why)
{
    std::cout << "SKIP " << g_case << ": " << why << std::endl;
    g_skipped = true;
}

bool check(bool condition, const std::string &what)
{
    if (!condition) {
        std::cout << "FAIL " << g_case << ": " << what << std::endl;
        ++g_failedChecks;
    }
    return condition;
}

std::vector<std::string> splitLines(const std::string &text, const std::string &end)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size())
        lines.push_back(text.substr(from, at - from));
    if (from < text.size())
        lines.push_back(text.substr(from));
    return lines;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += "\n    " + line;
    return text;
}

// The messages of a starter log; `report` checks each line for
// "[h:m:s]<TAB>...<CR LF>" (hours, minutes and seconds without leading zeros).
std::vector<std::string> logMessages(const fs::path &file, bool report = true)
{
    const std::string text = plainfile::read(file);
    std::vector<std::string> messages;
    std::vector<std::string> malformed;
    static const std::regex line(R"(\[([0-9]|1[0-9]|2[0-3]):([0-9]|[1-5][0-9]):([0-9]|[1-5][0-9])\]\t([^\r\n]*))");
    for (const std::string &raw : splitLines(text, "\r\n")) {
        std::smatch match;
        if (std::regex_match(raw, match, line))
            messages.push_back(match[4]);
        else
            malformed.push_back(raw);
    }
    if (report && !text.empty()) {
        check(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, file.u8string() + " ends with CR LF");
        check(malformed.empty(), file.u8string() + " has malformed lines:" + joined(malformed));
    }
    return messages;
}

std::set<std::string> entries(const fs::path &dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec))
        names.insert(entry.path().filename().u8string());
    return names;
}

// Also for folders given with a trailing separator, which not every system's
// equivalence test accepts.
bool sameFile(fs::path a, fs::path b)
{
    if (!a.has_filename())
        a = a.parent_path();
    if (!b.has_filename())
        b = b.parent_path();
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

const std::string runLine = "[starter] Run";
const std::string updaterLine = "[starter] attempt to start duplicate [updater]";
const std::string probeLine = "[starter] excellent. were able to create the file. Just run\t the program";
const std::string openLine = "[starter] Run [open::launcher]";
const std::string finishLine = "[starter] finish the starter";

// ---- the scene of one case ---------------------------------------------------------

struct Paths
{
    fs::path starter;
    fs::path standIn;
    fs::path scratch;
    std::string mutexNamespace;
};
Paths g_paths;

struct Recorded
{
    bool present = false;
    fs::path workDir;
    std::string commandLine;
    std::vector<std::string> arguments;
};

class Scene
{
public:
    // A folder `name` holding the starter and the stand-in launcher; mutexes
    // and the shell log are private to the case.
    explicit Scene(const std::string &name, const fs::path &folder = {})
    {
        g_case = name;
        m_root = g_paths.scratch / name;
        m_dir = folder.empty() ? m_root / "game" : folder;
        fs::create_directories(m_dir);
        fs::copy_file(g_paths.starter, starter(), fs::copy_options::overwrite_existing);
        fs::copy_file(g_paths.standIn, m_dir / starter::launcherFile, fs::copy_options::overwrite_existing);
        setEnv("KESTREL_MUTEX_NAMESPACE", g_paths.mutexNamespace + name + "_");
        setEnv("KESTREL_SHELL_LOG", shellLogPath().u8string());
        setEnv("KESTREL_START_LOG", startLogPath().u8string());
    }

    const fs::path &dir() const { return m_dir; }
    fs::path starter() const { return m_dir / "kestrel-starter.exe"; }
    fs::path log() const { return m_dir / starter::logFileName; }
    fs::path shellLogPath() const { return m_root / "shell.txt"; }
    fs::path startLogPath() const { return m_root / "starts.txt"; }
    fs::path otherDir() const
    {
        fs::create_directories(m_root / "elsewhere");
        return m_root / "elsewhere";
    }

    std::unique_ptr<platform::NamedMutex> hold(const std::string &name) const
    {
        platform::NamedMutex::State state = platform::NamedMutex::State::Failed;
        auto mutex = platform::NamedMutex::create(name, &state);
        check(state == platform::NamedMutex::State::Created, "the test holds " + name);
        return mutex;
    }

    // Runs the starter to its end and checks that it ends with 0.
    void runStarter(const fs::path &workDir) const
    {
        Child child(starter(), workDir);
        if (!check(child.started(), "the starter starts"))
            return;
        check(child.wait(patience::ms()) == 0, "the starter ends with exit code 0");
    }

    fs::path recordPath() const { return m_dir / "launched.txt"; }

    Recorded waitForLauncher() const
    {
        Recorded record;
        const auto text = resultfile::waitFor(recordPath());
        if (!text)
            return record;
        std::vector<std::string> lines = splitLines(*text, "\n");
        record.present = true;
        if (!lines.empty())
            record.workDir = fs::u8path(lines[0]);
        if (lines.size() > 1)
            record.commandLine = lines[1];
        if (lines.size() > 2)
            record.arguments.assign(lines.begin() + 2, lines.end());
        return record;
    }

    // The launcher ran once from the starter's folder with the single parameter "start".
    void checkLauncherStarted() const
    {
        const Recorded record = waitForLauncher();
        if (!check(record.present, "the stand-in launcher was started"))
            return;
        check(sameFile(record.workDir, m_dir),
              "launcher's working folder is the starter's, not " + record.workDir.u8string());
        check(record.arguments == std::vector<std::string>{"start"},
              "launcher's arguments are just \"start\":" + joined(record.arguments));
        check(record.commandLine.find("start") != std::string::npos, "raw command line holds \"start\"");
    }

    // Nothing is left in the folder but the two programs, the log and the record.
    void checkNoLeftovers(std::set<std::string> expected) const
    {
        expected.insert({"kestrel-starter.exe", starter::launcherFile});
        const std::set<std::string> found = entries(m_dir);
        check(found == expected,
              "folder holds only the expected files:" + joined(std::vector<std::string>(found.begin(), found.end())));
        check(!fs::exists(m_dir / starter::probeFile) || fs::is_directory(m_dir / starter::probeFile),
              "no probe file left");
    }

    std::vector<std::vector<std::string>> shellCalls() const
    {
        std::vector<std::vector<std::string>> calls;
        for (const std::string &line : splitLines(plainfile::read(shellLogPath()), "\n"))
            calls.push_back(splitLines(line, "\t"));
        return calls;
    }

    // Exactly one shell call: `verb` on the launcher by full path, "start", the starter's folder.
    void checkShellCall(const std::string &verb) const
    {
        const auto calls = shellCalls();
        if (!check(calls.size() == 1, "one shell call, got " + std::to_string(calls.size())))
            return;
        const std::vector<std::string> &call = calls.front();
        if (!check(call.size() == 4, "shell log line has four fields"))
            return;
        check(call[0] == verb, "shell verb " + verb + ", got " + call[0]);
        check(fs::u8path(call[1]).is_absolute() && sameFile(fs::u8path(call[1]), m_dir / starter::launcherFile),
              "shell file is the launcher by full path, got " + call[1]);
        check(call[2] == "start", "shell parameters \"start\", got " + call[2]);
        check(sameFile(fs::u8path(call[3]), m_dir), "shell directory is the starter's folder, got " + call[3]);
    }

private:
    fs::path m_root;
    fs::path m_dir;
};

void expectMessages(const fs::path &log, const std::vector<std::string> &expected)
{
    const std::vector<std::string> found = logMessages(log);
    check(found == expected, log.filename().u8string() + " holds" + joined(expected) + "\n  but has" + joined(found));
}

// ---- the cases -------------------------------------------------------------------

void normalStart()
{
    Scene scene("normal");
    scene.runStarter(scene.dir());
    scene.checkLauncherStarted();
    expectMessages(scene.log(), {runLine, updaterLine, probeLine, openLine, finishLine});
    scene.checkShellCall("open");
    scene.checkNoLeftovers({starter::logFileName, "launched.txt"});
}

void launcherRunning()
{
    Scene scene("launcher_running");
    const auto launcher = scene.hold(starter::launcherMutex);
    scene.runStarter(scene.dir());
    expectMessages(scene.log(), {runLine, "[starter] attempt to start duplicate [launcher]"});
    // The starter has ended: whatever it started would be in the logs by now.
    check(scene.shellCalls().empty(), "nothing asked of the shell");
    check(startlog::read(scene.startLogPath()).empty(), "nothing started");
    scene.checkNoLeftovers({starter::logFileName});
}

// A first starter waits while the self-update program runs; a second one is
// refused meanwhile; the first goes on once the self-update mutex is gone.
void updaterWaitAndSecondStarter()
{
    Scene scene("updater_wait");
    auto updater = scene.hold(starter::updaterMutex);
    const auto begin = Clock::now();
    Child first(scene.starter(), scene.dir());
    check(first.started(), "the first starter starts");
    auto updaterLines = [&] {
        int count = 0;
        for (const std::string &message : logMessages(scene.log(), false))
            count += message == updaterLine;
        return count;
    };
    check(patience::waitUntil([&] { return updaterLines() >= 3; }), "the updater line repeats while it runs");

    const fs::path elsewhere = scene.otherDir();
    Child second(scene.starter(), elsewhere);
    check(second.wait(patience::ms()) == 0, "the second starter ends with exit code 0");
    expectMessages(elsewhere / starter::logFileName, {runLine, "[starter] attempt to start duplicate [starter]"});
    check(first.running(), "the first starter still waits");
    check(!fs::exists(scene.recordPath()), "nothing started while the self-update program runs");

    updater.reset();
    check(first.wait(patience::ms()) == 0,
          "the first starter ends with exit code 0 once the self-update mutex is gone");
    const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    scene.checkLauncherStarted();

    std::vector<std::string> messages = logMessages(scene.log());
    const int repeats = updaterLines();
    std::vector<std::string> expected{runLine};
    expected.insert(expected.end(), static_cast<std::size_t>(repeats), updaterLine);
    expected.insert(expected.end(), {probeLine, openLine, finishLine});
    check(messages == expected, "log holds" + joined(expected) + "\n  but has" + joined(messages));
    // Looking without a pause would write thousands of lines in that time.
    check(repeats <= 2 + waitedMs / 50,
          "pauses between two looks: " + std::to_string(repeats) + " lines in " + std::to_string(waitedMs) + " ms");
    scene.checkShellCall("open");
}

// A folder where the probe cannot be created (a folder of its name stands in
// the way, which stops even an administrator) takes the elevated road.
void folderNotWritable()
{
    Scene scene("not_writable");
    fs::create_directory(scene.dir() / starter::probeFile);
    scene.runStarter(scene.dir());
    scene.checkShellCall("runas");
    scene.checkLauncherStarted();
    expectMessages(scene.log(), {runLine, updaterLine, "[starter] failed to create file. request admin panel",
                                 "[starter] Run [runas::launcher]", finishLine});
    check(fs::is_directory(scene.dir() / starter::probeFile), "the folder in the probe's way is left alone");
}

// Another user's file behind a link at the probe's name or at the log's:
// the probe never empties it and no log line reaches it, and the start takes
// the normal road. Symbolic links are made natively only (wine makes none).
void linksAtItsNames()
{
    struct Planted
    {
        const char *name;
        bool symbolic;
        const char *at; // the probe or the log
    };
    std::vector<Planted> planted = {{"hard_link_probe", false, starter::probeFile},
                                    {"hard_link_log", false, starter::logFileName}};
#ifndef _WIN32
    planted.push_back({"symbolic_link_probe", true, starter::probeFile});
    planted.push_back({"symbolic_link_log", true, starter::logFileName});
#endif
    for (const Planted &p : planted) {
        Scene scene(p.name);
        const fs::path theirs = scene.otherDir() / "theirs.txt";
        plainfile::write(theirs, "theirs");
        std::error_code ec;
        if (p.symbolic)
            fs::create_symlink(theirs, scene.dir() / p.at, ec);
        else
            fs::create_hard_link(theirs, scene.dir() / p.at, ec);
        if (!check(!ec, std::string("link made: ") + ec.message()))
            continue;
        scene.runStarter(scene.dir());
        scene.checkLauncherStarted();
        scene.checkShellCall("open");
        check(plainfile::read(theirs) == "theirs", "the file behind the link is unchanged");
        if (p.at == std::string(starter::probeFile)) {
            expectMessages(scene.log(), {runLine, updaterLine, probeLine, openLine, finishLine});
            scene.checkNoLeftovers({starter::logFileName, "launched.txt"});
        }
    }
}

// A launcher that cannot be started is logged with the system's number, and
// the starter still ends normally.
void launcherNotStartable()
{
    struct Case
    {
        std::string name;
        std::function<void(const fs::path &launcher)> spoil;
        std::vector<std::string> lines; // between the probe line and the last line
        bool direct;                    // the direct start was tried
    };
    std::vector<Case> cases{
        {"launcher_missing",
         [](const fs::path &launcher) { fs::remove(launcher); },
         {"[starter] error ShellExecute: 2"},
         false},
#ifndef _WIN32
        // Here the shell has nothing to open a non-executable file with.
        {"launcher_not_executable",
         [](const fs::path &launcher) { fs::permissions(launcher, fs::perms::owner_read | fs::perms::owner_write); },
         {"[starter] error assoc for exe files - ShellExecute is FAIL. Fallback to CreateProcess",
          "[starter] error CreateProcess: " + std::to_string(EACCES)},
         true},
#endif
    };
    for (const Case &c : cases) {
        Scene scene(c.name);
        c.spoil(scene.dir() / starter::launcherFile);
        scene.runStarter(scene.dir());
        // The direct start hands over "start" alone, without the program before it.
        const std::vector<startlog::Entry> starts = startlog::read(scene.startLogPath());
        check(starts.size() == (c.direct ? 1u : 0u) &&
                  (starts.empty() || (starts[0].commandLine == "start" && starts[0].rights == "own")),
              "the direct start's command line is \"start\"");
        std::vector<std::string> expected{runLine, updaterLine, probeLine};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back(finishLine);
        expectMessages(scene.log(), expected);
        std::set<std::string> left{starter::logFileName};
        if (fs::exists(scene.dir() / starter::launcherFile))
            left.insert(starter::launcherFile);
        const std::set<std::string> found = entries(scene.dir());
        left.insert("kestrel-starter.exe");
        check(found == left, "nothing left but the starter, the launcher file and the log:" +
                                 joined(std::vector<std::string>(found.begin(), found.end())));
    }
}

// Started from another working folder: the lines before the starter knows its
// own folder go to the working folder, the rest beside the starter.
void logSplitOverTwoFolders()
{
    Scene scene("log_split");
    const fs::path elsewhere = scene.otherDir();
    scene.runStarter(elsewhere);
    scene.checkLauncherStarted();
    expectMessages(elsewhere / starter::logFileName, {runLine, updaterLine});
    expectMessages(scene.log(), {probeLine, openLine, finishLine});
    check(entries(elsewhere) == std::set<std::string>{starter::logFileName}, "only the log in the working folder");
}

// A folder path longer than the classic 260-character limit is neither cut
// nor refused.
void longFolderPath()
{
#ifdef _WIN32
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        // Wine refuses to start programs from paths of 260 characters or more
        // and corrupts its heap on the way, so the starter cannot run there.
        g_case = "long_path";
        skip("wine cannot start a program from a path that long");
        return;
    }
#endif
    fs::path folder = g_paths.scratch / "long_path";
    while (folder.u8string().size() < 300)
        folder /= "a-rather-long-folder-name-to-pass-the-old-limit";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        g_case = "long_path";
        check(false, "cannot create a long folder here: " + ec.message());
        return;
    }
    Scene scene("long_path", folder);
    scene.runStarter(scene.dir());
    scene.checkLauncherStarted();
    expectMessages(scene.log(), {runLine, updaterLine, probeLine, openLine, finishLine});
    scene.checkNoLeftovers({starter::logFileName, "launched.txt"});
}

#ifdef _WIN32
std::string versionString(const std::vector<char> &block, const wchar_t *name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || !value)
        return {};
    const std::wstring wide(static_cast<const wchar_t *>(value));
    return std::string(wide.begin(), wide.end());
}

// The version record, the one 64 x 64 icon, the manifest and the GUI subsystem.
void programResources()
{
    g_case = "resources";
    const std::wstring path = g_paths.starter.wstring();
    DWORD handle = 0;
    std::vector<char> block(GetFileVersionInfoSizeW(path.c_str(), &handle));
    if (check(!block.empty() && GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()),
              "the program has a version record")) {
        check(versionString(block, L"ProductName") == "kestrel-starter", "ProductName");
        check(versionString(block, L"OriginalFilename") == "kestrel-starter.exe", "OriginalFilename");
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        if (check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed,
                  "fixed version info")) {
            check(fixed->dwFileVersionMS == 0 && fixed->dwFileVersionLS == 0, "file version 0.0.0.0");
            check(fixed->dwProductVersionMS == 0 && fixed->dwProductVersionLS == 0, "product version 0.0.0.0");
        }
    }

    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (check(module != nullptr, "the program loads as a data file")) {
        HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
        if (check(group != nullptr, "the program has an icon")) {
            const auto *dir = static_cast<const unsigned char *>(LockResource(LoadResource(module, group)));
            // Header: reserved, type, count (3 x 16 bits), then entries of width, height, ...
            check(dir && dir[4] == 1 && dir[5] == 0, "the icon has one image");
            check(dir && dir[6] == 64 && dir[7] == 64, "the icon image is 64 x 64");
        }
        // Without it a 32-bit program's writes to a protected folder are quietly
        // redirected, and the probe would never see the folder as unwritable.
        HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
        if (check(manifest != nullptr, "the program has a manifest")) {
            const char *text = static_cast<const char *>(LockResource(LoadResource(module, manifest)));
            const std::string content(text ? text : "", text ? SizeofResource(module, manifest) : 0);
            check(content.find("level=\"asInvoker\"") != std::string::npos, "the manifest asks for no elevation");
        }
        FreeLibrary(module);
    }

    const std::string image = plainfile::read(g_paths.starter);
    const std::size_t pe = image.size() > 0x40 ? *reinterpret_cast<const std::uint32_t *>(image.data() + 0x3c) : 0;
    // PE signature (4 bytes) + file header (20 bytes); the subsystem is at 68 in the optional header.
    check(pe && image.size() > pe + 24 + 70 && image[pe + 24 + 68] == IMAGE_SUBSYSTEM_WINDOWS_GUI,
          "a GUI-subsystem program");
}
#endif

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: tst_starter <kestrel-starter.exe> <stand-in launcher>\n";
        return 2;
    }
    g_paths.starter = fs::absolute(hostPath(argv[1]));
    g_paths.standIn = fs::absolute(hostPath(argv[2]));
    const char *ns = std::getenv("KESTREL_MUTEX_NAMESPACE");
    const std::string pid = std::to_string(platform::currentProcessId());
    g_paths.mutexNamespace = (ns ? std::string(ns) : std::string("tst_starter_")) + pid + "_";
    // Process ids repeat under wine: the clock keeps the folder apart from earlier runs.
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    g_paths.scratch = fs::temp_directory_path() / ("kestrel-starter-tests-" + pid + "-" + std::to_string(stamp));
    fs::create_directories(g_paths.scratch);

    const std::vector<void (*)()> cases{
        normalStart,       launcherRunning,      updaterWaitAndSecondStarter,
        folderNotWritable, launcherNotStartable, logSplitOverTwoFolders,
        longFolderPath,    linksAtItsNames,
#ifdef _WIN32
        programResources,
#endif
    };
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    for (void (*run)() : cases) {
        const int failedBefore = g_failedChecks;
        g_skipped = false;
        try {
            run();
        } catch (const std::exception &e) {
            check(false, std::string("exception: ") + e.what());
        }
        if (g_failedChecks == failedBefore && g_skipped) {
            ++skipped;
        } else if (g_failedChecks == failedBefore) {
            ++passed;
            std::cout << "PASS " << g_case << std::endl;
        } else {
            ++failed;
        }
    }

    if (failed == 0) {
        std::error_code ec;
        fs::remove_all(g_paths.scratch, ec);
    } else {
        std::cout << "scratch folders kept in " << g_paths.scratch.u8string() << std::endl;
    }
    std::cout << passed << " passed, " << failed << " failed";
    if (skipped)
        std::cout << ", " << skipped << " skipped";
    std::cout << std::endl;
    return failed == 0 ? 0 : 1;
}
