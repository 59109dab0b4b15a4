// Windows file times (100 ns ticks since 1601-01-01) and Unix seconds.
#pragma once

#include <cstdint>

namespace platform::win32 {

constexpr std::int64_t epochDifference = 116444736000000000LL; // 1601-01-01 to 1970-01-01 in 100 ns
constexpr std::int64_t ticksPerSecond = 10000000LL;

// Whole seconds, rounded down also before 1970.
inline std::int64_t toUnixSeconds(std::int64_t ticks)
{
    ticks -= epochDifference;
    return ticks >= 0 ? ticks / ticksPerSecond : -((-ticks + ticksPerSecond - 1) / ticksPerSecond);
}

inline std::uint64_t toTicks(std::int64_t unixSeconds)
{
    return static_cast<std::uint64_t>(unixSeconds * ticksPerSecond + epochDifference);
}

} // namespace platform::win32
