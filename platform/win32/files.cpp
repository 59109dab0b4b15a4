/*
 * Answers basic questions about a path on Windows: what kind of entry it is and when it was last
 * written. It also wraps the C runtime's descriptor write and close for shared code.
 */
#include "common/internal.h"
#include "filetime.h"
#include "utf.h"

#include <windows.h>

#include <io.h>

namespace platform {

// Link is tested before Folder because a directory junction carries both attributes. A link is
// reported as Link whatever it points to.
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

// Joins the two 32-bit halves of the last-write FILETIME into one tick count, then converts it to
// Unix seconds. Returns nullopt when the attributes cannot be read.
std::optional<std::int64_t> lastWriteTime(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(win32::toWide(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return win32::toUnixSeconds(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime));
}

namespace detail {

// _write may write less than asked, so this loops until every byte is out. A result of 0 or an
// error returns false, and the caller cannot tell how much was written. An empty string writes
// nothing and succeeds.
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
