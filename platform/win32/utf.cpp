/*
 * Converts between UTF-8 and UTF-16 with the Win32 code page functions. A first call sizes the
 * output and a second call fills it.
 */
#include "utf.h"

#include <windows.h>

namespace platform::win32 {

std::wstring toWide(const std::string &utf8)
{
    // Empty input returns early, because a zero length would make the conversion call fail.
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    // No flags are passed, so invalid UTF-8 sequences are replaced rather than rejected.
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string toUtf8(const wchar_t *wide, std::size_t length)
{
    if (length == 0)
        return {};
    // A failed size query returns 0, which gives an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::string toUtf8(const std::wstring &wide)
{
    return toUtf8(wide.data(), wide.size());
}

} // namespace platform::win32
