#include "process_start.h"

#include "common/internal.h"
#include "handle.h"
#include "utf.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <tlhelp32.h>
#include <vector>

// userenv.dll, linked through its import library: present on every Windows
// the launcher runs on, and in wine.
extern "C" {
__declspec(dllimport) BOOL WINAPI CreateEnvironmentBlock(void **environment, HANDLE token, BOOL inherit);
__declspec(dllimport) BOOL WINAPI DestroyEnvironmentBlock(void *environment);
}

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

// The player's own environment, made for the token and none of ours (the
// elevated profile's folders and TEMP would otherwise reach the player's
// programs). A block of the system's, released with the object.
class UserEnvironment
{
public:
    UserEnvironment() = default;
    ~UserEnvironment()
    {
        if (m_block)
            DestroyEnvironmentBlock(m_block);
    }
    UserEnvironment(const UserEnvironment &) = delete;
    UserEnvironment &operator=(const UserEnvironment &) = delete;

    // False, with the reason in GetLastError, when no block could be made.
    bool create(HANDLE token) { return CreateEnvironmentBlock(&m_block, token, FALSE) != FALSE; }
    // What the child is handed: the block itself; in test builds a copy
    // with our KESTREL_* variables, which tell the suites' programs where to
    // write what they saw.
    void *forChild()
    {
#ifdef KESTREL_TEST_HOOKS
        m_withTestVariables = withTestVariables(static_cast<const wchar_t *>(m_block));
        return m_withTestVariables.data();
#else
        return m_block;
#endif
    }

private:
#ifdef KESTREL_TEST_HOOKS
    // The entries of a block ("NAME=value", each ended by a NUL, the block by
    // one more).
    static std::vector<std::wstring> entriesOf(const wchar_t *block)
    {
        std::vector<std::wstring> entries;
        for (const wchar_t *e = block; e && *e; e += wcslen(e) + 1)
            entries.emplace_back(e);
        return entries;
    }
    // The name of an entry; one of the hidden "=C:" kind keeps its first '='.
    static std::wstring nameOf(const std::wstring &entry)
    {
        return entry.substr(0, entry.find(L'=', 1));
    }
    static bool isTestVariable(const std::wstring &entry)
    {
        return _wcsnicmp(entry.c_str(), L"KESTREL_", 8) == 0;
    }

    static std::vector<wchar_t> withTestVariables(const wchar_t *block)
    {
        std::vector<std::wstring> entries;
        for (std::wstring &e : entriesOf(block)) {
            if (!isTestVariable(e))
                entries.push_back(std::move(e));
        }
        if (wchar_t *own = GetEnvironmentStringsW()) {
            for (std::wstring &e : entriesOf(own)) {
                if (isTestVariable(e))
                    entries.push_back(std::move(e));
            }
            FreeEnvironmentStringsW(own);
        }
        // A block is sorted by name, whatever the case.
        std::stable_sort(entries.begin(), entries.end(), [](const std::wstring &a, const std::wstring &b) {
            return _wcsicmp(nameOf(a).c_str(), nameOf(b).c_str()) < 0;
        });
        std::vector<wchar_t> joined;
        for (const std::wstring &e : entries)
            joined.insert(joined.end(), e.c_str(), e.c_str() + e.size() + 1);
        joined.push_back(L'\0');
        if (entries.empty())
            joined.push_back(L'\0');
        return joined;
    }

    std::vector<wchar_t> m_withTestVariables;
#endif
    void *m_block = nullptr;
};

} // namespace

StartResult createProcess(const StartRequest &request)
{
    StartResult result;
    UserToken user;
    UserEnvironment environment;
    if (request.asInvokingUser) {
        invokingUserToken(user);
        // Without the user's own environment the start is refused as
        // without the user's rights: ours would hand over our profile.
        if (!user.ok || (user.token && !environment.create(user.token.get()))) {
            result.error = user.ok ? GetLastError() : user.error;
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
        created = CreateProcessWithTokenW(user.token.get(), 0, program.c_str(), buffer.data(),
                                          suspended | CREATE_UNICODE_ENVIRONMENT, environment.forChild(), folder,
                                          &startup, &info);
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
