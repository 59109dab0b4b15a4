/*
 * Checks the signature block appended to a program file. contentLength finds where the content
 * ends. verifiedSigner reads the trailing block, checks its magic and its stored length against
 * the file size, and hashes the content with digest. It then rebuilds signedMessage and verifies
 * the Ed25519 signature with the public key carried in the block. The key it returns comes from
 * the file itself, so a valid result shows only that the holder of that key signed this content.
 */
#include "signature_block.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::signature {
namespace {

constexpr char label[] = "kestrel-sign v1";

// pread at explicit offsets leaves the descriptor's file position untouched. Reaching end of file
// before size bytes counts as failure.
bool readAt(int fd, unsigned char *buffer, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::uint64_t readLittleEndian64(const unsigned char *p)
{
    std::uint64_t v = 0;
    // Reads p[7] down to p[0], so p[0] ends up as the lowest byte.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void writeLittleEndian64(unsigned char *p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::optional<std::uint64_t> fileSize(int fd)
{
    struct stat st;
    // Only regular files qualify; pipes and devices give nullopt.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

} // namespace

std::optional<std::array<unsigned char, 64>> digest(int fd, std::uint64_t length)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx)
        return std::nullopt;
    bool ok = EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) == 1;
    // Reads in 1 MiB chunks, with a shorter final chunk. A length of 0 gives the digest of empty
    // input.
    std::vector<unsigned char> buffer(1 << 20);
    for (std::uint64_t offset = 0; ok && offset < length;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - offset));
        ok = readAt(fd, buffer.data(), chunk, offset) && EVP_DigestUpdate(ctx, buffer.data(), chunk) == 1;
        offset += chunk;
    }
    std::array<unsigned char, 64> out{};
    unsigned int outLength = 0;
    // Also requires that exactly 64 bytes came out.
    ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &outLength) == 1 && outLength == out.size();
    EVP_MD_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return out;
}

std::vector<unsigned char> signedMessage(const std::array<unsigned char, 64> &contentDigest, std::uint64_t length,
                                         const PublicKey &key)
{
    // Reserved whole: no reallocation, which also spares GCC 12 its false
    // array-bound warning on moving the bytes already held.
    std::vector<unsigned char> message;
    // sizeof label counts the terminating zero, so the label takes 16 bytes and the whole message
    // 16 + 8 + 32 + 64 = 120.
    message.reserve(sizeof label + 8 + key.size() + contentDigest.size());
    message.assign(label, label + sizeof label); // with its terminating zero
    unsigned char lengthBytes[8];
    writeLittleEndian64(lengthBytes, length);
    message.insert(message.end(), lengthBytes, lengthBytes + 8);
    message.insert(message.end(), key.begin(), key.end());
    message.insert(message.end(), contentDigest.begin(), contentDigest.end());
    return message;
}

std::optional<std::uint64_t> contentLength(int fd)
{
    const auto size = fileSize(fd);
    if (!size)
        return std::nullopt;
    // A file shorter than a block cannot carry one, so its whole size is content.
    if (*size < blockSize)
        return size;
    unsigned char tail[8];
    if (!readAt(fd, tail, sizeof tail, *size - 8))
        return std::nullopt;
    // Only the magic is checked here, not the signature, so any file ending in those 8 bytes is
    // trimmed.
    return std::memcmp(tail, magic, 8) == 0 ? *size - blockSize : *size;
}

std::optional<PublicKey> verifiedSigner(int fd)
{
    const auto size = fileSize(fd);
    if (!size || *size < blockSize)
        return std::nullopt;
    unsigned char block[blockSize];
    if (!readAt(fd, block, blockSize, *size - blockSize))
        return std::nullopt;
    if (std::memcmp(block + blockSize - 8, magic, 8) != 0)
        return std::nullopt;
    // The length sits after the key and signature, at offset 96. It must equal the bytes before
    // the block, which pins the block to the very end of the file.
    const std::uint64_t length = readLittleEndian64(block + publicKeySize + signatureSize);
    if (length != *size - blockSize)
        return std::nullopt;

    PublicKey key;
    std::memcpy(key.data(), block, publicKeySize);
    const auto contentDigest = digest(fd, length);
    if (!contentDigest)
        return std::nullopt;
    const std::vector<unsigned char> message = signedMessage(*contentDigest, length, key);

    EVP_PKEY *pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // A null pkey or ctx makes valid false before any use. Ed25519 is verified in one shot, with
    // no separate digest named.
    const bool valid = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                       EVP_DigestVerify(ctx, block + publicKeySize, signatureSize, message.data(), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    if (!valid)
        return std::nullopt;
    return key;
}

} // namespace platform::signature
