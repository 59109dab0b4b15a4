#include "common/internal.h"
#include "invoking_user.h"
#include "platform.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Abstract socket names live in the kernel only: nothing on disk, gone when
// the last holder's descriptor closes (also when it crashes). Every user of
// the machine sees them and may bind any of them, so the names of one user
// lie apart from another's (the login user's uid, the invoking user's when
// elevated, as a Windows session keeps its own), and a name counts as held
// only when that user or root (an elevated launcher of that user) holds it.
std::string abstractName(const std::string &name)
{
    return "kestrel-mutex/" + std::to_string(posix::loginUid()) + "/" + detail::mutexName(name);
}

bool abstractAddress(const std::string &full, sockaddr_un &addr, socklen_t &length)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (full.size() + 1 > sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path + 1, full.data(), full.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    return true;
}

// Who the kernel's socket list says is bound at the abstract name.
struct Holder
{
    bool listed = false; // false: the list could not be had
    std::optional<uid_t> uid;
};

Holder holderOf(const std::string &full)
{
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return {};
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } ask;
    std::memset(&ask, 0, sizeof ask);
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0U;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    Holder holder;
    if (sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel) < 0) {
        close(fd);
        return {};
    }
    // The bound name as the kernel reports it: the leading NUL, then the name.
    const std::string wanted = std::string(1, '\0') + full;
    alignas(nlmsghdr) char buffer[32768];
    for (bool done = false; !done;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        int left = static_cast<int>(n);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                holder.listed = h->nlmsg_type == NLMSG_DONE;
                done = true;
                break;
            }
            const auto *message =
                reinterpret_cast<const unix_diag_msg *>(reinterpret_cast<const char *>(h) + NLMSG_LENGTH(0));
            int attributesLeft = static_cast<int>(h->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *message));
            bool named = false;
            std::optional<uid_t> uid;
            for (auto *a = reinterpret_cast<const rtattr *>(message + 1); RTA_OK(a, attributesLeft);
                 a = RTA_NEXT(a, attributesLeft)) {
                const std::size_t size = RTA_PAYLOAD(a);
                if (a->rta_type == UNIX_DIAG_NAME)
                    named = size == wanted.size() && std::memcmp(RTA_DATA(a), wanted.data(), size) == 0;
                else if (a->rta_type == UNIX_DIAG_UID && size >= sizeof(std::uint32_t)) {
                    std::uint32_t value = 0;
                    std::memcpy(&value, RTA_DATA(a), sizeof value);
                    uid = static_cast<uid_t>(value);
                }
            }
            if (named && uid)
                holder.uid = uid;
        }
    }
    close(fd);
    if (!holder.listed)
        holder.uid.reset();
    return holder;
}

// Anyone may bind the name, and may let it go again at once: only a holder
// the list shows as this user or root counts, not a stranger nor a name let
// go since it was found bound. Without the list nobody can be told apart,
// and a bound name counts as held, so that it still keeps a second launcher
// out.
bool heldByOwnUser(const std::string &full)
{
    const Holder holder = holderOf(full);
    if (!holder.listed)
        return true;
    return holder.uid && (*holder.uid == posix::loginUid() || *holder.uid == 0);
}

// How often a create binds again while the name is taken and no holder of
// this user shows: a stranger who binds and lets go in a loop is passed by,
// one who holds on leaves the launcher without the name, as it was.
constexpr int s_tries = 64;

class SocketMutex : public NamedMutex
{
public:
    explicit SocketMutex(int fd) : m_fd(fd) {}
    ~SocketMutex() override { close(m_fd); }

private:
    int m_fd;
};

void setState(NamedMutex::State *state, NamedMutex::State value)
{
    if (state)
        *state = value;
}

} // namespace

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string &name, State *state)
{
    const std::string full = abstractName(name);
    sockaddr_un addr;
    socklen_t length = 0;
    if (!abstractAddress(full, addr, length)) {
        setState(state, State::Failed);
        return nullptr;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setState(state, State::Failed);
        return nullptr;
    }
    for (int tries = 0; tries < s_tries; ++tries) {
        if (bind(fd, reinterpret_cast<const sockaddr *>(&addr), length) == 0) {
            setState(state, State::Created);
            return std::unique_ptr<NamedMutex>(new SocketMutex(fd));
        }
        if (errno != EADDRINUSE)
            break;
        if (heldByOwnUser(full)) {
            close(fd);
            setState(state, State::AlreadyExists);
            return nullptr;
        }
        std::this_thread::yield();
    }
    close(fd);
    setState(state, State::Failed);
    return nullptr;
}

bool mutexExists(const std::string &name)
{
    const std::string full = abstractName(name);
    sockaddr_un addr;
    socklen_t length = 0;
    if (!abstractAddress(full, addr, length))
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting a datagram socket only looks the name up: no queue entry, no side effect.
    const bool bound = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), length) == 0 ||
                       (errno != ECONNREFUSED && errno != ENOENT);
    close(fd);
    // Bound with no holder of this user in the list: a stranger's, or let go
    // since; either way not held, and asking again could not tell more.
    return bound && heldByOwnUser(full);
}

} // namespace platform
