#include "common/internal.h"
#include "platform.h"
#include "process_start.h"
#include "utf.h"

#include <windows.h>

namespace platform {

StartResult openOnDesktop(DesktopItem item, const std::string &target)
{
    StartResult result;
    const std::string handed = detail::desktopTarget(item, target, '\\');
    if (handed.empty()) {
        result.error = ERROR_INVALID_PARAMETER;
        return result;
    }
    // The shell's own open, in a process of its own: started with the rights
    // of the desktop's user when this program runs elevated, it never hands
    // our token to a browser or a file manager.
    StartRequest request;
    request.program = detail::testDesktopOpener();
    request.commandLine = handed;
    if (request.program.empty()) {
        wchar_t system[MAX_PATH];
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) {
            result.error = GetLastError();
            return result;
        }
        request.program = win32::toUtf8(system, length) + "\\rundll32.exe";
        request.commandLine = "url.dll,FileProtocolHandler " + handed;
    }
    request.programFirst = true;
    request.asInvokingUser = true;
    result = win32::createProcess(request);
    if (result.ok)
        detail::logOpen(item, handed, result.invokingUser);
    return result;
}

} // namespace platform
