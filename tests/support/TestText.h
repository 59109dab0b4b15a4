#pragma once

#include <QString>

#include <cstddef>

// Test texts are QStrings: "text"_q.
inline QString operator""_q(const char *text, std::size_t size)
{
    return QString::fromUtf8(text, int(size));
}
