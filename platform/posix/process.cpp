/*
 * Answers questions about processes on Linux by reading /proc: this program's command line, path
 * and folder, and which live processes run a given program. It also kills processes, waits for
 * them to go, starts them through the spawn helpers and reports total memory. The command line is
 * taken first from KESTREL_COMMAND_LINE, which is read and removed during static initialisation.
 * When that variable is absent, the command line is rebuilt from /proc/self/cmdline. findProcesses
 * lists the numeric /proc entries in pid order and filters each one by executable name, then
 * state, then the optional test scope, before recording who owns it.
 */
#include "common/internal.h"
#include "platform.h"
#include "spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/sysinfo.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Returns nullopt only when the variable is unset; a set but empty variable gives an empty string.
// The text is copied before unsetenv, because the pointer from getenv need not stay valid
// afterwards.
std::optional<std::string> takeCommandLineVariable()
{
    const char *value = std::getenv("KESTREL_COMMAND_LINE");
    if (!value)
        return std::nullopt;
    std::string copy = value;
    unsetenv("KESTREL_COMMAND_LINE");
    return copy;
}

// Taken before main runs, so that nothing this program starts inherits it.
const std::optional<std::string> g_handedCommandLine = takeCommandLineVariable();

// Reads the whole file as bytes; a file that is missing or cannot be opened gives an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// readlink neither adds a terminating zero nor reports truncation, so a result that fills the
// whole buffer may be cut short. The buffer is doubled (256, 512, ...) until the target fits with
// room to spare. Any error gives an empty string.
std::string readLink(const std::string &path)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// State letter from /proc/PID/stat ('Z' zombie), or 0 when the process is gone.
char processState(const std::string &pidText)
{
    // The command name sits in parentheses and may itself hold ')' or spaces, so the last ')' is
    // searched for, and the state letter is two characters after it. Example: "42 (a) b) S 1"
    // gives 'S'.
    const std::string stat = readFile("/proc/" + pidText + "/stat");
    const auto paren = stat.rfind(')');
    // A missing, empty or truncated stat file leaves no letter at that position, so 0 is returned.
    if (paren == std::string::npos || paren + 2 >= stat.size())
        return 0;
    return stat[paren + 2];
}

std::string executableName(const std::string &pidText)
{
    std::string exe = readLink("/proc/" + pidText + "/exe");
    if (!exe.empty()) {
        // The kernel appends " (deleted)" once the executable has been removed or replaced;
        // stripping it keeps the program findable by name, so "/opt/g/app (deleted)" gives "app".
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        std::string name = posix::baseName(exe);
        // A program started from a sealed memory copy shows up as "memfd:NAME".
        if (name.rfind("memfd:", 0) == 0)
            name.erase(0, 6);
        return name;
    }
    // Used when the exe link cannot be read: argv[0], taken up to the first zero byte, reduced to
    // its base name.
    const std::string cmdline = readFile("/proc/" + pidText + "/cmdline");
    const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    if (!argv0.empty())
        return posix::baseName(argv0);
    // Last resort is comm, which ends with a newline and may be a shortened name.
    std::string comm = readFile("/proc/" + pidText + "/comm");
    while (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

// The process's real uid; -1 when it cannot be read.
long realUidOf(const std::string &pidText)
{
    std::istringstream status(readFile("/proc/" + pidText + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        // The first number after "Uid:" is the real uid; the other numbers on the line are
        // ignored. A missing file or a missing line gives -1.
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            long realUid = -1;
            fields >> realUid;
            return realUid;
        }
    }
    return -1;
}

// Whether the process's environment holds KESTREL_PROCESS_SCOPE with exactly
// this value, entry by entry. One that cannot be read (another user's, for
// anyone but root) holds none.
bool inScope(const std::string &pidText, const std::string &scope)
{
    std::ifstream in("/proc/" + pidText + "/environ", std::ios::binary);
    const std::string wanted = "KESTREL_PROCESS_SCOPE=" + scope;
    // Entries are separated by zero bytes and compared whole, so "KESTREL_PROCESS_SCOPE=ab" does
    // not match scope "a".
    for (std::string entry; std::getline(in, entry, '\0');) {
        if (entry == wanted)
            return true;
    }
    return false;
}

} // namespace

std::string rawCommandLine()
{
    if (g_handedCommandLine)
        return *g_handedCommandLine;
    // Rebuilt as the quoted program path followed by each argument after argv[0], joined by single
    // spaces and not quoted. Example: "app\0-x\0y\0" gives "\"/p/app\" -x y". The loop ends when
    // the last zero byte is the final byte.
    const std::string cmdline = readFile("/proc/self/cmdline");
    std::string line = "\"" + programPath() + "\"";
    std::size_t pos = cmdline.find('\0');
    while (pos != std::string::npos && pos + 1 < cmdline.size()) {
        const std::size_t end = cmdline.find('\0', pos + 1);
        line += ' ';
        line += cmdline.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        pos = end;
    }
    return line;
}

std::string programPath()
{
    return readLink("/proc/self/exe");
}

std::string programDir()
{
    const std::string path = programPath();
    const auto slash = path.find_last_of('/');
    // Keeps the trailing slash, so pathInProgramDir can append a bare name. When the path cannot
    // be read, the result is empty and the name stands alone.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string pathInProgramDir(const std::string &name)
{
    return programDir() + name;
}

std::uint32_t currentProcessId()
{
    return static_cast<std::uint32_t>(getpid());
}

StartResult startProcess(const StartRequest &request)
{
    return posix::startSpawn(request, posix::spawnFor(request));
}

std::vector<ProcessEntry> findProcesses(const std::string &exeName)
{
    std::vector<ProcessEntry> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    // Our own pid is skipped, so a program never finds itself.
    const std::string self = std::to_string(getpid());
    std::vector<std::uint32_t> pids;
    while (const dirent *entry = readdir(proc)) {
        const std::string name = entry->d_name;
        // Non-numeric entries such as "self" or "sys" are not processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self)
            continue;
        pids.push_back(static_cast<std::uint32_t>(std::stoul(name)));
    }
    closedir(proc);
    // Sorted, so results come in ascending pid order whatever order readdir gives.
    std::sort(pids.begin(), pids.end());
    // Asked once: the user whom a start from a game folder runs as.
    const posix::InvokingUser invoking = posix::invokingUser();
    // Set to -1 when there is no invoking user. realUidOf also returns -1 when a uid cannot be
    // read, hence the uid >= 0 test below.
    const long invokingUid = invoking.user ? static_cast<long>(invoking.user->uid) : -1;
    // Test builds: suites that run side by side find only their own stand-ins.
    const std::optional<std::string> scope = detail::processScope();
    for (std::uint32_t pid : pids) {
        const std::string pidText = std::to_string(pid);
        // The name first: it rules out nearly every process with one readlink.
        if (executableName(pidText) != exeName)
            continue;
        const char state = processState(pidText);
        // Skips processes that vanished after listing (0), zombies and dead ones.
        if (state == 0 || state == 'Z' || state == 'X')
            continue;
        if (scope && !inScope(pidText, *scope))
            continue;
        const long uid = realUidOf(pidText);
        // Each entry holds the pid, whether its real uid is ours, and whether its real uid is the
        // invoking user's.
        found.push_back({pid, uid == static_cast<long>(getuid()), uid >= 0 && uid == invokingUid});
    }
    return found;
}

bool endProcess(std::uint32_t pid)
{
    // kill with pid 0 would signal our whole process group, so pid 0 is refused.
    if (pid == 0)
        return false;
    const char state = processState(std::to_string(pid));
    if (state == 0 || state == 'Z' || state == 'X')
        return false; // already ended, only not reaped yet
    // SIGKILL cannot be caught; true means only that the signal was delivered, not that the
    // process has ended yet.
    return kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

bool waitProcessGone(std::uint32_t pid, int timeoutMs)
{
    // The check runs at least once, even with a zero or negative timeout, then polls every 10 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string pidText = std::to_string(pid);
    for (;;) {
        // ESRCH means the pid is gone entirely. Other errors, such as EPERM for another user's
        // process, fall through to the /proc check.
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            return true;
        const char state = processState(pidText);
        if (state == 0 || state == 'Z' || state == 'X')
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::uint64_t> totalPhysicalMemory()
{
    if (auto injected = detail::injectedTotalMemory())
        return injected;
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return std::nullopt;
    // totalram is counted in units of mem_unit bytes; multiplying in 64 bits avoids overflow where
    // unsigned long is 32 bits.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

} // namespace platform
