// UTF-8 <-> UTF-16 at the boundary to the wide Win32 calls.
#pragma once

#include <string>

namespace platform::win32 {

std::wstring toWide(const std::string &utf8);
std::string toUtf8(const std::wstring &wide);
std::string toUtf8(const wchar_t *wide, std::size_t length);

} // namespace platform::win32
