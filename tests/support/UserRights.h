#pragma once

// Whom a started program runs as, in the form the stand-ins write it:
// "uid=U euid=U gid=G egid=G groups=A,B" with the groups in ascending order.
// POSIX only; plain C++ (no Qt).

#include <algorithm>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/types.h>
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

} // namespace userrights
