// The launcher's and the starter's only door to the operating system.
// Plain C++17: strings are UTF-8, paths use '/' or the system's separator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// ---- named mutexes -------------------------------------------------------

// A named mutex held for the life of this object (or of the process when the
// object is leaked on purpose).
class NamedMutex
{
public:
    enum class State
    {
        Created,       // this process created it and holds it now
        AlreadyExists, // another process holds it (also: held by another user or elevated)
        Failed         // could not be created for another reason
    };

    // Creates (not owned) and holds the mutex.
    static std::unique_ptr<NamedMutex> create(const std::string &name, State *state);
    virtual ~NamedMutex() = default;

protected:
    NamedMutex() = default;
};

// True when a mutex of that name exists; does not create it where the system allows.
bool mutexExists(const std::string &name);

// ---- this program ----------------------------------------------------------

// The whole command line as the system hands it over, program path included
// when the starting program put it there.
std::string rawCommandLine();
// Absolute path of the running executable.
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
};

struct StartResult
{
    bool ok = false;
    std::uint32_t error = 0; // system error code when !ok
    std::uint32_t pid = 0;
};

// Starts detached; the caller never waits for it.
StartResult startProcess(const StartRequest &request);

struct ProcessEntry
{
    std::uint32_t pid = 0;
    bool currentUser = false; // owned by the user this process runs as
};

// Running processes whose executable file name equals `exeName` exactly
// (case-sensitive), never the caller itself, in system order.
std::vector<ProcessEntry> findProcesses(const std::string &exeName);
// Ends the process with exit code 0. False when it cannot be opened or ended.
bool endProcess(std::uint32_t pid);
// Waits until the process has gone; false on timeout.
bool waitProcessGone(std::uint32_t pid, int timeoutMs);

// Total physical memory in bytes; empty when the query fails.
std::optional<std::uint64_t> totalPhysicalMemory();

// ---- shell --------------------------------------------------------------------

// ShellExecute semantics: verb "open" or "runas", file, parameters, directory.
// Result above 32 means accepted; 31 means no association; other values are errors.
std::intptr_t shellExecute(const std::string &verb, const std::string &file, const std::string &parameters,
                           const std::string &directory);

// ---- files --------------------------------------------------------------------

// Creates (or truncates) an empty file held open for writing.
class ProbeFile
{
public:
    static std::unique_ptr<ProbeFile> create(const std::string &path);
    virtual ~ProbeFile() = default; // closes

protected:
    ProbeFile() = default;
};
bool deleteFile(const std::string &path);

// Seconds since 1970-01-01 UTC; creation and access times are left alone.
bool setLastWriteTime(const std::string &path, std::int64_t unixSeconds);
std::optional<std::int64_t> lastWriteTime(const std::string &path);

// ---- registry -------------------------------------------------------------------

enum class Hive
{
    ClassesRoot,
    CurrentUser
};

// Creates the key when missing.
bool registrySetString(Hive hive, const std::string &key, const std::string &name, const std::string &value);
// Sets an empty REG_SZ only when the key already exists; creates nothing otherwise.
bool registrySetEmptyIfKeyExists(Hive hive, const std::string &key, const std::string &name);
std::optional<std::string> registryGetString(Hive hive, const std::string &key, const std::string &name);
bool registryKeyExists(Hive hive, const std::string &key);

// ---- machine identity ----------------------------------------------------------

// First physical disk's serial: 0 and `serial` replaced on success (left alone when
// the disk reports none), otherwise the system error code of the failing step.
std::uint32_t diskSerial(std::string &serial);
// Volume serial of `root` ("C:\\"), or of the current folder's volume when empty; 0 on failure.
std::uint32_t volumeSerial(const std::string &root);

// ---- code signatures -----------------------------------------------------------

struct TrustedStart
{
    bool trusted = false; // the signature is valid and its signer is the running program's signer
    bool started = false;
};

// Checks the file's signature against the running program's signer and, only
// when it passes, starts exactly that file detached. The file is kept from
// being replaced between the check and the start where the system allows it.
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
} // namespace testing
#endif

} // namespace platform

// Test builds (KESTREL_TEST_HOOKS) also read two environment variables, so that
// suites and the end-to-end run do not disturb each other or the user:
//   KESTREL_MUTEX_NAMESPACE  prefix put before every mutex name
//   KESTREL_REGISTRY_STORE   file used as the registry store (POSIX backend)
