// kestrel-sign keygen KEY          new Ed25519 private key (PEM, mode 0600); prints the public key
// kestrel-sign sign KEY FILE       appends (or replaces) the signature block of FILE
// kestrel-sign verify FILE [HEX]   checks FILE's block; prints the signer's public key;
//                                  with HEX, also requires that signer
// Exit code 0 on success, 1 on a failed check, 2 on a usage or I/O error.
#include "signature_block.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::signature::PublicKey;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: kestrel-sign keygen KEY | sign KEY FILE | verify FILE [PUBLIC-KEY-HEX]\n");
    return 2;
}

// Two lowercase digits per byte, high nibble first: the byte 0xA7 gives "a7", so the text is twice
// the key's length.
std::string hex(const PublicKey &key)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : key) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// length goes in as the buffer's capacity and comes back as the bytes written; any size other than
// the PublicKey's counts as failure.
bool publicKeyOf(EVP_PKEY *pkey, PublicKey &key)
{
    std::size_t length = key.size();
    return EVP_PKEY_get_raw_public_key(pkey, key.data(), &length) == 1 && length == key.size();
}

// Makes an Ed25519 key, stores it as unencrypted PEM and prints its public key in hex; each
// failure returns 2.
int keygen(const char *keyPath)
{
    EVP_PKEY *pkey = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &pkey) != 1) {
        EVP_PKEY_CTX_free(ctx);
        std::fprintf(stderr, "kestrel-sign: key generation failed\n");
        return 2;
    }
    EVP_PKEY_CTX_free(ctx);
    // O_EXCL refuses an existing path, so an old key is never overwritten; 0600 applies to the
    // newly created file.
    const int fd = open(keyPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Once fdopen succeeds, fclose closes the descriptor; only when fdopen fails is fd closed by
    // hand.
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!out) {
        std::fprintf(stderr, "kestrel-sign: cannot create %s: %s\n", keyPath, std::strerror(errno));
        if (fd >= 0)
            close(fd);
        EVP_PKEY_free(pkey);
        return 2;
    }
    const bool written = PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Buffered PEM data may fail only when flushed, so the close result counts as part of the
    // write.
    const bool closed = std::fclose(out) == 0;
    PublicKey key;
    const bool havePublic = publicKeyOf(pkey, key);
    EVP_PKEY_free(pkey);
    if (!written || !closed || !havePublic) {
        std::fprintf(stderr, "kestrel-sign: cannot write %s\n", keyPath);
        // O_EXCL ensures this file was created by this run, so removing it never deletes a key
        // that existed before.
        unlink(keyPath);
        return 2;
    }
    std::printf("%s\n", hex(key).c_str());
    return 0;
}

// Hashes FILE's content, signs the message built from digest, length and public key, writes the
// block after the content and prints the public key.
int sign(const char *keyPath, const char *filePath)
{
    FILE *in = std::fopen(keyPath, "r");
    EVP_PKEY *pkey = in ? PEM_read_PrivateKey(in, nullptr, nullptr, nullptr) : nullptr;
    if (in)
        std::fclose(in);
    PublicKey key;
    if (!pkey || EVP_PKEY_get_id(pkey) != EVP_PKEY_ED25519 || !publicKeyOf(pkey, key)) {
        std::fprintf(stderr, "kestrel-sign: %s is no Ed25519 private key\n", keyPath);
        EVP_PKEY_free(pkey);
        return 2;
    }

    // Opened read-write because the same descriptor is hashed, truncated and written.
    const int fd = open(filePath, O_RDWR | O_CLOEXEC);
    // length is both the size the digest covers and the size ftruncate keeps, so bytes past it are
    // not hashed.
    const auto length = fd >= 0 ? platform::signature::contentLength(fd) : std::nullopt;
    const auto digest = length ? platform::signature::digest(fd, *length) : std::nullopt;
    if (!digest) {
        std::fprintf(stderr, "kestrel-sign: cannot read %s\n", filePath);
        if (fd >= 0)
            close(fd);
        EVP_PKEY_free(pkey);
        return 2;
    }
    const auto message = platform::signature::signedMessage(*digest, *length, key);
    // Filled as public key, then signature, then the content length as 8 little-endian bytes, then
    // the 8-byte magic.
    unsigned char block[platform::signature::blockSize];
    std::size_t signatureLength = platform::signature::signatureSize;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 is signed one-shot with no separate digest, so the signature lands directly after
    // the key's place in block.
    const bool signedOk =
        ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
        EVP_DigestSign(ctx, block + key.size(), &signatureLength, message.data(), message.size()) == 1 &&
        signatureLength == platform::signature::signatureSize;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    if (!signedOk) {
        std::fprintf(stderr, "kestrel-sign: signing failed\n");
        close(fd);
        return 2;
    }
    std::memcpy(block, key.data(), key.size());
    unsigned char *lengthField = block + key.size() + platform::signature::signatureSize;
    // Byte i holds bits 8i to 8i+7: a length of 0x0102 is stored as 02 01 followed by six zero
    // bytes.
    for (int i = 0; i < 8; ++i)
        lengthField[i] = static_cast<unsigned char>(*length >> (8 * i));
    std::memcpy(lengthField + 8, platform::signature::magic, 8);

    // An old block is replaced, not stacked.
    bool ok = ftruncate(fd, static_cast<off_t>(*length)) == 0;
    ok = ok && pwrite(fd, block, sizeof block, static_cast<off_t>(*length)) == static_cast<ssize_t>(sizeof block);
    // fsync comes first in the expression, so it runs even after a failed truncate or write.
    ok = fsync(fd) == 0 && ok;
    close(fd);
    if (!ok) {
        std::fprintf(stderr, "kestrel-sign: cannot write %s: %s\n", filePath, std::strerror(errno));
        return 2;
    }
    std::printf("%s\n", hex(key).c_str());
    return 0;
}

// Exit 2 when FILE cannot be opened, 1 when its block fails or names another signer, otherwise 0.
int verify(const char *filePath, const char *expected)
{
    const int fd = open(filePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "kestrel-sign: cannot open %s: %s\n", filePath, std::strerror(errno));
        return 2;
    }
    const auto signer = platform::signature::verifiedSigner(fd);
    close(fd);
    if (!signer) {
        std::printf("no valid signature\n");
        return 1;
    }
    std::printf("%s\n", hex(*signer).c_str());
    // Compared as text with the lowercase form hex produces, so the same key given in uppercase
    // hex does not match.
    if (expected && hex(*signer) != expected) {
        std::printf("signed by another key\n");
        return 1;
    }
    return 0;
}

} // namespace

// Picks the command by exact argument count; any other count or command word prints the usage and
// returns 2.
int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "keygen") == 0)
        return keygen(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "sign") == 0)
        return sign(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "verify") == 0)
        return verify(argv[2], argc == 4 ? argv[3] : nullptr);
    return usage();
}
