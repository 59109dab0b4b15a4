/*
 * Computes a CRC-32 byte by byte from a 256-entry lookup table, which is built once on the first
 * call.
 */
#pragma once

// The CRC-32 of zip entries and PNG chunks (polynomial 0xEDB88320).

#include <array>
#include <cstdint>

inline std::uint32_t crc32Of(const char *data, long long size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Preset to all ones and inverted on return, so an empty or negative size gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (long long i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
