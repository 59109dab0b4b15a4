// The signature block that tools/kestrel-sign appends to a program:
//   public key (32) | signature (64) | content length (8, LE) | "KSTRLSIG"
// The Ed25519 signature covers signedMessage(): a fixed label, the content
// length, the public key and the SHA-512 digest of the content (every byte
// before the block).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::signature {

constexpr std::size_t publicKeySize = 32;
constexpr std::size_t signatureSize = 64;
constexpr std::size_t blockSize = publicKeySize + signatureSize + 8 + 8;
constexpr char magic[9] = "KSTRLSIG";

using PublicKey = std::array<unsigned char, publicKeySize>;

// SHA-512 of the first `length` bytes of the open file.
std::optional<std::array<unsigned char, 64>> digest(int fd, std::uint64_t length);

std::vector<unsigned char> signedMessage(const std::array<unsigned char, 64> &contentDigest, std::uint64_t length,
                                         const PublicKey &key);

// Size of the content before a block at the end of the file, or the file size
// when it carries none.
std::optional<std::uint64_t> contentLength(int fd);

// The signer's public key when the file ends with a block whose signature is
// valid for the content before it.
std::optional<PublicKey> verifiedSigner(int fd);

} // namespace platform::signature
