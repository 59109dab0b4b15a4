#include "platform.h"

#include <fcntl.h>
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

bool removeEntry(const std::string &path)
{
    // unlink(2) removes a link itself and refuses a folder.
    return unlink(path.c_str()) == 0;
}

bool removeFolder(const std::string &path)
{
    // rmdir(2) refuses a link to a folder (ENOTDIR).
    return rmdir(path.c_str()) == 0;
}

bool makeWritable(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    if (st.st_mode & S_IWUSR)
        return true;
    // Refuses a link that took the file's place meanwhile.
    return fchmodat(AT_FDCWD, path.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) == 0;
}

int createExclusive(const std::string &path, bool executable)
{
    // O_EXCL with O_CREAT fails on anything at the name, a link included.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0777 : 0666);
}

} // namespace platform
