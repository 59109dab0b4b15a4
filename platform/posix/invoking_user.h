// Whom this program acts for when it runs elevated: one rule for the game
// start, the leftover game processes, what is opened for the player and the
// single-instance names.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::posix {

// The user a child runs as instead of this program's.
struct Identity
{
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary, the primary group among them
    std::string name;
    std::string home;
};

// What a start for the player runs as: `user` empty and `error` 0 for this
// program's own rights (not elevated, or root asked for root); `error`
// (errno) when the invoking user is named but cannot be had.
struct InvokingUser
{
    std::optional<Identity> user;
    int error = 0;
};

// Elevated is running as root with PKEXEC_UID (else SUDO_UID) naming another
// user; that user then needs an entry in the user database, whose groups it
// takes.
InvokingUser invokingUser();

// The user this program acts for: the uid PKEXEC_UID (else SUDO_UID) names
// when it runs as root, known to the user database or not, otherwise the
// real uid.
uid_t loginUid();

} // namespace platform::posix
