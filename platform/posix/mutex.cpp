#include "common/internal.h"
#include "platform.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// Abstract socket names live in the kernel only: nothing on disk, gone when the
// last holder's descriptor closes (also when it crashes), visible to every user.
bool abstractAddress(const std::string &name, sockaddr_un &addr, socklen_t &length)
{
    const std::string full = "kestrel-mutex/" + detail::mutexName(name);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (full.size() + 1 > sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path + 1, full.data(), full.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    return true;
}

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
    sockaddr_un addr;
    socklen_t length = 0;
    if (!abstractAddress(name, addr, length)) {
        setState(state, State::Failed);
        return nullptr;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setState(state, State::Failed);
        return nullptr;
    }
    if (bind(fd, reinterpret_cast<const sockaddr *>(&addr), length) != 0) {
        const int error = errno;
        close(fd);
        setState(state, error == EADDRINUSE ? State::AlreadyExists : State::Failed);
        return nullptr;
    }
    setState(state, State::Created);
    return std::unique_ptr<NamedMutex>(new SocketMutex(fd));
}

bool mutexExists(const std::string &name)
{
    sockaddr_un addr;
    socklen_t length = 0;
    if (!abstractAddress(name, addr, length))
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting a datagram socket only looks the name up: no queue entry, no side effect.
    const bool exists = connect(fd, reinterpret_cast<const sockaddr *>(&addr), length) == 0 ||
                        (errno != ECONNREFUSED && errno != ENOENT);
    close(fd);
    return exists;
}

} // namespace platform
