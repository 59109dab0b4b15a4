#include "internal.h"

namespace platform {
namespace {

class DescriptorProbeFile : public ProbeFile
{
public:
    DescriptorProbeFile(std::unique_ptr<Folder> folder, std::string name, int fd)
        : m_folder(std::move(folder)), m_name(std::move(name)), m_fd(fd)
    {
    }
    ~DescriptorProbeFile() override { close(); }
    bool remove() override
    {
        // Closed first: Windows deletes no file that is held open.
        close();
        return m_folder->removeEntry(m_name);
    }

private:
    void close()
    {
        if (m_fd >= 0)
            detail::closeDescriptor(m_fd);
        m_fd = -1;
    }

    const std::unique_ptr<Folder> m_folder;
    const std::string m_name;
    int m_fd;
};

// The folder part ("." when there is none) and the last name of a path.
void splitPath(const std::string &path, std::string &folder, std::string &name)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos)
        folder = ".";
    else
        folder = path.substr(0, slash == 0 ? 1 : slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::unique_ptr<ProbeFile> ProbeFile::create(const std::string &path)
{
    std::string folderPath, name;
    splitPath(path, folderPath, name);
    std::unique_ptr<Folder> folder = Folder::open(folderPath);
    if (!folder)
        return nullptr;
    // A leftover or a planted link goes itself; the creation never opens what stood there.
    folder->removeEntry(name);
    const int fd = folder->createFile(name);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<ProbeFile>(new DescriptorProbeFile(std::move(folder), name, fd));
}

bool appendToFile(const std::string &path, const std::string &bytes)
{
    std::string folderPath, name;
    splitPath(path, folderPath, name);
    const std::unique_ptr<Folder> folder = Folder::open(folderPath);
    const int fd = folder ? folder->openForAppending(name) : -1;
    if (fd < 0)
        return false;
    const bool written = detail::writeAll(fd, bytes);
    return detail::closeDescriptor(fd) && written;
}

} // namespace platform
