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
// POSIX: an abstract Unix socket bound under the name in a namespace of the
// login user (the uid PKEXEC_UID, else SUDO_UID, names when running as root,
// otherwise the real uid), as a Windows session keeps its own; the kernel
// releases it when the holder dies. Only a holder of that user or root
// counts, as the kernel's socket list shows it: a name another user binds
// there is not held, and a create binds again while the name is taken and no
// such holder shows.
class NamedMutex
{
public:
    enum class State
    {
        Created,       // this process created it and holds it now
        AlreadyExists, // another process holds it (Windows also: one we may not open)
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
    bool invokingUser = false; // started with the rights of the user who asked for the elevation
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
//   (CreateProcessWithTokenW) and the environment block made for that token
//   (CreateEnvironmentBlock), nothing of ours in it (test builds add our
//   variables named KESTREL_*).
//   POSIX: elevated is running as root with PKEXEC_UID (else SUDO_UID)
//   naming another user; the child takes that user's groups, gid and uid
//   before it enters the working folder and runs the program, and keeps our
//   environment with that user's HOME, USER and LOGNAME.
// When those rights cannot be had (no shell, a token that cannot be copied,
// no environment block for it, an unknown user) nothing is started and
// noUserRights is set. Not elevated, the start is as any other.
StartResult startProcess(const StartRequest &request);

struct ProcessEntry
{
    std::uint32_t pid = 0;
    bool currentUser = false; // owned by the user this process runs as
    // Owned by the user a start from a game folder gets the rights of, when
    // that is another user (this program runs elevated; see startProcess).
    bool invokingUser = false;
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

// ---- the player's desktop ---------------------------------------------------

enum class DesktopItem
{
    WebPage, // an "http://" or "https://" address, fully encoded
    Folder   // an absolute path of a folder
};

// Opens a web page in the default browser or a folder in the file manager.
// The opener runs with the rights and the environment a start from a game
// folder gets (see startProcess, asInvokingUser): elevated, those of the user
// who asked for the elevation; when they cannot be had nothing opens and
// noUserRights is set. Refused (EINVAL, ERROR_INVALID_PARAMETER) before
// anything starts: any other scheme, a blank, a quote or a control character,
// a folder path that is not absolute. A folder gets the separator at its end, so that a file put
// at its name is not opened, let alone run. ok means the opener was started;
// the caller never waits for it.
// Windows: rundll32.exe of the system folder with url.dll,FileProtocolHandler
// and the target (the shell's own open of a file, folder or address).
// POSIX: xdg-open (/usr/bin, /bin or /usr/local/bin) with the target as its
// one argument, in "/".
StartResult openOnDesktop(DesktopItem item, const std::string &target);

// ---- files --------------------------------------------------------------------

// A new empty file, created exclusively and held open for writing; null on
// failure. A file or link that stood at the name goes first (a link itself,
// never what it points at), so nothing behind the name is ever truncated.
class ProbeFile
{
public:
    static std::unique_ptr<ProbeFile> create(const std::string &path);
    virtual ~ProbeFile() = default; // closes
    // Closes the file and deletes what stands at its name now (a link
    // itself), relative to the folder it was created in.
    virtual bool remove() = 0;

protected:
    ProbeFile() = default;
};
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
// Seconds since 1970-01-01 UTC of the file the path leads to.
std::optional<std::int64_t> lastWriteTime(const std::string &path);

// ---- folders held open -----------------------------------------------------------

// What stands at a name, looked at without following a link.
struct EntryInfo
{
    PathKind kind = PathKind::Missing;
    std::uint64_t size = 0;
    std::int64_t lastWriteTime = 0; // seconds since 1970-01-01 UTC, rounded down
    std::uint32_t links = 0;        // names the file has (hard links)
};

// A folder held open by its handle. Every operation names one entry directly
// in it (a plain name: not empty, "." or "..", no separator) and acts
// relative to the handle, so nothing above the folder is resolved again and
// a link at the name is never followed. Permissions, attributes and times
// change only on a folder or a regular file with exactly one name, so a hard
// link never changes the file behind it. Windows: every reparse point is a
// link, and none is ever passed through.
// POSIX: openat(O_NOFOLLOW), fstatat(AT_SYMLINK_NOFOLLOW), mkdirat, unlinkat,
// renameat, fchmod/futimens on a descriptor after fstat. Windows: NtCreateFile
// relative to the handle with FILE_OPEN_REPARSE_POINT, and the changes through
// the entry's own handle (SetFileInformationByHandle).
class Folder
{
public:
    // The folder at `path`, which may itself be a link (a root is taken as it
    // stands); null when it is no folder.
    static std::unique_ptr<Folder> open(const std::string &path);
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The real folder `name` in this one; null when it is missing, a link or
    // anything else.
    std::unique_ptr<Folder> openFolder(const std::string &name) const;
    // Kind Missing when nothing stands there or it cannot be looked at.
    EntryInfo entry(const std::string &name) const;
    // True when `name` is a link whose target exists (the only call that
    // follows a link, and it only looks).
    bool linkTargetExists(const std::string &name) const;
    // Every name in the folder but "." and ".."; empty when it cannot be
    // read. Windows: one caller at a time per folder.
    std::optional<std::vector<std::string>> names() const;

    bool makeFolder(const std::string &name) const;
    // Deletes a file or a link itself, never a real folder. Windows: a
    // read-only file loses that attribute first (refused with more than one name).
    bool removeEntry(const std::string &name) const;
    // Deletes an empty real folder (Windows: also a read-only one); refuses a link.
    bool removeFolder(const std::string &name) const;
    // A new empty file opened for writing, its C runtime descriptor (the
    // caller closes it) or -1. Fails when anything stands at the name, a
    // link included. `executable`: POSIX gives it execute bits.
    int createFile(const std::string &name, bool executable = false) const;
    // Renames `from` in this folder over `to` in `target` (the same volume)
    // in one step, replacing what stands there: a link itself, a read-only
    // file with one name too, never a folder. On failure both stay as they were.
    bool rename(const std::string &from, const Folder &target, const std::string &to) const;
    // The same, but only when nothing stands at `to`; a folder moves with
    // everything in it. POSIX: renameat2(RENAME_NOREPLACE), which some file
    // systems refuse. Windows: the rename without ReplaceIfExists.
    bool renameNoReplace(const std::string &from, const Folder &target, const std::string &to) const;
    // Gives the owner write access (Windows: clears the read-only attribute).
    bool makeWritable(const std::string &name) const;
    // Sets the last-write time; creation and access times stay.
    bool setLastWriteTime(const std::string &name, std::int64_t unixSeconds) const;
    // A regular file with one name opened for reading (descriptor), or -1:
    // through a second name it would be a file that lives elsewhere.
    int openForReading(const std::string &name) const;
    // A regular file with one name opened for appending, created when
    // missing (descriptor), or -1.
    int openForAppending(const std::string &name) const;
    // Bytes the volume this folder lies on still has for an unprivileged
    // user (never the blocks reserved for root; Windows: within the caller's
    // quota); empty when the volume does not tell. POSIX: fstatvfs, f_bavail
    // times f_frsize. Windows: NtQueryVolumeInformationFile
    // (FileFsFullSizeInformation), the caller's available units.
    std::optional<std::uint64_t> room() const;

private:
    explicit Folder(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle; // POSIX: descriptor; Windows: HANDLE
};

// Appends bytes to the file at `path` through its folder's handle (the
// folder taken as it stands), as Folder::openForAppending: never through a
// link, never to a file with another name. False when any of it fails.
bool appendToFile(const std::string &path, const std::string &bytes);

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
//   KESTREL_PROCESS_SCOPE    findProcesses finds only processes whose own
//                            environment holds this variable with the same
//                            value; one it cannot read holds none (POSIX
//                            backend; under wine each wine prefix has its own
//                            process list)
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
//   KESTREL_DESKTOP_OPENER   program openOnDesktop starts in place of the
//                            system's opener, with the target alone after it
//                            (both backends)
//   KESTREL_OPEN_LOG         file to which openOnDesktop appends one line
//                            "page|folder<TAB>target<TAB>rights" once the
//                            opener has started (both backends); rights as in
//                            KESTREL_START_LOG
//   KESTREL_DESKTOP_SHELL    executable name of the process (this one
//                            included) taken for the desktop shell instead of
//                            GetShellWindow()'s owner (Win32 backend; wine has
//                            no shell window)
//   KESTREL_FOLDER_ROOM      what Folder::room reports in place of the
//                            volume's room: a decimal number of bytes; any
//                            other text makes it report none (both backends)
// A plain configure, and so a release build, has none of them.
