#include "spawn.h"

#include "common/internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform::posix {
namespace {

constexpr const char *commandLineVar = "KESTREL_COMMAND_LINE";

// What a message on the report pipe carries.
enum class Report : int
{
    ProgramId, // the started program's pid, from the middle process
    Error      // an errno of a failed step, from either process
};

struct Message
{
    Report tag;
    int value;
};

void report(int fd, Report tag, int value)
{
    const Message m{tag, value};
    // One write below PIPE_BUF: atomic, so two writers never interleave.
    while (write(fd, &m, sizeof m) < 0 && errno == EINTR) {
    }
}

void markAllCloseOnExec(int keepOpen)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
    {
        long max = sysconf(_SC_OPEN_MAX);
        if (max < 0 || max > 65536)
            max = 65536;
        for (int fd = 3; fd < max; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (keepOpen >= 0)
        fcntl(keepOpen, F_SETFD, 0);
}

void resetSignals()
{
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP)
            sigaction(s, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A relative program is taken from our folder, not from the child's new one.
std::string absoluteProgram(const std::string &program)
{
    if (program.empty() || program.front() == '/')
        return program;
    char folder[4096];
    return getcwd(folder, sizeof folder) ? std::string(folder) + '/' + program : program;
}

// The program's name first, then its arguments; pointing into `spawn`.
std::vector<char *> argumentsOf(const Spawn &spawn)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(spawn.program.c_str()));
    for (const std::string &a : spawn.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Our environment less our own command line variable and the replaced
// variables, then the replacements and the child's command line. Built in
// place and never moved: `envp` points into the strings held here.
class ChildEnvironment
{
public:
    explicit ChildEnvironment(const Spawn &spawn)
    {
        const std::string prefix = std::string(commandLineVar) + '=';
        for (const auto &[name, value] : spawn.environment)
            m_replaced.push_back(name + '=' + value);
        const auto isReplaced = [&spawn](const char *entry) {
            for (const auto &variable : spawn.environment) {
                const std::string &name = variable.first;
                if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=')
                    return true;
            }
            return false;
        };
        for (char **e = environ; e && *e; ++e) {
            if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0 && !isReplaced(*e))
                m_envp.push_back(*e);
        }
        for (std::string &entry : m_replaced)
            m_envp.push_back(entry.data());
        if (spawn.commandLine) {
            m_commandLineEntry = prefix + *spawn.commandLine;
            m_envp.push_back(const_cast<char *>(m_commandLineEntry.c_str()));
        }
        m_envp.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment &) = delete;
    ChildEnvironment &operator=(const ChildEnvironment &) = delete;

    char **envp() { return m_envp.data(); }

private:
    std::vector<std::string> m_replaced;
    std::string m_commandLineEntry;
    std::vector<char *> m_envp;
};

// The started program's side, between fork and exec: async-signal-safe calls
// only. Each failure goes to `reportFd` as an errno.
[[noreturn]] void becomeProgram(const Spawn &spawn, const std::string &execPath, char **argv, char **envp, int devNull,
                                int reportFd)
{
    resetSignals();
    if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
    }
    markAllCloseOnExec(spawn.execFd);
    // Groups first: once the uid is gone, neither may be changed.
    if (spawn.user && (setgroups(spawn.user->groups.size(), spawn.user->groups.data()) != 0 ||
                       setgid(spawn.user->gid) != 0 || setuid(spawn.user->uid) != 0)) {
        report(reportFd, Report::Error, errno);
        _exit(127);
    }
    if (!spawn.workDir.empty() && chdir(spawn.workDir.c_str()) != 0) {
        report(reportFd, Report::Error, errno);
        _exit(127);
    }
    if (spawn.suspended)
        raise(SIGSTOP);
    if (spawn.execFd >= 0)
        fexecve(spawn.execFd, argv, envp);
    else
        execve(execPath.c_str(), argv, envp);
    report(reportFd, Report::Error, errno);
    _exit(127);
}

// The middle process: a new session, the program forked off it (and let go
// once it has stopped itself, when started suspended), its pid reported.
[[noreturn]] void detachProgram(const Spawn &spawn, const std::string &execPath, char **argv, char **envp, int devNull,
                                int reportFd)
{
    setsid();
    const pid_t child = fork();
    if (child < 0) {
        report(reportFd, Report::Error, errno);
        _exit(1);
    }
    if (child == 0)
        becomeProgram(spawn, execPath, argv, envp, devNull, reportFd);
    if (spawn.suspended) {
        int status = 0;
        while (waitpid(child, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(status))
            kill(child, SIGCONT);
    }
    report(reportFd, Report::ProgramId, static_cast<int>(child));
    _exit(0);
}

// What the middle process and the program reported until the last of them
// closed the pipe: the program's pid, and an errno when a step failed.
StartResult readReports(int fd)
{
    int childError = 0;
    pid_t child = 0;
    Message m;
    for (;;) {
        const ssize_t n = read(fd, &m, sizeof m);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof m))
            break;
        if (m.tag == Report::ProgramId)
            child = m.value;
        else if (m.tag == Report::Error)
            childError = m.value;
    }
    StartResult result;
    if (childError != 0 || child <= 0) {
        result.error = static_cast<std::uint32_t>(childError != 0 ? childError : ECHILD);
        return result;
    }
    result.ok = true;
    result.pid = static_cast<std::uint32_t>(child);
    return result;
}

} // namespace

StartResult spawnDetached(const Spawn &spawn)
{
    StartResult result;
    if (spawn.program.empty() && spawn.execFd < 0) {
        result.error = ENOENT;
        return result;
    }

    // Everything the children need is built here: after fork only
    // async-signal-safe calls are allowed.
    const std::string execPath = absoluteProgram(spawn.program);
    std::vector<char *> argv = argumentsOf(spawn);
    ChildEnvironment environment(spawn);

    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = static_cast<std::uint32_t>(errno);
        if (devNull >= 0)
            close(devNull);
        return result;
    }

    const pid_t middle = fork();
    if (middle < 0) {
        result.error = static_cast<std::uint32_t>(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (devNull >= 0)
            close(devNull);
        return result;
    }
    if (middle == 0) {
        close(pipeFds[0]);
        detachProgram(spawn, execPath, argv.data(), environment.envp(), devNull, pipeFds[1]);
    }

    close(pipeFds[1]);
    if (devNull >= 0)
        close(devNull);
    result = readReports(pipeFds[0]);
    close(pipeFds[0]);
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    return result;
}

Spawn spawnFor(const StartRequest &request)
{
    Spawn spawn;
    spawn.program = request.program;
    spawn.args = detail::splitOnBlanks(request.commandLine);
    spawn.commandLine = detail::handedCommandLine(request);
    spawn.workDir = request.workDir;
    spawn.suspended = request.suspended;
    return spawn;
}

StartResult startSpawn(const StartRequest &request, Spawn spawn)
{
    if (request.asInvokingUser) {
        InvokingUser invoking = invokingUser();
        if (invoking.error != 0) {
            StartResult refused;
            refused.error = static_cast<std::uint32_t>(invoking.error);
            refused.noUserRights = true;
            return refused;
        }
        spawn.user = std::move(invoking.user);
        // The rest of our environment stays: only what names the user and
        // where its own settings live would point at root's.
        if (spawn.user)
            spawn.environment = {{"HOME", spawn.user->home}, {"USER", spawn.user->name}, {"LOGNAME", spawn.user->name}};
    }
    detail::logStart(request, spawn.user.has_value());
    StartResult result = spawnDetached(spawn);
    result.invokingUser = result.ok && spawn.user.has_value();
    return result;
}

std::string systemProgram(const std::string &name)
{
    for (const char *folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string candidate = folder + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string baseName(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace platform::posix
