/*
 * Opens a desktop item for the player by turning the item and target into one string, choosing an
 * opener program, starting it through the spawn helpers and logging a successful start.
 */
#include "common/internal.h"
#include "platform.h"
#include "spawn.h"

#include <cerrno>

namespace platform {

StartResult openOnDesktop(DesktopItem item, const std::string &target)
{
    StartResult result;
    const std::string handed = detail::desktopTarget(item, target, '/');
    // Nothing is started for an empty target; EINVAL is returned instead.
    if (handed.empty()) {
        result.error = EINVAL;
        return result;
    }
    StartRequest request;
    // A test opener, when one is set, is used in place of the system's xdg-open.
    request.program = detail::testDesktopOpener();
    if (request.program.empty())
        request.program = posix::systemProgram("xdg-open");
    if (request.program.empty()) {
        result.error = ENOENT;
        return result;
    }
    request.commandLine = handed;
    request.programFirst = true;
    request.workDir = "/";
    request.asInvokingUser = true;
    posix::Spawn spawn = posix::spawnFor(request);
    spawn.args = {handed}; // one argument, blanks and all
    result = posix::startSpawn(request, std::move(spawn));
    if (result.ok)
        detail::logOpen(item, handed, result.invokingUser);
    return result;
}

} // namespace platform
