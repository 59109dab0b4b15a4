#include "invoking_user.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace platform::posix {
namespace {

// A uid in decimal digits only; nothing for any other text.
std::optional<uid_t> parseUid(const char *text)
{
    if (!*text)
        return std::nullopt;
    unsigned long long value = 0;
    for (const char *c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value > static_cast<uid_t>(-1) - 1) // (uid_t)-1 means "no change" to setuid
            return std::nullopt;
    }
    return static_cast<uid_t>(value);
}

// The variable that names the user who asked for the elevation; null when
// this program is not root or neither is set.
const char *namedUser()
{
    if (geteuid() != 0)
        return nullptr;
    const char *named = std::getenv("PKEXEC_UID");
    return named ? named : std::getenv("SUDO_UID");
}

} // namespace

InvokingUser invokingUser()
{
    InvokingUser result;
    const char *named = namedUser();
    if (!named)
        return result; // not elevated, or the player is root
    const std::optional<uid_t> uid = parseUid(named);
    if (!uid) {
        result.error = EINVAL;
        return result;
    }
    if (*uid == 0)
        return result;

    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry;
    passwd *found = nullptr;
    int rc;
    while ((rc = getpwuid_r(*uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1U << 20))
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found) {
        result.error = rc != 0 ? rc : ENOENT;
        return result;
    }

    Identity user;
    user.uid = *uid;
    user.gid = entry.pw_gid;
    user.name = entry.pw_name;
    user.home = entry.pw_dir ? entry.pw_dir : "/";
    int count = 16;
    for (;;) {
        user.groups.resize(static_cast<std::size_t>(count));
        const int wanted = count;
        if (getgrouplist(entry.pw_name, entry.pw_gid, user.groups.data(), &count) >= 0)
            break;
        if (count <= wanted) // no growth asked: a failure of its own
            count = wanted * 2;
        if (count > 65536) {
            result.error = E2BIG;
            return result;
        }
    }
    user.groups.resize(static_cast<std::size_t>(count));
    result.user = std::move(user);
    return result;
}

uid_t loginUid()
{
    if (const char *named = namedUser()) {
        if (const std::optional<uid_t> uid = parseUid(named))
            return *uid;
    }
    return getuid();
}

} // namespace platform::posix
