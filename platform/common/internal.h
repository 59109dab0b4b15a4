// Pieces both backends share; not part of the interface.
#pragma once

#include "platform.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::detail {

// The mutex name with the test namespace put before it (test builds only).
std::string mutexName(const std::string &name);

// Test builds: the value of KESTREL_PROCESS_SCOPE when it is set and not
// empty; nothing otherwise.
std::optional<std::string> processScope();

// Test builds: appends "verb<TAB>file<TAB>parameters<TAB>directory" to the file
// named by KESTREL_SHELL_LOG. Does nothing otherwise.
void logShellCall(const std::string &verb, const std::string &file, const std::string &parameters,
                  const std::string &directory);

// Test builds: appends "program<TAB>command line<TAB>working folder<TAB>rights"
// to the file named by KESTREL_START_LOG, just before the process is created.
void logStart(const StartRequest &request, bool invokingUser);

// What a desktop opener is handed for the target: a web address as it is, a
// folder with `separator` at its end (Windows: every '/' made '\\'); empty
// when the target is refused.
std::string desktopTarget(DesktopItem item, const std::string &target, char separator);

// Test builds: the program KESTREL_DESKTOP_OPENER names; empty otherwise.
std::string testDesktopOpener();

// Test builds: appends "page|folder<TAB>target<TAB>rights" to the file named
// by KESTREL_OPEN_LOG.
void logOpen(DesktopItem item, const std::string &target, bool invokingUser);

// The whole command line the child gets: the request's, after the quoted
// program when it asks for that.
std::string handedCommandLine(const StartRequest &request);

// Pieces of a command line split on blanks (spaces and tabs), empty pieces dropped.
std::vector<std::string> splitOnBlanks(const std::string &commandLine);

// The serial text of a storage device descriptor (version, size, ..., serial
// offset at byte 24) of which `returned` bytes are valid.
std::optional<std::string> descriptorSerial(const unsigned char *data, std::size_t returned);

// Injected sources of test builds; empty means "ask the system".
std::optional<std::uint32_t> injectedDiskSerial(std::string &serial);
std::optional<std::uint32_t> injectedVolumeSerial(const std::string &root);
std::optional<std::uint64_t> injectedTotalMemory();
// Test builds: true when KESTREL_FOLDER_ROOM decides what Folder::room
// reports, which is then in `room`.
bool injectedRoom(std::optional<std::uint64_t> &room);
// a * b, or the largest value when that does not fit.
std::uint64_t saturatedProduct(std::uint64_t a, std::uint64_t b);

bool isDriveRoot(const std::string &root, char drive);

// A descriptor of the folder calls: written whole, closed (POSIX write/close,
// Windows the C runtime's).
bool writeAll(int fd, const std::string &bytes);
bool closeDescriptor(int fd);

} // namespace platform::detail
