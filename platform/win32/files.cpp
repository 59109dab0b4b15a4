#include "common/internal.h"
#include "utf.h"

#include <windows.h>

#include <io.h>

namespace platform {
namespace {

constexpr std::int64_t epochDifference = 116444736000000000LL; // 1601-01-01 to 1970-01-01 in 100 ns
constexpr std::int64_t ticksPerSecond = 10000000LL;

} // namespace

PathKind pathKind(const std::string &path)
{
    // GetFileAttributesW reports the reparse point itself, never its target.
    const DWORD attributes = GetFileAttributesW(win32::toWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return PathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return PathKind::Other;
    return PathKind::File;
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

namespace detail {

bool writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool closeDescriptor(int fd)
{
    return _close(fd) == 0;
}

} // namespace detail
} // namespace platform
