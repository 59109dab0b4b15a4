/*
 * Small path and descriptor helpers: classify a path without following a final link, read its
 * modification time in whole seconds, and write a buffer in full.
 */
#include "common/internal.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

PathKind pathKind(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    return PathKind::Other;
}

std::optional<std::int64_t> lastWriteTime(const std::string &path)
{
    struct stat st;
    // stat follows links, unlike lstat in pathKind, so for a link this gives the target's time.
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

namespace detail {

bool writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A short write goes on from where it stopped; an error or a zero-byte write returns false
        // with part of the bytes already written.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool closeDescriptor(int fd)
{
    return close(fd) == 0;
}

} // namespace detail
} // namespace platform
