/*
 * Handles process-level queries and actions: the launcher's own command line, path, id and memory,
 * starting a child through win32::createProcess, and finding, ending or waiting on other
 * processes. findProcesses lists processes by executable name. For each one it marks whether the
 * process's token user matches this process's user and the user of the invoking shell token. The
 * SIDs it compares point into TOKEN_USER buffers that must outlive them. waitProcessGone falls
 * back to polling process snapshots when the process cannot be opened.
 */
#include "common/internal.h"
#include "handle.h"
#include "platform.h"
#include "process_start.h"
#include "utf.h"

#include <windows.h>

#include <tlhelp32.h>
#include <vector>

namespace platform {
namespace {

using win32::Handle;

// The TOKEN_USER of a token; empty when it cannot be read.
std::vector<unsigned char> userOfToken(HANDLE token)
{
    DWORD size = 0;
    // This first call only learns the needed size and fails on purpose with no buffer, so its
    // result is ignored.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

std::vector<unsigned char> tokenUser(HANDLE process)
{
    Handle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.out()))
        return {};
    return userOfToken(token.get());
}

PSID sidOf(const std::vector<unsigned char> &user)
{
    // The SID points into the vector's storage, so it is valid only while that vector lives.
    return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER *>(user.data())->User.Sid;
}

bool sameSid(PSID a, PSID b)
{
    // A user that could not be read on either side counts as not the same.
    return a && b && EqualSid(a, b) != FALSE;
}

bool inSnapshot(DWORD pid)
{
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == pid)
            return true;
    }
    return false;
}

} // namespace

std::string rawCommandLine()
{
    return GetCommandLineA();
}

std::string programPath()
{
    // A path longer than MAX_PATH comes back cut and with the buffer full: grow and ask again.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A result equal to the buffer size means the path was cut. With 260 characters and a
        // 300-character path the call returns 260, so the buffer grows to 520 and the call
        // repeats.
        if (n < buffer.size())
            return win32::toUtf8(buffer.data(), n);
        // Gives up with an empty string once the buffer has reached 65536 characters.
        if (buffer.size() >= 65536)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string programDir()
{
    const std::string path = programPath();
    const auto slash = path.find_last_of("\\/");
    // Keeps the trailing separator so pathInProgramDir can append a name directly. Without any
    // separator the result is empty, and so is the folder part of pathInProgramDir.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string pathInProgramDir(const std::string &name)
{
    return programDir() + name;
}

std::uint32_t currentProcessId()
{
    return GetCurrentProcessId();
}

StartResult startProcess(const StartRequest &request)
{
    return win32::createProcess(request);
}

std::vector<ProcessEntry> findProcesses(const std::string &exeName)
{
    std::vector<ProcessEntry> found;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return found;
    const std::vector<unsigned char> own = tokenUser(GetCurrentProcess());
    // The user a start from a game folder runs as, when that is the shell's.
    win32::UserToken invoking;
    // The token stays empty when this process is not elevated, when the shell is elevated too, or
    // on failure. Then shell is empty and the third flag is false for every entry.
    win32::invokingUserToken(invoking);
    const std::vector<unsigned char> shell =
        invoking.token ? userOfToken(invoking.token.get()) : std::vector<unsigned char>();
    const std::wstring wanted = win32::toWide(exeName);
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // Skips this process itself. The name comparison is exact and case-sensitive.
        if (entry.th32ProcessID == self || wanted != entry.szExeFile)
            continue;
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        // A process that cannot be opened is still listed, with both user flags false.
        const std::vector<unsigned char> user = process ? tokenUser(process.get()) : std::vector<unsigned char>();
        found.push_back({entry.th32ProcessID, sameSid(sidOf(user), sidOf(own)), sameSid(sidOf(user), sidOf(shell))});
    }
    return found;
}

bool endProcess(std::uint32_t pid)
{
    Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    // A zero-timeout wait that succeeds means the process has already ended.
    if (!process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
        return false; // cannot be opened, or has already ended
    return TerminateProcess(process.get(), 0) != FALSE;
}

bool waitProcessGone(std::uint32_t pid, int timeoutMs)
{
    Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (process)
        return WaitForSingleObject(process.get(), static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs)) == WAIT_OBJECT_0;
    // OpenProcess fails with ERROR_INVALID_PARAMETER when no process has that pid.
    if (GetLastError() == ERROR_INVALID_PARAMETER)
        return true; // no such process
    // Not ours to open: watch the process list instead.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (!inSnapshot(pid))
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        // Polls every 20 ms until the pid leaves the snapshot or the deadline passes.
        Sleep(20);
    }
}

std::optional<std::uint64_t> totalPhysicalMemory()
{
    // A value from detail::injectedTotalMemory takes precedence over the system's figure.
    if (auto injected = detail::injectedTotalMemory())
        return injected;
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return std::nullopt;
    return status.ullTotalPhys;
}

} // namespace platform
