/*
 * Hands a file to the Windows shell with a verb, after logging the call through
 * detail::logShellCall.
 */
#include "common/internal.h"
#include "platform.h"
#include "utf.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

std::intptr_t shellExecute(const std::string &verb, const std::string &file, const std::string &parameters,
                           const std::string &directory)
{
    detail::logShellCall(verb, file, parameters, directory);
    const std::wstring v = win32::toWide(verb);
    const std::wstring f = win32::toWide(file);
    const std::wstring p = win32::toWide(parameters);
    const std::wstring d = win32::toWide(directory);
    // Empty parameters or an empty directory are passed as null, so the shell uses its defaults.
    const HINSTANCE result = ShellExecuteW(nullptr, v.c_str(), f.c_str(), p.empty() ? nullptr : p.c_str(),
                                           d.empty() ? nullptr : d.c_str(), SW_SHOWNORMAL);
    // The returned HINSTANCE is ShellExecute's status code: values above 32 mean success, and
    // lower ones are error codes.
    return reinterpret_cast<std::intptr_t>(result);
}

} // namespace platform
