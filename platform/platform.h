// The launcher's and the starter's only door to the operating system.
// Plain C++17: strings are UTF-8, paths use '/' or the system's separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// ---- named mutexes -------------------------------------------------------

// A named mutex held for the life of this object (or of the process when the
// object is leaked on purpose).
//
// POSIX: an abstract Unix socket bound under the name; the kernel releases it
// when the holder dies, and every user of the machine sees it.
class NamedMutex
{
public:
    enum class State
    {
        Created,       // this process created it and holds it now
        AlreadyExists, // another process holds it (also: held by another user or elevated)
        Failed         // could not be created for another reason
    };

    // Creates (not owned) and holds the mutex. Returns an object only for
    // State::Created; `state` may be null.
    static std::unique_ptr<NamedMutex> create(const std::string &name, State *state);
    virtual ~NamedMutex() = default;

protected:
    NamedMutex() = default;
};

// True when a mutex of that name exists (access denied counts as existing);
// creates nothing.
bool mutexExists(const std::string &name);

// ---- this program ----------------------------------------------------------

// The whole command line as the system hands it over, program path included
// when the starting program put it there.
// Windows: GetCommandLineA (ANSI code page; ASCII text is the same in UTF-8).
// POSIX: the KESTREL_COMMAND_LINE variable that startProcess/shellExecute hand
// to the child (read once at start-up and removed from the environment, so
// grandchildren never inherit it); without it "\"" + programPath() + "\""
// followed by " " + each argument, the form a shell start produces.
std::string rawCommandLine();
// Absolute path of the running executable, never cut short.
std::string programPath();
// Folder of the running executable, ending with the system's separator.
std::string programDir();
// programDir() + name.
std::string pathInProgramDir(const std::string &name);
std::uint32_t currentProcessId();

// ---- processes ----------------------------------------------------------------

struct StartRequest
{
    std::string program;     // absolute path of the executable
    std::string commandLine; // without the program path (as CreateProcessW's lpCommandLine)
    std::string workDir;     // empty: inherit
    bool suspended = false;  // create suspended, then resume (the process still runs)
    // The child's whole command line is "\"" + program + "\"" followed by
    // " " + commandLine (when not empty), as a shell start makes it: its
    // argv[0] is its own path and commandLine its arguments. Off, commandLine
    // is all of it, and a Windows child takes its first word for argv[0].
    bool programFirst = false;
    // A program from a game folder: when this program runs elevated, the
    // child gets the rights of the user who asked for the elevation, or is
    // not started at all (see startProcess).
    bool asInvokingUser = false;
};

struct StartResult
{
    bool ok = false;
    std::uint32_t error = 0; // system error code when !ok (POSIX: errno)
    std::uint32_t pid = 0;
    bool noUserRights = false; // asInvokingUser: the invoking user's rights could not be had (error says why)
};

// Starts detached; the caller never waits for it. A program that cannot be
// started (missing, not executable, bad working folder) fails at once.
// POSIX: the child gets argv[0] = program, argv[1..] = the command line split
// on blanks, and its whole command line verbatim in KESTREL_COMMAND_LINE (see
// rawCommandLine). "Suspended" holds the child stopped before it runs the
// program and continues it.
// asInvokingUser, when this program runs elevated:
//   Windows: elevated is an elevated own token (TokenElevation) while the
//   desktop shell's (the process owning GetShellWindow()) is not; the child
//   is created with a primary copy of the shell's token
//   (CreateProcessWithTokenW).
//   POSIX: elevated is running as root with PKEXEC_UID (else SUDO_UID)
//   naming another user; the child takes that user's groups, gid and uid
//   before it enters the working folder and runs the program.
// When those rights cannot be had (no shell, a token that cannot be copied,
// an unknown user) nothing is started and noUserRights is set. Not elevated,
// the start is as any other.
StartResult startProcess(const StartRequest &request);

struct ProcessEntry
{
    std::uint32_t pid = 0;
    bool currentUser = false; // owned by the user this process runs as
};

// Running processes whose executable file name equals `exeName` exactly
// (case-sensitive), never the caller itself, in system order.
// POSIX: the name is the file name of /proc/PID/exe, or of argv[0] (else
// comm) when that link cannot be read; zombies are skipped.
std::vector<ProcessEntry> findProcesses(const std::string &exeName);
// Ends the process at once (exit code 0; POSIX: SIGKILL). False when it
// cannot be opened or ended.
bool endProcess(std::uint32_t pid);
// Waits until the process has gone (POSIX: a zombie counts as gone); false on timeout.
bool waitProcessGone(std::uint32_t pid, int timeoutMs);

// Total physical memory in bytes; empty when the query fails.
std::optional<std::uint64_t> totalPhysicalMemory();

// ---- shell --------------------------------------------------------------------

// ShellExecute semantics: verb "open" or "runas", file, parameters, directory
// (the working folder; a relative file is looked up there).
// Result above 32 means accepted; 2 file not found; 5 access denied (runas
// refused or impossible); 31 no association; other values are errors.
// POSIX: "open" on an executable file starts it like startProcess (parameters
// as command line, KESTREL_COMMAND_LINE = "\"" + full path + "\" " + parameters);
// a file that is not executable gives 31; "runas" is "open" when already root,
// otherwise goes through pkexec with the full path, else gives 5.
std::intptr_t shellExecute(const std::string &verb, const std::string &file, const std::string &parameters,
                           const std::string &directory);

// ---- files --------------------------------------------------------------------

// Creates (or truncates) an empty file held open for writing; null on failure.
class ProbeFile
{
public:
    static std::unique_ptr<ProbeFile> create(const std::string &path);
    virtual ~ProbeFile() = default; // closes

protected:
    ProbeFile() = default;
};
bool deleteFile(const std::string &path);

// What stands at a path itself; a link is never followed. Windows: every
// reparse point (symbolic link, junction, mount point) is a Link.
enum class PathKind
{
    Missing,
    File,
    Folder,
    Link,
    Other // a device, pipe or socket
};
PathKind pathKind(const std::string &path);
// Deletes a file or a link itself, never what a link points at and never a
// real folder (Windows: a folder link or junction is removed as a link; a
// read-only file loses that attribute first).
bool removeEntry(const std::string &path);
// Deletes an empty real folder; refuses a link.
bool removeFolder(const std::string &path);
// Gives the owner write access (Windows: clears the read-only attribute) on
// the file or folder itself; refuses a link.
bool makeWritable(const std::string &path);
// Creates a new empty file for writing and returns its C runtime descriptor
// (the caller closes it), or -1. Fails when anything stands at the path, a
// link or a dangling link included, so creation never follows a link.
// `executable`: POSIX gives the file execute bits (Windows needs none).
int createExclusive(const std::string &path, bool executable = false);

// Seconds since 1970-01-01 UTC; creation and access times are left alone.
// A link's own time is set, never its target's.
bool setLastWriteTime(const std::string &path, std::int64_t unixSeconds);
std::optional<std::int64_t> lastWriteTime(const std::string &path);
// Renames `from` over `to` in one step, replacing what stands there (a
// read-only file, or a link itself, never its target); on failure both stay
// as they were.
bool replaceFile(const std::string &from, const std::string &to);

// ---- registry -------------------------------------------------------------------

// Keys are paths below the hive with '\' between parts ("Software\\RAGE-MP").
// Key and value names compare case-insensitively, as in the Windows registry.
// POSIX: a text store of our own, "registry.txt" in $XDG_CONFIG_HOME/kestrel
// (else ~/.config/kestrel), rewritten atomically under a lock.
enum class Hive
{
    ClassesRoot,
    CurrentUser
};

// REG_SZ; creates the key (and its parents) when missing.
bool registrySetString(Hive hive, const std::string &key, const std::string &name, const std::string &value);
// Sets an empty REG_SZ only when the key already exists; creates nothing otherwise.
bool registrySetEmptyIfKeyExists(Hive hive, const std::string &key, const std::string &name);
// A REG_SZ or REG_EXPAND_SZ value; empty when missing or of another type.
std::optional<std::string> registryGetString(Hive hive, const std::string &key, const std::string &name);
bool registryKeyExists(Hive hive, const std::string &key);

// ---- machine identity ----------------------------------------------------------

// First physical disk's serial: 0 and `serial` replaced on success (left alone when
// the disk reports none), otherwise the system error code of the failing step.
// POSIX: the first disk under /sys/block that is not loop, ram, zram, dm, md,
// nbd, sr, fd or mtdblock; its "serial" (or device/serial, device/vpd_pg80).
std::uint32_t diskSerial(std::string &serial);
// Volume serial of `root` ("C:\\"), or of the current folder's volume when empty; 0 on failure.
// POSIX: from statfs' f_fsid; a drive root ("C:\\", "C:/", "C:") means "/".
std::uint32_t volumeSerial(const std::string &root);

// ---- code signatures -----------------------------------------------------------

struct TrustedStart
{
    bool trusted = false; // the signature is valid and its signer is the running program's signer
    bool started = false;
    std::uint32_t error = 0; // system error code of a failed start
    std::uint32_t pid = 0;
};

// Checks the file's signature against the running program's signer and, only
// when it passes, starts exactly that file detached (as startProcess). The file
// is kept from being replaced between the check and the start: Windows holds it
// open without write or delete sharing; POSIX copies it into a sealed memory
// file, checks that copy and runs it.
// A running program without a valid signature trusts nothing.
// Windows: Authenticode (WinVerifyTrust) and the same signer certificate.
// POSIX: the signature block that tools/kestrel-sign appends (Ed25519), with
// the same public key as the running program's own valid block.
TrustedStart startIfTrusted(const StartRequest &request);
// The check alone.
bool isTrustedBySameSigner(const std::string &path);

#ifdef KESTREL_TEST_HOOKS
// Test builds only: replace machine sources so suites can run side by side.
namespace testing {
struct SerialSources
{
    std::optional<std::uint32_t> diskStatus; // empty: real query
    std::optional<std::string> diskSerial;   // serial text reported with status 0 (empty optional: none)
    std::optional<std::uint32_t> volumeC;
    std::optional<std::uint32_t> volumeCurrent;
};
void setSerialSources(const std::optional<SerialSources> &sources);
void setTotalPhysicalMemory(const std::optional<std::uint64_t> &bytes);
// The serial text of a storage device descriptor as `returned` bytes of it
// came back from the query; empty when it holds none (bounds checked).
std::optional<std::string> descriptorSerial(const unsigned char *data, std::size_t returned);
} // namespace testing
#endif

} // namespace platform

// Test builds (KESTREL_TEST_HOOKS) also read these environment variables, so
// that suites and the end-to-end run do not disturb each other or the user:
//   KESTREL_MUTEX_NAMESPACE  prefix put before every mutex name (both backends)
//   KESTREL_REGISTRY_STORE   file used as the registry store (POSIX backend)
//   KESTREL_SHELL_LOG        file to which every shellExecute call appends one
//                            line "verb<TAB>file<TAB>parameters<TAB>directory"
//                            before it is carried out (both backends)
//   KESTREL_START_LOG        file to which startProcess and startIfTrusted
//                            append one line "program<TAB>command line<TAB>
//                            working folder<TAB>rights" just before a process
//                            is created (both backends): the command line the
//                            child gets; rights "own" or "invoking user". A
//                            start refused before that writes nothing.
//   KESTREL_DESKTOP_SHELL    executable name of the process (this one
//                            included) taken for the desktop shell instead of
//                            GetShellWindow()'s owner (Win32 backend; wine has
//                            no shell window)
// A plain configure, and so a release build, has none of them.
