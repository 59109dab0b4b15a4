/*
 * Checks whether an executable is signed by the same key as the running program and, for a start
 * request, runs exactly the bytes that were checked. The program is copied into an anonymous
 * memory file, and the copy is sealed against any further change. The signature is verified on
 * that sealed copy, and only then is its descriptor handed to the spawn as the file to execute.
 * Because of this, replacing the file on disk after the check changes nothing. The running
 * program's own signer is read again from /proc/self/exe on each check.
 */
#include "descriptor.h"
#include "platform.h"
#include "signature_block.h"
#include "spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MFD_EXEC
// Defined here when the system headers lack it, so that the first memfd_create below can ask for
// it. The EINVAL retry covers systems that refuse the flag.
#define MFD_EXEC 0x0010U
#endif

namespace platform {
namespace {

using Fd = posix::Descriptor;

// The running program's signer; a program without a valid block has none and
// so trusts nothing.
std::optional<signature::PublicKey> ownSigner()
{
    Fd self(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (self.get() < 0)
        return std::nullopt;
    return signature::verifiedSigner(self.get());
}

// False when the file has no valid signature block, when our own executable cannot be opened or
// has no signer, or when the two signers differ.
bool trustedBySameSigner(int fd)
{
    const auto signer = signature::verifiedSigner(fd);
    if (!signer)
        return false;
    const auto own = ownSigner();
    return own && *own == *signer;
}

// A sealed copy in memory: once sealed, nobody can change what gets checked
// and then executed.
int sealedCopy(int source, const std::string &name)
{
    int memfd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (memfd < 0 && errno == EINVAL)
        memfd = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memfd < 0)
        return -1;
    // Copies in 1 MiB chunks with pread at an explicit offset, so the source's file position is
    // neither used nor moved. A read of 0 ends the copy, and EINTR retries the same chunk.
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = pread(source, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(memfd);
            return -1;
        }
        if (n == 0)
            break;
        // A write may take only part of the chunk, so this continues from where it stopped. A
        // write of 0 counts as a failure, so the loop cannot spin forever.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(memfd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                close(memfd);
                return -1;
            }
            done += w;
        }
        offset += n;
    }
    // No shrinking, growing or writing, and F_SEAL_SEAL stops the seals from being changed, so the
    // contents verified next are the contents executed.
    if (fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        close(memfd);
        return -1;
    }
    return memfd;
}

} // namespace

// Checks the file as it stands on disk, without a sealed copy. A file that cannot be opened is not
// trusted.
bool isTrustedBySameSigner(const std::string &path)
{
    Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file.get() >= 0 && trustedBySameSigner(file.get());
}

TrustedStart startIfTrusted(const StartRequest &request)
{
    TrustedStart result;
    Fd file(open(request.program.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        result.error = static_cast<std::uint32_t>(errno);
        return result;
    }
    // The memory file takes the program's last path element as its name.
    Fd copy(sealedCopy(file.get(), posix::baseName(request.program)));
    if (copy.get() < 0) {
        result.error = static_cast<std::uint32_t>(errno);
        return result;
    }
    result.trusted = trustedBySameSigner(copy.get());
    // An untrusted copy returns here with nothing spawned.
    if (!result.trusted)
        return result;

    posix::Spawn spawn = posix::spawnFor(request);
    // execFd takes the place of `program` as what gets executed; `copy` stays open until this
    // function returns.
    spawn.execFd = copy.get();
    const StartResult started = posix::startSpawn(request, std::move(spawn));
    result.started = started.ok;
    result.error = started.error;
    result.pid = started.pid;
    return result;
}

} // namespace platform
