#pragma once

// How long a suite waits for something that must happen: until shortly
// before CTest ends the suite for its time limit (handed over as
// KESTREL_TEST_TIMEOUT, in seconds; 300 when run by hand). A busy machine so
// makes a run slower, never red, and broken code still fails, only later.
// Plain C++ (no Qt), for the suites of the mingw builds and the stand-ins
// too. A fixed pause is only for something that must not happen: it gives
// that the time to show.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace patience {

using Clock = std::chrono::steady_clock;

// When the suite's process began (its static initialisation).
inline const Clock::time_point begun = Clock::now();

inline std::chrono::seconds limit()
{
    const char *value = std::getenv("KESTREL_TEST_TIMEOUT");
    const long seconds = value ? std::strtol(value, nullptr, 10) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 300);
}

// A fifth of the limit, at least 20 s, stays for what CTest counts before the
// process begins (a wine prefix made on first use), for reporting the failure
// and for cleaning up.
inline Clock::time_point deadline()
{
    const std::chrono::seconds whole = limit();
    return begun + whole - std::max<std::chrono::seconds>(whole / 5, std::chrono::seconds(20));
}

// What is left until the deadline; a second at the least, so a wait past it
// still looks once more.
inline std::chrono::milliseconds left()
{
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline() - Clock::now());
    return std::max(rest, std::chrono::milliseconds(1000));
}

// The same in milliseconds, for the toolkit's waits.
inline int ms()
{
    return static_cast<int>(left().count());
}

// Polls the condition every 20 ms until it holds or the deadline passes.
template <typename Condition> bool waitUntil(Condition condition)
{
    const auto end = Clock::now() + left();
    while (!condition()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace patience
