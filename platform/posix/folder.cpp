#include "common/internal.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

int fdOf(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

// One plain element: what the calls take relative to the folder and nothing else.
bool isPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

PathKind kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return PathKind::Link;
    if (S_ISDIR(mode))
        return PathKind::Folder;
    if (S_ISREG(mode))
        return PathKind::File;
    return PathKind::Other;
}

// Changes go only to a folder or to a regular file with one name.
bool mayChange(const struct stat &st)
{
    return S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink == 1);
}

// The entry itself, never through a link; O_NONBLOCK so that a pipe put at
// the name cannot hold the call.
int openEntry(int folder, const std::string &name, int flags, struct stat &st)
{
    if (!isPlainName(name))
        return -1;
    const int fd = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<Folder> Folder::open(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<Folder>(new Folder(fd));
}

Folder::~Folder()
{
    close(fdOf(m_handle));
}

std::unique_ptr<Folder> Folder::openFolder(const std::string &name) const
{
    if (!isPlainName(name))
        return nullptr;
    // O_NOFOLLOW with O_DIRECTORY: a link at the name fails, whatever it points at.
    const int fd = openat(fdOf(m_handle), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<Folder>(new Folder(fd));
}

EntryInfo Folder::entry(const std::string &name) const
{
    EntryInfo info;
    struct stat st;
    if (!isPlainName(name) || fstatat(fdOf(m_handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return info;
    info.kind = kindOf(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.lastWriteTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    info.links = static_cast<std::uint32_t>(st.st_nlink);
    return info;
}

bool Folder::linkTargetExists(const std::string &name) const
{
    struct stat st;
    return isPlainName(name) && fstatat(fdOf(m_handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(st.st_mode) && fstatat(fdOf(m_handle), name.c_str(), &st, 0) == 0;
}

std::optional<std::vector<std::string>> Folder::names() const
{
    // A descriptor of its own: the listing position is not shared with anyone.
    const int fd = openat(fdOf(m_handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool complete = errno == 0;
    closedir(dir);
    if (!complete)
        return std::nullopt;
    return names;
}

bool Folder::makeFolder(const std::string &name) const
{
    return isPlainName(name) && mkdirat(fdOf(m_handle), name.c_str(), 0777) == 0;
}

bool Folder::removeEntry(const std::string &name) const
{
    // Without AT_REMOVEDIR unlinkat takes a link itself and refuses a folder.
    return isPlainName(name) && unlinkat(fdOf(m_handle), name.c_str(), 0) == 0;
}

bool Folder::removeFolder(const std::string &name) const
{
    // With AT_REMOVEDIR unlinkat refuses a link to a folder (ENOTDIR).
    return isPlainName(name) && unlinkat(fdOf(m_handle), name.c_str(), AT_REMOVEDIR) == 0;
}

int Folder::createFile(const std::string &name, bool executable) const
{
    if (!isPlainName(name))
        return -1;
    // O_EXCL with O_CREAT fails on anything at the name, a link included.
    return openat(fdOf(m_handle), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  executable ? 0777 : 0666);
}

bool Folder::rename(const std::string &from, const Folder &target, const std::string &to) const
{
    // renameat swaps the entry in one step and replaces a link at `to` itself.
    return isPlainName(from) && isPlainName(to) &&
           renameat(fdOf(m_handle), from.c_str(), fdOf(target.m_handle), to.c_str()) == 0;
}

bool Folder::renameNoReplace(const std::string &from, const Folder &target, const std::string &to) const
{
    return isPlainName(from) && isPlainName(to) &&
           renameat2(fdOf(m_handle), from.c_str(), fdOf(target.m_handle), to.c_str(), RENAME_NOREPLACE) == 0;
}

bool Folder::makeWritable(const std::string &name) const
{
    struct stat st;
    const int fd = openEntry(fdOf(m_handle), name, O_RDONLY, st);
    if (fd < 0)
        return false;
    const bool ok = mayChange(st) && ((st.st_mode & S_IWUSR) || fchmod(fd, (st.st_mode & 07777) | S_IWUSR) == 0);
    close(fd);
    return ok;
}

bool Folder::setLastWriteTime(const std::string &name, std::int64_t unixSeconds) const
{
    struct stat st;
    const int fd = openEntry(fdOf(m_handle), name, O_RDONLY, st);
    if (fd < 0)
        return false;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[1].tv_nsec = 0;
    const bool ok = S_ISREG(st.st_mode) && st.st_nlink == 1 && futimens(fd, times) == 0;
    close(fd);
    return ok;
}

int Folder::openForReading(const std::string &name) const
{
    struct stat st;
    const int fd = openEntry(fdOf(m_handle), name, O_RDONLY, st);
    if (fd < 0)
        return -1;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int Folder::openForAppending(const std::string &name) const
{
    struct stat st;
    const int fd = openEntry(fdOf(m_handle), name, O_WRONLY | O_APPEND | O_CREAT, st);
    if (fd < 0)
        return -1;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::uint64_t> Folder::room() const
{
    std::optional<std::uint64_t> room;
    if (detail::injectedRoom(room))
        return room;
    struct statvfs volume;
    if (fstatvfs(fdOf(m_handle), &volume) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks only root may take.
    const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    return detail::saturatedProduct(volume.f_bavail, unit);
}

} // namespace platform
