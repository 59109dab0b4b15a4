/*
 * Derives machine identifiers from the kernel. diskSerial picks the first, by name, of the
 * /sys/block entries that have a device link and are not loop, RAM or similar virtual devices,
 * reading its serial from sysfs or else from the SCSI serial page; volumeSerial folds the file
 * system id from statfs. Injected values come first in both.
 */
#include "common/internal.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {
namespace {

bool isVirtualBlockDevice(const std::string &name)
{
    for (const char *prefix : {"loop", "ram", "zram", "dm-", "md", "nbd", "sr", "fd", "mtdblock"}) {
        // rfind from position 0 is a prefix test: "sr0" and "dm-1" match, while "sda" and
        // "nvme0n1" do not.
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// Reads a small sysfs file; 0 on success, else errno.
int readSmallFile(const std::string &path, std::string &content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[512];
    ssize_t n;
    // Only one read is kept, retried on EINTR, so content is at most 512 bytes and anything beyond
    // is cut off.
    while ((n = read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    const int error = n < 0 ? errno : 0;
    close(fd);
    if (error == 0)
        content.assign(buffer, static_cast<std::size_t>(n));
    return error;
}

} // namespace

std::uint32_t diskSerial(std::string &serial)
{
    if (auto injected = detail::injectedDiskSerial(serial))
        return *injected;

    DIR *dir = opendir("/sys/block");
    if (!dir)
        return static_cast<std::uint32_t>(errno);
    std::vector<std::string> disks;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || isVirtualBlockDevice(name))
            continue;
        struct stat st;
        if (stat(("/sys/block/" + name + "/device").c_str(), &st) == 0)
            disks.push_back(name);
    }
    closedir(dir);
    if (disks.empty())
        return ENOENT;
    // Sorting makes the choice independent of directory order: of sdb and sda, sda is taken.
    std::sort(disks.begin(), disks.end());

    const std::string base = "/sys/block/" + disks.front();
    for (const char *source : {"/serial", "/device/serial"}) {
        std::string text;
        const int error = readSmallFile(base + source, text);
        if (error == ENOENT)
            continue;
        if (error != 0)
            return static_cast<std::uint32_t>(error);
        if (!text.empty() && text.back() == '\n')
            text.pop_back(); // sysfs adds the line end
        serial = text;
        return 0;
    }
    // SCSI unit serial number page: 4 header bytes, length in byte 3.
    std::string page;
    const int error = readSmallFile(base + "/device/vpd_pg80", page);
    if (error == ENOENT)
        return 0; // the disk reports no serial
    if (error != 0)
        return static_cast<std::uint32_t>(error);
    if (page.size() >= 4) {
        // For a 20-byte page whose byte 3 is 12, this yields the 12 bytes at 4 to 15; a length
        // beyond the bytes read is cut to what was read.
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(page[3]), page.size() - 4);
        serial = page.substr(4, length);
    }
    return 0;
}

std::uint32_t volumeSerial(const std::string &root)
{
    if (auto injected = detail::injectedVolumeSerial(root))
        return *injected;
    std::string path = root;
    if (root.empty())
        path = ".";
    else if (detail::isDriveRoot(root, root[0]))
        path = "/";
    struct statfs info;
    if (statfs(path.c_str(), &info) != 0)
        return 0;
    std::uint32_t parts[2];
    static_assert(sizeof info.f_fsid == sizeof parts, "fsid is two 32-bit values");
    std::memcpy(parts, &info.f_fsid, sizeof parts);
    const std::uint32_t folded = parts[0] ^ parts[1];
    // Halves 5 and 5 fold to 0, so 5 is returned; 0 comes back only when both halves are 0 or
    // statfs fails.
    return folded != 0 ? folded : parts[0];
}

} // namespace platform
