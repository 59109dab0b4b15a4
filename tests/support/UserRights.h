#pragma once

// Whom a started program runs as, in the form the stand-ins write it:
// "uid=U euid=U gid=G egid=G groups=A,B" with the groups in ascending order;
// and a folder the other user can reach. POSIX only; plain C++ (no Qt).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace userrights {

// The other user the tests hand a start to ("nobody" on Debian).
constexpr uid_t otherUid = 65534;
// A third user, whose processes and names must stay apart ("daemon").
constexpr uid_t thirdUid = 1;

inline std::string idsText(uid_t uid, uid_t euid, gid_t gid, gid_t egid, std::vector<gid_t> groups)
{
    std::sort(groups.begin(), groups.end());
    std::string text = "uid=" + std::to_string(uid) + " euid=" + std::to_string(euid) + " gid=" + std::to_string(gid) +
                       " egid=" + std::to_string(egid) + " groups=";
    for (std::size_t i = 0; i < groups.size(); ++i)
        text += (i ? "," : "") + std::to_string(groups[i]);
    return text;
}

// As this process runs.
inline std::string ownIds()
{
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    return idsText(getuid(), geteuid(), getgid(), getegid(), groups);
}

// As a program that took the user's uid, primary group and groups runs;
// nothing for a user the system does not know.
inline std::optional<std::string> idsOfUser(uid_t uid)
{
    const passwd *entry = getpwuid(uid);
    if (!entry)
        return std::nullopt;
    const std::string name = entry->pw_name;
    const gid_t gid = entry->pw_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(name.c_str(), gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        getgrouplist(name.c_str(), gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(count));
    return idsText(uid, uid, gid, gid, groups);
}

// A uid that no user of this system has.
inline uid_t unknownUid()
{
    uid_t uid = 3999999999U;
    while (getpwuid(uid))
        --uid;
    return uid;
}

// Whether a user who is neither owner nor in the group may pass through the
// folder and every folder above it.
inline bool othersMayPass(const std::filesystem::path &folder)
{
    for (std::filesystem::path p = folder;; p = p.parent_path()) {
        struct stat st
        {
        };
        if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH))
            return false;
        if (p == p.root_path() || p.parent_path() == p)
            return true;
    }
}

// A folder the other user can reach, whatever TMPDIR and the build's folder
// are (a TMPDIR of one's own is often 0700): the caller's, 0711, in /tmp or
// else /var/tmp. Removed with everything in it. Programs the other user is
// to run are copied below it.
class ReachableFolder
{
public:
    ReachableFolder()
    {
        for (const char *parent : {"/tmp", "/var/tmp"}) {
            std::string pattern = std::string(parent) + "/kestrel-reachable.XXXXXX";
            if (othersMayPass(parent) && mkdtemp(pattern.data())) {
                m_path = pattern;
                m_ok = chmod(m_path.c_str(), 0711) == 0;
                return;
            }
        }
    }
    ~ReachableFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    ReachableFolder(const ReachableFolder &) = delete;
    ReachableFolder &operator=(const ReachableFolder &) = delete;

    bool ok() const { return m_ok; }
    const std::filesystem::path &path() const { return m_path; }

    // Gives a folder below it to the other user (owner and group), and lets
    // others pass every folder in between, whatever the umask made of them.
    // The caller must be root.
    bool giveToOtherUser(const std::filesystem::path &folder) const
    {
        const std::string below = m_path.native() + "/";
        if (m_path.empty() || folder.native().compare(0, below.size(), below) != 0)
            return false;
        const passwd *entry = getpwuid(otherUid);
        if (!entry || chown(folder.c_str(), otherUid, entry->pw_gid) != 0)
            return false;
        for (std::filesystem::path p = folder.parent_path(); p != m_path; p = p.parent_path()) {
            struct stat st
            {
            };
            if (stat(p.c_str(), &st) != 0 || chmod(p.c_str(), (st.st_mode & 07777) | S_IXOTH) != 0)
                return false;
        }
        return othersMayPass(folder);
    }

private:
    std::filesystem::path m_path;
    bool m_ok = false;
};

} // namespace userrights
