#include "platform.h"
#include "utf.h"

#include <windows.h>

namespace platform {
namespace {

constexpr std::int64_t epochDifference = 116444736000000000LL; // 1601-01-01 to 1970-01-01 in 100 ns
constexpr std::int64_t ticksPerSecond = 10000000LL;

class HandleProbeFile : public ProbeFile
{
public:
    explicit HandleProbeFile(HANDLE handle) : m_handle(handle) {}
    ~HandleProbeFile() override { CloseHandle(m_handle); }

private:
    HANDLE m_handle;
};

} // namespace

std::unique_ptr<ProbeFile> ProbeFile::create(const std::string &path)
{
    HANDLE handle = CreateFileW(win32::toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::unique_ptr<ProbeFile>(new HandleProbeFile(handle));
}

bool deleteFile(const std::string &path)
{
    return DeleteFileW(win32::toWide(path).c_str()) != FALSE;
}

bool setLastWriteTime(const std::string &path, std::int64_t unixSeconds)
{
    HANDLE handle = CreateFileW(win32::toWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const std::uint64_t ticks = static_cast<std::uint64_t>(unixSeconds * ticksPerSecond + epochDifference);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // Null creation and access times: those stay as they are.
    const bool ok = SetFileTime(handle, nullptr, nullptr, &time) != FALSE;
    CloseHandle(handle);
    return ok;
}

std::optional<std::int64_t> lastWriteTime(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(win32::toWide(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                  data.ftLastWriteTime.dwLowDateTime) -
        epochDifference;
    // Whole seconds, rounded down also before 1970.
    return ticks >= 0 ? ticks / ticksPerSecond : -((-ticks + ticksPerSecond - 1) / ticksPerSecond);
}

} // namespace platform
