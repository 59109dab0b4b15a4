#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

class FdProbeFile : public ProbeFile
{
public:
    explicit FdProbeFile(int fd) : m_fd(fd) {}
    ~FdProbeFile() override { close(m_fd); }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<ProbeFile> ProbeFile::create(const std::string &path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<ProbeFile>(new FdProbeFile(fd));
}

bool deleteFile(const std::string &path)
{
    return unlink(path.c_str()) == 0;
}

bool setLastWriteTime(const std::string &path, std::int64_t unixSeconds)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::int64_t> lastWriteTime(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

} // namespace platform
