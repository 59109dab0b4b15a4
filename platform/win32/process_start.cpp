#include "process_start.h"
#include "utf.h"

#include <windows.h>

#include <vector>

namespace platform::win32 {

StartResult createProcess(const StartRequest &request)
{
    StartResult result;
    const std::wstring program = toWide(request.program);
    const std::wstring workDir = toWide(request.workDir);
    // CreateProcessW may write into the command line: a buffer of our own.
    const std::wstring commandLine = toWide(request.commandLine);
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    const DWORD flags = DETACHED_PROCESS | (request.suspended ? CREATE_SUSPENDED : 0);
    if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        workDir.empty() ? nullptr : workDir.c_str(), &startup, &info)) {
        result.error = GetLastError();
        return result;
    }
    if (request.suspended)
        ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    result.ok = true;
    result.pid = info.dwProcessId;
    return result;
}

} // namespace platform::win32
