#include "process_start.h"

#include "common/internal.h"
#include "handle.h"
#include "utf.h"

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <tlhelp32.h>
#include <vector>

namespace platform::win32 {
namespace {

// Whether the token of the process is elevated; the token stays open in
// `token`. Empty on failure, with the reason in GetLastError.
std::optional<bool> tokenElevated(HANDLE process, DWORD access, Handle &token)
{
    TOKEN_ELEVATION elevation;
    DWORD size = 0;
    if (!OpenProcessToken(process, access, token.out()) ||
        !GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size))
        return std::nullopt;
    return elevation.TokenIsElevated != 0;
}

#ifdef KESTREL_TEST_HOOKS
// The first process of that executable name, this one included; 0 for none.
DWORD processNamed(const std::wstring &name)
{
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (name == entry.szExeFile)
            return entry.th32ProcessID;
    }
    return 0;
}
#endif

// The user's desktop shell: the process that owns the shell window; 0 without one.
DWORD shellProcessId()
{
#ifdef KESTREL_TEST_HOOKS
    const char *standIn = std::getenv("KESTREL_DESKTOP_SHELL");
    if (standIn && *standIn)
        return processNamed(toWide(standIn));
#endif
    DWORD pid = 0;
    if (const HWND shell = GetShellWindow())
        GetWindowThreadProcessId(shell, &pid);
    return pid;
}

} // namespace

void invokingUserToken(UserToken &result)
{
    Handle own;
    const std::optional<bool> elevated = tokenElevated(GetCurrentProcess(), TOKEN_QUERY, own);
    if (!elevated) {
        result.error = GetLastError();
        return;
    }
    if (*elevated) {
        const DWORD pid = shellProcessId();
        Handle shell(pid != 0 ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr);
        if (!shell) {
            result.error = pid != 0 ? GetLastError() : ERROR_NOT_FOUND;
            return;
        }
        Handle shellToken;
        const std::optional<bool> shellElevated = tokenElevated(shell.get(), TOKEN_QUERY | TOKEN_DUPLICATE, shellToken);
        const DWORD access =
            TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;
        if (!shellElevated ||
            (!*shellElevated && !DuplicateTokenEx(shellToken.get(), access, nullptr, SecurityImpersonation,
                                                  TokenPrimary, result.token.out()))) {
            result.error = GetLastError();
            return;
        }
    }
    result.ok = true;
}

namespace {

// Our environment as a block of its own, for a start that would otherwise
// get the other user's.
std::vector<wchar_t> environmentBlock()
{
    std::vector<wchar_t> block;
    wchar_t *strings = GetEnvironmentStringsW();
    if (!strings)
        return block;
    const wchar_t *const begin = strings;
    const wchar_t *end = strings;
    while (*end)
        end += wcslen(end) + 1;
    block.assign(begin, end + 1);
    FreeEnvironmentStringsW(strings);
    return block;
}

} // namespace

StartResult createProcess(const StartRequest &request)
{
    StartResult result;
    UserToken user;
    if (request.asInvokingUser) {
        invokingUserToken(user);
        if (!user.ok) {
            result.error = user.error;
            result.noUserRights = true;
            return result;
        }
    }

    const std::wstring program = toWide(request.program);
    const std::wstring workDir = toWide(request.workDir);
    // CreateProcessW may write into the command line: a buffer of our own.
    const std::wstring commandLine = toWide(detail::handedCommandLine(request));
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    const DWORD suspended = request.suspended ? CREATE_SUSPENDED : 0;
    const wchar_t *folder = workDir.empty() ? nullptr : workDir.c_str();
    detail::logStart(request, bool(user.token));
    BOOL created;
    if (user.token) {
        // The secondary logon service creates this process, so it shares no
        // console with us; DETACHED_PROCESS is not among the flags this call takes.
        std::vector<wchar_t> environment = environmentBlock();
        created = CreateProcessWithTokenW(user.token.get(), 0, program.c_str(), buffer.data(),
                                          suspended | CREATE_UNICODE_ENVIRONMENT,
                                          environment.empty() ? nullptr : environment.data(), folder, &startup, &info);
    } else {
        created = CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | suspended,
                                 nullptr, folder, &startup, &info);
    }
    if (!created) {
        result.error = GetLastError();
        return result;
    }
    if (request.suspended)
        ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    result.ok = true;
    result.pid = info.dwProcessId;
    result.invokingUser = bool(user.token);
    return result;
}

} // namespace platform::win32
