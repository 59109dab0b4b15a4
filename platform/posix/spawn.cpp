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

struct Message
{
    int tag; // 1: pid, 2: errno
    int value;
};

void report(int fd, int tag, int value)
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
    // A relative program is taken from our folder, not from the child's new one.
    std::string execPath = spawn.program;
    if (!execPath.empty() && execPath.front() != '/') {
        char folder[4096];
        if (getcwd(folder, sizeof folder))
            execPath = std::string(folder) + '/' + execPath;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(spawn.program.c_str()));
    for (const std::string &a : spawn.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    const std::string prefix = std::string(commandLineVar) + '=';
    std::vector<char *> envp;
    std::vector<std::string> replaced;
    for (const auto &[name, value] : spawn.environment)
        replaced.push_back(name + '=' + value);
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
            envp.push_back(*e);
    }
    for (std::string &entry : replaced)
        envp.push_back(entry.data());
    std::string commandLineEntry;
    if (spawn.commandLine) {
        commandLineEntry = prefix + *spawn.commandLine;
        envp.push_back(const_cast<char *>(commandLineEntry.c_str()));
    }
    envp.push_back(nullptr);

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
        setsid();
        const pid_t child = fork();
        if (child < 0) {
            report(pipeFds[1], 2, errno);
            _exit(1);
        }
        if (child == 0) {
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
                report(pipeFds[1], 2, errno);
                _exit(127);
            }
            if (!spawn.workDir.empty() && chdir(spawn.workDir.c_str()) != 0) {
                report(pipeFds[1], 2, errno);
                _exit(127);
            }
            if (spawn.suspended)
                raise(SIGSTOP);
            if (spawn.execFd >= 0)
                fexecve(spawn.execFd, argv.data(), envp.data());
            else
                execve(execPath.c_str(), argv.data(), envp.data());
            report(pipeFds[1], 2, errno);
            _exit(127);
        }
        if (spawn.suspended) {
            int status = 0;
            while (waitpid(child, &status, WUNTRACED) < 0 && errno == EINTR) {
            }
            if (WIFSTOPPED(status))
                kill(child, SIGCONT);
        }
        report(pipeFds[1], 1, static_cast<int>(child));
        _exit(0);
    }

    close(pipeFds[1]);
    if (devNull >= 0)
        close(devNull);
    int childError = 0;
    pid_t child = 0;
    Message m;
    for (;;) {
        const ssize_t n = read(pipeFds[0], &m, sizeof m);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof m))
            break;
        if (m.tag == 1)
            child = m.value;
        else if (m.tag == 2)
            childError = m.value;
    }
    close(pipeFds[0]);
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }

    if (childError != 0 || child <= 0) {
        result.error = static_cast<std::uint32_t>(childError != 0 ? childError : ECHILD);
        return result;
    }
    result.ok = true;
    result.pid = static_cast<std::uint32_t>(child);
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

StartResult startSpawn(const StartRequest &request, Spawn spawn, bool userEnvironment)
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
        if (spawn.user && userEnvironment)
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
