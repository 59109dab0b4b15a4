#include "platform.h"

#include <cstdio>

namespace platform {

bool replaceFile(const std::string &from, const std::string &to)
{
    // rename(2) swaps the directory entry atomically; the target's
    // permissions do not matter, and a link there is replaced, not followed.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace platform
