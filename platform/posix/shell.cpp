/*
 * Opens a file by starting it as a program. Only the verbs "open" and "runas" are handled. The
 * file is resolved against the given folder or the current one, then checked to be an executable
 * regular file before it is started detached. "runas" without root goes through pkexec. Success
 * returns `accepted`; failures return one of the small codes mapped from errno.
 */
#include "common/internal.h"
#include "platform.h"
#include "spawn.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::intptr_t accepted = 42;
constexpr std::intptr_t fileNotFound = 2;
constexpr std::intptr_t pathNotFound = 3;
constexpr std::intptr_t accessDenied = 5;
constexpr std::intptr_t outOfMemory = 8;
constexpr std::intptr_t noAssociation = 31;

// Any errno not listed here maps to 0.
std::intptr_t shellError(std::uint32_t error)
{
    switch (error) {
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
        return pathNotFound;
    case EACCES:
    case EPERM:
        return accessDenied;
    case ENOEXEC:
        return noAssociation;
    case ENOMEM:
        return outOfMemory;
    default:
        return 0;
    }
}

std::string currentFolder()
{
    std::string buffer(4096, '\0');
    // A current folder longer than the buffer, or one that cannot be read, gives an empty string,
    // so a relative file is then used as it stands.
    if (!getcwd(buffer.data(), buffer.size()))
        return {};
    buffer.resize(buffer.find('\0'));
    return buffer;
}

} // namespace

std::intptr_t shellExecute(const std::string &verb, const std::string &file, const std::string &parameters,
                           const std::string &directory)
{
    detail::logShellCall(verb, file, parameters, directory);
    if (verb != "open" && verb != "runas")
        return noAssociation;
    if (file.empty())
        return fileNotFound;

    std::string path = file;
    if (path.front() != '/') {
        const std::string base = directory.empty() ? currentFolder() : directory;
        // Joins with exactly one slash, so "/g/" and "a" give "/g/a", not "/g//a".
        path = base + (base.empty() || base.back() == '/' ? "" : "/") + file;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return shellError(static_cast<std::uint32_t>(errno));
    // A folder, or a file that is not executable, gives noAssociation rather than accessDenied.
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        return noAssociation;

    StartRequest handed;
    handed.program = path;
    handed.commandLine = parameters;
    // The directory is passed on even when empty, in which case the spawn keeps our current
    // folder.
    handed.workDir = directory;
    handed.programFirst = true;
    posix::Spawn spawn = posix::spawnFor(handed);
    if (verb == "runas" && geteuid() != 0) {
        const std::string pkexec = posix::systemProgram("pkexec");
        if (pkexec.empty())
            return accessDenied;
        // pkexec receives the resolved program path as its first argument, followed by the
        // original parameters.
        spawn.args.insert(spawn.args.begin(), path);
        spawn.program = pkexec;
    }
    const StartResult started = posix::spawnDetached(spawn);
    return started.ok ? accepted : shellError(started.error);
}

} // namespace platform
