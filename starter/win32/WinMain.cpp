// Windows entry: a GUI-subsystem program that never opens a window.
#include "Starter.h"

#include <windows.h>

#include <cstdio>

namespace starter {

bool appendToFile(const std::string &path, const std::string &bytes)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    FILE *file = _wfopen(wide.c_str(), L"ab");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace starter

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    try {
        return starter::run();
    } catch (...) {
        return 0;
    }
}
