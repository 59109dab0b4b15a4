// fork/exec with an error pipe; shared by startProcess, shellExecute and the
// trusted start.
#pragma once

#include "invoking_user.h"
#include "platform.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::posix {

struct Spawn
{
    std::string program; // path to execute, also argv[0]
    int execFd = -1;     // when set, this open file is executed instead of `program`
    std::vector<std::string> args;
    std::optional<std::string> commandLine; // handed over in KESTREL_COMMAND_LINE
    std::string workDir;
    bool suspended = false;
    std::optional<Identity> user; // taken by the child before it enters workDir
    // Variables set in the child's environment in place of ours.
    std::vector<std::pair<std::string, std::string>> environment;
};

// Double fork + setsid; stdin/stdout/stderr on /dev/null and no other
// descriptor inherited, as for a detached Windows process without handle
// inheritance. Errors of the change of user, chdir and exec come back
// through a CLOEXEC pipe.
StartResult spawnDetached(const Spawn &spawn);

// The spawn of a start request: argv split from its command line, which is
// also handed over verbatim.
Spawn spawnFor(const StartRequest &request);

// Spawns for the request: as the invoking user when it asks for that (not at
// all when that user cannot be had), logged first in test builds. A child
// that runs as that user keeps our environment but gets the user's HOME,
// USER and LOGNAME, so that it finds its own settings.
StartResult startSpawn(const StartRequest &request, Spawn spawn);

// The program of that name in /usr/bin, /bin or /usr/local/bin, the first
// one that may be run; empty when none. Fixed places only: an elevated
// program's search path is not the player's.
std::string systemProgram(const std::string &name);

// Last element of a path. Also names the sealed copy of a trusted start, so
// that findProcesses finds it under the program's name.
std::string baseName(const std::string &path);

} // namespace platform::posix
